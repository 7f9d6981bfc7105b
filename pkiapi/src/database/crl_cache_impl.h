// The clock of the CRL cache: the seconds its 20-second refresh rule counts, replaceable by the
// tests so that a refresh can be reached without waiting; and the hook through which a test holds
// a first load in the middle.
#pragma once

#include <cstdint>

#include <pkiapi/export.h>

namespace kvo::pkiapi {

using CrlCacheClock = std::int64_t (*)();
/// Called with the issuer's ID text by the first load of an issuer's entry once its base CRL is
/// read, before the list is checked and mapped.
using CrlLoadHook = void (*)(const char* idText);

/// The cache's current time in seconds (the system clock unless a test set another).
std::int64_t crlCacheNow();
/// Installs clock (null: the system clock again); returns the one it replaces. Thread-safe.
PKIAPI_TEST_API CrlCacheClock setCrlCacheClock(CrlCacheClock clock);
/// Installs hook (null: none, as outside the tests); returns the one it replaces. Thread-safe.
PKIAPI_TEST_API CrlLoadHook setCrlLoadHook(CrlLoadHook hook);
/// Calls the load hook, when one is set.
void crlLoadReached(const char* idText);
/// Destroys the process's CRL cache (library unload).
void freeCrlCache();

} // namespace kvo::pkiapi
