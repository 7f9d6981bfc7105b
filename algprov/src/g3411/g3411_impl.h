// GOST 34.311-95 hash state inside the provider: the hash contexts, the entropy pool and the
// DSTU 4145 contexts hold one each.
#pragma once

#include <algprov/export.h>

#include "g28147_impl.h"

#include <cstddef>
#include <cstdint>

namespace algprov::g3411 {

inline constexpr std::size_t kHashSize = 32;

struct alignas(64) State
{
    std::uint32_t table[g28147::kTableWords];               // expanded S-block
    alignas(64) std::uint8_t nibbles[g28147::kNibbleBytes]; // the same S-block as 4-bit tables
    std::uint32_t keys[4][8];                               // the step's keys (working storage)
    std::uint64_t h[4];                                     // running value H, little-endian words
    std::uint64_t len[4];                                   // length in bits, 256-bit little-endian
    std::uint64_t sum[4];                                   // control sum, 256-bit little-endian
    std::uint8_t buf[32];                                   // last 1..32 bytes absorbed
    std::uint32_t count;                                    // bytes in buf

    /// Sets the table (null: the default table) and begins.
    ALGPROV_TEST_API void init(const std::uint32_t* tableOrNull) noexcept;
    /// Zero start vector, length and control sum 0, buffer empty.
    ALGPROV_TEST_API void begin() noexcept;
    ALGPROV_TEST_API void update(const std::uint8_t* data, std::size_t n) noexcept;
    /// Finishes over the buffered bytes (nothing buffered: nothing changes).
    ALGPROV_TEST_API void finish() noexcept;
    /// Absorbs a bit string and finishes with its last 1..7 bits.
    ALGPROV_TEST_API void finishBits(const std::uint8_t* data, std::size_t bits) noexcept;
    /// The running value H as 32 bytes.
    ALGPROV_TEST_API void value(std::uint8_t* out) const noexcept;
    /// Presets H: `n` <= 32 bytes followed by zeros.
    ALGPROV_TEST_API void setValue(const std::uint8_t* v, std::size_t n) noexcept;
    /// Wipes everything, the table included.
    ALGPROV_TEST_API void wipe() noexcept;
};

/// The step function H = f(H, M) on little-endian words.
ALGPROV_TEST_API void step(const std::uint32_t* table, const std::uint8_t* nibbles, std::uint32_t (*keys)[8],
                           std::uint64_t* h, const std::uint64_t* m) noexcept;

} // namespace algprov::g3411
