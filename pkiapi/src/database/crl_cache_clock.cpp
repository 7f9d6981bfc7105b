// The clock of the CRL cache and its load hook.
#include "crl_cache_impl.h"

#include <atomic>
#include <ctime>

namespace kvo::pkiapi {

namespace {

// The static inside the function is built on the first call, so the slot is usable even from
// another unit's static initialisation.
std::atomic<CrlCacheClock>& clockSlot()
{
    static std::atomic<CrlCacheClock> slot{nullptr};
    return slot;
}

std::atomic<CrlLoadHook>& hookSlot()
{
    static std::atomic<CrlLoadHook> slot{nullptr};
    return slot;
}

} // namespace

std::int64_t crlCacheNow()
{
    // The pointer is read once: the null test and the call then use the same clock even if another
    // thread swaps it in between.
    const CrlCacheClock clock = clockSlot().load(std::memory_order_acquire);
    return clock != nullptr ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

CrlCacheClock setCrlCacheClock(CrlCacheClock clock)
{
    return clockSlot().exchange(clock, std::memory_order_acq_rel);
}

CrlLoadHook setCrlLoadHook(CrlLoadHook hook)
{
    return hookSlot().exchange(hook, std::memory_order_acq_rel);
}

void crlLoadReached(const char* idText)
{
    // The hook runs on the loading thread, so the load waits until it returns.
    if (const CrlLoadHook hook = hookSlot().load(std::memory_order_acquire)) {
        hook(idText);
    }
}

} // namespace kvo::pkiapi
