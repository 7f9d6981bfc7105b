// Byte rates of the benchmark programs in decimal units (M = 10^6 bytes per second), the unit the
// speed goals are written in. Google Benchmark's own SetBytesProcessed counts in powers of 1024.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace testsupport {

/// Reports bytes (the total over all iterations) as a rate in bytes per second, decimal prefixes.
inline void setBytesProcessed(benchmark::State& state, std::int64_t bytes)
{
    state.counters["bytes_per_second"] = benchmark::Counter(
        static_cast<double>(bytes), benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}

} // namespace testsupport
