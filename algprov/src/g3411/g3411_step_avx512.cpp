// AVX-512 form of the GOST 34.311 step function: the key schedule in 256-bit registers (the byte
// transposition P and the gathering of the four keys' round words are byte permutes), the four
// encryptions in four lanes of one vector with the S-block as 4-bit permute tables, and the
// shuffle powers as word-matrix products of broadcast words and column masks.
#include "g3411_step_impl.h"

#include "g28147_impl.h"

// GCC 12 reports the deliberately undefined start values inside the permute intrinsics.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// Everything up to the matching pop is compiled for AVX-512; it runs only where the processor
// has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))),                \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi")
#endif

namespace algprov::g3411 {
namespace {

// Byte indices gathering, for round words r = 4h..4h+3, the dwords [K1[r], K2[r], K3[r], K4[r]]
// from two vectors holding W1 | W2 and W3 | W4, where key word r of Kj is bytes r, 8 + r,
// 16 + r, 24 + r of Wj (the transposition P).
struct KeyIndex
{
    alignas(64) std::uint8_t idx[2][64];
};

constexpr KeyIndex keyIndex()
{
    KeyIndex k{};
    for (int half = 0; half < 2; ++half) {
        for (int rr = 0; rr < 4; ++rr) {
            for (int j = 0; j < 4; ++j) {
                for (int q = 0; q < 4; ++q) {
                    const int r = 4 * half + rr;
                    k.idx[half][16 * rr + 4 * j + q] = static_cast<std::uint8_t>(32 * j + 8 * q + r);
                }
            }
        }
    }
    return k;
}

constexpr KeyIndex kKeyIndex = keyIndex();

constexpr Columns kColH = columnsOf(kPsiH);
constexpr Columns kColM = columnsOf(kPsiM);
constexpr Columns kColS = columnsOf(kPsiS);

inline __m256i psiProduct(const Columns& c, __m256i in)
{
    __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const __m256i word = _mm256_permutexvar_epi16(_mm256_set1_epi16(static_cast<short>(i)), in);
        const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.col[i]));
        acc[i & 3] = _mm256_ternarylogic_epi64(acc[i & 3], word, mask, 0x78); // acc ^ (word & mask)
    }
    return _mm256_ternarylogic_epi64(acc[0], acc[1], _mm256_xor_si256(acc[2], acc[3]), 0x96);
}

// A(y4 || y3 || y2 || y1) = (y1 ^ y2) || y4 || y3 || y2.
inline __m256i transformA(__m256i y)
{
    const __m256i r = _mm256_permute4x64_epi64(y, 0x39);
    return _mm256_mask_xor_epi64(r, 0x8, r, _mm256_permute4x64_epi64(y, 0x55));
}

// y ^= f(x + k) in the four lanes.
inline __attribute__((always_inline)) __m512i round(__m512i x, __m512i y, __m512i k, __m512i lo, __m512i hi,
                                                    __m512i nibble, __m512i pos)
{
    const __m512i s = _mm512_add_epi32(x, k);
    const __m512i il = _mm512_ternarylogic_epi32(s, nibble, pos, 0xEA);
    const __m512i ih = _mm512_ternarylogic_epi32(_mm512_srli_epi32(s, 4), nibble, pos, 0xEA);
    const __m512i rl = _mm512_rol_epi32(_mm512_permutexvar_epi8(il, lo), 11);
    const __m512i rh = _mm512_rol_epi32(_mm512_permutexvar_epi8(ih, hi), 11);
    return _mm512_ternarylogic_epi32(y, rl, rh, 0x96);
}

} // namespace

void stepAvx512(const std::uint32_t*, const std::uint8_t* nibbles, std::uint32_t (*)[8], std::uint64_t* h,
                const std::uint64_t* m) noexcept
{
    const __m256i hv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h));
    const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m));

    // The shares of H and M, independent of the encryptions.
    const __m256i shareHM = _mm256_xor_si256(psiProduct(kColH, hv), psiProduct(kColM, mv));

    // Key schedule.
    const __m256i c3 = _mm256_set_epi64x(static_cast<long long>(kC3[3]), static_cast<long long>(kC3[2]),
                                         static_cast<long long>(kC3[1]), static_cast<long long>(kC3[0]));
    __m256i u = hv, v = mv;
    const __m256i w1 = _mm256_xor_si256(u, v);
    u = transformA(u);
    v = transformA(transformA(v));
    const __m256i w2 = _mm256_xor_si256(u, v);
    u = _mm256_xor_si256(transformA(u), c3);
    v = transformA(transformA(v));
    const __m256i w3 = _mm256_xor_si256(u, v);
    u = transformA(u);
    v = transformA(transformA(v));
    const __m256i w4 = _mm256_xor_si256(u, v);
    const __m512i w12 = _mm512_inserti64x4(_mm512_castsi256_si512(w1), w2, 1);
    const __m512i w34 = _mm512_inserti64x4(_mm512_castsi256_si512(w3), w4, 1);
    const __m512i keysLo = _mm512_permutex2var_epi8(w12, _mm512_load_si512(kKeyIndex.idx[0]), w34);
    const __m512i keysHi = _mm512_permutex2var_epi8(w12, _mm512_load_si512(kKeyIndex.idx[1]), w34);
    __m512i k[8];
    k[0] = keysLo;
    k[1] = _mm512_shuffle_i32x4(keysLo, keysLo, 0x55);
    k[2] = _mm512_shuffle_i32x4(keysLo, keysLo, 0xAA);
    k[3] = _mm512_shuffle_i32x4(keysLo, keysLo, 0xFF);
    k[4] = keysHi;
    k[5] = _mm512_shuffle_i32x4(keysHi, keysHi, 0x55);
    k[6] = _mm512_shuffle_i32x4(keysHi, keysHi, 0xAA);
    k[7] = _mm512_shuffle_i32x4(keysHi, keysHi, 0xFF);

    // The four encryptions: lane i holds block h_i (first words in a, second words in b).
    const __m512i lo = _mm512_load_si512(nibbles);
    const __m512i hi = _mm512_load_si512(nibbles + 64);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i pos = _mm512_set1_epi32(0x30201000);
    const __m512i hz = _mm512_castsi256_si512(hv);
    __m512i a =
        _mm512_permutexvar_epi32(_mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 4, 2, 0), hz);
    __m512i b =
        _mm512_permutexvar_epi32(_mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 5, 3, 1), hz);
#pragma GCC unroll 3
    for (int rep = 0; rep < 3; ++rep) {
        for (int i = 0; i < 8; i += 2) {
            b = round(a, b, k[i], lo, hi, nibble, pos);
            a = round(b, a, k[i + 1], lo, hi, nibble, pos);
        }
    }
    for (int i = 7; i > 0; i -= 2) {
        b = round(a, b, k[i], lo, hi, nibble, pos);
        a = round(b, a, k[i - 1], lo, hi, nibble, pos);
    }
    // The cycle ends without an exchange: block i is (b_i, a_i).
    const __m512i s =
        _mm512_permutex2var_epi32(b, _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 19, 3, 18, 2, 17, 1, 16, 0), a);

    const __m256i out = _mm256_xor_si256(shareHM, psiProduct(kColS, _mm512_castsi512_si256(s)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h), out);
}

} // namespace algprov::g3411

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
