// Setting DSTU 4145 parameters and public keys on provider contexts, with the checks skipped for
// record bytes that passed them before.
#pragma once

#include <algbridge/algbridge.h>

namespace kvo::pkiapi {

enum class DstuKind { sign, dh };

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
/// Remembers a public key that the provider itself generated under rec.
void rememberGeneratedPublic(DstuKind kind, const __Kvo_CDSTUDomainParams& rec, const __Kvo_CDSTUPoint& key);

} // namespace kvo::pkiapi
