// Scalar multiplication. Secret scalars (private keys, per-signature numbers, key agreement) go
// through the Montgomery ladder in Lopez-Dahab x-only coordinates: the same field operations for
// every bit, with the two running points exchanged by masks, over a bit count fixed by the
// caller. Verification multiplies public scalars only and walks width-w NAFs of both scalars
// together; it branches on the scalars' digits, which are public there.
#include "ec_impl.h"
#include "ec_ld_impl.h"

#include <platform/secure_zero.h>

namespace algprov {

namespace {

// (X1, Z1) + (X2, Z2) into (X2, Z2), their difference having affine x.
inline void ladderAdd(const Gf2mField& f, const Fe& x, const Fe& X1, const Fe& Z1, Fe& X2, Fe& Z2)
{
    Fe t, u, s;
    feMul(f, t, X1, Z2);
    feMul(f, u, X2, Z1);
    feAdd(f, s, t, u);
    feSqr(f, Z2, s);
    feMul(f, s, t, u);
    feMul(f, t, x, Z2);
    feAdd(f, X2, t, s);
}

// 2 (X, Z): X' = (X^2 + sqrt(b) Z^2)^2 = X^4 + b Z^4, Z' = X^2 Z^2.
inline void ladderDouble(const Gf2mField& f, const Fe& sqrtB, Fe& X, Fe& Z)
{
    Fe x2, z2, t;
    feSqr(f, x2, X);
    feSqr(f, z2, Z);
    feMul(f, Z, x2, z2);
    feMul(f, t, sqrtB, z2);
    feAdd(f, t, t, x2);
    feSqr(f, X, t);
}

} // namespace

void ecMulConst(const EcCurve& c, EcPoint& r, const EcPoint& p, const Mp& k, unsigned bits)
{
    const Gf2mField& f = c.f;
    if (p.inf) {
        r = EcPoint{};
        return;
    }
    if (feIsZero(f, p.x)) {
        // (0, sqrt(B)) has order 2: kP is P for odd k, else infinity.
        const bool odd = (k.w[0] & 1) != 0;
        r = p;
        r.inf = !odd;
        if (!odd) {
            feZero(r.x);
            feZero(r.y);
        }
        return;
    }
    Fe X1{}, Z1{}, X2 = p.x, Z2{};
    X1.w[0] = 1; // R1 = infinity (1 : 0)
    Z2.w[0] = 1; // R2 = P
    std::uint64_t swapped = 0;
    for (int i = static_cast<int>(bits) - 1; i >= 0; --i) {
        const std::uint64_t bit = mpTestBit(k, static_cast<unsigned>(i));
        const std::uint64_t mask = 0 - (bit ^ swapped);
        feCondSwap(f, X1, X2, mask);
        feCondSwap(f, Z1, Z2, mask);
        swapped = bit;
        ladderAdd(f, p.x, X1, Z1, X2, Z2);
        ladderDouble(f, c.sqrtB, X1, Z1);
    }
    const std::uint64_t mask = 0 - swapped;
    feCondSwap(f, X1, X2, mask);
    feCondSwap(f, Z1, Z2, mask);

    EcPoint out;
    if (feIsZero(f, Z1)) {
        out = EcPoint{};
    } else if (feIsZero(f, Z2)) {
        ecNeg(c, out, p); // (k + 1) P = infinity
    } else {
        // Lopez-Dahab y recovery: with x1 = X1/Z1 and x2 = X2/Z2,
        // y1 = (x + x1) [(X1 + x Z1)(X2 + x Z2) + (x^2 + y) Z1 Z2] / (x Z1 Z2) + y.
        const Fe& x = p.x;
        Fe t1, t2, inv, x1, a, b, s;
        feMul(f, t1, Z1, Z2);
        feMul(f, t2, x, t1);
        feInv(f, inv, t2);
        feMul(f, s, x, Z2);
        feMul(f, x1, X1, s);
        feMul(f, x1, x1, inv);
        feMul(f, a, x, Z1);
        feAdd(f, a, a, X1);
        feMul(f, b, x, Z2);
        feAdd(f, b, b, X2);
        feMul(f, a, a, b);
        feSqr(f, b, x);
        feAdd(f, b, b, p.y);
        feMul(f, b, b, t1);
        feAdd(f, a, a, b);
        feMul(f, a, a, inv);
        feAdd(f, s, x, x1);
        feMul(f, a, a, s);
        feAdd(f, out.y, a, p.y);
        out.x = x1;
        out.inf = false;
        kvo::platform::secureZero(&x1, sizeof x1);
        kvo::platform::secureZero(&t1, sizeof t1);
        kvo::platform::secureZero(&t2, sizeof t2);
        kvo::platform::secureZero(&inv, sizeof inv);
        kvo::platform::secureZero(&a, sizeof a);
        kvo::platform::secureZero(&b, sizeof b);
        kvo::platform::secureZero(&s, sizeof s);
    }
    r = out;
    // The result may be a shared secret: no copy of it stays behind in this frame.
    kvo::platform::secureZero(&out, sizeof out);
    kvo::platform::secureZero(&X1, sizeof X1);
    kvo::platform::secureZero(&Z1, sizeof Z1);
    kvo::platform::secureZero(&X2, sizeof X2);
    kvo::platform::secureZero(&Z2, sizeof Z2);
}

void ecTableBuild(const EcCurve& c, EcTable& t, const EcPoint& p, unsigned w)
{
    if (w < 2) {
        w = 2;
    }
    if (w > EcTable::kMaxWidth) {
        w = EcTable::kMaxWidth;
    }
    const unsigned count = 1U << (w - 2);
    EcPoint twice;
    ecDouble(c, twice, p);
    t.pts[0] = p;
    for (unsigned i = 1; i < count; ++i) {
        ecAdd(c, t.pts[i], t.pts[i - 1], twice);
    }
    t.width = w;
}

void ldDouble(const EcCurve& c, LdPoint& p)
{
    const Gf2mField& f = c.f;
    if (feIsZero(f, p.Z)) {
        return;
    }
    // Z3 = X^2 Z^2; X3 = X^4 + b Z^4; Y3 = b Z^4 Z3 + X3 (a Z3 + Y^2 + b Z^4)
    Fe x2, z2, bz4, z3, x3, t;
    feSqr(f, x2, p.X);
    feSqr(f, z2, p.Z);
    feMul(f, z3, x2, z2);
    feSqr(f, z2, z2);
    feMul(f, bz4, c.b, z2);
    feSqr(f, x3, x2);
    feAdd(f, x3, x3, bz4);
    feSqr(f, t, p.Y);
    feAdd(f, t, t, bz4);
    if (c.a != 0) {
        feAdd(f, t, t, z3);
    }
    feMul(f, t, t, x3);
    feMul(f, bz4, bz4, z3);
    feAdd(f, p.Y, t, bz4);
    p.X = x3;
    p.Z = z3;
}

namespace {

// The general case of p += q, from A = y2 Z1^2 + Y1 and B = x2 Z1 + X1 (q affine, p finite,
// B != 0): C = Z1 B; D = B^2 (C + a Z1^2); Z3 = C^2; E = A C; X3 = A^2 + D + E; F = X3 + x2 Z3;
// G = (x2 + y2) Z3^2; Y3 = (E + Z3) F + G. The same field operations whatever the values.
void ldAddAffineRest(const EcCurve& c, LdPoint& p, const EcPoint& q, const Fe& z1s, const Fe& A, const Fe& B)
{
    const Gf2mField& f = c.f;
    Fe C, D, E, F, G, t;
    feMul(f, C, p.Z, B);
    t = C;
    if (c.a != 0) {
        feAdd(f, t, t, z1s);
    }
    feSqr(f, D, B);
    feMul(f, D, D, t);
    feSqr(f, p.Z, C);
    feMul(f, E, A, C);
    feSqr(f, p.X, A);
    feAdd(f, p.X, p.X, D);
    feAdd(f, p.X, p.X, E);
    feMul(f, F, q.x, p.Z);
    feAdd(f, F, F, p.X);
    feAdd(f, t, q.x, q.y);
    feSqr(f, G, p.Z);
    feMul(f, G, G, t);
    feAdd(f, t, E, p.Z);
    feMul(f, t, t, F);
    feAdd(f, p.Y, t, G);
}

// A and B of the mixed addition.
void ldAddAffineAB(const Gf2mField& f, const LdPoint& p, const EcPoint& q, Fe& z1s, Fe& A, Fe& B)
{
    feSqr(f, z1s, p.Z);
    feMul(f, A, q.y, z1s);
    feAdd(f, A, A, p.Y);
    feMul(f, B, q.x, p.Z);
    feAdd(f, B, B, p.X);
}

} // namespace

void ldAddAffine(const EcCurve& c, LdPoint& p, const EcPoint& q)
{
    const Gf2mField& f = c.f;
    if (q.inf) { // a table of a point of small order holds the point at infinity
        return;
    }
    if (feIsZero(f, p.Z)) {
        p.X = q.x;
        p.Y = q.y;
        feOne(p.Z);
        return;
    }
    Fe z1s, A, B;
    ldAddAffineAB(f, p, q, z1s, A, B);
    if (feIsZero(f, B)) {
        if (feIsZero(f, A)) {
            p.X = q.x;
            p.Y = q.y;
            feOne(p.Z);
            ldDouble(c, p);
        } else {
            feZero(p.X);
            feOne(p.Y);
            feZero(p.Z);
        }
        return;
    }
    ldAddAffineRest(c, p, q, z1s, A, B);
}

void ldAddAffineFormula(const EcCurve& c, LdPoint& p, const EcPoint& q)
{
    Fe z1s, A, B;
    ldAddAffineAB(c.f, p, q, z1s, A, B);
    ldAddAffineRest(c, p, q, z1s, A, B);
}

namespace {

constexpr unsigned kNafMax = 64 * (kMpWords / 2) + 2;

// Width-w NAF of a public scalar: digits odd or zero, |digit| < 2^(w-1); returns the length.
unsigned nafDigits(const Mp& k, unsigned w, signed char* out)
{
    const unsigned bl = mpBitLength(k);
    unsigned nw = bl / 64 + 2;
    if (nw > kMpWords) {
        nw = kMpWords;
    }
    std::uint64_t v[kMpWords] = {};
    for (unsigned i = 0; i < nw; ++i) {
        v[i] = k.w[i];
    }
    const int full = 1 << w, half = 1 << (w - 1);
    unsigned len = 0;
    auto nonZero = [&] {
        for (unsigned i = 0; i < nw; ++i) {
            if (v[i] != 0) {
                return true;
            }
        }
        return false;
    };
    while (nonZero() && len < kNafMax) {
        int d = 0;
        if (v[0] & 1) {
            d = static_cast<int>(v[0] & static_cast<std::uint64_t>(full - 1));
            if (d >= half) {
                d -= full;
            }
            // v -= d
            if (d > 0) {
                std::uint64_t borrow = static_cast<std::uint64_t>(d);
                for (unsigned i = 0; i < nw && borrow != 0; ++i) {
                    const std::uint64_t old = v[i];
                    v[i] -= borrow;
                    borrow = old < borrow ? 1 : 0;
                }
            } else {
                std::uint64_t carry = static_cast<std::uint64_t>(-d);
                for (unsigned i = 0; i < nw && carry != 0; ++i) {
                    v[i] += carry;
                    carry = v[i] < carry ? 1 : 0;
                }
            }
        }
        out[len++] = static_cast<signed char>(d);
        for (unsigned i = 0; i + 1 < nw; ++i) {
            v[i] = (v[i] >> 1) | (v[i + 1] << 63);
        }
        v[nw - 1] >>= 1;
    }
    return len;
}

void ldAddDigit(const EcCurve& c, LdPoint& acc, const EcTable& tab, int d)
{
    if (d > 0) {
        ldAddAffine(c, acc, tab.pts[d >> 1]);
    } else if (d < 0) {
        EcPoint n;
        ecNeg(c, n, tab.pts[(-d) >> 1]);
        ldAddAffine(c, acc, n);
    }
}

} // namespace

void ecMulTwin(const EcCurve& c, EcPoint& r, const Mp& s, const EcTable& tp, const Mp& t, const EcTable& tq)
{
    signed char ds[kNafMax], dt[kNafMax];
    const bool useP = !tp.pts[0].inf && tp.width != 0;
    const bool useQ = !tq.pts[0].inf && tq.width != 0;
    const unsigned ls = useP ? nafDigits(s, tp.width, ds) : 0;
    const unsigned lt = useQ ? nafDigits(t, tq.width, dt) : 0;
    LdPoint acc{};
    feOne(acc.X);
    for (int i = static_cast<int>(ls > lt ? ls : lt) - 1; i >= 0; --i) {
        ldDouble(c, acc);
        if (static_cast<unsigned>(i) < ls) {
            ldAddDigit(c, acc, tp, ds[i]);
        }
        if (static_cast<unsigned>(i) < lt) {
            ldAddDigit(c, acc, tq, dt[i]);
        }
    }
    if (feIsZero(c.f, acc.Z)) {
        r = EcPoint{};
        return;
    }
    Fe inv, inv2;
    feInv(c.f, inv, acc.Z);
    feMul(c.f, r.x, acc.X, inv);
    feSqr(c.f, inv2, inv);
    feMul(c.f, r.y, acc.Y, inv2);
    r.inf = false;
}

} // namespace algprov
