// Portable GOST 28147-89 kernels: the expanded table gives the round function in four lookups;
// independent blocks (simple replacement, gamma, decryption with feedback) run eight at a time so
// the lookups of one block hide the latency of another. The loops over the blocks of a group are
// unrolled so that every block's halves stay in registers rather than in a stack array.
// Table-driven, so not constant time on a shared cache: the S-block is a parameter of the context
// and the round substitutes through it by table lookups, whose addresses depend on the data;
// cache timing is accepted for this cipher here, as there is no practical alternative at this speed.
#include "g28147_impl.h"

#include "g28147_chain_impl.h"

namespace algprov::g28147 {
namespace {

#define KVO_ALWAYS_INLINE inline __attribute__((always_inline))

// y ^ f(s). Indices are widened first so the table offsets fold into the address.
KVO_ALWAYS_INLINE std::uint32_t xorF(const std::uint32_t* t, std::uint32_t y, std::uint32_t s)
{
    const std::size_t x = s;
    const std::uint32_t a = t[x & 0xFF] ^ t[768 + (x >> 24)];
    const std::uint32_t b = y ^ t[256 + ((x >> 8) & 0xFF)];
    return (a ^ b) ^ t[512 + ((x >> 16) & 0xFF)];
}

// y ^= f(a + k) for one block of the hash step's four, written out in baseline x86-64
// instructions (no extension): the compiler's own code for this round copies the sum twice for
// the byte indices and, short of registers with four blocks live, keeps some halves in memory.
// Here the sum is split in place (bytes 0 and 1 through the low and high byte registers, then two
// shifts), so four blocks fit in the registers at twelve instructions a round, and the lookups of
// bytes 2 and 3, whose indices come last, are combined apart from the others so that a round
// waits for only one XOR after them. The step's four blocks are too few to hide a round's
// latency, so it is that latency which sets the hash's speed.
KVO_ALWAYS_INLINE void roundAsm(const std::uint32_t* t, std::uint32_t& y, std::uint32_t a,
                                const std::uint32_t& k)
{
    std::uint64_t x, i0, i1, i2;
    __asm__("movl %[k], %k[x]\n\t"
            "addl %[a], %k[x]\n\t"
            "movzbl %b[x], %k[i0]\n\t"
            "movzbl %h[x], %k[i1]\n\t"
            "shrl $16, %k[x]\n\t"
            "movzbl %b[x], %k[i2]\n\t"
            "shrl $8, %k[x]\n\t"
            "xorl (%[t],%[i0],4), %[y]\n\t"
            "xorl 1024(%[t],%[i1],4), %[y]\n\t"
            "movl 2048(%[t],%[i2],4), %k[i2]\n\t"
            "xorl 3072(%[t],%[x],4), %k[i2]\n\t"
            "xorl %k[i2], %[y]"
            : [y] "+r"(y), [x] "=&Q"(x), [i0] "=&r"(i0), [i1] "=&R"(i1), [i2] "=&r"(i2)
            : [a] "r"(a), [k] "m"(k), [t] "r"(t));
}

// One round on N blocks: y ^= f(x + k).
template <int N>
KVO_ALWAYS_INLINE void round(std::uint32_t (&x)[N], std::uint32_t (&y)[N], std::uint32_t k,
                             const std::uint32_t* t)
{
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
        y[j] = xorF(t, y[j], x[j] + k);
    }
}

// Eight rounds with the key words in ascending order.
template <int N>
KVO_ALWAYS_INLINE void up8(std::uint32_t (&a)[N], std::uint32_t (&b)[N], const std::uint32_t* k,
                           const std::uint32_t* t)
{
    round<N>(a, b, k[0], t);
    round<N>(b, a, k[1], t);
    round<N>(a, b, k[2], t);
    round<N>(b, a, k[3], t);
    round<N>(a, b, k[4], t);
    round<N>(b, a, k[5], t);
    round<N>(a, b, k[6], t);
    round<N>(b, a, k[7], t);
}

// Eight rounds with the key words in descending order.
template <int N>
KVO_ALWAYS_INLINE void down8(std::uint32_t (&a)[N], std::uint32_t (&b)[N], const std::uint32_t* k,
                             const std::uint32_t* t)
{
    round<N>(a, b, k[7], t);
    round<N>(b, a, k[6], t);
    round<N>(a, b, k[5], t);
    round<N>(b, a, k[4], t);
    round<N>(a, b, k[3], t);
    round<N>(b, a, k[2], t);
    round<N>(a, b, k[1], t);
    round<N>(b, a, k[0], t);
}

// The last round of a cycle does not exchange the halves, so the result is (b, a).
template <int N> KVO_ALWAYS_INLINE void swapHalves(std::uint32_t (&a)[N], std::uint32_t (&b)[N])
{
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
        const std::uint32_t x = a[j];
        a[j] = b[j];
        b[j] = x;
    }
}

// The 32-round cycles.
template <int N>
KVO_ALWAYS_INLINE void encryptN(std::uint32_t (&a)[N], std::uint32_t (&b)[N], const std::uint32_t* k,
                                const std::uint32_t* t)
{
    up8<N>(a, b, k, t);
    up8<N>(a, b, k, t);
    up8<N>(a, b, k, t);
    down8<N>(a, b, k, t);
    swapHalves<N>(a, b);
}

template <int N>
KVO_ALWAYS_INLINE void decryptN(std::uint32_t (&a)[N], std::uint32_t (&b)[N], const std::uint32_t* k,
                                const std::uint32_t* t)
{
    up8<N>(a, b, k, t);
    down8<N>(a, b, k, t);
    down8<N>(a, b, k, t);
    down8<N>(a, b, k, t);
    swapHalves<N>(a, b);
}

constexpr int kLanes = 8;

// N blocks at p XORed with the gamma blocks (a[j], b[j]).
template <int N>
KVO_ALWAYS_INLINE void xorInto(std::uint8_t* p, const std::uint32_t (&a)[N], const std::uint32_t (&b)[N])
{
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
        store32(p + 8 * j, load32(p + 8 * j) ^ a[j]);
        store32(p + 8 * j + 4, load32(p + 8 * j + 4) ^ b[j]);
    }
}

template <bool Decrypt>
void ecb(const std::uint32_t* k, const std::uint32_t* t, std::uint8_t* p, std::size_t n)
{
    for (; n >= kLanes; n -= kLanes, p += 8 * kLanes) {
        std::uint32_t a[kLanes], b[kLanes];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            a[j] = load32(p + 8 * j);
            b[j] = load32(p + 8 * j + 4);
        }
        if constexpr (Decrypt) {
            decryptN<kLanes>(a, b, k, t);
        } else {
            encryptN<kLanes>(a, b, k, t);
        }
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            store32(p + 8 * j, a[j]);
            store32(p + 8 * j + 4, b[j]);
        }
    }
    for (; n != 0; --n, p += 8) {
        std::uint32_t a[1] = {load32(p)}, b[1] = {load32(p + 4)};
        if constexpr (Decrypt) {
            decryptN<1>(a, b, k, t);
        } else {
            encryptN<1>(a, b, k, t);
        }
        store32(p, a[0]);
        store32(p + 4, b[0]);
    }
}

void ecbEncrypt(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t*, std::uint8_t* p,
                std::size_t n)
{
    ecb<false>(k, t, p, n);
}

void ecbDecrypt(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t*, std::uint8_t* p,
                std::size_t n)
{
    ecb<true>(k, t, p, n);
}

void gamma(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t*, std::uint8_t* p,
           std::size_t n, std::uint32_t* state)
{
    std::uint32_t n3 = state[0], n4 = state[1];
    for (; n >= kLanes; n -= kLanes, p += 8 * kLanes) {
        std::uint32_t a[kLanes], b[kLanes];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            gammaStep(n3, n4);
            a[j] = n3;
            b[j] = n4;
        }
        encryptN<kLanes>(a, b, k, t);
        xorInto<kLanes>(p, a, b);
    }
    for (; n != 0; --n, p += 8) {
        gammaStep(n3, n4);
        std::uint32_t a[1] = {n3}, b[1] = {n4};
        encryptN<1>(a, b, k, t);
        xorInto<1>(p, a, b);
    }
    state[0] = n3;
    state[1] = n4;
}

void gammaFbEncrypt(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t*, std::uint8_t* p,
                    std::size_t n, std::uint32_t* state)
{
    std::uint32_t a[1] = {state[0]}, b[1] = {state[1]};
    for (; n != 0; --n, p += 8) {
        encryptN<1>(a, b, k, t);
        a[0] ^= load32(p);
        b[0] ^= load32(p + 4);
        store32(p, a[0]);
        store32(p + 4, b[0]);
    }
    state[0] = a[0];
    state[1] = b[0];
}

// Decryption with feedback: every gamma block is the encryption of a ciphertext block already
// known, so the blocks are independent.
void gammaFbDecrypt(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t*, std::uint8_t* p,
                    std::size_t n, std::uint32_t* state)
{
    std::uint32_t r0 = state[0], r1 = state[1];
    for (; n >= kLanes; n -= kLanes, p += 8 * kLanes) {
        std::uint32_t a[kLanes], b[kLanes];
        a[0] = r0;
        b[0] = r1;
#pragma GCC unroll 8
        for (int j = 1; j < kLanes; ++j) {
            a[j] = load32(p + 8 * (j - 1));
            b[j] = load32(p + 8 * (j - 1) + 4);
        }
        r0 = load32(p + 8 * (kLanes - 1));
        r1 = load32(p + 8 * (kLanes - 1) + 4);
        encryptN<kLanes>(a, b, k, t);
        xorInto<kLanes>(p, a, b);
    }
    for (; n != 0; --n, p += 8) {
        std::uint32_t a[1] = {r0}, b[1] = {r1};
        r0 = load32(p);
        r1 = load32(p + 4);
        encryptN<1>(a, b, k, t);
        store32(p, r0 ^ a[0]);
        store32(p + 4, r1 ^ b[0]);
    }
    state[0] = r0;
    state[1] = r1;
}

// MAC: 16 rounds with the key words twice in ascending order; the halves stay as they are.
void imit(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* p, std::size_t n,
          std::uint32_t* state)
{
    std::uint32_t a[1] = {state[0]}, b[1] = {state[1]};
    for (; n != 0; --n, p += 8) {
        a[0] ^= load32(p);
        b[0] ^= load32(p + 4);
        up8<1>(a, b, k, t);
        up8<1>(a, b, k, t);
    }
    state[0] = a[0];
    state[1] = b[0];
}

// The four encryptions of a hash step, each under its own key, interleaved.
void encrypt4(const std::uint32_t (*k)[kKeyWords], const std::uint32_t* t, const std::uint8_t*,
              std::uint32_t* n1, std::uint32_t* n2)
{
    std::uint32_t a[4] = {n1[0], n1[1], n1[2], n1[3]};
    std::uint32_t b[4] = {n2[0], n2[1], n2[2], n2[3]};
    const auto rnd = [&](std::uint32_t(&x)[4], std::uint32_t(&y)[4], int i) __attribute__((always_inline))
    {
        roundAsm(t, y[0], x[0], k[0][i]);
        roundAsm(t, y[1], x[1], k[1][i]);
        roundAsm(t, y[2], x[2], k[2][i]);
        roundAsm(t, y[3], x[3], k[3][i]);
    };
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r) {
        rnd(a, b, 0);
        rnd(b, a, 1);
        rnd(a, b, 2);
        rnd(b, a, 3);
        rnd(a, b, 4);
        rnd(b, a, 5);
        rnd(a, b, 6);
        rnd(b, a, 7);
    }
    rnd(a, b, 7);
    rnd(b, a, 6);
    rnd(a, b, 5);
    rnd(b, a, 4);
    rnd(a, b, 3);
    rnd(b, a, 2);
    rnd(a, b, 1);
    rnd(b, a, 0);
    for (int j = 0; j < 4; ++j) {
        n1[j] = b[j];
        n2[j] = a[j];
    }
}

constexpr Kernels kPortable = {ecbEncrypt, ecbDecrypt, gamma, gammaFbEncrypt, gammaFbDecrypt, imit, encrypt4};

} // namespace

const Kernels& portableKernels()
{
    return kPortable;
}

void encryptWords(const std::uint32_t* k, const std::uint32_t* t, std::uint32_t& n1, std::uint32_t& n2)
{
    encryptChain(k, t, n1, n2);
}

} // namespace algprov::g28147
