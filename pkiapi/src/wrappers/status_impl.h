// Status codes as the client library's code tests them.
#pragma once

#include <pkiapi/kvo_status.h>

namespace kvo::pkiapi {

/// A failure: at or above 0xC0000000 (information and warning codes are not failures).
inline bool failed(KvoStatus st)
{
    return st >= 0xC0000000u;
}

} // namespace kvo::pkiapi
