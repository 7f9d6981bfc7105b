// Masked row reads of the fixed-base tables with 256-bit vectors: one compare per entry gives the
// mask, and every vector of every entry is loaded, masked and merged.
#include "ec_base_select_impl.h"

#include <immintrin.h>

namespace algprov {

namespace {

// Scans a whole table row and ORs together the entries under their masks, of which at most one is
// nonzero. The exported function turns the public stride into a vector count fixed at compile
// time, so the inner loops have constant length. The target attribute enables AVX2 for these
// functions alone, so the caller must check the processor first.
#define KVO_AVX2_TARGET __attribute__((target("avx2")))

template <unsigned NV>
KVO_AVX2_TARGET void selectRow(const std::uint64_t* row, unsigned count, std::uint64_t digit,
                               std::uint64_t* out)
{
    __m256i acc[NV];
    for (unsigned v = 0; v < NV; ++v) {
        acc[v] = _mm256_setzero_si256();
    }
    const __m256i want = _mm256_set1_epi64x(static_cast<long long>(digit));
    const __m256i one = _mm256_set1_epi64x(1);
    // Counting starts at 1, so digit 0 matches no entry and leaves zeros, while digit 3 picks the
    // entry at j = 2.
    __m256i index = one;
    for (unsigned j = 0; j < count; ++j) {
        const __m256i mask = _mm256_cmpeq_epi64(index, want);
        const std::uint64_t* src = row + static_cast<std::size_t>(j) * 4 * NV;
        for (unsigned v = 0; v < NV; ++v) {
            const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * v));
            acc[v] = _mm256_or_si256(acc[v], _mm256_and_si256(e, mask));
        }
        index = _mm256_add_epi64(index, one);
    }
    for (unsigned v = 0; v < NV; ++v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * v), acc[v]);
    }
}

} // namespace

KVO_AVX2_TARGET void ecBaseSelectAvx2(const std::uint64_t* row, unsigned count, unsigned stride,
                                      std::uint64_t digit, std::uint64_t* out)
{
    // The template argument is stride / 4; the default serves stride 16.
    switch (stride) {
    case 4:
        return selectRow<1>(row, count, digit, out);
    case 8:
        return selectRow<2>(row, count, digit, out);
    case 12:
        return selectRow<3>(row, count, digit, out);
    default:
        return selectRow<4>(row, count, digit, out);
    }
}

} // namespace algprov
