// The provider's multiprecision integers: fixed arrays of 64-bit words, least significant first,
// large enough for the longest number a record can give a DSTU 4145 operation (a 1024-bit order
// and products of two such numbers). Functions that take a word count run in time that depends
// on that count only; the others say when they branch on the values (public data only).
#pragma once

#include <algprov/export.h>

#include <cstddef>
#include <cstdint>

namespace algprov {

inline constexpr unsigned kMpWords = 34;

struct Mp
{
    std::uint64_t w[kMpWords] = {};
};

inline void mpZero(Mp& r)
{
    for (std::uint64_t& x : r.w) {
        x = 0;
    }
}
inline void mpSetWord(Mp& r, std::uint64_t v)
{
    mpZero(r);
    r.w[0] = v;
}

/// From big-endian bytes; false when the value does not fit (leading zero bytes are fine).
ALGPROV_TEST_API bool mpFromBytes(Mp& r, const std::uint8_t* p, std::size_t n);
/// To exactly n big-endian bytes (high bytes beyond the value are zero, the value's excess dropped).
ALGPROV_TEST_API void mpToBytes(const Mp& a, std::uint8_t* p, std::size_t n);
/// Bytes needed for the value (0 for zero). Branches on the value.
ALGPROV_TEST_API unsigned mpByteLength(const Mp& a);
/// Bit length (0 for zero). Branches on the value.
ALGPROV_TEST_API unsigned mpBitLength(const Mp& a);
/// Bit length (0 for zero) for secret values: every word is visited and no branch or index
/// depends on the value.
ALGPROV_TEST_API unsigned mpBitLengthConst(const Mp& a);
ALGPROV_TEST_API bool mpIsZero(const Mp& a);
/// -1, 0 or 1. Branches on the value.
ALGPROV_TEST_API int mpCmp(const Mp& a, const Mp& b);
/// 1 when a < b, else 0, for secret values: a borrow chain over every word, no early exit.
ALGPROV_TEST_API std::uint64_t mpLessConst(const Mp& a, const Mp& b);
inline unsigned mpTestBit(const Mp& a, unsigned i)
{
    return i < 64 * kMpWords ? static_cast<unsigned>((a.w[i / 64] >> (i % 64)) & 1) : 0;
}
inline void mpSetBit(Mp& a, unsigned i)
{
    a.w[i / 64] |= std::uint64_t{1} << (i % 64);
}
/// Keeps the low k bits.
ALGPROV_TEST_API void mpTruncateBits(Mp& a, unsigned k);
/// r = a + b; returns the carry out of the top word.
ALGPROV_TEST_API std::uint64_t mpAdd(Mp& r, const Mp& a, const Mp& b);
/// r = a - b; returns the borrow (1 when a < b).
ALGPROV_TEST_API std::uint64_t mpSub(Mp& r, const Mp& a, const Mp& b);
ALGPROV_TEST_API std::uint64_t mpAddWord(Mp& r, const Mp& a, std::uint64_t v);
ALGPROV_TEST_API std::uint64_t mpSubWord(Mp& r, const Mp& a, std::uint64_t v);
/// r = a * b over the low nw words of each (r must not alias); false when the product would not fit.
ALGPROV_TEST_API bool mpMul(Mp& r, const Mp& a, const Mp& b, unsigned nw = kMpWords / 2);
ALGPROV_TEST_API void mpShiftLeft(Mp& r, const Mp& a, unsigned k);
ALGPROV_TEST_API void mpShiftRight(Mp& r, const Mp& a, unsigned k);
/// a mod v for a small v > 0. Branches on nothing but the word count.
ALGPROV_TEST_API std::uint64_t mpModWord(const Mp& a, std::uint64_t v);
/// q = a / b, r = a mod b; false for b = 0. Branches on the values (public data only).
ALGPROV_TEST_API bool mpDivMod(Mp* q, Mp* r, const Mp& a, const Mp& b);
/// r = a mod n in constant time: one conditional subtraction per bit of a's lowest abits bits;
/// n must be non-zero with bit length nbits, and a's bits above abits zero.
ALGPROV_TEST_API void mpModConst(Mp& r, const Mp& a, unsigned abits, const Mp& n, unsigned nbits);
/// r = a^e mod n for odd n > 1 (Montgomery multiplication); false for even n.
/// Constant time in a and e over the word count of n and the bit count ebits.
ALGPROV_TEST_API bool mpModExp(Mp& r, const Mp& a, const Mp& e, unsigned ebits, const Mp& n);
/// r = floor(sqrt(a)). Branches on the value.
ALGPROV_TEST_API void mpIsqrt(Mp& r, const Mp& a);

} // namespace algprov
