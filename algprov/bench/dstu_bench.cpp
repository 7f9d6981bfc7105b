// Speed of the GF(2^m) field and of DSTU 4145 key generation, signing, verification (under one key,
// and under a new key each time) and key agreement on the ten standard curves (operations per
// second, single thread).
#include "gf2m_impl.h"

#include <algprov/csp_init.h>
#include <algprov/dstu4145.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace algprov;

namespace {

// op: 0 multiply, 1 square, 2 inverse; generic: the kernel for any polynomial of the word count
// instead of the one fixed to this polynomial.
void fieldBench(benchmark::State& state, const Gf2mKernels* k, int op, bool generic = false)
{
    if (k == nullptr) {
        state.SkipWithError("no carry-less multiply on this processor");
        return;
    }
    Gf2mField f;
    gf2mFieldSetup(f, 257, 12, 0, 0, k);
    if (generic) {
        f.mulFn = k->mul[f.words];
        f.sqrFn = k->sqr[f.words];
    }
    std::mt19937_64 rng(1);
    Fe a, b;
    for (unsigned i = 0; i < f.words; ++i) {
        a.w[i] = rng();
        b.w[i] = rng();
    }
    a.w[f.words - 1] &= f.topMask;
    b.w[f.words - 1] &= f.topMask;
    for (auto _ : state) {
        switch (op) {
        case 0:
            feMul(f, a, a, b);
            break;
        case 1:
            feSqr(f, a, a);
            break;
        default:
            feInv(f, a, a);
            break;
        }
        benchmark::DoNotOptimize(a);
    }
}

void BM_Gf2m257MulClmul(benchmark::State& s)
{
    fieldBench(s, gf2mClmulKernels(), 0);
}
void BM_Gf2m257MulPortable(benchmark::State& s)
{
    fieldBench(s, &gf2mPortableKernels(), 0);
}
void BM_Gf2m257MulPortableGeneric(benchmark::State& s)
{
    fieldBench(s, &gf2mPortableKernels(), 0, true);
}
void BM_Gf2m257SqrPortable(benchmark::State& s)
{
    fieldBench(s, &gf2mPortableKernels(), 1);
}
void BM_Gf2m257SqrClmul(benchmark::State& s)
{
    fieldBench(s, gf2mClmulKernels(), 1);
}
void BM_Gf2m257InvClmul(benchmark::State& s)
{
    fieldBench(s, gf2mClmulKernels(), 2);
}
BENCHMARK(BM_Gf2m257MulClmul);
BENCHMARK(BM_Gf2m257MulPortable);
BENCHMARK(BM_Gf2m257MulPortableGeneric);
BENCHMARK(BM_Gf2m257SqrPortable);
BENCHMARK(BM_Gf2m257SqrClmul);
BENCHMARK(BM_Gf2m257InvClmul);

struct Signer
{
    CSPHandle h = 0;
    explicit Signer(std::uint32_t curve)
    {
        CSPInitialize();
        __Kvo_CDSTUDomainParams p;
        DSTUGetStdCurve(curve, &p);
        DSTUCreateCtx(&h, nullptr);
        DSTUSetParams(h, &p, 0);
        DSTUGenerateKeys(h);
    }
    ~Signer() { DSTUDestroyCtx(h); }
};

__Kvo_CDSTUBigNum benchHash()
{
    __Kvo_CDSTUBigNum n;
    std::memset(&n, 0, sizeof n);
    n.length = 32;
    for (int i = 0; i < 32; ++i) {
        n.value[i] = static_cast<std::uint8_t>(0x5A + 7 * i);
    }
    return n;
}

void BM_KeyGen(benchmark::State& state)
{
    Signer s(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        if (DSTUGenerateKeys(s.h) != CSP_OK) {
            state.SkipWithError("key generation failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Sign(benchmark::State& state)
{
    Signer s(static_cast<std::uint32_t>(state.range(0)));
    const __Kvo_CDSTUBigNum hash = benchHash();
    __Kvo_CDSTUBigNum sig;
    for (auto _ : state) {
        if (DSTUSignHash(s.h, &hash, &sig) != CSP_OK) {
            state.SkipWithError("signing failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Verify(benchmark::State& state)
{
    Signer s(static_cast<std::uint32_t>(state.range(0)));
    const __Kvo_CDSTUBigNum hash = benchHash();
    __Kvo_CDSTUBigNum sig;
    DSTUSignHash(s.h, &hash, &sig);
    for (auto _ : state) {
        if (DSTUVerifyHashSign(s.h, &hash, &sig) != CSP_OK) {
            state.SkipWithError("verification failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Verification under a different public key each time, as for signatures of many signers: the key
// is set from its compressed form (as certificates carry it) before each verification, so nothing
// computed for one key serves the next.
void BM_VerifyNewKey(benchmark::State& state)
{
    constexpr int kKeys = 16;
    Signer s(static_cast<std::uint32_t>(state.range(0)));
    const __Kvo_CDSTUBigNum hash = benchHash();
    std::vector<__Kvo_CDSTUPoint> keys(kKeys);
    std::vector<__Kvo_CDSTUBigNum> sigs(kKeys);
    for (int i = 0; i < kKeys; ++i) {
        if (DSTUGenerateKeys(s.h) != CSP_OK || DSTUGetPublicKey(s.h, &keys[i], 1) != CSP_OK ||
            DSTUSignHash(s.h, &hash, &sigs[i]) != CSP_OK) {
            state.SkipWithError("key generation or signing failed");
            return;
        }
    }
    int i = 0;
    for (auto _ : state) {
        if (DSTUSetPublicKey(s.h, &keys[i], 0) != CSP_OK ||
            DSTUVerifyHashSign(s.h, &hash, &sigs[i]) != CSP_OK) {
            state.SkipWithError("verification failed");
            break;
        }
        i = (i + 1) % kKeys;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SharedKey(benchmark::State& state)
{
    CSPInitialize();
    __Kvo_CDSTUDomainParams p;
    DSTUGetStdCurve(static_cast<std::uint32_t>(state.range(0)), &p);
    CSPHandle a = 0, b = 0;
    DSTUDHCreateCtx(&a, nullptr);
    DSTUDHCreateCtx(&b, nullptr);
    DSTUDHSetParams(a, &p, 0);
    DSTUDHSetParams(b, &p, 0);
    DSTUDHGenerateKeys(a);
    DSTUDHGenerateKeys(b);
    __Kvo_CDSTUPoint qb;
    DSTUDHGetPublicKey(b, &qb, 1);
    std::uint8_t key[32];
    for (auto _ : state) {
        if (DSTUDHGetSharedKey(a, &qb, 0, key) != CSP_OK) {
            state.SkipWithError("key agreement failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    DSTUDHDestroyCtx(a);
    DSTUDHDestroyCtx(b);
}

BENCHMARK(BM_KeyGen)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sign)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyNewKey)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedKey)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);

} // namespace
