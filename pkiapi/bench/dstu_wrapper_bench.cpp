// DSTU 4145 signing and verification through the wrapper, with parameter and key checks, against
// the raw provider calls on a context set up once; curves 1, 7 and 10.
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include <algbridge/algbridge.h>
#include <pkiapi/TCNSDstu4145.h>

#include "check_cache_impl.h"
#include "verifier_pool_impl.h"

namespace {

struct Fixture
{
    const __Kvo_CDSTUDomainParams* params;
    __Kvo_CDSTUPoint pub;
    __Kvo_CDSTUBigNum priv;
    __Kvo_CDSTUBigNum hash;
    __Kvo_CDSTUBigNum sig;

    explicit Fixture(int curveIndex) : params(Kvo_getStdDomainParams(curveIndex))
    {
        Kvo_CSPInitialize();
        Kvo_DSTUCSPInitialize();
        TCNSDstu4145 gen(params, nullptr);
        gen.generateXY(&pub, &priv);
        std::memset(&hash, 0, sizeof hash);
        hash.length = 32;
        for (int i = 0; i < 32; ++i) {
            hash.value[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        gen.produseSign(&sig, &hash);
    }
};

int curveIndex(const benchmark::State& state)
{
    return static_cast<int>(state.range(0)) - 1;
}

// A provider context with the fixture's parameters and public key set, both checked.
CSPHandle rawContext(const Fixture& f)
{
    CSPHandle h = 0;
    Kvo_DSTUCreateCtx(&h, nullptr);
    __Kvo_CDSTUDomainParams rec = *f.params;
    std::memset(rec.sigBits, 0, sizeof rec.sigBits);
    Kvo_DSTUSetParams(h, &rec, 1);
    Kvo_DSTUSetPublicKey(h, &f.pub, 1);
    return h;
}

// One verification as callers make it: a fresh wrapper, parameters and key set with checks on.
KvoStatus verifyWithFreshWrapper(const Fixture& f)
{
    TCNSDstu4145 v(f.params, nullptr);
    __Kvo_CDSTUPoint pub = f.pub;
    v.setXY(&pub, nullptr);
    return v.verifySign(&f.sig, &f.hash);
}

// A provider context with parameters (checked) and the public key set once; only verify runs.
void BM_RawVerify(benchmark::State& state)
{
    Fixture f(curveIndex(state));
    const CSPHandle h = rawContext(f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Kvo_DSTUVerifyHashSign(h, &f.hash, &f.sig));
    }
    Kvo_DSTUDestroyCtx(h);
}

// A fresh wrapper per signature, as callers use it.
void BM_WrapperVerify(benchmark::State& state)
{
    Fixture f(curveIndex(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(verifyWithFreshWrapper(f));
    }
}

// The same with the memory of passed checks and the prepared contexts emptied before every
// signature: what every call would cost if the checks ran each time.
void BM_WrapperVerifyChecksEveryCall(benchmark::State& state)
{
    Fixture f(curveIndex(state));
    for (auto _ : state) {
        kvo::pkiapi::forgetChecks();
        kvo::pkiapi::emptyVerifierPool();
        benchmark::DoNotOptimize(verifyWithFreshWrapper(f));
    }
}

void BM_RawSign(benchmark::State& state)
{
    Fixture f(curveIndex(state));
    const CSPHandle h = rawContext(f);
    Kvo_DSTUSetPrivateKey(h, &f.priv, 1);
    __Kvo_CDSTUBigNum sig;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Kvo_DSTUSignHash(h, &f.hash, &sig));
    }
    Kvo_DSTUDestroyCtx(h);
}

void BM_WrapperSign(benchmark::State& state)
{
    Fixture f(curveIndex(state));
    __Kvo_CDSTUBigNum sig;
    for (auto _ : state) {
        TCNSDstu4145 s(f.params, nullptr);
        __Kvo_CDSTUPoint pub = f.pub;
        s.setXY(&pub, &f.priv);
        benchmark::DoNotOptimize(s.produseSign(&sig, &f.hash));
    }
}

} // namespace

BENCHMARK(BM_RawVerify)->Arg(1)->Arg(7)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapperVerify)->Arg(1)->Arg(7)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapperVerifyChecksEveryCall)->Arg(1)->Arg(7)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSign)->Arg(1)->Arg(7)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapperSign)->Arg(1)->Arg(7)->Arg(10)->Unit(benchmark::kMicrosecond);
