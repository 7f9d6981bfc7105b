// GF(2^m) polynomial-basis field of one DSTU 4145 curve: element type, field description and the
// field operations. Elements are fixed arrays of 64-bit words (bit i = coefficient of t^i); every
// operation runs in time that depends on m only, never on the values, unless it says otherwise.
#pragma once

#include <algprov/export.h>

#include <cstddef>
#include <cstdint>

namespace algprov {

/// Largest field degree the arithmetic holds (the field table goes to 509).
inline constexpr unsigned kGf2mMaxBits = 512;
inline constexpr unsigned kGf2mMaxWords = kGf2mMaxBits / 64;

/// One field element; words above the field's word count stay zero.
struct Fe
{
    std::uint64_t w[kGf2mMaxWords] = {};
};

struct Gf2mField;

/// r = a * b mod f; r may alias a or b.
using Gf2mMulFn = void (*)(std::uint64_t* r, const std::uint64_t* a, const std::uint64_t* b,
                           const Gf2mField& f);
/// r = a^2 mod f; r may alias a.
using Gf2mSqrFn = void (*)(std::uint64_t* r, const std::uint64_t* a, const Gf2mField& f);

/// Kernels compiled for one fixed reduction polynomial (the standard curves' fields).
struct Gf2mFixedKernel
{
    unsigned m, k1, k2, k3;
    Gf2mMulFn mul;
    Gf2mSqrFn sqr;
};

/// Multiply and square kernels of one instruction set, indexed by the field's word count, and
/// faster ones for the fixed polynomials they list.
struct Gf2mKernels
{
    const char* name;
    Gf2mMulFn mul[kGf2mMaxWords + 1];
    Gf2mSqrFn sqr[kGf2mMaxWords + 1];
    const Gf2mFixedKernel* fixed;
    unsigned fixedCount;
};

/// The kernels in use: carry-less multiply when the processor has it and the environment does not
/// force the portable path (chosen once, at library start).
ALGPROV_TEST_API const Gf2mKernels& gf2mActiveKernels();
/// The portable kernels, always present.
ALGPROV_TEST_API const Gf2mKernels& gf2mPortableKernels();
/// The carry-less multiply kernels, or nullptr when the processor lacks the instruction.
ALGPROV_TEST_API const Gf2mKernels* gf2mClmulKernels();

/// Reduction polynomial t^m + t^k1 + t^k2 + t^k3 + 1 (k2 = k3 = 0: trinomial) with what the
/// operations need precomputed.
struct Gf2mField
{
    unsigned m = 0;
    unsigned k1 = 0, k2 = 0, k3 = 0;
    unsigned words = 0; // ceil(m / 64)
    bool pentanomial = false;
    std::uint64_t topMask = 0; // valid bits of the top word
    Fe traceMask{};            // tr(x) = parity(x & traceMask)
    Gf2mMulFn mulFn = nullptr;
    Gf2mSqrFn sqrFn = nullptr;
};

/// Sets up the field; false when the arithmetic cannot hold it (m above 512, exponents not
/// m > k1 > k2 > k3 > 0 or a trinomial, or m - k1 below 64, which the word-wise reduction needs).
/// kernels: nullptr takes the active kernels.
ALGPROV_TEST_API bool gf2mFieldSetup(Gf2mField& f, unsigned m, unsigned k1, unsigned k2, unsigned k3,
                                     const Gf2mKernels* kernels = nullptr);

inline void feZero(Fe& r)
{
    for (std::uint64_t& x : r.w) {
        x = 0;
    }
}
inline void feOne(Fe& r)
{
    feZero(r);
    r.w[0] = 1;
}
inline void feAdd(const Gf2mField& f, Fe& r, const Fe& a, const Fe& b)
{
    for (unsigned i = 0; i < f.words; ++i) {
        r.w[i] = a.w[i] ^ b.w[i];
    }
}
inline void feMul(const Gf2mField& f, Fe& r, const Fe& a, const Fe& b)
{
    f.mulFn(r.w, a.w, b.w, f);
}
inline void feSqr(const Gf2mField& f, Fe& r, const Fe& a)
{
    f.sqrFn(r.w, a.w, f);
}
/// All-ones mask when a is zero, in constant time.
inline std::uint64_t feZeroMask(const Gf2mField& f, const Fe& a)
{
    std::uint64_t acc = 0;
    for (unsigned i = 0; i < f.words; ++i) {
        acc |= a.w[i];
    }
    return ((acc | (0 - acc)) >> 63) - 1;
}
inline bool feIsZero(const Gf2mField& f, const Fe& a)
{
    return feZeroMask(f, a) != 0;
}
inline bool feEqual(const Gf2mField& f, const Fe& a, const Fe& b)
{
    std::uint64_t acc = 0;
    for (unsigned i = 0; i < f.words; ++i) {
        acc |= a.w[i] ^ b.w[i];
    }
    return acc == 0;
}
inline bool feIsOne(const Gf2mField& f, const Fe& a)
{
    std::uint64_t acc = a.w[0] ^ 1;
    for (unsigned i = 1; i < f.words; ++i) {
        acc |= a.w[i];
    }
    return acc == 0;
}
/// r = mask ? a : r (mask all ones or zero).
inline void feSelect(const Gf2mField& f, Fe& r, const Fe& a, std::uint64_t mask)
{
    for (unsigned i = 0; i < f.words; ++i) {
        r.w[i] ^= (r.w[i] ^ a.w[i]) & mask;
    }
}
inline void feCondSwap(const Gf2mField& f, Fe& a, Fe& b, std::uint64_t mask)
{
    for (unsigned i = 0; i < f.words; ++i) {
        const std::uint64_t t = (a.w[i] ^ b.w[i]) & mask;
        a.w[i] ^= t;
        b.w[i] ^= t;
    }
}
/// r = a^(2^k).
ALGPROV_TEST_API void feSqrN(const Gf2mField& f, Fe& r, const Fe& a, unsigned k);
/// r = a^-1 (0 for a = 0); constant time.
ALGPROV_TEST_API void feInv(const Gf2mField& f, Fe& r, const Fe& a);
/// r = sqrt(a); constant time.
ALGPROV_TEST_API void feSqrt(const Gf2mField& f, Fe& r, const Fe& a);
/// Trace: 0 or 1.
ALGPROV_TEST_API unsigned feTrace(const Gf2mField& f, const Fe& a);
/// Half-trace: sum of a^(4^i), i = 0..(m-1)/2 (m odd).
ALGPROV_TEST_API void feHalfTrace(const Gf2mField& f, Fe& r, const Fe& a);
/// y with y^2 + x*y = w; false when there is none. Public data only (branches on the values).
ALGPROV_TEST_API bool feSolveQuadratic(const Gf2mField& f, Fe& y, const Fe& x, const Fe& w);
/// True when a has no bit at position m or above.
ALGPROV_TEST_API bool feFits(const Gf2mField& f, const Fe& a);
/// Bit length of a (0 for zero).
ALGPROV_TEST_API unsigned feBitLength(const Fe& a);

/// Field element from a big-endian byte string; false when it has a bit at m or above.
ALGPROV_TEST_API bool feFromBytes(const Gf2mField& f, Fe& r, const std::uint8_t* p, std::size_t n);
/// Field element to exactly n big-endian bytes (n >= ceil(m/8)).
ALGPROV_TEST_API void feToBytes(const Gf2mField& f, const Fe& a, std::uint8_t* p, std::size_t n);

/// Irreducibility of t^m + t^k1 + t^k2 + t^k3 + 1: gcd(f, t^(2^i) + t) = 1 for every
/// i = 1..floor(m/2). Public data only.
ALGPROV_TEST_API bool gf2mIrreducible(const Gf2mField& f);

} // namespace algprov
