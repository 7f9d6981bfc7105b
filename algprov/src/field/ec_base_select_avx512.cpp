// Masked row reads of the fixed-base tables with 512-bit vectors: one compare per entry gives a
// mask register, and every entry is loaded whole and merged under it.
#include "ec_base_select_impl.h"

#include <immintrin.h>

namespace algprov {

namespace {

#define KVO_AVX512_TARGET __attribute__((target("avx512f,avx512vl")))

// An entry of 8 * Z + 4 * Y words: Z full vectors, then Y (0 or 1) half vectors.
template <unsigned Z, unsigned Y>
KVO_AVX512_TARGET void selectRow(const std::uint64_t* row, unsigned count, std::uint64_t digit,
                                 std::uint64_t* out)
{
    constexpr unsigned kStride = 8 * Z + 4 * Y;
    __m512i acc[Z > 0 ? Z : 1];
    for (unsigned v = 0; v < Z; ++v) {
        acc[v] = _mm512_setzero_si512();
    }
    __m256i tail = _mm256_setzero_si256();
    const __m512i want = _mm512_set1_epi64(static_cast<long long>(digit));
    const __m512i one = _mm512_set1_epi64(1);
    __m512i index = one;
    for (unsigned j = 0; j < count; ++j) {
        // The loads do not depend on the mask; only the merge does.
        const __mmask8 k = _mm512_cmpeq_epi64_mask(index, want);
        const std::uint64_t* src = row + static_cast<std::size_t>(j) * kStride;
        for (unsigned v = 0; v < Z; ++v) {
            acc[v] = _mm512_mask_or_epi64(acc[v], k, acc[v], _mm512_loadu_si512(src + 8 * v));
        }
        if (Y != 0) {
            tail = _mm256_mask_or_epi64(tail, k, tail,
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8 * Z)));
        }
        index = _mm512_add_epi64(index, one);
    }
    for (unsigned v = 0; v < Z; ++v) {
        _mm512_storeu_si512(out + 8 * v, acc[v]);
    }
    if (Y != 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * Z), tail);
    }
}

} // namespace

KVO_AVX512_TARGET void ecBaseSelectAvx512(const std::uint64_t* row, unsigned count, unsigned stride,
                                          std::uint64_t digit, std::uint64_t* out)
{
    switch (stride) {
    case 4:
        return selectRow<0, 1>(row, count, digit, out);
    case 8:
        return selectRow<1, 0>(row, count, digit, out);
    case 12:
        return selectRow<1, 1>(row, count, digit, out);
    default:
        return selectRow<2, 0>(row, count, digit, out);
    }
}

} // namespace algprov
