// GOST 28147 MAC contexts over a byte stream: whole blocks are folded in as they arrive, up to
// eight trailing bytes wait in the partial block, and the final step pads them with zeros.
#include <algprov/g28147.h>

#include "csp_handles_impl.h"
#include "csp_out_impl.h"
#include "g28147_impl.h"
#include "g28147_sblocks_impl.h"

#include <platform/secure_zero.h>

#include <cstring>
#include <new>

namespace {

using algprov::CtxKind;
namespace g = algprov::g28147;

struct alignas(64) ImitCtx
{
    std::uint32_t table[g::kTableWords];
    std::uint32_t key[g::kKeyWords];
    std::uint32_t mac[2];
    std::uint32_t count; // bytes in the partial block, 0..8
    std::uint8_t partial[8];
};

ImitCtx* get(CSPHandle h)
{
    return algprov::handleGet<ImitCtx>(h, CtxKind::Imit);
}

void destroy(ImitCtx* c)
{
    kvo::platform::secureZero(c, sizeof *c);
    delete c;
}

void begin(ImitCtx* c)
{
    c->mac[0] = c->mac[1] = 0;
    c->count = 0;
    kvo::platform::secureZero(c->partial, sizeof c->partial);
}

void fold(ImitCtx* c, const std::uint8_t* blocks, std::size_t n)
{
    g::kernels().imit(c->key, c->table, blocks, n, c->mac);
}

} // namespace

extern "C" {

ALGPROV_API CSPStatus CSPImitCreateCtx(CSPHandle* ctx, const uint8_t* sblock, const uint8_t* key)
{
    if (const CSPStatus rc = algprov::handleCreateCheck(ctx, key != nullptr); rc != CSP_OK) {
        return rc;
    }
    auto* c = new (std::nothrow) ImitCtx{};
    if (c == nullptr) {
        return CSP_ERR_NO_MEMORY;
    }
    g::loadTable(sblock, c->table);
    g::loadKey(key, c->key);
    begin(c);
    return algprov::handleEnter(CtxKind::Imit, c, ctx, destroy);
}

ALGPROV_API CSPStatus CSPImitDuplicateCtx(CSPHandle* ctx, CSPHandle src)
{
    return algprov::handleDuplicate(ctx, src, CtxKind::Imit, destroy);
}

ALGPROV_API CSPStatus CSPImitDestroyCtx(CSPHandle ctx)
{
    return algprov::handleDestroy(ctx, CtxKind::Imit, destroy);
}

ALGPROV_API CSPStatus CSPImitBegin(CSPHandle ctx)
{
    ImitCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    begin(c);
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPImitUpdate(CSPHandle ctx, const uint8_t* data, size_t length)
{
    ImitCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (length == 0) {
        return CSP_OK;
    }
    if (data == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    if (c->count != 0) {
        const std::size_t take = length < 8 - c->count ? length : 8 - c->count;
        std::memcpy(c->partial + c->count, data, take);
        c->count += static_cast<std::uint32_t>(take);
        data += take;
        length -= take;
        if (c->count == 8) {
            fold(c, c->partial, 1);
            c->count = 0;
        }
    }
    // Exactly eight remaining bytes wait in the partial block, as fewer do.
    if (length > 8) {
        const std::size_t whole = length / 8;
        fold(c, data, whole);
        data += 8 * whole;
        length -= 8 * whole;
    }
    std::memcpy(c->partial + c->count, data, length);
    c->count += static_cast<std::uint32_t>(length);
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPImitFinal(CSPHandle ctx, uint8_t* out, uint32_t* length)
{
    ImitCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    // A short buffer is refused before the partial block is folded, so a retry gives the same MAC.
    if (out != nullptr) {
        const CSPStatus rc = algprov::checkOut(length, 8);
        if (rc != CSP_OK) {
            return rc;
        }
    }
    if (c->count != 0) {
        // The count stays: a second final step without Begin folds the same padded block again,
        // as stored MACs made that way expect.
        std::uint8_t block[8] = {};
        std::memcpy(block, c->partial, c->count);
        fold(c, block, 1);
    }
    if (out == nullptr) {
        return CSP_OK;
    }
    return CSPImitGet(ctx, out, length);
}

ALGPROV_API CSPStatus CSPImitGet(CSPHandle ctx, uint8_t* out, uint32_t* length)
{
    const ImitCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    std::uint8_t mac[8];
    g::storePair(mac, c->mac);
    return algprov::copyOut(mac, sizeof mac, out, length);
}

ALGPROV_API CSPStatus CSPImitSetImit(CSPHandle ctx, const uint8_t* imit)
{
    ImitCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (imit == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    g::loadPair(imit, c->mac);
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPImitSetKey(CSPHandle ctx, const uint8_t* key)
{
    ImitCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    if (key == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    g::loadKey(key, c->key);
    begin(c);
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPImitSetSblock(CSPHandle ctx, const uint8_t* sblock)
{
    ImitCtx* c = get(ctx);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    g::loadTable(sblock, c->table);
    begin(c);
    return CSP_OK;
}

} // extern "C"
