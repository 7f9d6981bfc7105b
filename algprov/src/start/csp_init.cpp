// Start-up of the provider: the default S-block table, the entropy pool and its statistical
// test, the start-up self-tests, and setting the started flag that context creation checks.
#include <algprov/csp_init.h>

#include "csp_init_impl.h"
#include "g28147_sblocks_impl.h"
#include "rng_impl.h"
#include "selftest_impl.h"

#include <mutex>

namespace algprov {
namespace {

std::mutex gInitLock;

// Checks that must pass before the provider reports itself started. The context functions
// work while they run (the flag is set), and a failure clears the flag again.
CSPStatus runStartupChecks()
{
    // Seeding of the process-wide generator, then the known-answer and statistical self-tests
    // of the algorithm families in their fixed order; the first failing group's code is the result.
    return selftest::seedAndTest();
}

} // namespace

void testResetProvider() noexcept
{
    const std::lock_guard<std::mutex> guard(gInitLock);
    setProviderInitialized(false);
    rng::resetProcessGenerator();
    rng::poolStop();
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
    CSPStatus rc = algprov::rng::poolStart();
    if (rc != CSP_OK) {
        return rc;
    }
    algprov::setProviderInitialized(true);
    rc = algprov::runStartupChecks();
    if (rc != CSP_OK) {
        algprov::setProviderInitialized(false);
    }
    return rc;
}

ALGPROV_API CSPStatus CSPIsInitialized(void)
{
    return algprov::providerInitialized() ? CSP_OK : CSP_ERR_NOT_INITIALIZED;
}

} // extern "C"
