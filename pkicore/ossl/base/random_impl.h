// The random method that makes the crypto library take its random bytes from the algorithm
// provider's generator: the unit's start and end, and the seam a test uses to watch the provider.
#pragma once

#include <openssl/rand.h>

#include <algbridge/algbridge_types.h>
#include <pkicore/export.h>

namespace kvo::ossl {

/// The provider functions the random method calls: the forwarding library's, unless a test has
/// put others in their place.
struct RandomProvider
{
    CSPStatus (*initialize)();
    CSPStatus (*createCtx)(CSPHandle* ctx);
    CSPStatus (*destroyCtx)(CSPHandle ctx);
    CSPStatus (*generate)(CSPHandle ctx, uint8_t* buffer, size_t length);
    CSPStatus (*updateSeed)(CSPHandle ctx, const uint8_t* data, size_t length);
};

/// The forwarding library's functions.
PKICORE_TEST_API RandomProvider defaultRandomProvider();
/// Puts p in place of the provider functions for the next start of the unit; returns the ones
/// used before. Only while the unit is not started.
PKICORE_TEST_API RandomProvider setRandomProvider(const RandomProvider& p);

/// Starts the unit once (a second call while it is started does nothing): the lock, a generator
/// context of the provider and, only when the context was made, the method installed in the
/// crypto library.
PKICORE_TEST_API void randomUnitStart();
/// Ends the started unit: the context destroyed under the lock, the crypto library back on its
/// default method, the lock dropped. Nothing when the unit is not started.
PKICORE_TEST_API void randomUnitEnd();

/// The method object the unit installs (its fields are the six functions, in the crypto
/// library's order).
PKICORE_TEST_API const RAND_METHOD* kvoRandMethod();

} // namespace kvo::ossl
