// The extension methods the crypto library's start-up installs: the system's own extensions, the
// public key and algorithm identifier extensions, and the aliases of standard ones.
#pragma once

#include <pkicore/export.h>

namespace kvo::ossl {

/// Installs the methods and aliases the crypto library lacks (a kind it already handles keeps its
/// method). True when done (again a no-op until dropExtMethods); on failure nothing stays installed.
PKICORE_TEST_API bool addExtMethods();
/// Empties the crypto library's list of added extension methods when addExtMethods filled it, so
/// that no entry points at this library once it is unloaded.
PKICORE_TEST_API void dropExtMethods();

} // namespace kvo::ossl
