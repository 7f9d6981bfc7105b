// GOST 28147-89 simple replacement of one block whose every round waits for the one before: the
// single-block path of the generator, where each encryption feeds the next and nothing else can
// run beside it, so the latency of a round is the whole cost. Table-driven like the other
// kernels, hence not constant time on a shared cache.
#pragma once

#include "g28147_impl.h"

#include <cstdint>

namespace algprov::g28147 {

#define KVO_CHAIN_INLINE inline __attribute__((always_inline))

// y ^= f(a + k), written out in baseline x86-64 instructions. The compiler's own code XORs the
// four lookups into y one after another, so the round waits for three XORs after the last
// lookup and the third byte's index (a shift and a zero extension) comes last of all. Here bytes
// 0, 1 and 3 are indexed in one step each (the low and high byte registers and a shift of a
// copy), their three lookups and y are combined while the third byte's index and lookup are
// still on their way, and that lookup joins last: one XOR after it instead of three.
KVO_CHAIN_INLINE void chainRound(const std::uint32_t* t, std::uint32_t& y, std::uint32_t a, std::uint32_t k)
{
#if defined(__x86_64__)
    std::uint64_t x, i0, i1, i2, i3, u;
    __asm__("leal (%k[a],%k[k]), %k[x]\n\t"
            "movzbl %b[x], %k[i0]\n\t"
            "movzbl %h[x], %k[i1]\n\t"
            "movl %k[x], %k[i3]\n\t"
            "shrl $24, %k[i3]\n\t"
            "movl %k[x], %k[i2]\n\t"
            "shrl $16, %k[i2]\n\t"
            "movzbl %b[i2], %k[i2]\n\t"
            "xorl (%[t],%[i0],4), %[y]\n\t"
            "movl 1024(%[t],%[i1],4), %k[u]\n\t"
            "xorl 3072(%[t],%[i3],4), %k[u]\n\t"
            "xorl %k[u], %[y]\n\t"
            "xorl 2048(%[t],%[i2],4), %[y]"
            : [y] "+r"(y), [x] "=&Q"(x), [i0] "=&r"(i0), [i1] "=&R"(i1), [i2] "=&Q"(i2), [i3] "=&r"(i3),
              [u] "=&r"(u)
            : [a] "r"(a), [k] "r"(k), [t] "r"(t));
#else
    // Other processors: the same round in plain code, the three early lookups combined first.
    const std::uint32_t x = a + k;
    const std::uint32_t u = t[x & 0xFF] ^ t[256 + ((x >> 8) & 0xFF)] ^ t[768 + (x >> 24)];
    y ^= u ^ t[512 + ((x >> 16) & 0xFF)];
#endif
}

/// One block (n1, n2) encrypted in place: three cycles with the key words ascending, one
/// descending, the halves exchanged at the end as the last round leaves them.
KVO_CHAIN_INLINE void encryptChain(const std::uint32_t* k, const std::uint32_t* t, std::uint32_t& n1,
                                   std::uint32_t& n2)
{
    std::uint32_t a = n1, b = n2;
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        chainRound(t, b, a, k[0]);
        chainRound(t, a, b, k[1]);
        chainRound(t, b, a, k[2]);
        chainRound(t, a, b, k[3]);
        chainRound(t, b, a, k[4]);
        chainRound(t, a, b, k[5]);
        chainRound(t, b, a, k[6]);
        chainRound(t, a, b, k[7]);
    }
    chainRound(t, b, a, k[7]);
    chainRound(t, a, b, k[6]);
    chainRound(t, b, a, k[5]);
    chainRound(t, a, b, k[4]);
    chainRound(t, b, a, k[3]);
    chainRound(t, a, b, k[2]);
    chainRound(t, b, a, k[1]);
    chainRound(t, a, b, k[0]);
    n1 = b;
    n2 = a;
}

#undef KVO_CHAIN_INLINE

} // namespace algprov::g28147
