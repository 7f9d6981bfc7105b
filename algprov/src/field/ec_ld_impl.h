// Lopez-Dahab projective points (x = X/Z, y = Y/Z^2, Z = 0 at infinity) and the two steps the
// verification walk and the fixed-base multiplication share.
#pragma once

#include "ec_impl.h"

namespace algprov {

struct LdPoint
{
    Fe X, Y, Z;
};

/// p = 2p. Public data only: branches on the point at infinity.
void ldDouble(const EcCurve& c, LdPoint& p);
/// p += q (q affine), every case. Public data only: branches on the special cases.
void ldAddAffine(const EcCurve& c, LdPoint& p, const EcPoint& q);
/// p += q by the general formula alone, the same field operations whatever the values. Right only
/// when p and q are finite and p != +-q; the caller settles the other cases.
void ldAddAffineFormula(const EcCurve& c, LdPoint& p, const EcPoint& q);

} // namespace algprov
