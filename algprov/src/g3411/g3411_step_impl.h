// Shared pieces of the GOST 34.311 step function's portable and AVX-512 forms.
#pragma once

#include <algprov/export.h>

#include <cstdint>

namespace algprov::g3411 {

// Words are 16-bit, word 0 the least significant. psi shifts the value down one word and puts
// w0 ^ w1 ^ w2 ^ w3 ^ w12 ^ w15 on top. mask[j] tells which input words XOR into output word j.
struct PsiPower
{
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
inline constexpr PsiPower kPsiH = psiPower(61);
inline constexpr PsiPower kPsiM = psiPower(62);
inline constexpr PsiPower kPsiS = psiPower(74);

// Column masks of a shuffle power: entry [i][j] is 0xFFFF when output word j takes input word i.
struct Columns
{
    alignas(32) std::uint16_t col[16][16];
};

constexpr Columns columnsOf(const PsiPower& p)
{
    Columns c{};
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            c.col[i][j] = ((p.mask[j] >> i) & 1) != 0 ? 0xFFFF : 0;
        }
    }
    return c;
}

// C3 of the key schedule as little-endian words (C2 and C4 are zero).
inline constexpr std::uint64_t kC3[4] = {0xFF00FF00FF00FF00ull, 0x00FF00FF00FF00FFull, 0xFF0000FF00FFFF00ull,
                                         0xFF00FFFF000000FFull};

/// The step in portable code and in AVX-512 code (the latter only where the processor has it);
/// `keys` is working storage for the portable form.
ALGPROV_TEST_API void stepPortable(const std::uint32_t* table, const std::uint8_t* nibbles,
                                   std::uint32_t (*keys)[8], std::uint64_t* h,
                                   const std::uint64_t* m) noexcept;
ALGPROV_TEST_API void stepAvx512(const std::uint32_t* table, const std::uint8_t* nibbles,
                                 std::uint32_t (*keys)[8], std::uint64_t* h, const std::uint64_t* m) noexcept;

} // namespace algprov::g3411
