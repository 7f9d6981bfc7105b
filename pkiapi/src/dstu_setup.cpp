// DSTU 4145 parameter and public-key set-up shared by the signature and key-agreement wrappers.
#include "dstu_setup_impl.h"

#include <cstring>

#include "check_cache_impl.h"
#include "dstu_records_impl.h"

namespace kvo::pkiapi {

namespace {

CheckKind publicKind(DstuKind kind)
{
    // Signature and key-agreement checks are remembered under separate kinds, so passing one does
    // not spare a key the other.
    return kind == DstuKind::sign ? CheckKind::signPublic : CheckKind::dhPublic;
}

CSPStatus setPublic(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUPoint& key, int check)
{
    return kind == DstuKind::sign ? Kvo_DSTUSetPublicKey(ctx, &key, check)
                                  : Kvo_DSTUDHSetPublicKey(ctx, &key, check);
}

} // namespace

CSPStatus setParamsRemembered(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec, bool check)
{
    // The lookup goes by the raw bytes of the whole record, so any differing byte means a new
    // check. The params kind is shared by both DstuKind values.
    const bool run = check && !checkPassed(CheckKind::params, &rec, sizeof rec);
    const CSPStatus r = kind == DstuKind::sign ? Kvo_DSTUSetParams(ctx, &rec, run ? 1 : 0)
                                               : Kvo_DSTUDHSetParams(ctx, &rec, run ? 1 : 0);
    // Only a check that really ran and succeeded is remembered; a record set with check off must
    // not count as checked later.
    if (r == 0 && run) {
        rememberCheck(CheckKind::params, &rec, sizeof rec);
    }
    return r;
}

CSPStatus setPublicRemembered(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec,
                              const __Kvo_CDSTUPoint& key, bool check)
{
    // The parameter record is part of what is looked up, because a key's check holds only under
    // the parameters it was made with.
    const bool run = check && !checkPassed(publicKind(kind), &rec, sizeof rec, &key, sizeof key);
    const CSPStatus r = setPublic(kind, ctx, key, run ? 1 : 0);
    if (r == 0 && run) {
        rememberCheck(publicKind(kind), &rec, sizeof rec, &key, sizeof key);
    }
    return r;
}

CSPStatus setUncompressedPublic(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec,
                                __Kvo_CDSTUPoint& key, bool check)
{
    CSPStatus r = setPublicRemembered(kind, ctx, rec, key, check);
    if (r != 0) {
        return r;
    }
    __Kvo_CDSTUPoint compressed;
    // Zeroed so that bytes the provider leaves alone have a fixed value; the record is later
    // compared byte by byte.
    std::memset(&compressed, 0, sizeof compressed);
    r = kind == DstuKind::sign ? Kvo_DSTUGetPublicKey(ctx, &compressed, 1)
                               : Kvo_DSTUDHGetPublicKey(ctx, &compressed, 1);
    if (r != 0) {
        return r;
    }
    // The caller's record is overwritten only now, so on any earlier error it still holds the
    // uncompressed key.
    std::memcpy(&key, &compressed, sizeof key);
    // The point on the context is the same one; remember its compressed record as checked too.
    if (check) {
        rememberCheck(publicKind(kind), &rec, sizeof rec, &key, sizeof key);
    }
    return 0;
}

void rememberGeneratedPublic(DstuKind kind, const __Kvo_CDSTUDomainParams& rec, const __Kvo_CDSTUPoint& key)
{
    // No check runs here, so call this only for a key the provider has just generated under rec.
    rememberCheck(publicKind(kind), &rec, sizeof rec, &key, sizeof key);
}

} // namespace kvo::pkiapi
