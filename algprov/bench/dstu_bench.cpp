// Speed of the GF(2^m) field, of multiplying the base point through its fixed-base table against
// the ladder, and of DSTU 4145 key generation, signing, verification (under one key, and under a
// new key each time) and key agreement on the ten standard curves (operations per second, single
// thread).
#include "dstu_curves_impl.h"
#include "ec_impl.h"
#include "gf2m_impl.h"

#include <algprov/csp_init.h>
#include <algprov/dstu4145.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// The base point of a standard curve with its order and fixed-base table.
struct BaseCurve
{
    EcCurve c;
    EcPoint p;
    Mp n;
    unsigned nbits = 0;
    EcBaseTable table;
    bool ok = false;

    BaseCurve(unsigned index, unsigned width)
    {
        const DstuStdCurve& d = kDstuStdCurves[index - 1];
        Gf2mField f;
        Fe b;
        ok = gf2mFieldSetup(f, d.m, d.k1, d.k2, d.k3) && feFromBytes(f, b, d.b.p, d.b.n) &&
             ecCurveSetup(c, d.m, d.k1, d.k2, d.k3, d.a, b) && feFromBytes(c.f, p.x, d.px.p, d.px.n) &&
             feFromBytes(c.f, p.y, d.py.p, d.py.n) && mpFromBytes(n, d.n.p, d.n.n);
        p.inf = false;
        nbits = mpBitLength(n);
        ok = ok && ecBaseTableBuild(c, table, p, nbits, width);
    }
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The median of a run of per-batch ratios: a batch that another process's thread interrupted
// moves it little, where it would move a ratio of sums.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// k P through the fixed-base table against the ladder, the two taking turns on the same random
// scalars below n, so that a change in the machine's load falls on both alike. Arguments: the
// standard curve and the window width (0: the width the provider chooses). table_vs_ladder is the
// median over batches of the ladder's time over the table's.
void BM_BaseMulTableVsLadder(benchmark::State& state)
{
    BaseCurve bc(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    if (!bc.ok) {
        state.SkipWithError("curve or table set-up failed");
        return;
    }
    constexpr int kBatch = 4;
    std::mt19937_64 rng(5);
    double tTable = 0, tLadder = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        Mp k[kBatch];
        for (Mp& v : k) {
            for (unsigned i = 0; i < (bc.nbits + 63) / 64; ++i) {
                v.w[i] = rng();
            }
            mpTruncateBits(v, bc.nbits - 1);
        }
        EcPoint r;
        Clock::time_point start = Clock::now();
        for (const Mp& v : k) {
            ecMulBase(bc.c, r, bc.table, v);
            benchmark::DoNotOptimize(r);
        }
        const double table = secondsSince(start);
        start = Clock::now();
        for (const Mp& v : k) {
            ecMulConst(bc.c, r, bc.p, v, bc.nbits);
            benchmark::DoNotOptimize(r);
        }
        const double ladder = secondsSince(start);
        tTable += table;
        tLadder += ladder;
        ratios.push_back(ladder / table);
    }
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["table_per_s"] = n / tTable;
    state.counters["ladder_per_s"] = n / tLadder;
    state.counters["table_vs_ladder"] = median(ratios);
}

// The timing of the table path for the scalar 3 against n - 2 (one digit against every digit
// set, a short scalar against a full one), taking turns; the median over batches of the ratio of
// their times should be 1.
void BM_BaseMulTiming(benchmark::State& state)
{
    BaseCurve bc(static_cast<unsigned>(state.range(0)), 0);
    if (!bc.ok) {
        state.SkipWithError("curve or table set-up failed");
        return;
    }
    constexpr int kBatch = 4;
    Mp three{}, nm2;
    three.w[0] = 3;
    mpSubWord(nm2, bc.n, 2);
    std::vector<double> ratios;
    EcPoint r;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            ecMulBase(bc.c, r, bc.table, three);
            benchmark::DoNotOptimize(r);
        }
        const double tThree = secondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            ecMulBase(bc.c, r, bc.table, nm2);
            benchmark::DoNotOptimize(r);
        }
        ratios.push_back(tThree / secondsSince(start));
    }
    state.counters["time_3_over_n_minus_2"] = median(ratios);
}

BENCHMARK(BM_BaseMulTableVsLadder)
    ->Args({1, 0})
    ->Args({7, 0})
    ->Args({10, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(BM_BaseMulTiming)->Arg(1)->Arg(7)->Arg(10)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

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
