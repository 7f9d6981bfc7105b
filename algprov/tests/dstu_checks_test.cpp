// Random numbers of a given length and the domain-parameter checks.
#include "dstu_test_support.h"

using namespace algprov;

namespace {

// Gives `zeros` all-zero draws before handing out all-one bytes: the low bits of the first
// draws are 0, so the retry of a value not above 1 is exercised.
int gZeroDraws = 0;
CSPStatus zerosThenOnes(std::uint8_t* buf, std::size_t n)
{
    std::memset(buf, gZeroDraws > 0 ? 0x00 : 0xFF, n);
    --gZeroDraws;
    return CSP_OK;
}
CSPStatus failing(std::uint8_t*, std::size_t)
{
    return DSTU_ERR_RNG_NOT_SEEDED;
}

EcCurve curve163(unsigned k1, unsigned k2, unsigned k3)
{
    EcCurve c;
    Fe b{};
    b.w[0] = 1;
    EXPECT_TRUE(ecCurveSetup(c, 163, k1, k2, k3, 1, b));
    return c;
}

} // namespace

TEST(DstuChecks, RandomBitsStayInTheirRange)
{
    gZeroDraws = 3;
    dstuSetRandomSource(&zerosThenOnes);
    Mp v;
    ASSERT_EQ(dstuRandomBits(162, v), CSP_OK);
    EXPECT_EQ(mpBitLength(v), 162U); // all ones below bit 162, nothing at or above it
    EXPECT_LT(gZeroDraws, 0);        // the zero draws were refused
    gZeroDraws = 0;
    ASSERT_EQ(dstuRandomBits(160, v), CSP_OK);
    EXPECT_EQ(mpBitLength(v), 160U);
    dstuSetRandomSource(&failing);
    EXPECT_EQ(dstuRandomBits(160, v), DSTU_ERR_RNG_NOT_SEEDED); // the generator's code, unchanged
    dstuSetRandomSource(nullptr);
}

TEST(DstuChecks, FieldPolynomial)
{
    dstutest::ReplayableRandom::install(5);
    EXPECT_TRUE(dstuCheckField(curve163(7, 6, 3)));  // the listed row
    EXPECT_TRUE(dstuCheckField(curve163(8, 2, 1)));  // irreducible and primitive, not listed
    EXPECT_FALSE(dstuCheckField(curve163(7, 6, 5))); // reducible
    EcCurve c;
    Fe b{};
    b.w[0] = 1;
    ASSERT_TRUE(ecCurveSetup(c, 160, 9, 0, 0, 1, b));
    EXPECT_FALSE(dstuCheckField(c)); // degree not in the table
    dstutest::ReplayableRandom::uninstall();
}
