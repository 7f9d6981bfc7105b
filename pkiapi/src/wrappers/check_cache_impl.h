// Process-wide memory of DSTU 4145 checks that passed: domain parameters, and public keys under
// given parameters, remembered by their exact record bytes. A check of the same bytes always has
// the same outcome, so a remembered pass lets the wrappers set the same record again without
// redoing the costly checks (primality and order of n, n times a point).
#pragma once

#include <cstddef>
#include <cstdint>

#include <pkiapi/export.h>

namespace kvo::pkiapi {

enum class CheckKind : std::uint8_t {
    params = 1,      // a domain parameter record
    signPublic = 2,  // a public key of a signature context under a parameter record
    dhPublic = 3,    // a public key or peer key of a key-agreement context under a parameter record
    signPrivate = 4, // a private key matching a public key: remembered by its secretDigest only
};

/// An 8-byte digest of a private key (a GOST 28147 MAC under a key drawn at random once per
/// process): lets a passed private-key check be remembered without keeping the key. False when
/// no digest could be made.
PKIAPI_TEST_API bool secretDigest(const void* secret, std::size_t len, std::uint8_t out[8]);

/// True when these exact bytes passed the check of that kind before. Thread-safe.
PKIAPI_TEST_API bool checkPassed(CheckKind kind, const void* a, std::size_t alen, const void* b = nullptr,
                                 std::size_t blen = 0);
/// Remembers that these bytes passed. Only public data is ever remembered. Thread-safe.
PKIAPI_TEST_API void rememberCheck(CheckKind kind, const void* a, std::size_t alen, const void* b = nullptr,
                                   std::size_t blen = 0);
/// Forgets everything (tests).
PKIAPI_TEST_API void forgetChecks();

} // namespace kvo::pkiapi
