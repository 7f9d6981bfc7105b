// The built-in default certificate profile, for programs that register their own profiles from a
// configuration and add the default one after them.
#pragma once

#include <pkiapi/export.h>

namespace kvo::pkiapi {

/// Registers the default profile (number 0) unless one is registered; true when one is afterwards.
PKIAPI_API bool initDefaultProfile();

} // namespace kvo::pkiapi
