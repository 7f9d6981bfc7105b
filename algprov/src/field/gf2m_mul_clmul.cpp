// GF(2^m) multiply and square with the carry-less multiply instruction (PCLMULQDQ). Compiled for
// that instruction only here; the portable twin lives in gf2m_mul_portable.cpp and the choice is
// made once at library start.
#include "gf2m_impl.h"
#include "gf2m_reduce_impl.h"

#include <immintrin.h>

namespace algprov {
namespace {

// Multiplies and squares binary-field elements held as 64-bit words, low word first. Each kernel
// forms the unreduced 2N-word product in a local array and passes it to the shared reduction,
// which writes r only after the operands have been read, so r may be the same array as a or b.
// Generic kernels take the polynomial from the field at run time, fixed ones from template
// arguments. Both kinds are reached through one constant table.
#define KVO_CLMUL_TARGET __attribute__((target("pclmul")))

template <unsigned N>
KVO_CLMUL_TARGET inline void productClmul(std::uint64_t* c, const std::uint64_t* a, const std::uint64_t* b)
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
            // The selector 0x00 multiplies the low 64-bit halves, where the loads put the words.
            // Sums are XORs, so a column takes any number of products without overflow. For N = 2,
            // col[1] gathers a[0]*b[1] and a[1]*b[0], and col[3] stays zero.
            col[i + j] = _mm_xor_si128(col[i + j], _mm_clmulepi64_si128(av, bv[j], 0x00));
        }
    }
    std::uint64_t carry = 0;
    for (unsigned i = 0; i < 2 * N; ++i) {
        c[i] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(col[i])) ^ carry;
        carry = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(col[i], col[i])));
    }
}

// Squaring over GF(2) has no cross terms, since a[i]*a[j] occurs twice and cancels, so N
// multiplications suffice; 0b11 squares to 0b101. c must not overlap a, because c[1] is written
// before a[1] is read.
template <unsigned N> KVO_CLMUL_TARGET inline void squareClmul(std::uint64_t* c, const std::uint64_t* a)
{
    for (unsigned i = 0; i < N; ++i) {
        const __m128i av = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
        const __m128i p = _mm_clmulepi64_si128(av, av, 0x00);
        c[2 * i] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(p));
        c[2 * i + 1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p)));
    }
}

template <unsigned N>
KVO_CLMUL_TARGET void mulClmul(std::uint64_t* r, const std::uint64_t* a, const std::uint64_t* b,
                               const Gf2mField& f)
{
    std::uint64_t c[2 * N];
    productClmul<N>(c, a, b);
    detail::reduceAny<N>(r, c, f);
}

template <unsigned N>
KVO_CLMUL_TARGET void sqrClmul(std::uint64_t* r, const std::uint64_t* a, const Gf2mField& f)
{
    std::uint64_t c[2 * N];
    squareClmul<N>(c, a);
    detail::reduceAny<N>(r, c, f);
}

// The field argument goes unread, so this kernel is right only for a field with exactly this M and
// these exponents. The word count rounds up: 163 bits take 3 words, 257 take 5.
template <unsigned M, unsigned K1, unsigned K2, unsigned K3>
KVO_CLMUL_TARGET void mulFixed(std::uint64_t* r, const std::uint64_t* a, const std::uint64_t* b,
                               const Gf2mField&)
{
    constexpr unsigned N = (M + 63) / 64;
    std::uint64_t c[2 * N];
    if constexpr (M % 64 == 1) {
        // The top word holds one bit: multiply the lower words, then add that bit's products.
        productClmul<N - 1>(c, a, b);
        detail::addTopBitProducts<N>(c, a, b);
    } else {
        productClmul<N>(c, a, b);
    }
    detail::reduceFixed<N, M, K1, K2, K3>(r, c);
}

template <unsigned M, unsigned K1, unsigned K2, unsigned K3>
KVO_CLMUL_TARGET void sqrFixed(std::uint64_t* r, const std::uint64_t* a, const Gf2mField&)
{
    constexpr unsigned N = (M + 63) / 64;
    std::uint64_t c[2 * N];
    squareClmul<N>(c, a);
    detail::reduceFixed<N, M, K1, K2, K3>(r, c);
}

#define KVO_FIXED(m, k1, k2, k3)                                                                             \
    {                                                                                                        \
        m, k1, k2, k3, mulFixed<m, k1, k2, k3>, sqrFixed<m, k1, k2, k3>                                      \
    }
const Gf2mFixedKernel kClmulFixed[] = {
    KVO_FIXED(163, 7, 6, 3),  KVO_FIXED(167, 6, 0, 0), KVO_FIXED(173, 10, 2, 1), KVO_FIXED(179, 4, 2, 1),
    KVO_FIXED(191, 9, 0, 0),  KVO_FIXED(233, 9, 4, 1), KVO_FIXED(257, 12, 0, 0), KVO_FIXED(307, 8, 4, 2),
    KVO_FIXED(367, 21, 0, 0), KVO_FIXED(431, 5, 3, 1),
};
#undef KVO_FIXED

// The array index is the word count N, so slot 0 is null and must not be called.
const Gf2mKernels kClmulKernels = {
    "pclmul",
    {nullptr, mulClmul<1>, mulClmul<2>, mulClmul<3>, mulClmul<4>, mulClmul<5>, mulClmul<6>, mulClmul<7>,
     mulClmul<8>},
    {nullptr, sqrClmul<1>, sqrClmul<2>, sqrClmul<3>, sqrClmul<4>, sqrClmul<5>, sqrClmul<6>, sqrClmul<7>,
     sqrClmul<8>},
    kClmulFixed,
    sizeof kClmulFixed / sizeof kClmulFixed[0],
};

} // namespace

// Does not test the processor itself; its callers check cpuFeatures().pclmul first.
const Gf2mKernels& gf2mClmulKernelTable()
{
    return kClmulKernels;
}

} // namespace algprov
