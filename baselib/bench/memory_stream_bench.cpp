// Speed of a memory stream taking a million small writes.
#include <baselib/TCMemoryIOStream.h>

#include <benchmark/benchmark.h>
#include <testsupport/bench_rate.h>

#include <cstdint>

namespace {

void BM_memoryStreamSmallWrites(benchmark::State& state)
{
    // Must not exceed the 16 bytes of chunk, because write reads that many from it; the registered
    // sizes are 4 and 16.
    const unsigned writeSize = static_cast<unsigned>(state.range(0));
    const uint8_t chunk[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    constexpr int kWrites = 1000000;
    for (auto _ : state) {
        // A new stream for each iteration, so the time includes its growth from empty as well as
        // its destruction.
        TCMemoryIOStream s(0u);
        for (int i = 0; i < kWrites; ++i) {
            s.write(chunk, writeSize);
        }
        benchmark::DoNotOptimize(s.bufferPtr());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWrites);
    testsupport::setBytesProcessed(state, static_cast<int64_t>(state.iterations()) * kWrites * writeSize);
}
BENCHMARK(BM_memoryStreamSmallWrites)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_memoryStreamSmallWritesWithCrc(benchmark::State& state)
{
    const uint8_t chunk[4] = {1, 2, 3, 4};
    constexpr int kWrites = 1000000;
    for (auto _ : state) {
        // The same million 4-byte writes as the Arg(4) run above, but with the running CRC-32
        // kept; the difference between the two times is mainly the cost of the checksum.
        TCMemoryIOStream s(kStreamCrc);
        for (int i = 0; i < kWrites; ++i) {
            s.write(chunk, 4);
        }
        benchmark::DoNotOptimize(s.getCRC());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWrites);
}
BENCHMARK(BM_memoryStreamSmallWritesWithCrc)->Unit(benchmark::kMillisecond);

} // namespace
