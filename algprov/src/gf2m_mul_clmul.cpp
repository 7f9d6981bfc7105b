// GF(2^m) multiply and square with the carry-less multiply instruction (PCLMULQDQ). Compiled for
// that instruction only here; the portable twin lives in gf2m_mul_portable.cpp and the choice is
// made once at library start.
#include "gf2m_impl.h"
#include "gf2m_reduce_impl.h"

#include <immintrin.h>

namespace algprov {
namespace {

#define KVO_CLMUL_TARGET __attribute__((target("pclmul")))

template <unsigned N>
KVO_CLMUL_TARGET void mulClmul(std::uint64_t* r, const std::uint64_t* a, const std::uint64_t* b,
                               const Gf2mField& f)
{
    // Schoolbook over 64-bit words: column sums of 128-bit partial products, then one pass that
    // adds each column's high half into the next.
    __m128i col[2 * N];
    for (unsigned i = 0; i < 2 * N; ++i) {
        col[i] = _mm_setzero_si128();
    }
    __m128i bv[N];
    for (unsigned j = 0; j < N; ++j) {
        bv[j] = _mm_cvtsi64_si128(static_cast<long long>(b[j]));
    }
    for (unsigned i = 0; i < N; ++i) {
        const __m128i av = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
        for (unsigned j = 0; j < N; ++j) {
            col[i + j] = _mm_xor_si128(col[i + j], _mm_clmulepi64_si128(av, bv[j], 0x00));
        }
    }
    std::uint64_t c[2 * N];
    std::uint64_t carry = 0;
    for (unsigned i = 0; i < 2 * N; ++i) {
        c[i] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(col[i])) ^ carry;
        carry = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(col[i], col[i])));
    }
    detail::reduceAny<N>(r, c, f);
}

template <unsigned N>
KVO_CLMUL_TARGET void sqrClmul(std::uint64_t* r, const std::uint64_t* a, const Gf2mField& f)
{
    std::uint64_t c[2 * N];
    for (unsigned i = 0; i < N; ++i) {
        const __m128i av = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
        const __m128i p = _mm_clmulepi64_si128(av, av, 0x00);
        c[2 * i] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(p));
        c[2 * i + 1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p)));
    }
    detail::reduceAny<N>(r, c, f);
}

const Gf2mKernels kClmulKernels = {
    "pclmul",
    {nullptr, mulClmul<1>, mulClmul<2>, mulClmul<3>, mulClmul<4>, mulClmul<5>, mulClmul<6>, mulClmul<7>,
     mulClmul<8>},
    {nullptr, sqrClmul<1>, sqrClmul<2>, sqrClmul<3>, sqrClmul<4>, sqrClmul<5>, sqrClmul<6>, sqrClmul<7>,
     sqrClmul<8>},
};

} // namespace

const Gf2mKernels& gf2mClmulKernelTable() { return kClmulKernels; }

} // namespace algprov
