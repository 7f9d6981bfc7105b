// Points of the curve y^2 + xy = x^3 + A x^2 + B over GF(2^m): affine points, scalar
// multiplication (a constant-time Montgomery ladder in Lopez-Dahab coordinates for secret
// scalars and any point; constant-time fixed windows over a precomputed table for multiples of a
// base point; interleaved width-w NAF for the public scalars of verification), the DSTU 4145 and
// octet point forms.
#pragma once

#include "gf2m_impl.h"
#include "mp_int_impl.h"

#include <algprov/export.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace algprov {

struct EcCurve
{
    Gf2mField f;
    unsigned a = 0; // 0 or 1
    Fe b;
    Fe sqrtB; // sqrt(B): the ladder's doubling and the point (0, sqrt(B))
};

/// Affine point; inf marks the point at infinity (x and y are then zero).
struct EcPoint
{
    Fe x, y;
    bool inf = true;
};

/// Odd multiples P, 3P, ..., (2^(w-1) - 1)P of one point, for the NAF walk of verification.
struct EcTable
{
    static constexpr unsigned kMaxWidth = 6;
    EcPoint pts[1U << (kMaxWidth - 2)];
    unsigned width = 0; // 0: not built
};

/// The multiples j 2^(w i) P (j = 1 .. 2^w - 1) of a base point P of prime order n for every w-bit
/// window i of a scalar below n: k P is then one addition per window and no doubling. Built once
/// per base point; read-only afterwards, so any number of threads may share it.
struct EcBaseTable
{
    unsigned width = 0;   // w; 0: not built
    unsigned windows = 0; // ceil(bitlen(n) / w)
    unsigned words = 0;   // field words of one coordinate
    unsigned stride = 0;  // words of one entry
    // Row i, entry j - 1: x then y of j 2^(w i) P, `words` words each, padded with zeros to `stride`.
    std::vector<std::uint64_t> pts;
    // The masked row read (the processor's fastest unless a test sets another).
    void (*select)(const std::uint64_t* row, unsigned count, unsigned stride, std::uint64_t digit,
                   std::uint64_t* out) = nullptr;
};

/// Sets up field and curve; false when the field cannot be held (see gf2mFieldSetup) or A > 1.
ALGPROV_TEST_API bool ecCurveSetup(EcCurve& c, unsigned m, unsigned k1, unsigned k2, unsigned k3, unsigned a,
                                   const Fe& b, const Gf2mKernels* kernels = nullptr);

/// True when p is a finite point satisfying the curve equation with coordinates below t^m.
ALGPROV_TEST_API bool ecOnCurve(const EcCurve& c, const EcPoint& p);
ALGPROV_TEST_API bool ecEqual(const EcCurve& c, const EcPoint& p, const EcPoint& q);
ALGPROV_TEST_API void ecNeg(const EcCurve& c, EcPoint& r, const EcPoint& p);
/// Affine addition and doubling; public data only (branches, one inversion each).
ALGPROV_TEST_API void ecAdd(const EcCurve& c, EcPoint& r, const EcPoint& p, const EcPoint& q);
ALGPROV_TEST_API void ecDouble(const EcCurve& c, EcPoint& r, const EcPoint& p);

/// r = k * p over exactly `bits` bits of k (k below 2^bits). Constant time in k for a given
/// bits; p must lie on the curve.
ALGPROV_TEST_API void ecMulConst(const EcCurve& c, EcPoint& r, const EcPoint& p, const Mp& k, unsigned bits);
/// Builds the fixed-base table of p, a finite point of prime order n (bitlen(n) = nbits), with
/// windows of `width` bits (2 to 8; 0: the provider's width); false when memory runs out, for a
/// bad width, or when a multiple of p comes out at infinity (p's order is not the prime n).
ALGPROV_TEST_API bool ecBaseTableBuild(const EcCurve& c, EcBaseTable& t, const EcPoint& p, unsigned nbits,
                                       unsigned width = 0);
/// r = k P from the fixed-base table of P, for 0 <= k < n. Constant time in k: every window reads
/// every entry of its row under a mask and the special cases are settled by masked selects.
ALGPROV_TEST_API void ecMulBase(const EcCurve& c, EcPoint& r, const EcBaseTable& t, const Mp& k);
/// Builds the table of odd multiples of p for window width w (2..6).
ALGPROV_TEST_API void ecTableBuild(const EcCurve& c, EcTable& t, const EcPoint& p, unsigned w);
/// r = s * P + t * Q from the tables of P and Q; public scalars only (not constant time).
ALGPROV_TEST_API void ecMulTwin(const EcCurve& c, EcPoint& r, const Mp& s, const EcTable& tp, const Mp& t,
                                const EcTable& tq);

/// DSTU 4145 compression bit tr(y / x) (0 for x = 0).
ALGPROV_TEST_API unsigned ecDstuCompressBit(const EcCurve& c, const EcPoint& p);
/// DSTU 4145 decompression of x with the compression bit in bit 0; false when no point.
ALGPROV_TEST_API bool ecDstuDecompress(const EcCurve& c, EcPoint& r, const Fe& xc);
/// Octet-form compression bit: the lowest bit of y / x (0 for x = 0).
ALGPROV_TEST_API unsigned ecOctetCompressBit(const EcCurve& c, const EcPoint& p);
/// Point from x and an octet-form compression bit; false when no point.
ALGPROV_TEST_API bool ecOctetDecompress(const EcCurve& c, EcPoint& r, const Fe& x, unsigned bit);

} // namespace algprov
