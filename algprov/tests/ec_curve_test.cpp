// Curve arithmetic on the ten standard curves: the tables' points, the constant-time ladder and
// the verification walk against plain affine double-and-add, and both point compressions.
#include "dstu_curves_impl.h"
#include "ec_impl.h"

#include <gtest/gtest.h>

#include <random>

using namespace algprov;

namespace {

// Compares curve arithmetic over a binary field with a slow reference for each row of
// kDstuStdCurves. curveOf turns a table row into a ready curve, its base point and its order n,
// optionally with a chosen set of field kernels; randomBelow supplies scalars and slowMul the
// expected products. The tests then check the order of the base point, the ladder and the
// two-point walk, and finally that compressed points come back unchanged. The random engines have
// fixed seeds, so a failing run repeats with the same scalars.
EcCurve curveOf(const DstuStdCurve& d, EcPoint& base, Mp& n, const Gf2mKernels* k = nullptr)
{
    EcCurve c;
    // b has to be parsed in a field before the curve exists, because ecCurveSetup takes it as an
    // input. This temporary field serves only that; the base point is parsed in c.f.
    Gf2mField f;
    EXPECT_TRUE(gf2mFieldSetup(f, d.m, d.k1, d.k2, d.k3));
    Fe b;
    EXPECT_TRUE(feFromBytes(f, b, d.b.p, d.b.n));
    EXPECT_TRUE(ecCurveSetup(c, d.m, d.k1, d.k2, d.k3, d.a, b, k));
    EXPECT_TRUE(feFromBytes(c.f, base.x, d.px.p, d.px.n));
    EXPECT_TRUE(feFromBytes(c.f, base.y, d.py.p, d.py.n));
    base.inf = false;
    EXPECT_TRUE(mpFromBytes(n, d.n.p, d.n.n));
    return c;
}

// Affine double-and-add: slow, branchy and obviously right.
EcPoint slowMul(const EcCurve& c, const EcPoint& p, const Mp& k)
{
    EcPoint r;
    // The index is signed so that k = 0, with no bits set, starts at -1 and returns r untouched; r
    // must therefore start as the point at infinity. For k = 5 (binary 101) r goes P, 2P, 4P, 5P.
    for (int i = static_cast<int>(mpBitLength(k)) - 1; i >= 0; --i) {
        ecDouble(c, r, r);
        if (mpTestBit(k, static_cast<unsigned>(i))) {
            ecAdd(c, r, r, p);
        }
    }
    return r;
}

Mp randomBelow(std::mt19937_64& rng, unsigned bits)
{
    Mp k{};
    // Rounds up to whole words: 163 bits take (163 + 63) / 64 = 3 words, and the truncation then
    // drops the 29 surplus bits.
    for (unsigned i = 0; i < (bits + 63) / 64; ++i) {
        k.w[i] = rng();
    }
    mpTruncateBits(k, bits);
    return k;
}

} // namespace

TEST(EcCurve, StandardCurvesBasePointsHaveOrderN)
{
    for (unsigned i = 0; i < kDstuStdCurveCount; ++i) {
        SCOPED_TRACE("curve " + std::to_string(i + 1));
        EcPoint p;
        Mp n;
        const EcCurve c = curveOf(kDstuStdCurves[i], p, n);
        EXPECT_TRUE(ecOnCurve(c, p));
        EcPoint r;
        // The scalar is n itself, not reduced first, so the ladder must reach infinity by its own
        // arithmetic.
        ecMulConst(c, r, p, n, mpBitLength(n));
        EXPECT_TRUE(r.inf);
        // (n - 1) P = -P: the ladder's last-step special case.
        Mp n1;
        mpSubWord(n1, n, 1);
        ecMulConst(c, r, p, n1, mpBitLength(n));
        EcPoint neg;
        ecNeg(c, neg, p);
        EXPECT_TRUE(ecEqual(c, r, neg));
        // A flipped bit of y leaves the curve.
        EcPoint bad = p;
        // Bit 0 is the field's 1, so y^2 + xy changes by 1 + x, which is zero only when x = 1.
        bad.y.w[0] ^= 1;
        EXPECT_FALSE(ecOnCurve(c, bad));
    }
}

TEST(EcCurve, LadderAndTwinMatchDoubleAndAdd)
{
    std::mt19937_64 rng(7);
    std::vector<const Gf2mKernels*> kernels{&gf2mPortableKernels()};
    // The carry-less multiply kernels may be absent on this machine; then the portable ones are
    // tested alone.
    if (gf2mClmulKernels() != nullptr) {
        kernels.push_back(gf2mClmulKernels());
    }
    for (const Gf2mKernels* kern : kernels) {
        for (unsigned i = 0; i < kDstuStdCurveCount; ++i) {
            SCOPED_TRACE(std::string(kern->name) + " curve " + std::to_string(i + 1));
            EcPoint p;
            Mp n;
            const EcCurve c = curveOf(kDstuStdCurves[i], p, n, kern);
            const unsigned bits = mpBitLength(n);
            for (int j = 0; j < 2; ++j) {
                // One bit fewer than n has keeps both scalars below n, since n is at least 2^(bits
                // - 1).
                const Mp k = randomBelow(rng, bits - 1), t = randomBelow(rng, bits - 1);
                EcPoint r;
                ecMulConst(c, r, p, k, bits + 2); // leading zero bits change nothing
                const EcPoint want = slowMul(c, p, k);
                ASSERT_TRUE(ecEqual(c, r, want));
                ASSERT_TRUE(ecOnCurve(c, r));
                // s P + t Q with Q = 3P against (s + 3t) P computed the slow way.
                EcPoint q;
                Mp three{};
                three.w[0] = 3;
                ecMulConst(c, q, p, three, 2);
                EcTable tp, tq;
                // The tables are built with different size arguments, 6 and 4, so the walk cannot
                // pass by treating both points alike.
                ecTableBuild(c, tp, p, 6);
                ecTableBuild(c, tq, q, 4);
                EcPoint twin;
                ecMulTwin(c, twin, k, tp, t, tq);
                // The expected value uses neither tables nor ladder steps: two slow products and
                // one affine addition.
                EcPoint a = slowMul(c, p, k), b = slowMul(c, q, t), sum;
                ecAdd(c, sum, a, b);
                ASSERT_TRUE(ecEqual(c, twin, sum));
            }
            // Small scalars: 0, 1, 2 (doubling inside the ladder's first steps).
            for (std::uint64_t v : {0ULL, 1ULL, 2ULL}) {
                Mp k{};
                k.w[0] = v;
                EcPoint r;
                ecMulConst(c, r, p, k, bits);
                EXPECT_TRUE(ecEqual(c, r, slowMul(c, p, k))) << v;
            }
        }
    }
}

TEST(EcCurve, CompressionRoundTrips)
{
    std::mt19937_64 rng(9);
    for (unsigned i = 0; i < kDstuStdCurveCount; ++i) {
        SCOPED_TRACE("curve " + std::to_string(i + 1));
        EcPoint p;
        Mp n;
        const EcCurve c = curveOf(kDstuStdCurves[i], p, n);
        for (int j = 0; j < 4; ++j) {
            EcPoint q;
            ecMulConst(c, q, p, randomBelow(rng, mpBitLength(n) - 1), mpBitLength(n));
            // q and -q share x and differ only in y, so the pair needs both values of the
            // compression bit to be told apart.
            for (const EcPoint& pt : {q, [&] {
                                          EcPoint neg;
                                          ecNeg(c, neg, q);
                                          return neg;
                                      }()}) {
                Fe xc = pt.x;
                // This form overwrites bit 0 of x with the bit for y, so decompression must
                // restore the lost bit as well as find y. The octet form below keeps x whole and
                // passes its bit separately.
                xc.w[0] = (xc.w[0] & ~std::uint64_t{1}) | ecDstuCompressBit(c, pt);
                EcPoint back;
                ASSERT_TRUE(ecDstuDecompress(c, back, xc));
                EXPECT_TRUE(ecEqual(c, back, pt));
                ASSERT_TRUE(ecOctetDecompress(c, back, pt.x, ecOctetCompressBit(c, pt)));
                EXPECT_TRUE(ecEqual(c, back, pt));
            }
        }
        // x = 0 decompresses to (0, sqrt(B)), which lies on the curve.
        Fe zero{};
        EcPoint z;
        if (c.a == 0) { // tr(0) = 0 = A keeps x = 0
            ASSERT_TRUE(ecDstuDecompress(c, z, zero));
            EXPECT_TRUE(feIsZero(c.f, z.x));
            EXPECT_TRUE(feEqual(c.f, z.y, c.sqrtB));
        }
        // With x whole there is no bit to restore, so this case holds for either value of A.
        ASSERT_TRUE(ecOctetDecompress(c, z, zero, 0));
        EXPECT_TRUE(ecOnCurve(c, z));
    }
}
