// Process-wide start-up state of the provider.
#pragma once

namespace algprov {

/// Whether CSPInitialize has succeeded; context creation is refused until then.
bool providerInitialized() noexcept;

} // namespace algprov
