// Fixed-base multiplication: the table path against the ladder on the standard curves with every
// field and row-read kernel, the vector row reads against the portable one, and the DSTU 4145
// contexts' use of the shared tables (only for base points of known prime order).
#include "algprov_test_util.h"
#include "dstu_curves_impl.h"
#include "dstu_test_support.h"
#include "ec_base_select_impl.h"
#include "ec_impl.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace algprov;
using namespace dstutest;

namespace {

struct StdCurve
{
    EcCurve c;
    EcPoint p;
    Mp n;
    unsigned nbits = 0;
};

StdCurve stdCurve(unsigned number, const Gf2mKernels* kernels = nullptr)
{
    const DstuStdCurve& d = kDstuStdCurves[number - 1];
    StdCurve s;
    Gf2mField f;
    Fe b;
    EXPECT_TRUE(gf2mFieldSetup(f, d.m, d.k1, d.k2, d.k3));
    EXPECT_TRUE(feFromBytes(f, b, d.b.p, d.b.n));
    EXPECT_TRUE(ecCurveSetup(s.c, d.m, d.k1, d.k2, d.k3, d.a, b, kernels));
    EXPECT_TRUE(feFromBytes(s.c.f, s.p.x, d.px.p, d.px.n));
    EXPECT_TRUE(feFromBytes(s.c.f, s.p.y, d.py.p, d.py.n));
    s.p.inf = false;
    EXPECT_TRUE(mpFromBytes(s.n, d.n.p, d.n.n));
    s.nbits = mpBitLength(s.n);
    return s;
}

Mp small(std::uint64_t v)
{
    Mp k{};
    k.w[0] = v;
    return k;
}

Mp nMinus(const Mp& n, std::uint64_t v)
{
    Mp k;
    mpSubWord(k, n, v);
    return k;
}

// The scalars where a window walk goes wrong first: zero and single digits (the sum starting at
// infinity, zero digits after it), a full first row, the carry into the second window, the top
// of the range (every window set, the last row's largest multiples), and random ones.
std::vector<Mp> scalarsFor(const StdCurve& s, unsigned width, std::mt19937_64& rng)
{
    std::vector<Mp> k = {
        small(0),           small(1),       small(2),      small(3), small((1U << width) - 1),
        small(1U << width), nMinus(s.n, 1), nMinus(s.n, 2)};
    for (int i = 0; i < 4; ++i) {
        Mp v{};
        for (unsigned j = 0; j < (s.nbits + 63) / 64; ++j) {
            v.w[j] = rng();
        }
        mpTruncateBits(v, s.nbits - 1);
        k.push_back(v);
    }
    return k;
}

struct KernelSet
{
    std::string name;
    const Gf2mKernels* field;
    EcBaseSelectFn select;
};

// The portable path, and the accelerated field with each vector row read the processor has.
std::vector<KernelSet> kernelSets()
{
    std::vector<KernelSet> sets{{"portable", &gf2mPortableKernels(), ecBaseSelectPortable}};
    EcBaseSelectKernel vec[2];
    const unsigned nv = ecBaseSelectVectorKernels(vec);
    for (unsigned i = 0; i < nv; ++i) {
        sets.push_back(
            {std::string(gf2mActiveKernels().name) + "+" + vec[i].name, &gf2mActiveKernels(), vec[i].fn});
    }
    return sets;
}

} // namespace

TEST(EcBase, TableMatchesLadder)
{
    struct Row
    {
        unsigned curve, width; // width 0: the provider's own choice
    };
    // m = 163, 173 (A = 0), 257 (A = 0, trinomial), 431; narrow and wide rows on the smallest.
    const Row rows[] = {{1, 0}, {3, 0}, {7, 0}, {10, 0}, {1, 2}, {1, 3}, {7, 4}, {1, 8}};
    std::mt19937_64 rng(11);
    for (const KernelSet& ks : kernelSets()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(ks.name + " curve " + std::to_string(row.curve) + " width " +
                         std::to_string(row.width));
            const StdCurve s = stdCurve(row.curve, ks.field);
            EcBaseTable t;
            ASSERT_TRUE(ecBaseTableBuild(s.c, t, s.p, s.nbits, row.width));
            t.select = ks.select;
            for (const Mp& k : scalarsFor(s, t.width, rng)) {
                EcPoint want, got;
                ecMulConst(s.c, want, s.p, k, s.nbits);
                ecMulBase(s.c, got, t, k);
                ASSERT_EQ(got.inf, want.inf);
                ASSERT_TRUE(ecEqual(s.c, got, want));
                if (!got.inf) {
                    ASSERT_TRUE(ecOnCurve(s.c, got));
                }
            }
        }
    }
}

TEST(EcBase, TableRefusesPointsNotOfTheStatedOrder)
{
    // The window walk is right only for a point of prime order n; a build that meets a multiple at
    // infinity must fail rather than give a table with holes. (0, sqrt(B)) has order 2.
    const StdCurve s = stdCurve(1);
    EcPoint two;
    two.x = Fe{};
    two.y = s.c.sqrtB;
    two.inf = false;
    EcBaseTable t;
    EXPECT_FALSE(ecBaseTableBuild(s.c, t, two, s.nbits));
    EXPECT_EQ(t.width, 0U);
}

TEST(EcBase, VectorRowReadsMatchPortable)
{
    EcBaseSelectKernel vec[2];
    const unsigned nv = ecBaseSelectVectorKernels(vec);
    if (nv == 0) {
        GTEST_SKIP() << "no vector kernels on this processor (or the portable path is forced)";
    }
    std::mt19937_64 rng(3);
    for (const unsigned stride : {4U, 8U, 12U, 16U}) {
        for (const unsigned count : {1U, 7U, 63U}) {
            std::vector<std::uint64_t> row(static_cast<std::size_t>(count) * stride);
            for (std::uint64_t& w : row) {
                w = rng();
            }
            // Digits past the row give zeros, as digit 0 does.
            for (std::uint64_t digit = 0; digit <= count + 1; ++digit) {
                SCOPED_TRACE("stride " + std::to_string(stride) + " count " + std::to_string(count) +
                             " digit " + std::to_string(digit));
                std::uint64_t want[16], got[16];
                ecBaseSelectPortable(row.data(), count, stride, digit, want);
                for (unsigned t = 0; t < stride; ++t) {
                    const std::uint64_t expect =
                        digit >= 1 && digit <= count ? row[(digit - 1) * stride + t] : 0;
                    ASSERT_EQ(want[t], expect);
                }
                for (unsigned i = 0; i < nv; ++i) {
                    SCOPED_TRACE(vec[i].name);
                    vec[i].fn(row.data(), count, stride, digit, got);
                    ASSERT_EQ(std::vector<std::uint64_t>(got, got + stride),
                              std::vector<std::uint64_t>(want, want + stride));
                }
            }
        }
    }
}

namespace {

__Kvo_CDSTUDomainParams stdParams(std::uint32_t number)
{
    __Kvo_CDSTUDomainParams p;
    EXPECT_EQ(DSTUGetStdCurve(number, &p), CSP_OK);
    return p;
}

// The record with another base point.
__Kvo_CDSTUDomainParams withBasePoint(const __Kvo_CDSTUDomainParams& params, const EcCurve& c,
                                      const EcPoint& p)
{
    __Kvo_CDSTUDomainParams r = params;
    pointEncode(c, p, true, false, r.p);
    return r;
}

const DstuBaseEntry* baseOf(CSPHandle h)
{
    const DstuCtx* c = dstuLookup(h, false);
    return c != nullptr ? c->base : nullptr;
}

using SignCtx = algprov_test::Owned<DSTUDestroyCtx>;

} // namespace

class EcBaseContexts : public DstuTest
{
};

TEST_F(EcBaseContexts, TablesOnlyForBasePointsOfKnownOrder)
{
    const StdCurve s = stdCurve(1);
    const __Kvo_CDSTUDomainParams standard = stdParams(1);
    EcPoint twice;
    ecDouble(s.c, twice, s.p);
    const __Kvo_CDSTUDomainParams other = withBasePoint(standard, s.c, twice);

    SignCtx a, c, d;
    ASSERT_EQ(DSTUCreateCtx(a.out(), nullptr), CSP_OK);
    ASSERT_EQ(DSTUCreateCtx(c.out(), nullptr), CSP_OK);
    ASSERT_EQ(DSTUCreateCtx(d.out(), nullptr), CSP_OK);
    // A standard curve needs no check to be trusted.
    ASSERT_EQ(DSTUSetParams(a.get(), &standard, 0), CSP_OK);
    EXPECT_NE(baseOf(a.get()), nullptr);
    // Another base point, once checked, is shared by every later context with the same
    // parameters, checked or not. (Unchecked and new, it gets none: the next test shows why.)
    ASSERT_EQ(DSTUSetParams(c.get(), &other, 1), CSP_OK);
    ASSERT_EQ(DSTUSetParams(d.get(), &other, 0), CSP_OK);
    EXPECT_NE(baseOf(c.get()), nullptr);
    EXPECT_EQ(baseOf(d.get()), baseOf(c.get()));
    EXPECT_NE(baseOf(d.get()), baseOf(a.get()));
    // Setting the parameters again forgets the entry with the base point.
    __Kvo_CDSTUDomainParams noBase = standard;
    std::memset(&noBase.p, 0, sizeof noBase.p);
    ASSERT_EQ(DSTUSetParams(a.get(), &noBase, 0), CSP_OK);
    EXPECT_EQ(baseOf(a.get()), nullptr);
}

TEST_F(EcBaseContexts, KeysFromPointsOfOtherOrderFollowTheLadder)
{
    // Curve 1 has cofactor 2: a point of order 2n taken as base point, unchecked. A private key
    // above n gives d Q, not (d mod n) Q, so a table (which reduces modulo n) must not serve it:
    // the key's check against d Q computed by the ladder would fail.
    const StdCurve s = stdCurve(1);
    std::mt19937_64 rng(5);
    EcPoint q;
    for (;;) {
        Fe x{};
        x.w[0] = rng();
        x.w[1] = rng();
        x.w[2] = rng() & s.c.f.topMask;
        Fe w, t;
        feSqr(s.c.f, t, x);
        feMul(s.c.f, w, t, x);
        if (s.c.a != 0) {
            feAdd(s.c.f, w, w, t);
        }
        feAdd(s.c.f, w, w, s.c.b);
        if (!feSolveQuadratic(s.c.f, q.y, x, w)) {
            continue;
        }
        q.x = x;
        q.inf = false;
        EcPoint nq;
        ecMulConst(s.c, nq, q, s.n, s.nbits);
        if (!nq.inf) {
            break; // order 2n
        }
    }
    const __Kvo_CDSTUDomainParams params = withBasePoint(stdParams(1), s.c, q);
    Mp d;
    mpAddWord(d, s.n, 12345);
    EcPoint dq;
    ecMulConst(s.c, dq, q, d, s.c.f.m);
    ecNeg(s.c, dq, dq); // signature contexts keep Q = -d P
    __Kvo_CDSTUPoint pub;
    pointEncode(s.c, dq, true, false, pub);
    __Kvo_CDSTUBigNum dnum;
    ASSERT_TRUE(mpToNum(d, dnum));

    SignCtx h;
    ASSERT_EQ(DSTUCreateCtx(h.out(), nullptr), CSP_OK);
    ASSERT_EQ(DSTUSetParams(h.get(), &params, 0), CSP_OK);
    ASSERT_EQ(DSTUSetPublicKey(h.get(), &pub, 0), CSP_OK);
    EXPECT_EQ(DSTUSetPrivateKey(h.get(), &dnum, 1), CSP_OK);
}

TEST_F(EcBaseContexts, GivenNumbersAtOrAboveNAreReduced)
{
    // On the table path a given per-signature number of n + 5 or 256 n + 5 must sign as 5 does
    // (the base point has order n); unreduced, 256 n + 5 has bits above the table's last row,
    // which the walk would never read.
    const __Kvo_CDSTUDomainParams params = stdParams(7);
    SignCtx h;
    ASSERT_EQ(DSTUCreateCtx(h.out(), nullptr), CSP_OK);
    ASSERT_EQ(DSTUSetParams(h.get(), &params, 0), CSP_OK);
    ASSERT_NE(baseOf(h.get()), nullptr);
    ASSERT_EQ(DSTUGenerateKeys(h.get()), CSP_OK);
    Mp n;
    ASSERT_TRUE(numToMp(params.n, n));
    const __Kvo_CDSTUBigNum hash = num("0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20");
    const __Kvo_CDSTUBigNum five = num("05");
    __Kvo_CDSTUBigNum want;
    ASSERT_EQ(DSTUSignHashDebug(h.get(), &hash, &want, &five), CSP_OK);
    EXPECT_EQ(DSTUVerifyHashSign(h.get(), &hash, &want), CSP_OK);
    Mp shifted;
    mpShiftLeft(shifted, n, 8);
    for (const Mp& e : {n, shifted}) {
        SCOPED_TRACE(mpBitLength(e));
        Mp e5;
        mpAddWord(e5, e, 5);
        __Kvo_CDSTUBigNum given, sig;
        ASSERT_TRUE(mpToNum(e5, given));
        ASSERT_EQ(DSTUSignHashDebug(h.get(), &hash, &sig, &given), CSP_OK);
        EXPECT_EQ(hexOf(sig), hexOf(want));
    }
}

TEST_F(EcBaseContexts, ThreadsSigningTogetherShareOneTable)
{
    // Eight threads meet the first use of one curve's table at once: every signature verifies.
    ReplayableRandom::uninstall(); // the test source is not for several threads
    const __Kvo_CDSTUDomainParams params = stdParams(9);
    constexpr int kThreads = 8;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SignCtx h;
            const __Kvo_CDSTUBigNum hash = num("A5A5A5A5");
            __Kvo_CDSTUBigNum sig;
            if (DSTUCreateCtx(h.out(), nullptr) != CSP_OK || DSTUSetParams(h.get(), &params, 0) != CSP_OK ||
                DSTUGenerateKeys(h.get()) != CSP_OK) {
                ++failures[t];
                return;
            }
            for (int i = 0; i < 4; ++i) {
                if (DSTUSignHash(h.get(), &hash, &sig) != CSP_OK ||
                    DSTUVerifyHashSign(h.get(), &hash, &sig) != CSP_OK) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}
