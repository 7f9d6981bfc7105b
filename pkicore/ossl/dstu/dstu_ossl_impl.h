// Internals shared by the DSTU 4145 key method, its records and its key context: the adapter
// context kept ready for a key's state, status mapping and the engine's error queue entries.
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

// The inner records: not exported, used by the key context and the fuzz target through the
// outer record only.
DECLARE_ASN1_FUNCTIONS(DSTU_PENTANOMIAL)
DECLARE_ASN1_FUNCTIONS(DSTU_BF_PARS)
DECLARE_ASN1_FUNCTIONS(DSTU_BINARY_FIELD)
DECLARE_ASN1_FUNCTIONS(DSTU_BP)
DECLARE_ASN1_FUNCTIONS(DSTU_ECBINARY)
DECLARE_ASN1_FUNCTIONS(DSTU_PARAMS_VAR)

namespace kvo::ossl {

/// Adapter code (0 or negative) to a status of the DSTU 4145 facility.
inline KvoStatus mapDstu(int32_t code)
{
    return code >= 0 ? 0 : ((static_cast<uint32_t>(-code) & 0xFFFFFu) | 0xC0700000u);
}

/// The key method's control asking a key context for the bare signature form on its next
/// operation (the wrapped form is the default).
inline constexpr int kCtrlRawForm = 115;

/// The standard curve (1..10) an algorithm word names by its low four bits, or 0 when it names none:
/// 0 there means explicit parameters, and 11..15 are no curve at all, though the object numbers
/// they would give under the curve numbering belong to other objects.
inline unsigned stdCurveOfWord(uint32_t word)
{
    constexpr uint32_t kCurveMask = 0x0F;
    constexpr uint32_t kStdCurves = 10;
    const uint32_t curve = word & kCurveMask;
    return curve <= kStdCurves ? curve : 0;
}

/// An adapter context holding exactly this S-block, parameters and keys, taken out of the
/// key's keeping (the caller owns it now), or 0 when the key keeps none for that state.
CSPHandle takePrepared(const DSTU_KEYS* keys, const __Kvo_CDSTUBigNum& sblock,
                       const __Kvo_CDSTUDomainParams& params, const __Kvo_CDSTUBigNum& pub,
                       const __Kvo_CDSTUBigNum* priv);
/// Hands a context loaded (and checked) with this state to the key's keeping; a context the
/// key cannot keep is destroyed.
void givePrepared(DSTU_KEYS* keys, const __Kvo_CDSTUBigNum& sblock, const __Kvo_CDSTUDomainParams& params,
                  const __Kvo_CDSTUBigNum& pub, const __Kvo_CDSTUBigNum* priv, CSPHandle h);
/// Destroys what the key keeps (when the key goes).
void dropPrepared(DSTU_KEYS* keys);

/// Sets the public key of keys from its private key under its parameters (the key's byte
/// order); 0, or a status with keys unchanged.
KvoStatus derivePublicKey(DSTU_KEYS* keys);

/// Queues an engine error (function, reason) under the engine's own library number.
void pushError(int function, int reason);
/// The engine's library number (taken once).
int errorLibrary();

} // namespace kvo::ossl
