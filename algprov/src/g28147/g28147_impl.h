// GOST 28147-89 kernels inside the provider: key words, the expanded table and the block
// functions the contexts, the hash and the generator call directly. Three sets of kernels exist
// (portable, AVX2 and AVX-512 where the processor has them); one is chosen once at library start.
#pragma once

#include <algprov/export.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace algprov::g28147 {

inline constexpr std::size_t kTableWords = 1024;
inline constexpr std::size_t kKeyWords = 8;
inline constexpr std::uint32_t kC1 = 0x01010104u; // added to the second gamma word mod 2^32 - 1
inline constexpr std::uint32_t kC2 = 0x01010101u; // added to the first gamma word mod 2^32

inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // the provider runs on little-endian x86-64 only
}

inline void store32(std::uint8_t* p, std::uint32_t v)
{
    std::memcpy(p, &v, 4);
}

/// An 8-byte block (synchronisation value, MAC, gamma) as its two little-endian words, and back.
inline void loadPair(const std::uint8_t* p, std::uint32_t w[2])
{
    w[0] = load32(p);
    w[1] = load32(p + 4);
}

inline void storePair(std::uint8_t* p, const std::uint32_t w[2])
{
    store32(p, w[0]);
    store32(p + 4, w[1]);
}

inline void loadKey(const std::uint8_t* key, std::uint32_t k[kKeyWords])
{
    for (std::size_t i = 0; i < kKeyWords; ++i) {
        k[i] = load32(key + 4 * i);
    }
}

/// One step of the gamma counter: first word + C2 mod 2^32, second word + C1 mod 2^32 - 1
/// (a carry out of 32 bits is added back in).
inline void gammaStep(std::uint32_t& n3, std::uint32_t& n4)
{
    n3 += kC2;
    const std::uint32_t s = n4 + kC1;
    n4 = s + (s < kC1 ? 1u : 0u);
}

/// The block functions of one implementation. Keys are eight words, `t` the expanded table
/// (1024 words), `nib` the same S-block as nibbleTables gives it (64-byte aligned) or null when
/// the caller has none at hand; blocks are 8 bytes of two little-endian words; `state` is a
/// two-word gamma, feedback or MAC value.
struct Kernels
{
    using Coder = void (*)(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib,
                           std::uint8_t* p, std::size_t n);
    using StateCoder = void (*)(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* nib,
                                std::uint8_t* p, std::size_t n, std::uint32_t* state);
    Coder ecbEncrypt;
    Coder ecbDecrypt;
    StateCoder gamma; // over an initialised counter state
    StateCoder gammaFbEncrypt;
    StateCoder gammaFbDecrypt;
    void (*imit)(const std::uint32_t* k, const std::uint32_t* t, const std::uint8_t* p, std::size_t n,
                 std::uint32_t* state);
    // Four independent encryptions, each block under its own key (the hash's step).
    void (*encrypt4)(const std::uint32_t (*k)[kKeyWords], const std::uint32_t* t, const std::uint8_t* nib,
                     std::uint32_t* n1, std::uint32_t* n2);
};

/// The portable kernels (every build, every processor).
ALGPROV_TEST_API const Kernels& portableKernels();
/// The AVX2 kernels, or null when the processor lacks them.
ALGPROV_TEST_API const Kernels* avx2Kernels();
/// The AVX-512 kernels, or null when the processor lacks them.
ALGPROV_TEST_API const Kernels* avx512Kernels();
/// The kernels chosen at library start: the best set the processor has, at or below the cap the
/// environment variables ALGPROV_KERNELS and ALGPROV_PORTABLE put on it.
ALGPROV_TEST_API const Kernels& kernels();

inline constexpr std::size_t kNibbleBytes = 128;

/// The S-block of an expanded table as two 64-byte tables of 4-bit entries: byte 16i + v of the
/// first is entry v of row 2i, of the second entry v of row 2i + 1 shifted to the high nibble.
ALGPROV_TEST_API void nibbleTables(const std::uint32_t* table, std::uint8_t* out);

/// Builds the expanded table of a 128-byte S-block.
void expandSblock(const std::uint8_t* sblock, std::uint32_t* table);

/// One block encrypted by simple replacement (the generator's and the self-checks' path).
void encryptWords(const std::uint32_t* k, const std::uint32_t* t, std::uint32_t& n1, std::uint32_t& n2);

} // namespace algprov::g28147
