// GOST 28147 random generators: seeding from the entropy pool, bit-by-bit output, the
// process-wide generator shared by all threads, and generator contexts behind handles.
#include <algprov/csp_random.h>

#include "csp_handles_impl.h"
#include "g28147_chain_impl.h"
#include "g28147_sblocks_impl.h"
#include "rng_impl.h"

#include <platform/entropy_sources.h>
#include <platform/secure_zero.h>

#include <cstring>
#include <new>

namespace algprov::rng {
namespace {

void encryptTime(Generator& g)
{
    const std::uint64_t ft = kvo::platform::localFileTime();
    g.t[0] = static_cast<std::uint32_t>(ft);
    g.t[1] = static_cast<std::uint32_t>(ft >> 32);
    g28147::encryptWords(g.key, g.table, g.t[0], g.t[1]);
}

// Key and V read from the pool into a state: on failure nothing of `g` has changed.
CSPStatus renewFromPool(Generator& g)
{
    std::uint8_t fresh[g28147::kKeyWords * 4 + 8];
    const CSPStatus rc = poolRead(fresh, sizeof fresh);
    if (rc == CSP_OK) {
        g28147::loadKey(fresh, g.key);
        g28147::loadPair(fresh + 32, g.v);
        encryptTime(g);
        g.forkGeneration = kvo::platform::forkGeneration();
    }
    kvo::platform::secureZero(fresh, sizeof fresh);
    return rc;
}

} // namespace

CSPStatus seed(Generator& g, const std::uint8_t* sblock, const std::uint8_t* key,
               const std::uint8_t* v) noexcept
{
    // Built aside and committed last, so a failed pool read leaves the old state.
    auto* next = new (std::nothrow) Generator;
    if (next == nullptr) {
        return CSP_ERR_NO_MEMORY;
    }
    g28147::loadTable(sblock, next->table);
    std::uint8_t fresh[40];
    const std::size_t need = (key == nullptr ? 32 : 0) + (v == nullptr ? 8 : 0);
    CSPStatus rc = need != 0 ? poolRead(fresh, need) : CSP_OK;
    if (rc == CSP_OK) {
        const std::uint8_t* p = fresh;
        if (key == nullptr) {
            key = p;
            p += 32;
        }
        if (v == nullptr) {
            v = p;
        }
        g28147::loadKey(key, next->key);
        g28147::loadPair(v, next->v);
        next->r[0] = next->r[1] = 0;
        next->forkGeneration = kvo::platform::forkGeneration();
        encryptTime(*next);
        next->seeded = 1;
        std::memcpy(&g, next, sizeof g);
    }
    kvo::platform::secureZero(fresh, sizeof fresh);
    wipe(*next);
    delete next;
    return rc;
}

CSPStatus generate(Generator& g, std::uint8_t* out, std::size_t n) noexcept
{
    if (g.seeded == 0) {
        return DSTU_ERR_RNG_NOT_SEEDED;
    }
    if (n != 0 && out == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    if (g.forkGeneration != kvo::platform::forkGeneration()) {
        const CSPStatus rc = renewFromPool(g);
        if (rc != CSP_OK) {
            return rc;
        }
    }
    std::uint32_t v0 = g.v[0], v1 = g.v[1], r0 = g.r[0], r1 = g.r[1];
    for (std::size_t i = 0; i < n; ++i) {
        unsigned byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            r0 = v0 ^ g.t[0];
            r1 = v1 ^ g.t[1];
            g28147::encryptChain(g.key, g.table, r0, r1);
            v0 = r0 ^ g.t[0];
            v1 = r1 ^ g.t[1];
            g28147::encryptChain(g.key, g.table, v0, v1);
            byte = byte << 1 | (r0 & 1);
        }
        out[i] = static_cast<std::uint8_t>(byte);
    }
    g.v[0] = v0;
    g.v[1] = v1;
    g.r[0] = r0;
    g.r[1] = r1;
    return CSP_OK;
}

void wipe(Generator& g) noexcept
{
    kvo::platform::secureZero(&g, sizeof g);
}

} // namespace algprov::rng

namespace {

using algprov::CtxKind;
using algprov::rng::Generator;

// The process-wide generator. Its draws are served one at a time, so no two threads get the same
// output (a shared nonce would give away a DSTU 4145 private key), and nothing else of a caller's
// work waits for them. A serving thread makes 16 other draws after its own before it hands the
// serving on: enough that a hand-over (the state moving to another processor's cache) is rare,
// few enough that no caller waits long for its own bytes behind others'.
algprov::rng::SharedGenerator& global()
{
    static auto* const gg = new algprov::rng::SharedGenerator;
    return *gg;
}

struct RandomCtx
{
    Generator g;
};

void destroy(RandomCtx* c)
{
    algprov::rng::wipe(c->g);
    delete c;
}

} // namespace

void algprov::rng::resetProcessGenerator() noexcept
{
    global().wipe();
}

extern "C" {

ALGPROV_API CSPStatus DSTUInitializeRnd(const uint8_t* sblock, const uint8_t* key, const uint8_t* seed)
{
    return global().reseed(sblock, key, seed);
}

ALGPROV_API CSPStatus DSTUInitialize(void)
{
    return DSTUInitializeRnd(nullptr, nullptr, nullptr);
}

ALGPROV_API CSPStatus DSTUGenRandom(uint8_t* buffer, size_t length)
{
    return global().draw(buffer, length);
}

ALGPROV_API CSPStatus CSPRandomCreateCtx(CSPHandle* ctx)
{
    if (const CSPStatus rc = algprov::handleCreateCheck(ctx); rc != CSP_OK) {
        return rc;
    }
    CSPStatus rc = algprov::rng::poolStart();
    if (rc != CSP_OK) {
        return rc;
    }
    auto* c = new (std::nothrow) RandomCtx{};
    if (c == nullptr) {
        return CSP_ERR_NO_MEMORY;
    }
    rc = algprov::rng::seed(c->g, nullptr, nullptr, nullptr);
    if (rc != CSP_OK) {
        destroy(c);
        return rc;
    }
    return algprov::handleEnter(CtxKind::Random, c, ctx, destroy);
}

ALGPROV_API CSPStatus CSPRandomGenerateBuffer(CSPHandle ctx, uint8_t* buffer, size_t length)
{
    auto* c = algprov::handleGet<RandomCtx>(ctx, CtxKind::Random);
    if (c == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    return algprov::rng::generate(c->g, buffer, length);
}

ALGPROV_API CSPStatus CSPRandomDestroyCtx(CSPHandle ctx)
{
    return algprov::handleDestroy(ctx, CtxKind::Random, destroy);
}

ALGPROV_API CSPStatus CSPRandomDuplicateCtx(CSPHandle* ctx, CSPHandle)
{
    if (ctx != nullptr) {
        *ctx = 0;
    }
    return CSP_ERR_BAD_ARG;
}

ALGPROV_API CSPStatus CSPRandomUpdateSeed(CSPHandle ctx, const uint8_t*, size_t)
{
    return algprov::handleLookup(ctx, CtxKind::Random) != nullptr ? CSP_OK : CSP_ERR_ZERO_HANDLE;
}

} // extern "C"
