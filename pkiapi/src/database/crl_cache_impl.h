// The clock of the CRL cache: the seconds its 20-second refresh rule counts, replaceable by the
// tests so that a refresh can be reached without waiting.
#pragma once

#include <cstdint>

#include <pkiapi/export.h>

namespace kvo::pkiapi {

using CrlCacheClock = std::int64_t (*)();

/// The cache's current time in seconds (the system clock unless a test set another).
std::int64_t crlCacheNow();
/// Installs clock (null: the system clock again); returns the one it replaces. Thread-safe.
PKIAPI_TEST_API CrlCacheClock setCrlCacheClock(CrlCacheClock clock);
/// Destroys the process's CRL cache (library unload).
void freeCrlCache();

} // namespace kvo::pkiapi
