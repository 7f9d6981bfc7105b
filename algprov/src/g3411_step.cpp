// GOST 34.311-95 step function and the message schedule around it (buffering, length, control
// sum, the final steps). The three shuffle powers of a step are applied as one precomputed
// linear map of 16-bit words, and the four encryptions of a step run interleaved.
#include "g3411_impl.h"

#include "g28147_sblocks_impl.h"

#include <platform/secure_zero.h>

#include <cstring>

namespace algprov::g3411 {
namespace {

// Words are 16-bit, word 0 the least significant. psi shifts the value down one word and puts
// w0 ^ w1 ^ w2 ^ w3 ^ w12 ^ w15 on top. mask[j] tells which input words XOR into output word j.
struct PsiPower {
    std::uint16_t mask[16];
};

constexpr PsiPower psiPower(int n)
{
    PsiPower p{};
    for (int j = 0; j < 16; ++j) {
        p.mask[j] = static_cast<std::uint16_t>(1u << j);
    }
    for (int r = 0; r < n; ++r) {
        const std::uint16_t top = p.mask[0] ^ p.mask[1] ^ p.mask[2] ^ p.mask[3] ^ p.mask[12] ^ p.mask[15];
        for (int j = 0; j < 15; ++j) {
            p.mask[j] = p.mask[j + 1];
        }
        p.mask[15] = top;
    }
    return p;
}

// H' = psi^61(H ^ psi(M ^ psi^12(S))) = psi^61(H) ^ psi^62(M) ^ psi^74(S).
constexpr PsiPower kPsiH = psiPower(61);
constexpr PsiPower kPsiM = psiPower(62);
constexpr PsiPower kPsiS = psiPower(74);

// C3 of the key schedule as little-endian words (C2 and C4 are zero).
constexpr std::uint64_t kC3[4] = {0xFF00FF00FF00FF00ull, 0x00FF00FF00FF00FFull, 0xFF0000FF00FFFF00ull,
                                  0xFF00FFFF000000FFull};

// A(y4 || y3 || y2 || y1) = (y1 ^ y2) || y4 || y3 || y2, y1 the lowest 64 bits.
inline void transformA(std::uint64_t* y)
{
    const std::uint64_t t = y[0] ^ y[1];
    y[0] = y[1];
    y[1] = y[2];
    y[2] = y[3];
    y[3] = t;
}

// P: byte i + 4k of the key comes from byte 8i + k of the input; key word k gathers byte k of
// each 64-bit word.
inline void transformP(const std::uint64_t* w, std::uint32_t* key)
{
    for (int k = 0; k < 8; ++k) {
        const int s = 8 * k;
        key[k] = static_cast<std::uint32_t>((w[0] >> s) & 0xFF) | static_cast<std::uint32_t>((w[1] >> s) & 0xFF) << 8 |
                 static_cast<std::uint32_t>((w[2] >> s) & 0xFF) << 16 |
                 static_cast<std::uint32_t>((w[3] >> s) & 0xFF) << 24;
    }
}

inline void toWords16(const std::uint64_t* v, std::uint16_t* w)
{
    std::memcpy(w, v, 32);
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

void step(const std::uint32_t* table, std::uint64_t* h, const std::uint64_t* m) noexcept
{
    std::uint32_t keys[4][8];
    std::uint64_t u[4] = {h[0], h[1], h[2], h[3]};
    std::uint64_t v[4] = {m[0], m[1], m[2], m[3]};
    std::uint64_t w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = u[i] ^ v[i];
    }
    transformP(w, keys[0]);
    for (int j = 1; j < 4; ++j) {
        transformA(u);
        if (j == 2) {
            for (int i = 0; i < 4; ++i) {
                u[i] ^= kC3[i];
            }
        }
        transformA(v);
        transformA(v);
        for (int i = 0; i < 4; ++i) {
            w[i] = u[i] ^ v[i];
        }
        transformP(w, keys[j]);
    }

    std::uint32_t n1[4], n2[4];
    for (int i = 0; i < 4; ++i) {
        n1[i] = static_cast<std::uint32_t>(h[i]);
        n2[i] = static_cast<std::uint32_t>(h[i] >> 32);
    }
    g28147::kernels().encrypt4(keys, table, n1, n2);
    std::uint64_t s[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = n1[i] | static_cast<std::uint64_t>(n2[i]) << 32;
    }

    std::uint16_t hw[16], mw[16], sw[16], out[16];
    toWords16(h, hw);
    toWords16(m, mw);
    toWords16(s, sw);
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j) {
        std::uint16_t x = 0;
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            if ((kPsiH.mask[j] >> i) & 1) {
                x ^= hw[i];
            }
            if ((kPsiM.mask[j] >> i) & 1) {
                x ^= mw[i];
            }
            if ((kPsiS.mask[j] >> i) & 1) {
                x ^= sw[i];
            }
        }
        out[j] = x;
    }
    std::memcpy(h, out, 32);
    kvo::platform::secureZero(keys, sizeof keys);
}

void State::init(const std::uint32_t* tableOrNull) noexcept
{
    std::memcpy(table, tableOrNull != nullptr ? tableOrNull : g28147::defaultTable(), sizeof table);
    begin();
}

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
        loadBlock(buf, m);
        addBits(len, 256);
        add256(sum, m);
        step(table, h, m);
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
        loadBlock(data, m);
        addBits(len, 256);
        add256(sum, m);
        step(table, h, m);
    }
    std::memcpy(buf, data, n);
    count = static_cast<std::uint32_t>(n);
}

void State::finish() noexcept
{
    if (count == 0) {
        return;
    }
    std::uint8_t block[32] = {};
    std::memcpy(block, buf, count);
    std::uint64_t m[4];
    loadBlock(block, m);
    addBits(len, 8ull * count);
    add256(sum, m);
    step(table, h, m);
    step(table, h, len);
    step(table, h, sum);
    count = 0;
    kvo::platform::secureZero(block, sizeof block);
}

void State::finishBits(const std::uint8_t* data, std::size_t bits) noexcept
{
    update(data, bits / 8);
    const unsigned k = bits % 8;
    if (k == 0) {
        finish();
        return;
    }
    std::uint64_t m[4];
    if (count == 32) {
        loadBlock(buf, m);
        addBits(len, 256);
        add256(sum, m);
        step(table, h, m);
        count = 0;
    }
    const std::uint64_t nbits = 8ull * count + k;
    buf[count] = static_cast<std::uint8_t>(data[bits / 8] & ((1u << k) - 1));
    std::uint8_t block[32] = {};
    std::memcpy(block, buf, count + 1);
    loadBlock(block, m);
    addBits(len, nbits);
    add256(sum, m);
    step(table, h, m);
    step(table, h, len);
    step(table, h, sum);
    count = 0;
    kvo::platform::secureZero(block, sizeof block);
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
