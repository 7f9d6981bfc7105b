// DSTU 4145 parameter and public-key set-up shared by the signature and key-agreement wrappers.
#include "dstu_setup_impl.h"

#include <cstring>

#include "check_cache_impl.h"
#include "dstu_records_impl.h"

namespace kvo::pkiapi {

namespace {

// Signature and key-agreement passes are remembered under separate kinds, so a key that passed on
// one sort of context is still checked on the other.
CheckKind publicKind(DstuKind kind)
{
    return kind == DstuKind::sign ? CheckKind::signPublic : CheckKind::dhPublic;
}

CSPStatus setPublic(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUPoint& key, int check)
{
    return kind == DstuKind::sign ? Kvo_DSTUSetPublicKey(ctx, &key, check)
                                  : Kvo_DSTUDHSetPublicKey(ctx, &key, check);
}

} // namespace

// The result also serves as the cache key for the remembered checks. With the signature length
// zeroed, held records that differ only in that field share one remembered pass.
__Kvo_CDSTUDomainParams setupRecord(const __Kvo_CDSTUDomainParams& held)
{
    __Kvo_CDSTUDomainParams rec;
    std::memcpy(&rec, &held, sizeof rec);
    // The provider chooses the signature length for the curve.
    setParamsSignLength(rec, 0);
    return rec;
}

// With null passed, the answer is simply whether one is held. Otherwise the bytes are compared
// only if isHeld is set, so an all-zero S-block given when none is held still counts as a change.
bool sblockChanges(const std::uint8_t (&held)[kSBlockSize], bool isHeld, const void* sblock)
{
    if (sblock == nullptr) {
        return isHeld;
    }
    return !isHeld || std::memcmp(held, sblock, kSBlockSize) != 0;
}

void holdSBlock(std::uint8_t (&held)[kSBlockSize], bool& isHeld, const void* sblock)
{
    if (sblock != nullptr) {
        std::memcpy(held, sblock, kSBlockSize);
    } else {
        std::memset(held, 0, kSBlockSize);
    }
    isHeld = sblock != nullptr;
}

CSPStatus setParamsRemembered(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec, bool check)
{
    // The provider is called in either case, since the context needs the parameters; run only
    // decides whether it repeats the checks. A record set with check false is not remembered,
    // because nothing proved it.
    const bool run = check && !checkPassed(CheckKind::params, &rec, sizeof rec);
    const CSPStatus r = kind == DstuKind::sign ? Kvo_DSTUSetParams(ctx, &rec, run ? 1 : 0)
                                               : Kvo_DSTUDHSetParams(ctx, &rec, run ? 1 : 0);
    if (r == 0 && run) {
        rememberCheck(CheckKind::params, &rec, sizeof rec);
    }
    return r;
}

// The cache key is rec followed by key, so the same point under other parameters is checked
// afresh. rec is not sent to the provider here: it must be the record already set on ctx, or a
// pass would be remembered under the wrong parameters.
CSPStatus setPublicRemembered(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec,
                              const __Kvo_CDSTUPoint& key, bool check)
{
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
    // Zeroed first because the whole record later becomes a cache key compared byte by byte; bytes
    // the provider might leave unwritten must not vary.
    std::memset(&compressed, 0, sizeof compressed);
    r = kind == DstuKind::sign ? Kvo_DSTUGetPublicKey(ctx, &compressed, 1)
                               : Kvo_DSTUDHGetPublicKey(ctx, &compressed, 1);
    if (r != 0) {
        return r;
    }
    // The caller's record is replaced only after both provider calls succeed; on an earlier return
    // it still holds the two coordinates as given.
    std::memcpy(&key, &compressed, sizeof key);
    // The point on the context is the same one; remember its compressed record as checked too.
    if (check) {
        // The first call remembered the two-coordinate bytes, which do not match the compressed
        // ones. With this entry, setting the rewritten key again skips the costly check.
        rememberCheck(publicKind(kind), &rec, sizeof rec, &key, sizeof key);
    }
    return 0;
}

CSPStatus setPublicAnyForm(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec,
                           __Kvo_CDSTUPoint& key, bool check)
{
    if (pointYLength(key) != 0) {
        // Both coordinates given: the key is kept compressed, computed properly from them.
        return setUncompressedPublic(kind, ctx, rec, key, check);
    }
    return setPublicRemembered(kind, ctx, rec, key, check);
}

void rememberGeneratedPublic(DstuKind kind, const __Kvo_CDSTUDomainParams& rec, const __Kvo_CDSTUPoint& key)
{
    rememberCheck(publicKind(kind), &rec, sizeof rec, &key, sizeof key);
}

CSPStatus generateBasePoint(DstuKind kind, CSPHandle ctx, __Kvo_CDSTUDomainParams& params, int compressed,
                            __Kvo_CDSTUPoint* out)
{
    CSPStatus r = kind == DstuKind::sign ? Kvo_DSTUGenerateBasePoint(ctx) : Kvo_DSTUDHGenerateBasePoint(ctx);
    if (r == 0) {
        r = kind == DstuKind::sign ? Kvo_DSTUGetParams(ctx, &params, compressed)
                                   : Kvo_DSTUDHGetParams(ctx, &params, compressed);
    }
    if (r == 0 && out != nullptr) {
        // The copy comes from the record just read back, so out has the same form, compressed or
        // not, as the point in params. It starts at byte 20 + 2 * 257 = 534 and takes 514 bytes,
        // ending where the signature length begins at 1048.
        std::memcpy(out, paramsBasePoint(params), sizeof *out);
    }
    return r;
}

CSPStatus generateKeyPair(DstuKind kind, CSPHandle ctx, const __Kvo_CDSTUDomainParams& rec, int compressed,
                          __Kvo_CDSTUPoint& keyY, __Kvo_CDSTUBigNum& keyX, __Kvo_CDSTUPoint* y,
                          __Kvo_CDSTUBigNum* x)
{
    const bool sign = kind == DstuKind::sign;
    CSPStatus r = sign ? Kvo_DSTUGenerateKeys(ctx) : Kvo_DSTUDHGenerateKeys(ctx);
    if (r == 0) {
        r = sign ? Kvo_DSTUGetPublicKey(ctx, &keyY, compressed)
                 : Kvo_DSTUDHGetPublicKey(ctx, &keyY, compressed);
    }
    if (r == 0) {
        r = sign ? Kvo_DSTUGetPrivateKey(ctx, &keyX) : Kvo_DSTUDHGetPrivateKey(ctx, &keyX);
    }
    if (r != 0) {
        return r;
    }
    // Remembered in the form that compressed asked for; the same point presented in the other form
    // is a different byte string and misses this entry.
    rememberGeneratedPublic(kind, rec, keyY);
    if (y != nullptr) {
        std::memcpy(y, &keyY, sizeof keyY);
    }
    if (x != nullptr) {
        std::memcpy(x, &keyX, sizeof keyX);
    }
    return 0;
}

} // namespace kvo::pkiapi
