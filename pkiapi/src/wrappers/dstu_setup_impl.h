// Setting DSTU 4145 parameters and public keys on provider contexts, with the checks skipped for
// record bytes that passed them before.
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <pkiapi/kvo_status.h>

#include "dstu_records_impl.h"

namespace kvo::pkiapi {

enum class DstuKind { sign, dh };

constexpr std::size_t kSBlockSize = 128;

/// The held parameters as they are set on the provider: signature length left to it.
__Kvo_CDSTUDomainParams setupRecord(const __Kvo_CDSTUDomainParams& held);

/// True when sblock (null: none) differs from the held one (isHeld false: none held). Whether an
/// S-block is held is kept apart from its bytes: any value, 0 included, may open a valid S-block.
bool sblockChanges(const std::uint8_t (&held)[kSBlockSize], bool isHeld, const void* sblock);
/// Copies sblock into held and sets isHeld, or zeroes held and clears isHeld when sblock is null.
void holdSBlock(std::uint8_t (&held)[kSBlockSize], bool& isHeld, const void* sblock);

/// Sets the parameter record; with check, runs the provider's checks unless these bytes passed
/// them before. Returns the provider's code.
CSPStatus setParamsRemembered(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec, bool check);
/// Sets a public key under the parameter record already set on ctx; with check, the order check
/// is skipped for a key that passed it under the same parameters. Returns the provider's code.
CSPStatus setPublicRemembered(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec,
                              const __Kvo_CDSTUPoint& key, bool check);
/// Takes a public key given with both coordinates: sets it on ctx (which proves it lies on the
/// curve), then rewrites the caller's record with the provider's compressed form of it.
CSPStatus setUncompressedPublic(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec,
                                __Kvo_CDSTUPoint& key, bool check);
/// Sets a public key given in either form: one coordinate (setPublicRemembered) or both
/// (setUncompressedPublic, which rewrites key in place compressed). Returns the provider's code.
CSPStatus setPublicAnyForm(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec,
                           __Kvo_CDSTUPoint& key, bool check);
/// Remembers a public key that the provider itself generated under rec.
void rememberGeneratedPublic(DstuKind kind, const __Kvo_CDSTUDomainParams& rec, const __Kvo_CDSTUPoint& key);

/// Makes a new base point on ctx and reads the parameters back into params (the point compressed
/// when compressed is set); out, when given, receives the new base point. Returns the provider's code.
CSPStatus generateBasePoint(DstuKind kind, CSPHandle ctx, __Kvo_CDSTUDomainParams& params, int compressed,
                            __Kvo_CDSTUPoint* out);
/// Generates a key pair on ctx (parameters set), reads it into keyY and keyX, and remembers the public
/// key as checked under rec; y and x, when given, receive copies. Returns the provider's code; on a
/// failure y and x are untouched.
CSPStatus generateKeyPair(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec, int compressed,
                          __Kvo_CDSTUPoint& keyY, __Kvo_CDSTUBigNum& keyX, __Kvo_CDSTUPoint* y,
                          __Kvo_CDSTUBigNum* x);

/// Gives target the keys a wrapper holds (a length byte of 0: not held), as its duplicate does. The
/// public key goes through a copy, since setting it may rewrite the record.
template <class Wrapper>
KvoStatus giveHeldKeys(Wrapper& target, const __Kvo_CDSTUPoint& keyY, const __Kvo_CDSTUBigNum& keyX)
{
    const bool hasY = pointXLength(keyY) != 0;
    const bool hasX = numLength(keyX) != 0;
    if (!hasY && !hasX) {
        return 0;
    }
    __Kvo_CDSTUPoint y = keyY;
    return target.setXY(hasY ? &y : nullptr, hasX ? &keyX : nullptr);
}

} // namespace kvo::pkiapi
