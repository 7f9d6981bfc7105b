// Whether the provider has started: context creation asks it; the start-up sets it.
#pragma once

namespace algprov {

/// Whether CSPInitialize has succeeded; context creation is refused until then.
bool providerInitialized() noexcept;
/// Set by the start-up while its checks run and once they pass; cleared when they fail and by
/// the test reset.
void setProviderInitialized(bool started) noexcept;

} // namespace algprov
