// The wrappers' built-in GOST 28147 key, used by the MAC and cipher wrappers when given no key.
#pragma once

#include <cstdint>

#include <pkiapi/export.h>

namespace kvo::pkiapi {

/// The 32 bytes of the wrappers' built-in default key (the one setting that holds it).
PKIAPI_TEST_API const std::uint8_t* wrapperDefaultKey();

} // namespace kvo::pkiapi
