// GOST 34.311-95 step function and the message schedule around it (buffering, length, control
// sum, the final steps). The shuffle powers of a step are applied as precomputed linear maps of
// 16-bit words (SSE2 products with column masks), and the four encryptions of a step run
// interleaved. The portable step uses the portable encryptions whatever the processor, so that
// it can be checked against the accelerated one.
#include "g3411_impl.h"

#include "cpu_features_impl.h"
#include "g3411_step_impl.h"

#include "g28147_sblocks_impl.h"

#include <platform/secure_zero.h>

#include <emmintrin.h>

#include <cstring>

namespace algprov::g3411 {
namespace {

// A(y4 || y3 || y2 || y1) = (y1 ^ y2) || y4 || y3 || y2, y1 the lowest 64 bits. The words are
// held in separate variables, not an array, so the schedule stays in registers: an array here is
// written in 64-bit pieces and read back in 128-bit ones, which stalls store forwarding.
inline void transformA(std::uint64_t& y0, std::uint64_t& y1, std::uint64_t& y2, std::uint64_t& y3)
{
    const std::uint64_t t = y0 ^ y1;
    y0 = y1;
    y1 = y2;
    y2 = y3;
    y3 = t;
}

// P: byte i + 4k of the key comes from byte 8i + k of the input, so key word k gathers byte k
// of each 64-bit word: a 4 x 8 byte transpose, done with byte and word interleaves.
inline void transformP(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3,
                       std::uint32_t* key)
{
    const __m128i t01 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(w0)),
                                          _mm_cvtsi64_si128(static_cast<long long>(w1)));
    const __m128i t23 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(w2)),
                                          _mm_cvtsi64_si128(static_cast<long long>(w3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(key), _mm_unpacklo_epi16(t01, t23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(key + 4), _mm_unpackhi_epi16(t01, t23));
}

// A shuffle power as a product with its column masks, on the 16 words held as two halves
// (words 0-7, 8-15) and XORed into `lo`, `hi`: each input word is broadcast, masked by its column
// and added in. SSE2 only, which every x86-64 processor has.
inline __m128i colLo(const Columns& c, int i)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(c.col[i]));
}

inline __m128i colHi(const Columns& c, int i)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(c.col[i] + 8));
}

// The four words of `q` (each doubled: w w of 16 bits in every 32-bit lane) at column index
// `i0`..`i0 + 3`.
inline void psiQuad(const Columns& c, int i0, __m128i q, __m128i* acc)
{
    const __m128i w0 = _mm_shuffle_epi32(q, 0x00), w1 = _mm_shuffle_epi32(q, 0x55);
    const __m128i w2 = _mm_shuffle_epi32(q, 0xAA), w3 = _mm_shuffle_epi32(q, 0xFF);
    acc[0] = _mm_xor_si128(acc[0], _mm_and_si128(w0, colLo(c, i0)));
    acc[1] = _mm_xor_si128(acc[1], _mm_and_si128(w0, colHi(c, i0)));
    acc[2] = _mm_xor_si128(acc[2], _mm_and_si128(w1, colLo(c, i0 + 1)));
    acc[3] = _mm_xor_si128(acc[3], _mm_and_si128(w1, colHi(c, i0 + 1)));
    acc[0] = _mm_xor_si128(acc[0], _mm_and_si128(w2, colLo(c, i0 + 2)));
    acc[1] = _mm_xor_si128(acc[1], _mm_and_si128(w2, colHi(c, i0 + 2)));
    acc[2] = _mm_xor_si128(acc[2], _mm_and_si128(w3, colLo(c, i0 + 3)));
    acc[3] = _mm_xor_si128(acc[3], _mm_and_si128(w3, colHi(c, i0 + 3)));
}

inline void psiProduct(const Columns& c, __m128i inLo, __m128i inHi, __m128i& lo, __m128i& hi)
{
    __m128i acc[4] = {lo, hi, _mm_setzero_si128(), _mm_setzero_si128()};
    psiQuad(c, 0, _mm_unpacklo_epi16(inLo, inLo), acc);
    psiQuad(c, 4, _mm_unpackhi_epi16(inLo, inLo), acc);
    psiQuad(c, 8, _mm_unpacklo_epi16(inHi, inHi), acc);
    psiQuad(c, 12, _mm_unpackhi_epi16(inHi, inHi), acc);
    lo = _mm_xor_si128(acc[0], acc[2]);
    hi = _mm_xor_si128(acc[1], acc[3]);
}

constexpr Columns kColH = columnsOf(kPsiH);
constexpr Columns kColS = columnsOf(kPsiS);

inline __m128i load128(const std::uint64_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void add256(std::uint64_t* acc, const std::uint64_t* v)
{
    unsigned char c = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t s = acc[i] + v[i];
        const unsigned char c1 = s < acc[i];
        acc[i] = s + c;
        c = c1 | (acc[i] < s);
    }
}

inline void addBits(std::uint64_t* len, std::uint64_t bits)
{
    const std::uint64_t v[4] = {bits, 0, 0, 0};
    add256(len, v);
}

inline void loadBlock(const std::uint8_t* p, std::uint64_t* m)
{
    std::memcpy(m, p, 32);
}

} // namespace

void stepPortable(const std::uint32_t* table, const std::uint8_t* nibbles, std::uint32_t (*keys)[8],
                  std::uint64_t* h, const std::uint64_t* m) noexcept
{
    std::uint64_t u0 = h[0], u1 = h[1], u2 = h[2], u3 = h[3];
    std::uint64_t v0 = m[0], v1 = m[1], v2 = m[2], v3 = m[3];
    transformP(u0 ^ v0, u1 ^ v1, u2 ^ v2, u3 ^ v3, keys[0]);
    for (int j = 1; j < 4; ++j) {
        transformA(u0, u1, u2, u3);
        if (j == 2) {
            u0 ^= kC3[0];
            u1 ^= kC3[1];
            u2 ^= kC3[2];
            u3 ^= kC3[3];
        }
        transformA(v0, v1, v2, v3);
        transformA(v0, v1, v2, v3);
        transformP(u0 ^ v0, u1 ^ v1, u2 ^ v2, u3 ^ v3, keys[j]);
    }

    // The shares of H and M do not wait for the encryptions; they are computed first so the
    // processor can overlap them with the encryption rounds. psi^62(M) = psi^61(psi(M)), so one
    // product serves both: psi^61(H ^ psi(M)). psi(M) moves every word down one place and puts
    // w0 ^ w1 ^ w2 ^ w3 ^ w12 ^ w15 on top.
    std::uint64_t low = m[0] ^ (m[0] >> 32);
    low ^= low >> 16;
    const int top = static_cast<int>((low ^ m[3] ^ (m[3] >> 48)) & 0xFFFF);
    const __m128i mLo = load128(m), mHi = load128(m + 2);
    const __m128i psiMLo = _mm_or_si128(_mm_srli_si128(mLo, 2), _mm_slli_si128(mHi, 14));
    const __m128i psiMHi = _mm_insert_epi16(_mm_srli_si128(mHi, 2), top, 7);
    __m128i outLo = _mm_setzero_si128(), outHi = _mm_setzero_si128();
    psiProduct(kColH, _mm_xor_si128(load128(h), psiMLo), _mm_xor_si128(load128(h + 2), psiMHi), outLo, outHi);

    std::uint32_t n1[4], n2[4];
    for (int i = 0; i < 4; ++i) {
        n1[i] = static_cast<std::uint32_t>(h[i]);
        n2[i] = static_cast<std::uint32_t>(h[i] >> 32);
    }
    g28147::portableKernels().encrypt4(keys, table, nibbles, n1, n2);
    // S: the four results, each its first word then its second. Read word by word: the kernel
    // stored them so, and a wider read of several smaller stores stalls store forwarding.
    const __m128i sLo = _mm_set_epi32(static_cast<int>(n2[1]), static_cast<int>(n1[1]),
                                      static_cast<int>(n2[0]), static_cast<int>(n1[0]));
    const __m128i sHi = _mm_set_epi32(static_cast<int>(n2[3]), static_cast<int>(n1[3]),
                                      static_cast<int>(n2[2]), static_cast<int>(n1[2]));
    psiProduct(kColS, sLo, sHi, outLo, outHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), outLo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 2), outHi);
}

void step(const std::uint32_t* table, const std::uint8_t* nibbles, std::uint32_t (*keys)[8], std::uint64_t* h,
          const std::uint64_t* m) noexcept
{
    using Fn = void (*)(const std::uint32_t*, const std::uint8_t*, std::uint32_t(*)[8], std::uint64_t*,
                        const std::uint64_t*) noexcept;
    static const Fn chosen = cpuFeatures().avx512vbmi ? stepAvx512 : stepPortable;
    chosen(table, nibbles, keys, h, m);
}

void State::init(const std::uint32_t* tableOrNull) noexcept
{
    std::memcpy(table, tableOrNull != nullptr ? tableOrNull : g28147::defaultTable(), sizeof table);
    g28147::nibbleTables(table, nibbles);
    begin();
}

namespace {

// Absorbs one 32-byte block that carries `bits` message bits: length, control sum, step. `m` is
// the caller's scratch for the block's words (the caller wipes it).
inline __attribute__((always_inline)) void absorb(State& s, const std::uint8_t* block, std::uint64_t bits,
                                                  std::uint64_t* m)
{
    loadBlock(block, m);
    addBits(s.len, bits);
    add256(s.sum, m);
    step(s.table, s.nibbles, s.keys, s.h, m);
}

// The final steps: the first `n` buffered bytes padded with zeros (carrying `bits` message bits),
// then the length and the control sum.
void finishBuffered(State& s, std::size_t n, std::uint64_t bits)
{
    std::uint8_t block[32] = {};
    std::memcpy(block, s.buf, n);
    std::uint64_t m[4];
    absorb(s, block, bits, m);
    step(s.table, s.nibbles, s.keys, s.h, s.len);
    step(s.table, s.nibbles, s.keys, s.h, s.sum);
    s.count = 0;
    kvo::platform::secureZero(block, sizeof block);
    kvo::platform::secureZero(m, sizeof m);
}

} // namespace

void State::begin() noexcept
{
    std::memset(h, 0, sizeof h);
    std::memset(len, 0, sizeof len);
    std::memset(sum, 0, sizeof sum);
    kvo::platform::secureZero(buf, sizeof buf);
    count = 0;
}

void State::update(const std::uint8_t* data, std::size_t n) noexcept
{
    if (n == 0) {
        return;
    }
    std::uint64_t m[4];
    // The last 1..32 bytes always stay buffered, so that the final step has a block to finish.
    if (count != 0) {
        const std::size_t take = n < 32 - count ? n : 32 - count;
        std::memcpy(buf + count, data, take);
        count += static_cast<std::uint32_t>(take);
        data += take;
        n -= take;
    }
    if (n != 0 && count == 32) {
        absorb(*this, buf, 256, m);
        count = 0;
    }
    if (n == 0) {
        return;
    }
    std::size_t tail = n % 32;
    if (tail == 0) {
        tail = 32;
    }
    for (; n > tail; n -= 32, data += 32) {
        absorb(*this, data, 256, m);
    }
    std::memcpy(buf, data, n);
    count = static_cast<std::uint32_t>(n);
    kvo::platform::secureZero(m, sizeof m); // the data may be a password
}

void State::finish() noexcept
{
    if (count == 0) {
        return;
    }
    finishBuffered(*this, count, 8ull * count);
}

void State::finishBits(const std::uint8_t* data, std::size_t bits) noexcept
{
    update(data, bits / 8);
    const unsigned k = bits % 8;
    if (k == 0) {
        finish();
        return;
    }
    if (count == 32) {
        std::uint64_t m[4];
        absorb(*this, buf, 256, m);
        kvo::platform::secureZero(m, sizeof m);
        count = 0;
    }
    const std::uint64_t nbits = 8ull * count + k;
    buf[count] = static_cast<std::uint8_t>(data[bits / 8] & ((1u << k) - 1));
    finishBuffered(*this, count + 1, nbits);
}

void State::value(std::uint8_t* out) const noexcept
{
    std::memcpy(out, h, 32);
}

void State::setValue(const std::uint8_t* v, std::size_t n) noexcept
{
    std::memset(h, 0, sizeof h);
    if (n != 0) {
        std::memcpy(h, v, n);
    }
}

void State::wipe() noexcept
{
    kvo::platform::secureZero(this, sizeof *this);
}

} // namespace algprov::g3411
