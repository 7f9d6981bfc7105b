// Throughput of the GOST 28147 modes, the MAC and the GOST 34.311 hash over 8 KiB buffers,
// single thread, through the provider's public contexts. Rates in bytes per second with decimal
// prefixes (M = 10^6). The header names the kernel set in use (`kernels: avx2`); ALGPROV_KERNELS
// picks another the processor has, so each set's figures can be taken in turn.
#include <algprov/csp_init.h>
#include <algprov/g28147.h>
#include <algprov/g3411.h>

#include "cpu_features_impl.h"

#include <benchmark/benchmark.h>
#include <testsupport/bench_rate.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kBuffer = 8192;

// Runs before the benchmark library's main prints the context.
const bool kKernelsNamed = [] {
    benchmark::AddCustomContext("kernels", algprov::kernelSetName(algprov::kernelChoice().set));
    return true;
}();

std::vector<std::uint8_t> buffer()
{
    std::vector<std::uint8_t> b(kBuffer);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(i * 7);
    }
    return b;
}

void cipher(benchmark::State& state, std::uint32_t mode)
{
    if (CSPInitialize() != CSP_OK) {
        state.SkipWithError("provider start-up failed");
        return;
    }
    const std::uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    CSPHandle h = 0;
    if (CSPG28147CreateCtx(&h, mode, nullptr, key) != CSP_OK) {
        state.SkipWithError("context");
        return;
    }
    auto data = buffer();
    for (auto _ : state) {
        CSPG28147ProcessData(h, data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    testsupport::setBytesProcessed(state, static_cast<std::int64_t>(state.iterations() * kBuffer));
    CSPG28147DestroyCtx(h);
}

void BM_EcbEncrypt(benchmark::State& s)
{
    cipher(s, CSP_G28147_ENCRYPT | CSP_G28147_SS);
}
void BM_EcbDecrypt(benchmark::State& s)
{
    cipher(s, CSP_G28147_DECRYPT | CSP_G28147_SS);
}
void BM_Gamma(benchmark::State& s)
{
    cipher(s, CSP_G28147_ENCRYPT | CSP_G28147_GAMMA);
}
void BM_GammaFbEncrypt(benchmark::State& s)
{
    cipher(s, CSP_G28147_ENCRYPT | CSP_G28147_GAMMA_FB);
}
void BM_GammaFbDecrypt(benchmark::State& s)
{
    cipher(s, CSP_G28147_DECRYPT | CSP_G28147_GAMMA_FB);
}

void BM_Mac(benchmark::State& state)
{
    if (CSPInitialize() != CSP_OK) {
        state.SkipWithError("provider start-up failed");
        return;
    }
    const std::uint8_t key[32] = {9, 8, 7};
    CSPHandle h = 0;
    CSPImitCreateCtx(&h, nullptr, key);
    const auto data = buffer();
    for (auto _ : state) {
        CSPImitUpdate(h, data.data(), data.size());
    }
    std::uint8_t mac[8];
    CSPImitFinal(h, mac, nullptr);
    benchmark::DoNotOptimize(mac);
    testsupport::setBytesProcessed(state, static_cast<std::int64_t>(state.iterations() * kBuffer));
    CSPImitDestroyCtx(h);
}

void BM_Hash(benchmark::State& state)
{
    if (CSPInitialize() != CSP_OK) {
        state.SkipWithError("provider start-up failed");
        return;
    }
    CSPHandle h = 0;
    CSPG3411CreateCtx(&h, nullptr);
    const auto data = buffer();
    for (auto _ : state) {
        CSPG3411Update(h, data.data(), data.size());
    }
    std::uint8_t out[32];
    CSPG3411Final(h, out, nullptr);
    benchmark::DoNotOptimize(out);
    testsupport::setBytesProcessed(state, static_cast<std::int64_t>(state.iterations() * kBuffer));
    CSPG3411DestroyCtx(h);
}

} // namespace

BENCHMARK(BM_EcbEncrypt);
BENCHMARK(BM_EcbDecrypt);
BENCHMARK(BM_Gamma);
BENCHMARK(BM_GammaFbEncrypt);
BENCHMARK(BM_GammaFbDecrypt);
BENCHMARK(BM_Mac);
BENCHMARK(BM_Hash);
