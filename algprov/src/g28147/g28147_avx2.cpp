// AVX2 GOST 28147-89 kernels for the modes whose blocks are independent (simple replacement,
// gamma, decryption with feedback): thirty-two blocks at a time, two such groups interleaved, held
// byte-sliced, so that each of eight 256-bit registers carries one byte position of the first or
// the second words of all of them. The S-block substitution of a byte position is then byte
// shuffles over 16-entry tables, with the rotation by 11 folded into those tables (the entries of
// the low nibble and bit 0 of those of the high nibble land in the next byte, bits 1-3 of the
// high nibble's in the byte after); the key addition adds bytes and carries between them with
// compares. The shuffles index registers, never memory, so the substitution reads no address that
// depends on the data or the key. Runs of fewer than eight blocks, the modes that chain block to
// block (encryption with feedback, MAC) and the hash step's four encryptions stay with the
// portable, table-driven kernels: they have too few independent blocks to fill the registers, and
// the hash step's four blocks wait on the latency of each round, which the table lookups keep
// shorter than a round of shuffles and compares.
#include "g28147_impl.h"

#include "cpu_features_impl.h"

#include <platform/secure_zero.h>

#include <immintrin.h>

#include <cstring>

// Everything up to the matching pop is compiled for AVX2; it runs only where the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace algprov::g28147 {
namespace {

constexpr std::size_t kGroup = 32;  // blocks per group
constexpr std::size_t kPadFrom = 8; // a shorter run is cheaper block by block in the portable code
constexpr std::size_t kGroupBytes = 8 * kGroup;

// The bytes are held with their top bit flipped (x ^ 0x80), which lets one signed compare find the
// carry out of a byte sum. A flipped byte plus a key byte is the flipped sum, and the substitution
// tables of the high nibble are permuted to take the flipped nibble as index.
struct Ctx
{
    __m256i low[4];  // byte position i: low-nibble entry of row 2i, shifted up 3 (lands in byte i + 1)
    __m256i high[4]; // high-nibble entry of row 2i + 1: its bit 0 moved to bit 7 (lands in byte i + 1)
    __m256i over[4]; // high-nibble entry of row 2i + 1 shifted down 1 (lands in byte i + 2)
    __m256i key[kKeyWords][4]; // byte i of each key word in every byte
};

inline __m256i broadcast16(const std::uint8_t* p)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

void makeCtx(Ctx& c, const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib)
{
    alignas(64) std::uint8_t own[kNibbleBytes];
    if (nib == nullptr) {
        nibbleTables(t, own);
        nib = own;
    }
    for (int i = 0; i < 4; ++i) {
        std::uint8_t lo[16], hi[16], ov[16];
        for (int v = 0; v < 16; ++v) {
            const std::uint8_t l = nib[16 * i + v];            // entry in the low nibble
            const std::uint8_t h = nib[64 + 16 * i + (v ^ 8)]; // entry in the high nibble, flipped index
            lo[v] = static_cast<std::uint8_t>(l << 3);
            hi[v] = static_cast<std::uint8_t>(h << 3);
            ov[v] = static_cast<std::uint8_t>(h >> 5);
        }
        c.low[i] = broadcast16(lo);
        c.high[i] = broadcast16(hi);
        c.over[i] = broadcast16(ov);
    }
    for (std::size_t w = 0; w < kKeyWords; ++w) {
        for (int i = 0; i < 4; ++i) {
            const auto b = static_cast<char>(k[w] >> (8 * i));
            c.key[w][i] = _mm256_set1_epi8(b);
        }
    }
    kvo::platform::secureZero(own, sizeof own);
}

// y ^= f(x + k) on G sets of thirty-two blocks; x and y are four byte positions each, top bits
// flipped.
template <int G>
inline __attribute__((always_inline)) void round(const Ctx& c, const __m256i (&x)[G][4], __m256i (&y)[G][4],
                                                 std::size_t w)
{
    const __m256i* k = c.key[w];
    const __m256i nibble = _mm256_set1_epi8(0x0F);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        // Byte sums with the carries between them: a byte sum wrapped (came out below the byte it
        // started from) when adding the key byte, or when adding the carry that came in.
        const __m256i s0 = _mm256_add_epi8(x[g][0], k[0]);
        const __m256i r1 = _mm256_add_epi8(x[g][1], k[1]);
        const __m256i r2 = _mm256_add_epi8(x[g][2], k[2]);
        const __m256i r3 = _mm256_add_epi8(x[g][3], k[3]);
        const __m256i c1 = _mm256_cmpgt_epi8(x[g][0], s0);
        const __m256i s1 = _mm256_sub_epi8(r1, c1);
        const __m256i c2 = _mm256_or_si256(_mm256_cmpgt_epi8(x[g][1], r1), _mm256_cmpgt_epi8(r1, s1));
        const __m256i s2 = _mm256_sub_epi8(r2, c2);
        const __m256i c3 = _mm256_or_si256(_mm256_cmpgt_epi8(x[g][2], r2), _mm256_cmpgt_epi8(r2, s2));
        const __m256i s3 = _mm256_sub_epi8(r3, c3);
        const __m256i s[4] = {s0, s1, s2, s3};
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const __m256i lo = _mm256_and_si256(s[i], nibble);
            const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(s[i], 4), nibble);
            const __m256i next =
                _mm256_xor_si256(_mm256_shuffle_epi8(c.low[i], lo), _mm256_shuffle_epi8(c.high[i], hi));
            y[g][(i + 1) & 3] = _mm256_xor_si256(y[g][(i + 1) & 3], next);
            y[g][(i + 2) & 3] = _mm256_xor_si256(y[g][(i + 2) & 3], _mm256_shuffle_epi8(c.over[i], hi));
        }
    }
}

// Eight rounds with the key words ascending, then descending.
template <int G>
inline __attribute__((always_inline)) void up8(const Ctx& c, __m256i (&a)[G][4], __m256i (&b)[G][4])
{
    for (std::size_t w = 0; w < kKeyWords; w += 2) {
        round<G>(c, a, b, w);
        round<G>(c, b, a, w + 1);
    }
}

template <int G>
inline __attribute__((always_inline)) void down8(const Ctx& c, __m256i (&a)[G][4], __m256i (&b)[G][4])
{
    for (std::size_t j = 0; j < kKeyWords; j += 2) {
        round<G>(c, a, b, kKeyWords - 1 - j);
        round<G>(c, b, a, kKeyWords - 2 - j);
    }
}

// Byte order inside each 128-bit lane of two blocks: source byte 8b + 4w + p (block b, word w,
// byte position p) goes to b + 2p + 8w, and back.
inline __m256i groupOrder()
{
    return _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, //
                            0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
}

inline __m256i blockOrder()
{
    return _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, //
                            0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
}

// Three rounds of 16-bit interleaves exchange the register index with the top three bits of the
// byte index in a lane: applied to the grouped blocks they leave register 4w + p holding byte p of
// word w of every block, and applied to those they give the grouped blocks back.
inline void interleave(__m256i (&v)[8])
{
    for (int r = 0; r < 3; ++r) {
        __m256i o[8];
        for (int j = 0; j < 4; ++j) {
            o[2 * j] = _mm256_unpacklo_epi16(v[j], v[j + 4]);
            o[2 * j + 1] = _mm256_unpackhi_epi16(v[j], v[j + 4]);
        }
        for (int j = 0; j < 8; ++j) {
            v[j] = o[j];
        }
    }
}

// Encrypts or decrypts G sets of thirty-two blocks in v (block order, 256 bytes a set) in place.
template <int G, bool Decrypt> void cipherGroups(const Ctx& c, __m256i (&v)[G][8])
{
    const __m256i group = groupOrder();
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i a[G][4], b[G][4];
    for (int g = 0; g < G; ++g) {
        for (auto& r : v[g]) {
            r = _mm256_shuffle_epi8(r, group);
        }
        interleave(v[g]);
        for (int i = 0; i < 4; ++i) {
            a[g][i] = _mm256_xor_si256(v[g][i], flip);
            b[g][i] = _mm256_xor_si256(v[g][4 + i], flip);
        }
    }
    up8<G>(c, a, b);
    if constexpr (Decrypt) {
        down8<G>(c, a, b);
        down8<G>(c, a, b);
    } else {
        up8<G>(c, a, b);
        up8<G>(c, a, b);
    }
    down8<G>(c, a, b);
    // The last round does not exchange the halves: the result is (b, a).
    const __m256i back = blockOrder();
    for (int g = 0; g < G; ++g) {
        for (int i = 0; i < 4; ++i) {
            v[g][i] = _mm256_xor_si256(b[g][i], flip);
            v[g][4 + i] = _mm256_xor_si256(a[g][i], flip);
        }
        interleave(v[g]);
        for (auto& r : v[g]) {
            r = _mm256_shuffle_epi8(r, back);
        }
    }
}

inline void load(__m256i (&v)[8], const std::uint8_t* p)
{
    for (int i = 0; i < 8; ++i) {
        v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    }
}

inline void store(std::uint8_t* p, const __m256i (&v)[8])
{
    for (int i = 0; i < 8; ++i) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * i), v[i]);
    }
}

inline void xorStore(std::uint8_t* p, const __m256i (&v)[8])
{
    for (int i = 0; i < 8; ++i) {
        auto* q = reinterpret_cast<__m256i*>(p + 32 * i);
        _mm256_storeu_si256(q, _mm256_xor_si256(v[i], _mm256_loadu_si256(q)));
    }
}

// The last group of a run shorter than a group: the blocks go through a zero-padded buffer.
struct Pad
{
    alignas(32) std::uint8_t b[kGroupBytes] = {};
    Pad() = default;
    Pad(const Pad&) = delete;
    Pad& operator=(const Pad&) = delete;
    ~Pad() { kvo::platform::secureZero(b, sizeof b); }
};

// A run of blocks: two groups at a time while they last (the rounds of two independent groups
// interleave), then one, then the rest padded to a group or, when only a few blocks remain, left
// to the caller. `group(v, at, m)` loads the inputs of blocks at..at + 32G - 1 into v, of which
// the first m are real; `done(v, at, m)` takes the results.
template <bool Decrypt, typename In, typename Out>
std::size_t runGroups(const Ctx& c, std::size_t n, In group, Out done)
{
    std::size_t at = 0;
    for (; n - at >= 2 * kGroup; at += 2 * kGroup) {
        __m256i v[2][8];
        group(v[0], at, kGroup);
        group(v[1], at + kGroup, kGroup);
        cipherGroups<2, Decrypt>(c, v);
        done(v[0], at, kGroup);
        done(v[1], at + kGroup, kGroup);
    }
    while (n - at >= kPadFrom) {
        const std::size_t m = n - at < kGroup ? n - at : kGroup;
        __m256i v[1][8];
        group(v[0], at, m);
        cipherGroups<1, Decrypt>(c, v);
        done(v[0], at, m);
        at += m;
    }
    return at;
}

// The blocks of a group from `src`, through a zero-padded buffer when it has fewer than 32.
inline void loadBlocks(__m256i (&v)[8], const std::uint8_t* src, std::size_t m, Pad& pad)
{
    if (m == kGroup) {
        load(v, src);
        return;
    }
    std::memcpy(pad.b, src, 8 * m);
    load(v, pad.b);
}

inline void storeBlocks(std::uint8_t* dst, const __m256i (&v)[8], std::size_t m, Pad& pad)
{
    if (m == kGroup) {
        store(dst, v);
        return;
    }
    store(pad.b, v);
    std::memcpy(dst, pad.b, 8 * m);
}

// dst ^= the first m blocks of v.
inline void xorBlocks(std::uint8_t* dst, const __m256i (&v)[8], std::size_t m, Pad& pad)
{
    if (m == kGroup) {
        xorStore(dst, v);
        return;
    }
    store(pad.b, v);
    for (std::size_t i = 0; i < 8 * m; ++i) {
        dst[i] ^= pad.b[i];
    }
}

template <bool Decrypt>
void ecb(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib, std::uint8_t* p,
         std::size_t n)
{
    std::size_t at = 0;
    if (n >= kPadFrom) {
        Ctx c;
        makeCtx(c, k, t, nib);
        Pad pad;
        at = runGroups<Decrypt>(
            c, n, [&](__m256i(&v)[8], std::size_t i, std::size_t m) { loadBlocks(v, p + 8 * i, m, pad); },
            [&](const __m256i(&v)[8], std::size_t i, std::size_t m) { storeBlocks(p + 8 * i, v, m, pad); });
        kvo::platform::secureZero(&c, sizeof c);
    }
    const Kernels& portable = portableKernels();
    (Decrypt ? portable.ecbDecrypt : portable.ecbEncrypt)(k, t, nib, p + 8 * at, n - at);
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
    std::size_t at = 0;
    if (n >= kPadFrom) {
        Ctx c;
        makeCtx(c, k, t, nib);
        Pad pad;
        std::uint32_t n3 = state[0], n4 = state[1];
        alignas(32) std::uint32_t ctr[2 * kGroup] = {};
        at = runGroups<false>(
            c, n,
            [&](__m256i(&v)[8], std::size_t, std::size_t m) {
                for (std::size_t j = 0; j < m; ++j) {
                    gammaStep(n3, n4);
                    ctr[2 * j] = n3;
                    ctr[2 * j + 1] = n4;
                }
                load(v, reinterpret_cast<const std::uint8_t*>(ctr));
            },
            [&](const __m256i(&v)[8], std::size_t i, std::size_t m) { xorBlocks(p + 8 * i, v, m, pad); });
        state[0] = n3;
        state[1] = n4;
        kvo::platform::secureZero(&c, sizeof c);
        kvo::platform::secureZero(ctr, sizeof ctr);
    }
    portableKernels().gamma(k, t, nib, p + 8 * at, n - at, state);
}

// Decryption with feedback: the gamma of block j is the encryption of ciphertext block j - 1,
// the first one's that of the register; the last ciphertext block becomes the register.
void gammaFbDecrypt(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib, std::uint8_t* p,
                    std::size_t n, std::uint32_t* state)
{
    std::size_t at = 0;
    if (n >= kPadFrom) {
        Ctx c;
        makeCtx(c, k, t, nib);
        Pad pad;
        std::uint8_t reg[8];
        std::memcpy(reg, state, 8);
        // A group's inputs are read before any result of the run is stored over them, but the
        // first block of a group is the last ciphertext block of the one before, kept aside.
        at = runGroups<false>(
            c, n,
            [&](__m256i(&v)[8], std::size_t i, std::size_t m) {
                std::memcpy(pad.b, reg, 8);
                std::memcpy(pad.b + 8, p + 8 * i, 8 * (m - 1));
                std::memcpy(reg, p + 8 * (i + m - 1), 8);
                load(v, pad.b);
            },
            [&](const __m256i(&v)[8], std::size_t i, std::size_t m) { xorBlocks(p + 8 * i, v, m, pad); });
        std::memcpy(state, reg, 8);
        kvo::platform::secureZero(&c, sizeof c);
    }
    portableKernels().gammaFbDecrypt(k, t, nib, p + 8 * at, n - at, state);
}

} // namespace
} // namespace algprov::g28147

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace algprov::g28147 {

const Kernels* avx2Kernels()
{
    if (!cpuFeaturesPresent().avx2) {
        return nullptr;
    }
    // Feedback encryption, the MAC and the hash step chain each block to the one before: no lanes
    // to fill, so they stay the portable ones.
    const Kernels& portable = portableKernels();
    static const Kernels k = {ecbEncrypt,    ecbDecrypt,       gamma, portable.gammaFbEncrypt, gammaFbDecrypt,
                              portable.imit, portable.encrypt4};
    return &k;
}

} // namespace algprov::g28147
