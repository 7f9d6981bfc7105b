// The built-in default container key, a constant of the container format.
#pragma once

#include <cstdint>

#include <pkicore/export.h>

extern "C" {

/// The 32 bytes of the built-in default container key (owned by the library), a constant of the
/// container format.
PKICORE_API const uint8_t* dmmKey();

} // extern "C"
