// Curve set-up, the curve equation and affine point arithmetic (public data: the random point,
// table building and the checks of base points and keys).
#include "ec_impl.h"

namespace algprov {

bool ecCurveSetup(EcCurve& c, unsigned m, unsigned k1, unsigned k2, unsigned k3, unsigned a, const Fe& b,
                  const Gf2mKernels* kernels)
{
    EcCurve n;
    if (a > 1 || !gf2mFieldSetup(n.f, m, k1, k2, k3, kernels) || !feFits(n.f, b)) {
        return false;
    }
    n.a = a;
    n.b = b;
    feSqrt(n.f, n.sqrtB, b);
    c = n;
    return true;
}

bool ecOnCurve(const EcCurve& c, const EcPoint& p)
{
    if (p.inf || !feFits(c.f, p.x) || !feFits(c.f, p.y)) {
        return false;
    }
    // y^2 + xy = x^3 + a x^2 + b  <=>  y (y + x) = x^2 (x + a) + b
    Fe l, r, t;
    feAdd(c.f, t, p.y, p.x);
    feMul(c.f, l, p.y, t);
    t = p.x;
    t.w[0] ^= c.a;
    feSqr(c.f, r, p.x);
    feMul(c.f, r, r, t);
    feAdd(c.f, r, r, c.b);
    return feEqual(c.f, l, r);
}

bool ecEqual(const EcCurve& c, const EcPoint& p, const EcPoint& q)
{
    if (p.inf || q.inf) {
        return p.inf == q.inf;
    }
    return feEqual(c.f, p.x, q.x) && feEqual(c.f, p.y, q.y);
}

void ecNeg(const EcCurve& c, EcPoint& r, const EcPoint& p)
{
    r.inf = p.inf;
    r.x = p.x;
    feAdd(c.f, r.y, p.x, p.y);
}

void ecDouble(const EcCurve& c, EcPoint& r, const EcPoint& p)
{
    if (p.inf || feIsZero(c.f, p.x)) {
        r = EcPoint{};
        return;
    }
    // lambda = x + y/x; x3 = lambda^2 + lambda + a; y3 = x^2 + (lambda + 1) x3
    Fe inv, lam, x3, y3, t;
    feInv(c.f, inv, p.x);
    feMul(c.f, lam, p.y, inv);
    feAdd(c.f, lam, lam, p.x);
    feSqr(c.f, x3, lam);
    feAdd(c.f, x3, x3, lam);
    x3.w[0] ^= c.a;
    t = lam;
    t.w[0] ^= 1;
    feMul(c.f, y3, t, x3);
    feSqr(c.f, t, p.x);
    feAdd(c.f, y3, y3, t);
    r.x = x3;
    r.y = y3;
    r.inf = false;
}

void ecAdd(const EcCurve& c, EcPoint& r, const EcPoint& p, const EcPoint& q)
{
    if (p.inf) {
        r = q;
        return;
    }
    if (q.inf) {
        r = p;
        return;
    }
    if (feEqual(c.f, p.x, q.x)) {
        if (feEqual(c.f, p.y, q.y)) {
            ecDouble(c, r, p);
        } else {
            r = EcPoint{}; // q = -p
        }
        return;
    }
    // lambda = (y1 + y2)/(x1 + x2); x3 = lambda^2 + lambda + x1 + x2 + a; y3 = lambda (x1 + x3) + x3 + y1
    Fe dx, dy, inv, lam, x3, y3;
    feAdd(c.f, dx, p.x, q.x);
    feAdd(c.f, dy, p.y, q.y);
    feInv(c.f, inv, dx);
    feMul(c.f, lam, dy, inv);
    feSqr(c.f, x3, lam);
    feAdd(c.f, x3, x3, lam);
    feAdd(c.f, x3, x3, dx);
    x3.w[0] ^= c.a;
    feAdd(c.f, y3, p.x, x3);
    feMul(c.f, y3, y3, lam);
    feAdd(c.f, y3, y3, x3);
    feAdd(c.f, y3, y3, p.y);
    r.x = x3;
    r.y = y3;
    r.inf = false;
}

namespace {

// The bit that tells the two roots z, z + 1 of the point equation apart: tr(z) in the DSTU form,
// the lowest bit of z in the octet form.
unsigned rootBit(const EcCurve& c, const Fe& z, bool dstuForm)
{
    return dstuForm ? feTrace(c.f, z) : static_cast<unsigned>(z.w[0] & 1);
}

unsigned compressBit(const EcCurve& c, const EcPoint& p, bool dstuForm)
{
    if (p.inf || feIsZero(c.f, p.x)) {
        return 0;
    }
    Fe inv, t;
    feInv(c.f, inv, p.x);
    feMul(c.f, t, p.y, inv);
    return rootBit(c, t, dstuForm);
}

// The curve point with this x (which fits the field) whose y / x has root bit `bit`.
bool pointFromX(const EcCurve& c, EcPoint& r, const Fe& x, unsigned bit, bool dstuForm)
{
    EcPoint p;
    p.inf = false;
    p.x = x;
    if (feIsZero(c.f, x)) {
        p.y = c.sqrtB;
    } else {
        // w = x + A + B / x^2; z^2 + z = w; y = z x with the root bit of z as given
        Fe w, inv, t, z;
        feInv(c.f, inv, x);
        feSqr(c.f, t, inv);
        feMul(c.f, w, c.b, t);
        feAdd(c.f, w, w, x);
        w.w[0] ^= c.a;
        Fe one{};
        one.w[0] = 1;
        if (!feSolveQuadratic(c.f, z, one, w)) {
            return false;
        }
        if (rootBit(c, z, dstuForm) != bit) {
            z.w[0] ^= 1;
        }
        feMul(c.f, p.y, z, x);
    }
    if (!ecOnCurve(c, p)) {
        return false;
    }
    r = p;
    return true;
}

} // namespace

unsigned ecDstuCompressBit(const EcCurve& c, const EcPoint& p)
{
    return compressBit(c, p, true);
}

unsigned ecOctetCompressBit(const EcCurve& c, const EcPoint& p)
{
    return compressBit(c, p, false);
}

bool ecDstuDecompress(const EcCurve& c, EcPoint& r, const Fe& xc)
{
    if (!feFits(c.f, xc)) {
        return false;
    }
    const unsigned k = static_cast<unsigned>(xc.w[0] & 1);
    Fe x = xc;
    x.w[0] &= ~std::uint64_t{1};
    // Every x of a curve point has trace A: restore the bit that compression took.
    if (feTrace(c.f, x) != c.a) {
        x.w[0] |= 1;
    }
    return pointFromX(c, r, x, k, true);
}

bool ecOctetDecompress(const EcCurve& c, EcPoint& r, const Fe& x, unsigned bit)
{
    if (!feFits(c.f, x)) {
        return false;
    }
    return pointFromX(c, r, x, bit, false);
}

} // namespace algprov
