// GF(2^m) multiply and square in plain C++: the fallback where the processor has no carry-less
// multiply, and the reference the accelerated kernels are tested against. Constant time: the
// 32x32-bit carry-less product uses integer multiplies on operands with 3-bit holes, so no table
// is indexed by secret bits and nothing branches on the values. Whole elements are multiplied by
// Karatsuba over 64-bit words (a 5-word element takes 17 word products instead of 25), and the
// standard curves' fields get kernels with a fixed reduction, as the carry-less twin has.
#include "gf2m_impl.h"
#include "gf2m_reduce_impl.h"

namespace algprov {
namespace {

// Carry-less 32x32 -> 64. Each operand is split into four interleaved parts with three zero
// bits between their bits; an integer product then sums at most 8 terms per column, which fits
// in the holes and so never carries into another column of the same part.
inline std::uint64_t clmul32(std::uint32_t x, std::uint32_t y)
{
    constexpr std::uint64_t m0 = 0x1111111111111111ULL;
    constexpr std::uint64_t m1 = m0 << 1, m2 = m0 << 2, m3 = m0 << 3;
    const std::uint64_t x0 = x & m0, x1 = x & m1, x2 = x & m2, x3 = x & m3;
    const std::uint64_t y0 = y & m0, y1 = y & m1, y2 = y & m2, y3 = y & m3;
    std::uint64_t z0 = (x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1);
    std::uint64_t z1 = (x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2);
    std::uint64_t z2 = (x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3);
    std::uint64_t z3 = (x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0);
    return (z0 & m0) | (z1 & m1) | (z2 & m2) | (z3 & m3);
}

// Carry-less 64x64 -> 128 by one Karatsuba step over 32-bit halves.
inline void clmul64(std::uint64_t x, std::uint64_t y, std::uint64_t& lo, std::uint64_t& hi)
{
    const std::uint32_t x0 = static_cast<std::uint32_t>(x), x1 = static_cast<std::uint32_t>(x >> 32);
    const std::uint32_t y0 = static_cast<std::uint32_t>(y), y1 = static_cast<std::uint32_t>(y >> 32);
    const std::uint64_t l = clmul32(x0, y0);
    const std::uint64_t h = clmul32(x1, y1);
    const std::uint64_t mid = clmul32(x0 ^ x1, y0 ^ y1) ^ l ^ h;
    lo = l ^ (mid << 32);
    hi = h ^ (mid >> 32);
}

// Spreads the 32 bits of x to the even bit positions of the result (the square of x).
inline std::uint64_t spread32(std::uint32_t v)
{
    std::uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0FULL;
    x = (x | (x << 2)) & 0x3333333333333333ULL;
    x = (x | (x << 1)) & 0x5555555555555555ULL;
    return x;
}

// c (2N words) = a * b (N words each), Karatsuba over 64-bit words: the low halves, the high
// halves and the sums of halves, each multiplied the same way down to single words.
template <unsigned N>
inline void productPortable(std::uint64_t* c, const std::uint64_t* a, const std::uint64_t* b)
{
    if constexpr (N == 1) {
        clmul64(a[0], b[0], c[0], c[1]);
    } else {
        constexpr unsigned L = (N + 1) / 2; // low half, never shorter than the high half
        constexpr unsigned H = N - L;
        std::uint64_t sa[L], sb[L], mid[2 * L];
        for (unsigned i = 0; i < L; ++i) {
            sa[i] = a[i] ^ (i < H ? a[L + i] : 0);
            sb[i] = b[i] ^ (i < H ? b[L + i] : 0);
        }
        productPortable<L>(c, a, b);
        productPortable<H>(c + 2 * L, a + L, b + L);
        productPortable<L>(mid, sa, sb);
        for (unsigned i = 0; i < 2 * L; ++i) {
            mid[i] ^= c[i] ^ (i < 2 * H ? c[2 * L + i] : 0);
        }
        for (unsigned i = 0; i < 2 * L; ++i) {
            c[L + i] ^= mid[i];
        }
    }
}

template <unsigned N>
void mulPortable(std::uint64_t* r, const std::uint64_t* a, const std::uint64_t* b, const Gf2mField& f)
{
    std::uint64_t c[2 * N];
    productPortable<N>(c, a, b);
    detail::reduceAny<N>(r, c, f);
}

template <unsigned N> void sqrPortable(std::uint64_t* r, const std::uint64_t* a, const Gf2mField& f)
{
    std::uint64_t c[2 * N];
    for (unsigned i = 0; i < N; ++i) {
        c[2 * i] = spread32(static_cast<std::uint32_t>(a[i]));
        c[2 * i + 1] = spread32(static_cast<std::uint32_t>(a[i] >> 32));
    }
    detail::reduceAny<N>(r, c, f);
}

template <unsigned M, unsigned K1, unsigned K2, unsigned K3>
void mulFixed(std::uint64_t* r, const std::uint64_t* a, const std::uint64_t* b, const Gf2mField&)
{
    constexpr unsigned N = (M + 63) / 64;
    std::uint64_t c[2 * N];
    if constexpr (M % 64 == 1) {
        // The top word holds one bit: multiply the lower words, then add that bit's products.
        productPortable<N - 1>(c, a, b);
        detail::addTopBitProducts<N>(c, a, b);
    } else {
        productPortable<N>(c, a, b);
    }
    detail::reduceFixed<N, M, K1, K2, K3>(r, c);
}

template <unsigned M, unsigned K1, unsigned K2, unsigned K3>
void sqrFixed(std::uint64_t* r, const std::uint64_t* a, const Gf2mField&)
{
    constexpr unsigned N = (M + 63) / 64;
    std::uint64_t c[2 * N];
    for (unsigned i = 0; i < N; ++i) {
        c[2 * i] = spread32(static_cast<std::uint32_t>(a[i]));
        c[2 * i + 1] = spread32(static_cast<std::uint32_t>(a[i] >> 32));
    }
    detail::reduceFixed<N, M, K1, K2, K3>(r, c);
}

#define KVO_FIXED(m, k1, k2, k3)                                                                             \
    {                                                                                                        \
        m, k1, k2, k3, mulFixed<m, k1, k2, k3>, sqrFixed<m, k1, k2, k3>                                      \
    }
const Gf2mFixedKernel kPortableFixed[] = {
    KVO_FIXED(163, 7, 6, 3),  KVO_FIXED(167, 6, 0, 0), KVO_FIXED(173, 10, 2, 1), KVO_FIXED(179, 4, 2, 1),
    KVO_FIXED(191, 9, 0, 0),  KVO_FIXED(233, 9, 4, 1), KVO_FIXED(257, 12, 0, 0), KVO_FIXED(307, 8, 4, 2),
    KVO_FIXED(367, 21, 0, 0), KVO_FIXED(431, 5, 3, 1),
};
#undef KVO_FIXED

const Gf2mKernels kPortableKernels = {
    "portable",
    {nullptr, mulPortable<1>, mulPortable<2>, mulPortable<3>, mulPortable<4>, mulPortable<5>, mulPortable<6>,
     mulPortable<7>, mulPortable<8>},
    {nullptr, sqrPortable<1>, sqrPortable<2>, sqrPortable<3>, sqrPortable<4>, sqrPortable<5>, sqrPortable<6>,
     sqrPortable<7>, sqrPortable<8>},
    kPortableFixed,
    sizeof kPortableFixed / sizeof kPortableFixed[0],
};

} // namespace

const Gf2mKernels& gf2mPortableKernels()
{
    return kPortableKernels;
}

} // namespace algprov
