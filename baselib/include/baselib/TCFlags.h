// Flag word of a fixed width (16, 32 or 64 bits) with whole-mask set, clear and test.
#pragma once

#include <concepts>
#include <cstdint>

/// A flag word of type T. Stored words keep their width: use uint16_t, uint32_t or uint64_t.
template <class T>
requires(std::unsigned_integral<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8)) class TCFlags
{
public:
    constexpr TCFlags() = default;
    constexpr explicit TCFlags(T value) : value_(value) {}

    constexpr T getFlags() const { return value_; }
    constexpr void assign(T value) { value_ = value; }
    /// Sets (on) or clears (off) every bit of the mask.
    constexpr void setFlags(T bits, bool on = true)
    {
        value_ = on ? static_cast<T>(value_ | bits) : static_cast<T>(value_ & static_cast<T>(~bits));
    }
    constexpr void clearFlags(T bits) { setFlags(bits, false); }
    /// True when every bit of the mask is set (an empty mask is always set).
    constexpr bool checkFlags(T bits) const { return static_cast<T>(value_ & bits) == bits; }
    constexpr bool operator==(const TCFlags&) const = default;

private:
    T value_ = 0;
};
