// GF(2^m) arithmetic against a slow bit-serial reference and against OpenSSL's BN_GF2m functions,
// for the portable and the carry-less kernels alike.
#include "gf2m_impl.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <vector>

using namespace algprov;

namespace {

struct Poly
{
    unsigned m, k1, k2, k3;
};

// Trinomials and pentanomials of the standard curves and a few more rows of the field table,
// from the smallest to the largest word count (193 and 449 with a single bit in the top word).
const Poly kPolys[] = {{163, 7, 6, 3}, {167, 6, 0, 0},  {173, 10, 2, 1}, {191, 9, 0, 0}, {193, 15, 0, 0},
                       {233, 9, 4, 1}, {257, 12, 0, 0}, {281, 9, 4, 1},  {307, 8, 4, 2}, {367, 21, 0, 0},
                       {431, 5, 3, 1}, {449, 25, 5, 3}, {503, 3, 0, 0},  {509, 23, 3, 2}};

Fe randomFe(std::mt19937_64& rng, const Gf2mField& f)
{
    Fe a{};
    for (unsigned i = 0; i < f.words; ++i) {
        a.w[i] = rng();
    }
    a.w[f.words - 1] &= f.topMask;
    return a;
}

// Bit-serial shift-and-add multiply, reducing after every shift: slow and obviously right.
Fe slowMul(const Poly& p, const Fe& a, const Fe& b)
{
    Fe r{}, x = a;
    auto bit = [](const Fe& v, unsigned i) { return (v.w[i / 64] >> (i % 64)) & 1; };
    auto flip = [](Fe& v, unsigned i) { v.w[i / 64] ^= std::uint64_t{1} << (i % 64); };
    for (unsigned i = 0; i < p.m; ++i) {
        if (bit(b, i)) {
            for (unsigned j = 0; j < kGf2mMaxWords; ++j) {
                r.w[j] ^= x.w[j];
            }
        }
        // x *= t mod f
        const bool carry = bit(x, p.m - 1);
        for (int j = kGf2mMaxWords - 1; j > 0; --j) {
            x.w[j] = (x.w[j] << 1) | (x.w[j - 1] >> 63);
        }
        x.w[0] <<= 1;
        if (carry) {
            flip(x, p.m);
            flip(x, 0);
            flip(x, p.k1);
            if (p.k2 != 0) {
                flip(x, p.k2);
                flip(x, p.k3);
            }
        }
    }
    return r;
}

struct BnDel
{
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDel>;

BnPtr toBn(const Gf2mField& f, const Fe& a)
{
    std::vector<std::uint8_t> b(f.words * 8);
    feToBytes(f, a, b.data(), b.size());
    return BnPtr(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr));
}

Fe fromBn(const Gf2mField& f, const BIGNUM* bn)
{
    std::vector<std::uint8_t> b(f.words * 8);
    EXPECT_GE(BN_bn2binpad(bn, b.data(), static_cast<int>(b.size())), 0);
    Fe r{};
    EXPECT_TRUE(feFromBytes(f, r, b.data(), b.size()));
    return r;
}

std::vector<const Gf2mKernels*> allKernels()
{
    std::vector<const Gf2mKernels*> k;
    if (gf2mClmulKernels() != nullptr) {
        k.push_back(gf2mClmulKernels());
    }
    k.push_back(&gf2mPortableKernels());
    return k;
}

bool same(const Gf2mField& f, const Fe& a, const Fe& b)
{
    return feEqual(f, a, b) && feFits(f, a);
}

} // namespace

TEST(Gf2mField, MultiplyAndSquareMatchSlowReference)
{
    std::mt19937_64 rng(1);
    for (const Gf2mKernels* k : allKernels()) {
        for (const Poly& p : kPolys) {
            Gf2mField fixed;
            ASSERT_TRUE(gf2mFieldSetup(fixed, p.m, p.k1, p.k2, p.k3, k));
            // The kernels for any polynomial of the word count, beside those a standard field gets.
            Gf2mField generic = fixed;
            generic.mulFn = k->mul[generic.words];
            generic.sqrFn = k->sqr[generic.words];
            for (const Gf2mField* fp : {&fixed, &generic}) {
                const Gf2mField& f = *fp;
                SCOPED_TRACE(std::string(k->name) + " m=" + std::to_string(p.m) +
                             (fp == &generic ? " generic" : ""));
                for (int i = 0; i < 40; ++i) {
                    Fe a = randomFe(rng, f), b = randomFe(rng, f);
                    if (i < 2) { // all-ones operands give the longest carries through the reduction
                        for (unsigned j = 0; j < f.words; ++j) {
                            a.w[j] = b.w[j] = ~std::uint64_t{0};
                        }
                        if (i == 1) { // and a lone top bit against all ones
                            for (unsigned j = 0; j < f.words; ++j) {
                                a.w[j] = 0;
                            }
                            a.w[(f.m - 1) / 64] = std::uint64_t{1} << ((f.m - 1) % 64);
                        }
                        a.w[f.words - 1] &= f.topMask;
                        b.w[f.words - 1] &= f.topMask;
                    }
                    Fe r, s;
                    feMul(f, r, a, b);
                    ASSERT_TRUE(same(f, r, slowMul(p, a, b)));
                    feSqr(f, s, a);
                    ASSERT_TRUE(same(f, s, slowMul(p, a, a)));
                    feMul(f, a, a, b); // output aliasing an input
                    ASSERT_TRUE(same(f, a, r));
                }
            }
        }
    }
}

TEST(Gf2mField, OperationsMatchOpenSsl)
{
    std::mt19937_64 rng(2);
    BN_CTX* ctx = BN_CTX_new();
    ASSERT_NE(ctx, nullptr);
    for (const Gf2mKernels* k : allKernels()) {
        for (const Poly& p : kPolys) {
            SCOPED_TRACE(std::string(k->name) + " m=" + std::to_string(p.m));
            Gf2mField f;
            ASSERT_TRUE(gf2mFieldSetup(f, p.m, p.k1, p.k2, p.k3, k));
            int arr[] = {static_cast<int>(p.m),
                         static_cast<int>(p.k1),
                         static_cast<int>(p.k2),
                         static_cast<int>(p.k3),
                         0,
                         -1};
            if (p.k2 == 0) {
                arr[2] = 0;
                arr[3] = -1;
            }
            BnPtr poly(BN_new());
            ASSERT_EQ(BN_GF2m_arr2poly(arr, poly.get()), 1);
            BnPtr out(BN_new());
            for (int i = 0; i < 12; ++i) {
                const Fe a = randomFe(rng, f), b = randomFe(rng, f);
                const BnPtr ba = toBn(f, a), bb = toBn(f, b);
                Fe r;
                feMul(f, r, a, b);
                ASSERT_EQ(BN_GF2m_mod_mul(out.get(), ba.get(), bb.get(), poly.get(), ctx), 1);
                EXPECT_TRUE(same(f, r, fromBn(f, out.get()))) << "mul";
                feInv(f, r, a);
                ASSERT_EQ(BN_GF2m_mod_inv(out.get(), ba.get(), poly.get(), ctx), 1);
                EXPECT_TRUE(same(f, r, fromBn(f, out.get()))) << "inv";
                feSqrt(f, r, a);
                ASSERT_EQ(BN_GF2m_mod_sqrt(out.get(), ba.get(), poly.get(), ctx), 1);
                EXPECT_TRUE(same(f, r, fromBn(f, out.get()))) << "sqrt";
                // Quadratic solve z^2 + z = a, where OpenSSL has a solution.
                Fe one{}, z;
                one.w[0] = 1;
                if (BN_GF2m_mod_solve_quad(out.get(), ba.get(), poly.get(), ctx) == 1) {
                    ASSERT_TRUE(feSolveQuadratic(f, z, one, a));
                    const Fe o = fromBn(f, out.get());
                    Fe o1 = o;
                    o1.w[0] ^= 1;
                    EXPECT_TRUE(same(f, z, o) || same(f, z, o1)) << "solve";
                    EXPECT_EQ(feTrace(f, a), 0U);
                } else {
                    EXPECT_FALSE(feSolveQuadratic(f, z, one, a));
                    EXPECT_EQ(feTrace(f, a), 1U);
                }
            }
        }
    }
    BN_CTX_free(ctx);
}

TEST(Gf2mField, TraceHalfTraceAndInverseIdentities)
{
    std::mt19937_64 rng(3);
    for (const Poly& p : kPolys) {
        SCOPED_TRACE("m=" + std::to_string(p.m));
        Gf2mField f;
        ASSERT_TRUE(gf2mFieldSetup(f, p.m, p.k1, p.k2, p.k3));
        for (int i = 0; i < 8; ++i) {
            const Fe a = randomFe(rng, f);
            // Trace by its definition: a + a^2 + ... + a^(2^(m-1)) is 0 or 1.
            Fe t = a, s = a;
            for (unsigned j = 1; j < p.m; ++j) {
                feSqr(f, s, s);
                feAdd(f, t, t, s);
            }
            ASSERT_TRUE(feIsZero(f, t) || feIsOne(f, t));
            EXPECT_EQ(feTrace(f, a), feIsOne(f, t) ? 1U : 0U);
            // Half-trace h of a trace-0 element solves h^2 + h = a.
            if (feTrace(f, a) == 0) {
                Fe h, h2;
                feHalfTrace(f, h, a);
                feSqr(f, h2, h);
                feAdd(f, h2, h2, h);
                EXPECT_TRUE(feEqual(f, h2, a));
            }
            Fe inv, prod;
            feInv(f, inv, a);
            feMul(f, prod, inv, a);
            EXPECT_TRUE(feIsOne(f, prod));
        }
        Fe zero{}, r;
        feInv(f, r, zero);
        EXPECT_TRUE(feIsZero(f, r)); // no fault on zero, and no garbage
    }
}

TEST(Gf2mField, SetupRefusesWhatTheArithmeticCannotHold)
{
    Gf2mField f;
    EXPECT_FALSE(gf2mFieldSetup(f, 513, 5, 0, 0));   // above the largest degree
    EXPECT_FALSE(gf2mFieldSetup(f, 163, 6, 7, 3));   // exponents out of order
    EXPECT_FALSE(gf2mFieldSetup(f, 163, 7, 6, 0));   // neither trinomial nor pentanomial
    EXPECT_FALSE(gf2mFieldSetup(f, 163, 163, 0, 0)); // k1 = m
    EXPECT_FALSE(gf2mFieldSetup(f, 163, 120, 0, 0)); // m - k1 below one word
    EXPECT_TRUE(gf2mFieldSetup(f, 163, 7, 6, 3));
}

TEST(Gf2mField, IrreducibilityCoversHalfTheDegree)
{
    Gf2mField f;
    // Listed rows are irreducible.
    for (const Poly& p : kPolys) {
        ASSERT_TRUE(gf2mFieldSetup(f, p.m, p.k1, p.k2, p.k3));
        EXPECT_TRUE(gf2mIrreducible(f)) << p.m;
    }
    // t^163 + t^7 + t^6 + t^5 + 1 is reducible; so is a trinomial t^m + t^k + 1 with both even.
    ASSERT_TRUE(gf2mFieldSetup(f, 163, 7, 6, 5));
    EXPECT_FALSE(gf2mIrreducible(f));
    ASSERT_TRUE(gf2mFieldSetup(f, 166, 6, 0, 0));
    EXPECT_FALSE(gf2mIrreducible(f));
    // Products of two factors of degrees floor(m/2) and ceil(m/2): only the last step of the
    // loop, i = floor(m/2), finds them (factorisations found with a separate script).
    ASSERT_TRUE(gf2mFieldSetup(f, 70, 4, 0, 0));
    EXPECT_FALSE(gf2mIrreducible(f));
    ASSERT_TRUE(gf2mFieldSetup(f, 71, 7, 3, 2));
    EXPECT_FALSE(gf2mIrreducible(f));
}

TEST(Gf2mField, BytesRefuseBitsAtOrAboveM)
{
    Gf2mField f;
    ASSERT_TRUE(gf2mFieldSetup(f, 163, 7, 6, 3));
    std::uint8_t b[21] = {};
    b[0] = 0x07; // bits 160..162: fits
    Fe a;
    EXPECT_TRUE(feFromBytes(f, a, b, sizeof b));
    b[0] = 0x08; // bit 163
    EXPECT_FALSE(feFromBytes(f, a, b, sizeof b));
    std::uint8_t longer[40] = {};
    longer[39] = 1; // leading zero bytes are fine
    EXPECT_TRUE(feFromBytes(f, a, longer, sizeof longer));
    EXPECT_TRUE(feIsOne(f, a));
}
