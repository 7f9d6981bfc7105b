// Reduction of a double-length GF(2^m) product modulo the field's trinomial or pentanomial,
// shared by the carry-less and the portable kernels (each compiles it with its own target).
#pragma once

#include "gf2m_impl.h"

#include <initializer_list>

namespace algprov::detail {

// Adds t * t^pos into c. pos + 63 never reaches the word t came from, since m - k1 >= 64.
inline void foldAt(std::uint64_t* c, std::uint64_t t, unsigned pos)
{
    const unsigned j = pos / 64;
    const unsigned sh = pos % 64;
    c[j] ^= t << sh;
    if (sh != 0) {
        c[j + 1] ^= t >> (64 - sh);
    }
}

// Reduces the 2N-word value c in place and writes the N-word result to r. Word-wise from the
// top: the bits of word i (above t^m) equal t^(64i - m) * (t^k1 + t^k2 + t^k3 + 1).
template <unsigned N, bool Penta> inline void reduce(std::uint64_t* r, std::uint64_t* c, const Gf2mField& f)
{
    const unsigned m = f.m;
    const unsigned top = m / 64;
    for (unsigned i = 2 * N - 1; i > top; --i) {
        const std::uint64_t t = c[i];
        const unsigned base = 64 * i - m;
        foldAt(c, t, base);
        foldAt(c, t, base + f.k1);
        if constexpr (Penta) {
            foldAt(c, t, base + f.k2);
            foldAt(c, t, base + f.k3);
        }
    }
    const unsigned rem = m % 64;
    const std::uint64_t t = rem == 0 ? c[top] : c[top] >> rem;
    if (rem == 0) {
        c[top] = 0;
    } else {
        c[top] &= f.topMask;
    }
    // t has at most 64 - rem bits, so t * t^k1 stays below t^m.
    c[0] ^= t;
    {
        const unsigned j = f.k1 / 64, sh = f.k1 % 64;
        c[j] ^= t << sh;
        if (sh != 0 && j + 1 < N) {
            c[j + 1] ^= t >> (64 - sh);
        }
    }
    if constexpr (Penta) {
        for (const unsigned k : {f.k2, f.k3}) {
            const unsigned j = k / 64, sh = k % 64;
            c[j] ^= t << sh;
            if (sh != 0 && j + 1 < N) {
                c[j + 1] ^= t >> (64 - sh);
            }
        }
    }
    for (unsigned i = 0; i < N; ++i) {
        r[i] = c[i];
    }
}

template <unsigned N> inline void reduceAny(std::uint64_t* r, std::uint64_t* c, const Gf2mField& f)
{
    if (f.pentanomial) {
        reduce<N, true>(r, c, f);
    } else {
        reduce<N, false>(r, c, f);
    }
}

} // namespace algprov::detail

namespace algprov::detail {

// The same reduction for one fixed polynomial: every shift is a constant, so the compiler
// unrolls it into straight-line code. Used for the standard curves' fields.
template <unsigned M, unsigned K> inline void foldFixed(std::uint64_t* c, std::uint64_t t, unsigned base)
{
    const unsigned pos = base + K;
    const unsigned j = pos / 64, sh = pos % 64;
    c[j] ^= t << sh;
    if (sh != 0) {
        c[j + 1] ^= t >> (64 - sh);
    }
}

// For a field whose top word holds one bit (m = 64k + 1): c holds the product of the lower N - 1
// words; this adds the products of the top bits by masks (no branch on the values).
template <unsigned N>
inline void addTopBitProducts(std::uint64_t* c, const std::uint64_t* a, const std::uint64_t* b)
{
    c[2 * N - 2] = 0;
    c[2 * N - 1] = 0;
    const std::uint64_t ma = 0 - (a[N - 1] & 1), mb = 0 - (b[N - 1] & 1);
    for (unsigned i = 0; i < N - 1; ++i) {
        c[N - 1 + i] ^= (b[i] & ma) ^ (a[i] & mb);
    }
    c[2 * N - 2] ^= ma & mb & 1;
}

template <unsigned N, unsigned M, unsigned K1, unsigned K2, unsigned K3>
inline void reduceFixed(std::uint64_t* r, std::uint64_t* c)
{
    constexpr unsigned top = M / 64;
    constexpr unsigned rem = M % 64;
    static_assert(rem != 0 && M - K1 >= 64);
#pragma GCC unroll 16
    for (unsigned i = 2 * N - 1; i > top; --i) {
        const std::uint64_t t = c[i];
        const unsigned base = 64 * i - M;
        foldFixed<M, 0>(c, t, base);
        foldFixed<M, K1>(c, t, base);
        if constexpr (K2 != 0) {
            foldFixed<M, K2>(c, t, base);
            foldFixed<M, K3>(c, t, base);
        }
    }
    const std::uint64_t t = c[top] >> rem;
    c[top] &= (std::uint64_t{1} << rem) - 1;
    c[0] ^= t;
    c[K1 / 64] ^= t << (K1 % 64);
    if constexpr (K1 % 64 != 0 && K1 / 64 + 1 < N) {
        c[K1 / 64 + 1] ^= t >> (64 - K1 % 64);
    }
    if constexpr (K2 != 0) {
        c[K2 / 64] ^= t << (K2 % 64);
        c[K3 / 64] ^= t << (K3 % 64);
        if constexpr (K2 % 64 != 0 && K2 / 64 + 1 < N) {
            c[K2 / 64 + 1] ^= t >> (64 - K2 % 64);
        }
        if constexpr (K3 % 64 != 0 && K3 / 64 + 1 < N) {
            c[K3 / 64 + 1] ^= t >> (64 - K3 % 64);
        }
    }
    for (unsigned i = 0; i < N; ++i) {
        r[i] = c[i];
    }
}

} // namespace algprov::detail
