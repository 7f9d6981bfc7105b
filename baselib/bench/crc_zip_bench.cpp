// Speed of CRC-32 (beside zlib's own crc32 as the reference) and of the compressed container.
#include <baselib/crc32.h>
#include <baselib/mem_zip.h>

#include <benchmark/benchmark.h>
#include <testsupport/bench_rate.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Takes the top byte of a 32-bit multiply-and-add sequence, since the low bits of such a sequence
// repeat after short periods. Unsigned arithmetic wraps by definition, and the fixed start value
// gives the same bytes on every run.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> b(n);
    uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

// Text-like data: compressible, as containers and key lists are.
std::vector<uint8_t> textLike(size_t n)
{
    std::vector<uint8_t> b;
    b.reserve(n);
    // The product i * 7919 is computed as int, so i must not pass 271181. A line is at least 19
    // bytes long, so the 64 KiB used here takes fewer than 3500 lines.
    for (int i = 0; b.size() < n; ++i) {
        const std::string line =
            "item=" + std::to_string(i * 7919 % 100003) + ";name=entry" + std::to_string(i % 113) + "\n";
        b.insert(b.end(), line.begin(), line.end());
    }
    // The last line usually runs past n; cutting it gives exactly n bytes.
    b.resize(n);
    return b;
}

void BM_zCrc32(benchmark::State& state)
{
    const auto data = pattern(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Without DoNotOptimize the unused checksum could let the compiler drop the work being
        // timed.
        benchmark::DoNotOptimize(zCrc32(data.data(), static_cast<int>(data.size())));
    }
    testsupport::setBytesProcessed(state, static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_zCrc32)->Arg(32)->Arg(4096)->Arg(1 << 20);

void BM_zlibCrc32Reference(benchmark::State& state)
{
    const auto data = pattern(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    }
    testsupport::setBytesProcessed(state, static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_zlibCrc32Reference)->Arg(32)->Arg(4096)->Arg(1 << 20);

void BM_zipCompress64K(benchmark::State& state)
{
    const auto data = textLike(64 * 1024);
    // Six bytes more than the input is the size of the stored form: 65536 + 6 = 65542.
    std::vector<uint8_t> out(data.size() + 6);
    // Created once outside the loop, so its setup is not timed and each iteration reuses it.
    TCMemZip* z = zipCreate();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zipCompressMem(z, data.data(), static_cast<int>(data.size()), out.data(),
                                                static_cast<int>(out.size()),
                                                static_cast<int>(state.range(0))));
    }
    zipDestroy(z);
    // Counts input bytes, not packed ones, so the rates for 1, 6 and 9 compare directly.
    testsupport::setBytesProcessed(state, static_cast<int64_t>(state.iterations()) *
                                              static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_zipCompress64K)->Arg(1)->Arg(6)->Arg(9);

void BM_zipExtract64K(benchmark::State& state)
{
    const auto data = textLike(64 * 1024);
    std::vector<uint8_t> packed(data.size() + 6);
    // Packed once before timing. The extraction below gets n, the container's length, and not the
    // size of the larger area.
    const int n = zipCompressMemSmp(data.data(), static_cast<int>(data.size()), packed.data(),
                                    static_cast<int>(packed.size()), 6);
    std::vector<uint8_t> out(data.size());
    TCMemUnzip* u = unzipCreate();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            zipExtractMem(u, packed.data(), n, out.data(), static_cast<int>(out.size())));
    }
    unzipDestroy(u);
    testsupport::setBytesProcessed(state, static_cast<int64_t>(state.iterations()) *
                                              static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_zipExtract64K);

} // namespace
