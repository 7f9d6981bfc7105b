// The provider's start-up as its tests reach it: the started flag, and the reset to the state
// before start-up.
#pragma once

#include <algprov/export.h>

#include "provider_state_impl.h"

namespace algprov {

/// Test seam: returns the provider to its state before start-up (not initialised, the entropy
/// pool stopped and wiped, the process-wide generator unseeded and wiped), so a test can see
/// what callers meet before CSPInitialize succeeds. Open contexts are left alone.
ALGPROV_TEST_API void testResetProvider() noexcept;

} // namespace algprov
