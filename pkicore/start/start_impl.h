// What the PKI core does when it is loaded and unloaded, callable by the library's tests.
#pragma once

#include <pkicore/export.h>

namespace kvo::ossl {

/// Load: the random method over the provider's generator, the crypto library started with the
/// system's engine, key type, digest and extensions, then the default attribute getters.
PKICORE_TEST_API void pkicoreAttach();
/// Unload: the profile registries emptied, the engine taken out of the crypto library, then the
/// random method removed (the crypto library is back on its default one). The crypto library
/// itself is not shut down: other users in the process still need it.
PKICORE_TEST_API void pkicoreDetach();

} // namespace kvo::ossl
