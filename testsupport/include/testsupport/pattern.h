// Replayable test data: bytes of a fixed linear congruential sequence, so a failing case meets
// the same input on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

/// n bytes of the sequence started from seed: bits 16 to 23 of each step.
inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return v;
}

} // namespace testsupport
