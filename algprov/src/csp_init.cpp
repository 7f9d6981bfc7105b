// Start-up of the provider: the default S-block table, the entropy pool and the initialised flag
// that context creation checks.
#include <algprov/csp_init.h>

#include "csp_init_impl.h"
#include "g28147_sblocks_impl.h"

#include <atomic>
#include <mutex>

namespace algprov {
namespace {

std::atomic<bool> gInitialized{false};
std::mutex gInitLock;

} // namespace

bool providerInitialized() noexcept
{
    return gInitialized.load(std::memory_order_acquire);
}

} // namespace algprov

extern "C" {

ALGPROV_API CSPStatus CSPInitialize(void)
{
    if (algprov::providerInitialized()) {
        return CSP_OK;
    }
    const std::lock_guard<std::mutex> guard(algprov::gInitLock);
    if (algprov::providerInitialized()) {
        return CSP_OK;
    }
    algprov::g28147::rebuildDefaultTable();
    algprov::gInitialized.store(true, std::memory_order_release);
    return CSP_OK;
}

ALGPROV_API CSPStatus CSPIsInitialized(void)
{
    return algprov::providerInitialized() ? CSP_OK : CSP_ERR_NOT_INITIALIZED;
}

} // extern "C"
