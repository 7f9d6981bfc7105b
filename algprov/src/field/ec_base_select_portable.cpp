// Masked row reads of the fixed-base tables in plain C++, and the choice of the kernel in use.
#include "ec_base_select_impl.h"

#include "cpu_features_impl.h"

namespace algprov {

namespace {

// Reads a table row with 64-bit masks, touching every word whatever the digit, and picks which
// kernel callers get. The stride, which is public, selects a loop of fixed size. The choice of
// kernel asks for the vector kernels first and falls back to the portable one when there are none.
template <unsigned S>
void selectRow(const std::uint64_t* row, unsigned count, std::uint64_t digit, std::uint64_t* out)
{
    std::uint64_t acc[S] = {};
    for (unsigned j = 0; j < count; ++j) {
        const std::uint64_t x = (j + 1) ^ digit;
        // Only x = 0 leaves the top bit set: 0 - 1 is all ones, and so is ~0. For x = 5, 4 & ~5 is
        // 0 and the mask is 0.
        const std::uint64_t mask = 0 - (((x - 1) & ~x) >> 63); // all ones when j + 1 = digit
        const std::uint64_t* src = row + static_cast<std::size_t>(j) * S;
        for (unsigned t = 0; t < S; ++t) {
            acc[t] |= src[t] & mask;
        }
    }
    for (unsigned t = 0; t < S; ++t) {
        out[t] = acc[t];
    }
}

} // namespace

void ecBaseSelectPortable(const std::uint64_t* row, unsigned count, unsigned stride, std::uint64_t digit,
                          std::uint64_t* out)
{
    switch (stride) {
    case 4:
        return selectRow<4>(row, count, digit, out);
    case 8:
        return selectRow<8>(row, count, digit, out);
    case 12:
        return selectRow<12>(row, count, digit, out);
    default:
        return selectRow<16>(row, count, digit, out);
    }
}

unsigned ecBaseSelectVectorKernels(EcBaseSelectKernel (&out)[2])
{
    unsigned n = 0;
    // The widest kernel must come first, because ecBaseSelectActive takes entry 0.
    if (cpuFeatures().avx512) {
        out[n++] = {"avx512", ecBaseSelectAvx512};
    }
    if (cpuFeatures().avx2) {
        out[n++] = {"avx2", ecBaseSelectAvx2};
    }
    return n;
}

EcBaseSelectFn ecBaseSelectActive()
{
    // Chosen once, on the first call, and kept for the life of the process.
    static const EcBaseSelectFn active = [] {
        EcBaseSelectKernel k[2];
        return ecBaseSelectVectorKernels(k) != 0 ? k[0].fn : ecBaseSelectPortable;
    }();
    return active;
}

} // namespace algprov
