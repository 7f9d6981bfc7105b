// The ten standard DSTU 4145 curves (polynomial basis) as constant data.
#pragma once

#include "gf2m_table_impl.h"

namespace algprov {

inline constexpr unsigned kDstuStdCurveCount = 10;

struct DstuStdCurve
{
    unsigned m, k1, k2, k3, a;
    ByteSpan b, n, px, py; // big-endian, minimal length
};

ALGPROV_TEST_API extern const DstuStdCurve kDstuStdCurves[kDstuStdCurveCount];

} // namespace algprov
