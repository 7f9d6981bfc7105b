// Verification contexts kept for reuse: a DSTU 4145 signature context that holds exactly a given
// hash S-block, parameter record and public key, and never held a private key. The provider
// prepares a context on its first verification; reusing it keeps a fresh wrapper as fast as a
// long-lived context.
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <pkiapi/export.h>

namespace kvo::pkiapi {

/// A pooled context holding exactly this state, removed from the pool (the caller owns it now),
/// or 0 when there is none. sblock: 128 bytes or null. Thread-safe.
CSPHandle takeVerifier(const std::uint8_t* sblock, const __Kvo_CDSTUDomainParams& rec,
                       const __Kvo_CDSTUPoint& pub);
/// Hands a context holding exactly this state (and no private key) to the pool, which destroys
/// the oldest one when full. Thread-safe.
void giveVerifier(const std::uint8_t* sblock, const __Kvo_CDSTUDomainParams& rec, const __Kvo_CDSTUPoint& pub,
                  CSPHandle ctx);
/// Destroys every pooled context (tests).
PKIAPI_TEST_API void emptyVerifierPool();
/// Number of pooled contexts (tests).
PKIAPI_TEST_API std::size_t pooledVerifiers();

} // namespace kvo::pkiapi
