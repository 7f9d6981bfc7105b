// DSTU 4145 signing from many threads of one process against the process-wide generator that every
// signature draws its number from. One run measures, in turns: one thread drawing per-signature
// numbers, one thread signing, and eight threads signing on contexts of their own; the counters
// give the three rates, the two ratios the signing threads are judged by, and the generator's rate
// over one thread's, which bounds the second of them. On a shared machine the processors the run
// was given bound the ratios too: the counters show how many the one-thread and the eight-thread
// turns used on average (processor time over wall time).
#include "dstu_impl.h"

#include <algprov/csp_init.h>
#include <algprov/dstu4145.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

using namespace algprov;

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kThreads = 8;
// Work of one turn: long enough that thread start-up and the clock vanish in it.
constexpr int kDraws = 1500;
constexpr int kSignsOneThread = 600;
constexpr int kSignsPerThread = 300;

struct Signer
{
    CSPHandle h = 0;
    Mp n;
    unsigned nbits = 0;
    bool ok = false;

    explicit Signer(std::uint32_t curve)
    {
        __Kvo_CDSTUDomainParams p;
        ok = CSPInitialize() == CSP_OK && DSTUGetStdCurve(curve, &p) == CSP_OK &&
             DSTUCreateCtx(&h, nullptr) == CSP_OK && DSTUSetParams(h, &p, 0) == CSP_OK &&
             DSTUGenerateKeys(h) == CSP_OK && numToMp(p.n, n);
        nbits = mpBitLength(n);
    }
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;
    ~Signer() { DSTUDestroyCtx(h); }

    bool sign(int count) const
    {
        __Kvo_CDSTUBigNum hash, sig;
        std::memset(&hash, 0, sizeof hash);
        hash.length = 32;
        for (int i = 0; i < 32; ++i) {
            hash.value[i] = static_cast<std::uint8_t>(0x33 + 5 * i);
        }
        for (int i = 0; i < count; ++i) {
            if (DSTUSignHash(h, &hash, &sig) != CSP_OK) {
                return false;
            }
        }
        return true;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Processor time of the whole process, all threads.
double cpuSeconds(std::clock_t from)
{
    return static_cast<double>(std::clock() - from) / CLOCKS_PER_SEC;
}

// Eight signers started together; the time from the start to the last one done.
double signTogether(const std::vector<Signer*>& signers, bool& ok)
{
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false}, failed{false};
    std::vector<std::thread> threads;
    for (Signer* s : signers) {
        threads.emplace_back([&, s] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
            if (!s->sign(kSignsPerThread)) {
                failed.store(true);
            }
        });
    }
    while (ready.load() != signers.size()) {
        std::this_thread::yield();
    }
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads) {
        t.join();
    }
    const double t = seconds(start);
    ok = !failed.load();
    return t;
}

void BM_SignThreadsVsGenerator(benchmark::State& state)
{
    const auto curve = static_cast<std::uint32_t>(state.range(0));
    Signer one(curve);
    std::vector<std::unique_ptr<Signer>> many;
    std::vector<Signer*> manyPtrs;
    for (unsigned i = 0; i < kThreads; ++i) {
        many.push_back(std::make_unique<Signer>(curve));
        manyPtrs.push_back(many.back().get());
        if (!many.back()->ok) {
            state.SkipWithError("signer set-up failed");
            return;
        }
    }
    if (!one.ok) {
        state.SkipWithError("signer set-up failed");
        return;
    }
    double tGen = 0, tOne = 0, tMany = 0;
    std::vector<double> ofGenerator, vsOne, ceiling, cpusOne, cpusMany;
    for (auto _ : state) {
        // The generator alone: the per-signature number as signing draws it.
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kDraws; ++i) {
            Mp e;
            if (dstuRandomNonce(one.n, one.nbits, e) != CSP_OK) {
                state.SkipWithError("generator failed");
                return;
            }
            benchmark::DoNotOptimize(e);
        }
        const double g = seconds(start);
        tGen += g;

        start = Clock::now();
        std::clock_t cpuStart = std::clock();
        if (!one.sign(kSignsOneThread)) {
            state.SkipWithError("signing failed");
            return;
        }
        const double o = seconds(start);
        cpusOne.push_back(cpuSeconds(cpuStart) / o);
        tOne += o;

        bool ok = false;
        cpuStart = std::clock();
        const double m = signTogether(manyPtrs, ok);
        cpusMany.push_back(cpuSeconds(cpuStart) / m);
        if (!ok) {
            state.SkipWithError("signing failed");
            return;
        }
        tMany += m;
        const double genRate = kDraws / g, oneRate = kSignsOneThread / o;
        const double manyRate = static_cast<double>(kSignsPerThread) * kThreads / m;
        ofGenerator.push_back(manyRate / genRate);
        vsOne.push_back(manyRate / oneRate);
        ceiling.push_back(genRate / oneRate);
    }
    const double n = static_cast<double>(state.iterations());
    const double gen = n * kDraws / tGen;
    const double sign1 = n * kSignsOneThread / tOne;
    const double sign8 = n * kSignsPerThread * kThreads / tMany;
    state.counters["generator_per_s"] = gen;
    state.counters["sign_1thread_per_s"] = sign1;
    state.counters["sign_8threads_per_s"] = sign8;
    // The ratios are medians over the turns, each turn's three measurements taken close together.
    state.counters["8threads_of_generator"] = median(ofGenerator);
    state.counters["8threads_vs_1thread"] = median(vsOne);
    // No number of threads signs faster than the generator draws: the ceiling of the ratio above.
    state.counters["generator_vs_1thread"] = median(ceiling);
    state.counters["1thread_cpus"] = median(cpusOne);
    state.counters["8threads_cpus"] = median(cpusMany);
}

} // namespace

BENCHMARK(BM_SignThreadsVsGenerator)->Arg(7)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();
