// The field degrees the DSTU 4145 parameter check accepts, each with its reduction polynomial and
// the distinct prime factors of 2^m - 1 for the primitivity test.
#pragma once

#include <algprov/export.h>

#include <cstddef>
#include <cstdint>

namespace algprov {

struct ByteSpan
{
    const std::uint8_t* p;
    std::size_t n;
};

// 2^397 - 1 has nine distinct prime factors, the most of any listed degree.
inline constexpr unsigned kGf2mMaxFactors = 9;
inline constexpr unsigned kGf2mFieldRowCount = 60;

struct Gf2mFieldRow
{
    unsigned m, k1, k2, k3; // k2 = k3 = 0: trinomial
    unsigned factorCount;
    ByteSpan factors[kGf2mMaxFactors]; // big-endian
};

ALGPROV_TEST_API extern const Gf2mFieldRow kGf2mFieldRows[kGf2mFieldRowCount];

} // namespace algprov
