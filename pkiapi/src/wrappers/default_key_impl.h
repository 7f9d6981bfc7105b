// The wrappers' default GOST 28147 key, used by the MAC and cipher wrappers when given no key.
#pragma once

#include <cstdint>

#include <pkiapi/export.h>

namespace kvo::pkiapi {

/// The 32 bytes of the wrappers' built-in default key (owned by the library). Data MACed or
/// enciphered without a key of its own depends on it, so it is a constant, never a setting.
PKIAPI_TEST_API const std::uint8_t* wrapperDefaultKey();

} // namespace kvo::pkiapi
