// Limits shared by the sources of the string class.
#pragma once

#include <cstdint>
#include <new>

namespace kvo::text {

// Longest room a string may hold: its length and reported capacity are 32-bit values, and the
// block carries one guard byte more.
constexpr std::uint64_t kMaxRoom = 0xFFFFFFFEu;

/// n as a string length; throws std::bad_alloc for a text that would not fit a string.
inline std::uint32_t checkedLength(std::uint64_t n)
{
    if (n > kMaxRoom - 1) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t>(n);
}

} // namespace kvo::text
