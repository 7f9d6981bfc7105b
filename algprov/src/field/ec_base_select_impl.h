// Masked reads of one row of a fixed-base table: the entry named by a secret digit is gathered
// from every entry of the row, so neither the digit nor the entry decides an address or a branch.
#pragma once

#include <algprov/export.h>

#include <cstdint>

namespace algprov {

/// Words of one table entry (x, y, zero padding) for a field of `words` words: a multiple of four,
/// so that the vector kernels read whole entries.
inline constexpr unsigned ecBaseStride(unsigned words)
{
    return (2 * words + 3) / 4 * 4;
}

/// out[0 .. stride) = entry `digit` - 1 of the row of `count` entries of `stride` words each, or
/// zeros when the digit is 0 or above count. stride is ecBaseStride of a field of 1 to 8 words.
using EcBaseSelectFn = void (*)(const std::uint64_t* row, unsigned count, unsigned stride,
                                std::uint64_t digit, std::uint64_t* out);

ALGPROV_TEST_API void ecBaseSelectPortable(const std::uint64_t* row, unsigned count, unsigned stride,
                                           std::uint64_t digit, std::uint64_t* out);
/// The same with 256-bit vectors; only where the processor has AVX2.
ALGPROV_TEST_API void ecBaseSelectAvx2(const std::uint64_t* row, unsigned count, unsigned stride,
                                       std::uint64_t digit, std::uint64_t* out);

/// The same with 512-bit vectors and mask registers; only where the processor has AVX-512 F and VL.
ALGPROV_TEST_API void ecBaseSelectAvx512(const std::uint64_t* row, unsigned count, unsigned stride,
                                         std::uint64_t digit, std::uint64_t* out);

/// The kernel in use: the widest vectors the processor has, unless the portable path is forced.
ALGPROV_TEST_API EcBaseSelectFn ecBaseSelectActive();
/// The vector kernels this processor can run (none when the portable path is forced).
struct EcBaseSelectKernel
{
    const char* name;
    EcBaseSelectFn fn;
};
ALGPROV_TEST_API unsigned ecBaseSelectVectorKernels(EcBaseSelectKernel (&out)[2]);

} // namespace algprov
