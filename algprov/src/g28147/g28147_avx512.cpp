// AVX-512 GOST 28147-89 kernels for the modes whose blocks are independent (simple replacement,
// gamma, decryption with feedback): sixteen blocks per vector, two vectors interleaved. The
// S-block substitution is two byte permutes over 64-byte tables of 4-bit entries (one for the
// low and one for the high nibble of each byte position), then the rotation by 11. The modes
// that chain block to block (encryption with feedback, MAC) stay with the portable kernels.
// Permutes index by data, so like the tables of the portable kernels this is not meant to be
// constant time with respect to the key.
#include "g28147_impl.h"

#include "cpu_features_impl.h"

// GCC 12 reports the deliberately undefined start values inside the permute intrinsics.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <cstring>

// Everything up to the matching pop is compiled for AVX-512; it runs only where the processor
// has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))),                \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi")
#endif

namespace algprov::g28147 {
namespace {

constexpr int kGroup = 16; // blocks per vector

struct Sbox
{
    __m512i lo; // byte 16i + v: entry v of row 2i
    __m512i hi; // byte 16i + v: entry v of row 2i + 1, shifted to the high nibble
};

inline Sbox sboxOf(const std::uint8_t* nib)
{
    return {_mm512_load_si512(nib), _mm512_load_si512(nib + 64)};
}

struct Ctx
{
    Sbox s;
    __m512i k[kKeyWords];
    __m512i nibble; // 0x0F in every byte
    __m512i pos;    // 16 * byte position in every dword
};

inline Ctx makeCtx(const std::uint32_t* key, const std::uint8_t* nib)
{
    Ctx c;
    c.s = sboxOf(nib);
    for (std::size_t i = 0; i < kKeyWords; ++i) {
        c.k[i] = _mm512_set1_epi32(static_cast<int>(key[i]));
    }
    c.nibble = _mm512_set1_epi8(0x0F);
    c.pos = _mm512_set1_epi32(0x30201000);
    return c;
}

// For the mode kernels, whose caller may have no nibble tables at hand (`nib` null): they are
// then made from the expanded table `t` here, once per call, outside the block loops.
inline Ctx makeCtx(const std::uint32_t* key, const std::uint32_t* t, const std::uint8_t* nib)
{
    alignas(64) std::uint8_t own[kNibbleBytes];
    if (nib == nullptr) {
        nibbleTables(t, own);
        nib = own;
    }
    return makeCtx(key, nib);
}

// y ^= f(x + k) on G vectors of sixteen blocks.
template <int G>
inline __attribute__((always_inline)) void round(const Ctx& c, __m512i (&x)[G], __m512i (&y)[G], int ki)
{
    for (int g = 0; g < G; ++g) {
        const __m512i s = _mm512_add_epi32(x[g], c.k[ki]);
        const __m512i lo = _mm512_ternarylogic_epi32(s, c.nibble, c.pos, 0xEA); // (s & 0F) | pos
        const __m512i hi = _mm512_ternarylogic_epi32(_mm512_srli_epi32(s, 4), c.nibble, c.pos, 0xEA);
        // y ^ rol(low | high, 11) as y ^ rol(low) ^ rol(high): one step shorter.
        const __m512i rl = _mm512_rol_epi32(_mm512_permutexvar_epi8(lo, c.s.lo), 11);
        const __m512i rh = _mm512_rol_epi32(_mm512_permutexvar_epi8(hi, c.s.hi), 11);
        y[g] = _mm512_ternarylogic_epi32(y[g], rl, rh, 0x96);
    }
}

template <int G>
inline __attribute__((always_inline)) void up8(const Ctx& c, __m512i (&a)[G], __m512i (&b)[G])
{
    round<G>(c, a, b, 0);
    round<G>(c, b, a, 1);
    round<G>(c, a, b, 2);
    round<G>(c, b, a, 3);
    round<G>(c, a, b, 4);
    round<G>(c, b, a, 5);
    round<G>(c, a, b, 6);
    round<G>(c, b, a, 7);
}

template <int G>
inline __attribute__((always_inline)) void down8(const Ctx& c, __m512i (&a)[G], __m512i (&b)[G])
{
    round<G>(c, a, b, 7);
    round<G>(c, b, a, 6);
    round<G>(c, a, b, 5);
    round<G>(c, b, a, 4);
    round<G>(c, a, b, 3);
    round<G>(c, b, a, 2);
    round<G>(c, a, b, 1);
    round<G>(c, b, a, 0);
}

// The 32-round cycles; the result is (b, a) since the last round does not exchange.
template <int G, bool Decrypt>
inline __attribute__((always_inline)) void cycle(const Ctx& c, __m512i (&a)[G], __m512i (&b)[G])
{
    up8<G>(c, a, b);
    if constexpr (Decrypt) {
        down8<G>(c, a, b);
        down8<G>(c, a, b);
    } else {
        up8<G>(c, a, b);
        up8<G>(c, a, b);
    }
    down8<G>(c, a, b);
}

// Sixteen blocks (two vectors of interleaved word pairs) into first words and second words.
inline void split(__m512i v0, __m512i v1, __m512i& a, __m512i& b)
{
    const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    a = _mm512_permutex2var_epi32(v0, even, v1);
    b = _mm512_permutex2var_epi32(v0, odd, v1);
}

inline void join(__m512i first, __m512i second, __m512i& v0, __m512i& v1)
{
    const __m512i lo = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i hi = _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
    v0 = _mm512_permutex2var_epi32(first, lo, second);
    v1 = _mm512_permutex2var_epi32(first, hi, second);
}

// Encrypts G groups of sixteen blocks given as 2G vectors of interleaved words, in place.
template <int G, bool Decrypt>
inline __attribute__((always_inline)) void cipherGroups(const Ctx& c, __m512i (&v)[2 * G])
{
    __m512i a[G], b[G];
    for (int g = 0; g < G; ++g) {
        split(v[2 * g], v[2 * g + 1], a[g], b[g]);
    }
    cycle<G, Decrypt>(c, a, b);
    for (int g = 0; g < G; ++g) {
        join(b[g], a[g], v[2 * g], v[2 * g + 1]);
    }
}

template <bool Decrypt>
void ecb(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib, std::uint8_t* p,
         std::size_t n)
{
    if (n < kGroup) {
        (Decrypt ? portableKernels().ecbDecrypt : portableKernels().ecbEncrypt)(k, t, nib, p, n);
        return;
    }
    const Ctx c = makeCtx(k, t, nib);
    for (; n >= 2 * kGroup; n -= 2 * kGroup, p += 16 * kGroup) {
        __m512i v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm512_loadu_si512(p + 64 * i);
        }
        cipherGroups<2, Decrypt>(c, v);
        for (int i = 0; i < 4; ++i) {
            _mm512_storeu_si512(p + 64 * i, v[i]);
        }
    }
    if (n >= kGroup) {
        __m512i v[2] = {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64)};
        cipherGroups<1, Decrypt>(c, v);
        _mm512_storeu_si512(p, v[0]);
        _mm512_storeu_si512(p + 64, v[1]);
        n -= kGroup;
        p += 8 * kGroup;
    }
    (Decrypt ? portableKernels().ecbDecrypt : portableKernels().ecbEncrypt)(k, t, nib, p, n);
}

void ecbEncrypt(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib, std::uint8_t* p,
                std::size_t n)
{
    ecb<false>(k, t, nib, p, n);
}

void ecbDecrypt(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib, std::uint8_t* p,
                std::size_t n)
{
    ecb<true>(k, t, nib, p, n);
}

void gamma(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib, std::uint8_t* p,
           std::size_t n, std::uint32_t* state)
{
    if (n < 2 * kGroup) {
        portableKernels().gamma(k, t, nib, p, n, state);
        return;
    }
    const Ctx c = makeCtx(k, t, nib);
    std::uint32_t n3 = state[0], n4 = state[1];
    alignas(64) std::uint32_t ctr[4 * kGroup];
    for (; n >= 2 * kGroup; n -= 2 * kGroup, p += 16 * kGroup) {
        for (int j = 0; j < 2 * kGroup; ++j) {
            gammaStep(n3, n4);
            ctr[2 * j] = n3;
            ctr[2 * j + 1] = n4;
        }
        __m512i v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm512_load_si512(ctr + 16 * i);
        }
        cipherGroups<2, false>(c, v);
        for (int i = 0; i < 4; ++i) {
            _mm512_storeu_si512(p + 64 * i, _mm512_xor_si512(v[i], _mm512_loadu_si512(p + 64 * i)));
        }
    }
    state[0] = n3;
    state[1] = n4;
    portableKernels().gamma(k, t, nib, p, n, state);
}

// Decryption with feedback: the gamma of block j is the encryption of ciphertext block j - 1,
// the first one's that of the register; the last ciphertext block becomes the register.
void gammaFbDecrypt(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib, std::uint8_t* p,
                    std::size_t n, std::uint32_t* state)
{
    if (n < 2 * kGroup) {
        portableKernels().gammaFbDecrypt(k, t, nib, p, n, state);
        return;
    }
    const Ctx c = makeCtx(k, t, nib);
    __m512i prev = _mm512_castsi128_si512(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(state)));
    prev = _mm512_alignr_epi64(prev, prev, 1); // register in the top block lane
    for (; n >= 2 * kGroup; n -= 2 * kGroup, p += 16 * kGroup) {
        __m512i in[4], v[4];
        for (int i = 0; i < 4; ++i) {
            in[i] = _mm512_loadu_si512(p + 64 * i);
        }
        v[0] = _mm512_alignr_epi64(in[0], prev, 7);
        for (int i = 1; i < 4; ++i) {
            v[i] = _mm512_alignr_epi64(in[i], in[i - 1], 7);
        }
        prev = in[3];
        cipherGroups<2, false>(c, v);
        for (int i = 0; i < 4; ++i) {
            _mm512_storeu_si512(p + 64 * i, _mm512_xor_si512(v[i], in[i]));
        }
    }
    alignas(64) std::uint32_t last[16];
    _mm512_store_si512(last, prev);
    state[0] = last[14];
    state[1] = last[15];
    portableKernels().gammaFbDecrypt(k, t, nib, p, n, state);
}

// The four encryptions of a hash step: lanes 0..3 of one vector, each with its own key.
void encrypt4(const std::uint32_t (*k)[kKeyWords], const std::uint32_t*, const std::uint8_t* nib,
              std::uint32_t* n1, std::uint32_t* n2)
{
    Ctx c = makeCtx(k[0], nib);
    for (std::size_t i = 0; i < kKeyWords; ++i) {
        c.k[i] = _mm512_castsi128_si512(_mm_set_epi32(static_cast<int>(k[3][i]), static_cast<int>(k[2][i]),
                                                      static_cast<int>(k[1][i]), static_cast<int>(k[0][i])));
    }
    __m512i a[1] = {_mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n1)))};
    __m512i b[1] = {_mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n2)))};
    cycle<1, false>(c, a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n1), _mm512_castsi512_si128(b[0]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n2), _mm512_castsi512_si128(a[0]));
}

} // namespace
} // namespace algprov::g28147

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace algprov::g28147 {

const Kernels* avx512Kernels()
{
    if (!cpuFeaturesPresent().avx512vbmi) {
        return nullptr;
    }
    // Feedback encryption and the MAC chain each block to the one before: no lanes to fill, so they
    // stay the portable ones.
    const Kernels& portable = portableKernels();
    static const Kernels k = {ecbEncrypt,     ecbDecrypt,    gamma,   portable.gammaFbEncrypt,
                              gammaFbDecrypt, portable.imit, encrypt4};
    return &k;
}

} // namespace algprov::g28147
