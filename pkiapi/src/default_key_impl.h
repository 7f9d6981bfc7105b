// The wrappers' default GOST 28147 key, used by the MAC and cipher wrappers when given no key.
#pragma once

#include <cstdint>

#include <pkiapi/export.h>

namespace kvo::pkiapi {

/// The setting (environment variable) that replaces the built-in key: 64 hexadecimal digits.
constexpr const char* kWrapperDefaultKeySetting = "KVO_WRAPPER_DEFAULT_KEY";

/// The 32 bytes of the wrappers' default key: the setting when it holds a valid key, else the
/// built-in value. Read once, at first use; owned by the library.
PKIAPI_TEST_API const std::uint8_t* wrapperDefaultKey();

/// Reads the setting again (tests only: callers must not be using the key meanwhile).
PKIAPI_TEST_API void reloadWrapperDefaultKey();

} // namespace kvo::pkiapi
