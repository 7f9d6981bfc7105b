// Multiprecision helpers for secret values (bit length, less-than) against their branching twins,
// and the private-key bounds of the DSTU 4145 contexts that rest on them.
#include "dstu_test_support.h"
#include "mp_int_impl.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace algprov;
using namespace dstutest;

namespace {

// Builds a value from bit positions counted from the least significant one, so withBits({0, 1, 2,
// 200}) is 2^200 + 7. An empty list leaves zero. Positions must stay below 64 * kMpWords, the
// width held.
Mp withBits(std::initializer_list<unsigned> bits)
{
    Mp v{};
    for (const unsigned b : bits) {
        mpSetBit(v, b);
    }
    return v;
}

// Gives 2^bits - 1, whose bit length is exactly bits; allOnes(0) is zero. The count may not exceed
// 64 * kMpWords.
Mp allOnes(unsigned bits)
{
    Mp v{};
    for (unsigned b = 0; b < bits; ++b) {
        mpSetBit(v, b);
    }
    return v;
}

} // namespace

TEST(MpSecret, BitLengthMatchesTheBranchingOne)
{
    // Word edges are where a masked select or the per-word binary search goes wrong first.
    struct Row
    {
        const char* name;
        Mp v;
    };
    const Row rows[] = {
        {"zero", Mp{}},
        {"one", withBits({0})},
        {"top of word 0", withBits({63})},
        {"bottom of word 1", withBits({64})},
        {"low bits under a higher word", withBits({0, 1, 2, 200})},
        {"each step of the word search", withBits({1, 2, 4, 8, 16, 32})},
        {"m = 509 bits all ones", allOnes(509)},
        {"highest bit held", withBits({64 * kMpWords - 1})},
        {"word below the top, top word zero", withBits({64 * (kMpWords - 1) - 1})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(mpBitLengthConst(r.v), mpBitLength(r.v));
    }
    // The fixed seed repeats the same values in each run, so the index printed on a failure is
    // enough to find the value again.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        Mp v{};
        // The modulus is kMpWords + 1 so that both no words at all (zero) and the full width can
        // come up.
        const unsigned words = static_cast<unsigned>(rng() % (kMpWords + 1));
        for (unsigned w = 0; w < words; ++w) {
            // Shifting by 0 to 63 spreads the leading bit over the whole word; an unshifted random
            // word would nearly always have it near the top.
            v.w[w] = rng() >> (rng() % 64);
        }
        ASSERT_EQ(mpBitLengthConst(v), mpBitLength(v)) << i;
    }
}

TEST(MpSecret, LessThanMatchesCompare)
{
    // The low bits of n are 1001, so n - 1 ends in 1000 and n + 1 in 1010: the neighbours differ
    // from n in the lowest word alone.
    const Mp n = withBits({162, 100, 3, 0});
    // The larger value here has zeros below its top word, while n has bits in words 0, 1 and 2. A
    // comparison that let a lower word outvote a higher one would get this pair wrong.
    Mp nMinus1, nPlus1, highWordOnly = withBits({64 * kMpWords - 1});
    mpSubWord(nMinus1, n, 1);
    mpAddWord(nPlus1, n, 1);
    struct Row
    {
        const char* name;
        Mp a, b;
    };
    const Row rows[] = {
        {"equal", n, n},
        {"one below", nMinus1, n},
        {"one above", nPlus1, n},
        {"zero against n", Mp{}, n},
        {"differs only in the top word", highWordOnly, n},
        {"differs only in the lowest bit", withBits({0}), Mp{}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(mpLessConst(r.a, r.b), mpCmp(r.a, r.b) < 0 ? 1u : 0u);
        // The swapped call checks the other direction too: equal values must give 0 both ways,
        // unequal ones 1 in just one of them.
        EXPECT_EQ(mpLessConst(r.b, r.a), mpCmp(r.b, r.a) < 0 ? 1u : 0u);
    }
}

class MpSecretKeys : public DstuTest
{
protected:
    void SetUp() override
    {
        DstuTest::SetUp();
        ASSERT_EQ(DSTUCreateCtx(&h, nullptr), CSP_OK);
        ASSERT_EQ(DSTUGetStdCurve(1, &p), CSP_OK);
        ASSERT_EQ(DSTUSetParams(h, &p, 0), CSP_OK);
    }
    void TearDown() override
    {
        DSTUDestroyCtx(h);
        DstuTest::TearDown();
    }

    // Zero until SetUp creates the context, because googletest runs TearDown even after a failed
    // assertion in SetUp.
    CSPHandle h = 0;
    __Kvo_CDSTUDomainParams p;
};

TEST_F(MpSecretKeys, PrivateKeyBoundsAreExact)
{
    // The bounds at their very edge: below n for generation, at most m bits when set, and leading
    // zero bytes (a full-width record) never count towards the length.
    Mp n;
    ASSERT_TRUE(mpFromBytes(n, p.n.value, p.n.length));
    Mp nMinus1;
    mpSubWord(nMinus1, n, 1);
    __Kvo_CDSTUBigNum below{};
    // Both calls get a record of the same length, so only the value separates the accepted n - 1
    // from the refused n.
    below.length = p.n.length;
    mpToBytes(nMinus1, below.value, below.length);
    EXPECT_EQ(DSTUGenerateKeysDebug(h, &below), CSP_OK);
    EXPECT_EQ(DSTUGenerateKeysDebug(h, &p.n), DSTU_ERR_BAD_ARG);

    // The leading 7 gives 3 bits and the 40 F digits 160. The refused row starts with 0F instead,
    // which makes 4 + 160 = 164.
    const std::string mBits = "07" + std::string(40, 'F'); // 163 bits, the field's width
    // Two digits make a byte: 510 - 42 = 468 zeros are 234 bytes, which with the 21 of mBits fill
    // the 255-byte record.
    const std::string pad(2 * 255 - mBits.size(), '0');
    const struct
    {
        const char* name;
        std::string hex;
        CSPStatus want;
    } rows[] = {
        {"m bits", mBits, CSP_OK},
        {"m bits in a 255-byte record", pad + mBits, CSP_OK},
        {"m + 1 bits", "0F" + std::string(40, 'F'), DSTU_ERR_BAD_ARG},
        {"one, full width", std::string(2 * 254, '0') + "01", CSP_OK},
        {"zero, full width", std::string(2 * 255, '0'), DSTU_ERR_BAD_ARG},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const __Kvo_CDSTUBigNum d = num(r.hex);
        EXPECT_EQ(DSTUSetPrivateKey(h, &d, 0), r.want);
    }
}
