// Process-wide start-up state of the provider, as context creation asks it; the start-up (start/)
// keeps it.
#pragma once

#include <algprov/export.h>

namespace algprov {

/// Whether CSPInitialize has succeeded; context creation is refused until then.
bool providerInitialized() noexcept;

/// Test seam: returns the provider to its state before start-up (not initialised, the entropy
/// pool stopped and wiped, the process-wide generator unseeded and wiped), so a test can see
/// what callers meet before CSPInitialize succeeds. Open contexts are left alone.
ALGPROV_TEST_API void testResetProvider() noexcept;

} // namespace algprov
