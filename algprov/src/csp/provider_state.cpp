// Whether the provider has started: the flag context creation asks and the start-up sets.
#include "provider_state_impl.h"

#include <atomic>

namespace algprov {
namespace {

std::atomic<bool> gInitialized{false};

} // namespace

bool providerInitialized() noexcept
{
    return gInitialized.load(std::memory_order_acquire);
}

void setProviderInitialized(bool started) noexcept
{
    gInitialized.store(started, std::memory_order_release);
}

} // namespace algprov
