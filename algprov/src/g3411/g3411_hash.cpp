// GOST 34.311-95 hash contexts behind handles: create, copy, restart, absorb, finish, and the
// running value read and preset directly (HMAC and key derivation build on that).
#include <algprov/g3411.h>

#include "csp_handles_impl.h"
#include "csp_out_impl.h"
#include "g28147_sblocks_impl.h"
#include "g3411_impl.h"

#include <platform/secure_zero.h>

#include <new>

namespace {

using algprov::CtxKind;
using algprov::g3411::State;

struct HashCtx
{
    State state;
};

HashCtx* get(CSPHandle h)
{
    return algprov::handleGet<HashCtx>(h, CtxKind::Hash);
}

void destroy(HashCtx* c)
{
    c->state.wipe();
    delete c;
}

} // namespace

extern "C" {

ALGPROV_API CSPStatus CSPG3411CreateCtx(CSPHandle* ctx, const uint8_t* sblock)
{
    if (const CSPStatus rc = algprov::handleCreateCheck(ctx); rc != CSP_OK) {
        return rc;
    }
    auto* c = new (std::nothrow) HashCtx;
    if (c == nullptr) {
        return CSP_ERR_NO_MEMORY;
    }
    std::uint32_t table[algprov::g28147::kTableWords];
    algprov::g28147::loadTable(sblock, table);
    c->state.init(table);
    return algprov::handleEnter(CtxKind::Hash, c, ctx, destroy);
}

ALGPROV_API CSPStatus CSPG3411DuplicateCtx(CSPHandle* ctx, CSPHandle src)
{
    return algprov::handleDuplicate(ctx, src, CtxKind::Hash, destroy);
}

ALGPROV_API CSPStatus CSPG3411DestroyCtx(CSPHandle ctx)
{
    return algprov::handleDestroy(ctx, CtxKind::Hash, destroy);
}

ALGPROV_API CSPStatus CSPG3411Begin(CSPHandle ctx)
{
    HashCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    c->state.begin();
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPG3411Update(CSPHandle ctx, const uint8_t* data, size_t length)
{
    HashCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (length == 0) {
        return CSP_OK;
    }
    if (data == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    c->state.update(data, length);
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPG3411Final(CSPHandle ctx, uint8_t* out, uint32_t* length)
{
    HashCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    // The message is finished before the output is looked at: a short buffer then fails as the
    // value read does, and the value can be read again, since a second finish of an empty buffer
    // changes nothing.
    c->state.finish();
    if (out == nullptr) {
        return CSP_OK;
    }
    return CSPG3411GetHesh(ctx, out, length);
}

ALGPROV_API CSPStatus CSPG3411FinalEx(CSPHandle ctx, const uint8_t* data, size_t bits, uint8_t* out,
                                      uint32_t* length)
{
    HashCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (bits != 0 && data == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    const CSPStatus rc = algprov::checkOut(length, algprov::g3411::kHashSize);
    if (rc != CSP_OK) {
        return rc;
    }
    c->state.finishBits(data, bits);
    if (out == nullptr) {
        return CSP_OK;
    }
    return CSPG3411GetHesh(ctx, out, length);
}

ALGPROV_API CSPStatus CSPG3411GetHesh(CSPHandle ctx, uint8_t* out, uint32_t* length)
{
    const HashCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    std::uint8_t v[algprov::g3411::kHashSize];
    c->state.value(v);
    const CSPStatus rc = algprov::copyOut(v, sizeof v, out, length);
    kvo::platform::secureZero(v, sizeof v); // a hash of a password may be a key
    return rc;
}

ALGPROV_API CSPStatus CSPG3411SetHesh(CSPHandle ctx, const uint8_t* value, uint32_t length)
{
    HashCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (length > algprov::g3411::kHashSize) {
        return CSP_ERR_HASH_START_TOO_LONG;
    }
    if (length != 0 && value == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    c->state.setValue(value, length);
    return CSP_OK;
}

} // extern "C"
