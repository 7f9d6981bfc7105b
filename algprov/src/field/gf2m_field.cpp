// GF(2^m) field set-up and the operations built on multiply and square: powers of two, inverse,
// square root, trace, half-trace, the quadratic equation, byte forms and the irreducibility test.
#include "gf2m_impl.h"

#include <initializer_list>
#include <utility>

namespace algprov {

bool gf2mFieldSetup(Gf2mField& f, unsigned m, unsigned k1, unsigned k2, unsigned k3,
                    const Gf2mKernels* kernels)
{
    const bool trinomial = k2 == 0 && k3 == 0;
    if (m > kGf2mMaxBits || k1 == 0 || k1 >= m || m - k1 < 64) {
        return false;
    }
    if (!trinomial && !(k1 > k2 && k2 > k3 && k3 > 0)) {
        return false;
    }
    const Gf2mKernels& kern = kernels != nullptr ? *kernels : gf2mActiveKernels();
    Gf2mField g;
    g.m = m;
    g.k1 = k1;
    g.k2 = k2;
    g.k3 = k3;
    g.pentanomial = !trinomial;
    g.words = (m + 63) / 64;
    g.topMask = (m % 64) == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (m % 64)) - 1;
    g.mulFn = kern.mul[g.words];
    g.sqrFn = kern.sqr[g.words];
    for (unsigned i = 0; i < kern.fixedCount; ++i) {
        const Gf2mFixedKernel& fk = kern.fixed[i];
        if (fk.m == m && fk.k1 == k1 && fk.k2 == k2 && fk.k3 == k3) {
            g.mulFn = fk.mul;
            g.sqrFn = fk.sqr;
        }
    }

    // Traces of the basis elements by Newton's identities over the roots of f:
    // p_k = sum_{j<k} c_{m-j} p_{k-j} + k c_{m-k}, with c_i the coefficients of f.
    unsigned char p[kGf2mMaxBits] = {};
    auto coef = [&](unsigned i) -> unsigned {
        return (i == 0 || i == k1 || (!trinomial && (i == k2 || i == k3))) ? 1U : 0U;
    };
    p[0] = static_cast<unsigned char>(m & 1);
    for (unsigned k = 1; k < m; ++k) {
        unsigned s = (k & 1) & coef(m - k);
        for (const unsigned e : {k1, k2, k3}) {
            if (e == 0) {
                continue;
            }
            const unsigned j = m - e; // c_{m-j} = c_e
            if (j < k) {
                s ^= p[k - j];
            }
        }
        p[k] = static_cast<unsigned char>(s & 1);
    }
    feZero(g.traceMask);
    for (unsigned k = 0; k < m; ++k) {
        g.traceMask.w[k / 64] |= static_cast<std::uint64_t>(p[k]) << (k % 64);
    }
    f = g;
    return true;
}

void feSqrN(const Gf2mField& f, Fe& r, const Fe& a, unsigned k)
{
    r = a;
    for (unsigned i = 0; i < k; ++i) {
        feSqr(f, r, r);
    }
}

void feInv(const Gf2mField& f, Fe& r, const Fe& a)
{
    // Itoh-Tsujii: b_k = a^(2^k - 1), b_(i+j) = b_i^(2^j) * b_j, walked along the bits of m - 1;
    // a^-1 = b_(m-1)^2. The chain depends on m only.
    const unsigned e = f.m - 1;
    int top = 31;
    while (top > 0 && ((e >> top) & 1) == 0) {
        --top;
    }
    Fe b = a;
    unsigned k = 1;
    Fe t;
    for (int i = top - 1; i >= 0; --i) {
        feSqrN(f, t, b, k);
        feMul(f, b, t, b);
        k *= 2;
        if ((e >> i) & 1) {
            feSqr(f, t, b);
            feMul(f, b, t, a);
            k += 1;
        }
    }
    feSqr(f, r, b);
}

void feSqrt(const Gf2mField& f, Fe& r, const Fe& a)
{
    feSqrN(f, r, a, f.m - 1);
}

unsigned feTrace(const Gf2mField& f, const Fe& a)
{
    std::uint64_t acc = 0;
    for (unsigned i = 0; i < f.words; ++i) {
        acc ^= a.w[i] & f.traceMask.w[i];
    }
    return static_cast<unsigned>(__builtin_parityll(acc));
}

void feHalfTrace(const Gf2mField& f, Fe& r, const Fe& a)
{
    Fe h = a, t = a;
    for (unsigned i = 1; i <= (f.m - 1) / 2; ++i) {
        feSqr(f, t, t);
        feSqr(f, t, t);
        feAdd(f, h, h, t);
    }
    r = h;
}

bool feSolveQuadratic(const Gf2mField& f, Fe& y, const Fe& x, const Fe& w)
{
    if (feIsZero(f, x)) {
        feSqrt(f, y, w);
        return true;
    }
    if (feIsZero(f, w)) {
        feZero(y);
        return true;
    }
    Fe xi, v;
    feInv(f, xi, x);
    feSqr(f, v, xi);
    feMul(f, v, v, w);
    if (feTrace(f, v) != 0) {
        return false;
    }
    Fe z;
    feHalfTrace(f, z, v);
    feMul(f, y, x, z);
    // The half-trace solves z^2 + z = v for odd m only; check, so an even degree gives no
    // solution rather than a wrong one.
    Fe c, d;
    feSqr(f, c, y);
    feMul(f, d, x, y);
    feAdd(f, c, c, d);
    return feEqual(f, c, w);
}

bool feFits(const Gf2mField& f, const Fe& a)
{
    std::uint64_t extra = a.w[f.words - 1] & ~f.topMask;
    for (unsigned i = f.words; i < kGf2mMaxWords; ++i) {
        extra |= a.w[i];
    }
    return extra == 0;
}

unsigned feBitLength(const Fe& a)
{
    for (int i = kGf2mMaxWords - 1; i >= 0; --i) {
        if (a.w[i] != 0) {
            return static_cast<unsigned>(64 * i + 64 - __builtin_clzll(a.w[i]));
        }
    }
    return 0;
}

bool feFromBytes(const Gf2mField& f, Fe& r, const std::uint8_t* p, std::size_t n)
{
    Fe v{};
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t bytePos = n - 1 - i; // position counted from the least significant byte
        if (bytePos >= kGf2mMaxWords * 8) {
            if (p[i] != 0) {
                return false;
            }
            continue;
        }
        v.w[bytePos / 8] |= static_cast<std::uint64_t>(p[i]) << (8 * (bytePos % 8));
    }
    if (!feFits(f, v)) {
        return false;
    }
    r = v;
    return true;
}

void feToBytes(const Gf2mField&, const Fe& a, std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t bytePos = n - 1 - i;
        p[i] = bytePos < kGf2mMaxWords * 8
                   ? static_cast<std::uint8_t>(a.w[bytePos / 8] >> (8 * (bytePos % 8)))
                   : 0;
    }
}

namespace {

// Polynomials of up to 576 bits for the gcd (f itself has m + 1 bits).
constexpr unsigned kPolyWords = kGf2mMaxWords + 1;
struct Poly
{
    std::uint64_t w[kPolyWords];
};

int polyDegree(const Poly& a)
{
    for (int i = kPolyWords - 1; i >= 0; --i) {
        if (a.w[i] != 0) {
            return 64 * i + 63 - __builtin_clzll(a.w[i]);
        }
    }
    return -1;
}

// a ^= b * t^s
void polyAddShifted(Poly& a, const Poly& b, int s)
{
    const int ws = s / 64, bs = s % 64;
    for (int i = kPolyWords - 1; i >= ws; --i) {
        std::uint64_t v = b.w[i - ws] << bs;
        if (bs != 0 && i - ws - 1 >= 0) {
            v |= b.w[i - ws - 1] >> (64 - bs);
        }
        a.w[i] ^= v;
    }
}

bool polyGcdIsOne(Poly a, Poly b)
{
    int da = polyDegree(a), db = polyDegree(b);
    while (db >= 0) {
        if (da < db) {
            std::swap(a, b);
            std::swap(da, db);
        }
        polyAddShifted(a, b, da - db);
        da = polyDegree(a);
    }
    return da == 0;
}

} // namespace

bool gf2mIrreducible(const Gf2mField& f)
{
    Poly fp{};
    fp.w[f.m / 64] |= std::uint64_t{1} << (f.m % 64);
    for (const unsigned e : {f.k1, f.k2, f.k3, 0U}) {
        fp.w[e / 64] |= std::uint64_t{1} << (e % 64);
    }
    // Every i up to floor(m/2) is needed: a factor of degree floor(m/2) shows only there.
    Fe u{};
    u.w[0] = 2; // t
    for (unsigned i = 1; i <= f.m / 2; ++i) {
        feSqr(f, u, u);
        Poly g{};
        for (unsigned j = 0; j < f.words; ++j) {
            g.w[j] = u.w[j];
        }
        g.w[0] ^= 2;
        if (!polyGcdIsOne(fp, g)) {
            return false;
        }
    }
    return true;
}

} // namespace algprov
