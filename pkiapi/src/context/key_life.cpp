// Key life cycle steps of the container context over its key container: generation, due keys,
// the default-keys check and the key records handed to clients.
#include "key_life_impl.h"

#include <algorithm>

#include <baselib/status_codes.h>
#include <baselib/udate.h>
#include <pkiapi/TKvoUpdateBracket.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/x509/TKvo509.h>

namespace kvo::pkiapi {

namespace {

// Fresh key-agreement parameters when neither the caller nor the container gives any: DSTU 4145
// on standard curve 10.
constexpr uint16_t kFreshEncodeWord = 0x40A;

// Does nothing when either pointer is null, so callers may pass an optional output and a key that
// was never made; out then keeps its old contents.
void copyId(TCIdentifier* out, TCPrivateKey* key)
{
    if (out != nullptr && key != nullptr) {
        out->copy(*key->getID());
    }
}

// Turns only the first length bytes of value. A length of 0 leaves the number as it is, which is
// why convertKeyRecord can pass an absent y without testing for it.
void reverseNum(__Kvo_CDSTUBigNum& n)
{
    std::reverse(n.value, n.value + n.length);
}

// Both keys must be non-null. Two empty identifiers do not count as equal, so keys that have no
// identifier yet are not taken for one shared key.
bool sameKeyId(TCPrivateKey* a, TCPrivateKey* b)
{
    return a->getID()->getSize() > 0 && a->getID()->compare(*b->getID()) == 0;
}

} // namespace

bool nextKeyShared(const TCBaseUserKeysContext& ctx)
{
    TCPrivateKey* sign = ctx.newSignKey();
    TCPrivateKey* ka = ctx.newEncodeKey();
    return sign != nullptr && ka != nullptr && sameKeyId(ka, sign);
}

KvoStatus checkUsable(const TCBaseUserKeysContext& ctx)
{
    // Emptiness is tested first, so an empty container answers KVO_E_NO_DATA whatever encoded()
    // would say.
    if (ctx.empty()) {
        return KVO_E_NO_DATA;
    }
    return ctx.encoded() ? KVO_E_CTX_ENCODED : 0;
}

// The profile bit only adds to kinds asked for explicitly. For example, 0x40000 gives 0x20000
// without default key-agreement parameters and 0x30000 with them.
unsigned nextKeysSelection(unsigned flags, bool hasDefEncodePars)
{
    unsigned kinds = flags & (kKeysSign | kKeysAgreement);
    if ((flags & kKeysByProfile) != 0) {
        kinds |= kKeysSign;
        if (hasDefEncodePars) {
            kinds |= kKeysAgreement;
        }
    }
    return kinds;
}

// Starts from the requested kinds and only removes some, so a kind not asked for is never added.
// For example, 0x38000 on a container whose one active key serves both roles gives 0x20000: the
// signing key's change covers that key.
unsigned changeKeysSelection(unsigned flags, const TCBaseUserKeysContext& ctx)
{
    unsigned kinds = flags & (kKeysSign | kKeysAgreement);
    if ((flags & kKeysOnlyExisting) == 0) {
        return kinds;
    }
    TCPrivateKey* sign = ctx.actSignKey();
    TCPrivateKey* ka = ctx.actEncodeKey();
    if (sign == nullptr) {
        kinds &= ~kKeysSign;
    }
    // The null test on sign must come before sameKeyId, which dereferences both keys.
    const bool ownEncodeKey = ka != nullptr && (sign == nullptr || !sameKeyId(ka, sign));
    if (!ownEncodeKey) {
        kinds &= ~kKeysAgreement;
    }
    return kinds;
}

// Unlike generateEncodeKey, this opens no update bracket and treats KVO_E_KEY_EXISTS as a failure.
// An early return skips the save but does not itself undo a UID or signing key already made.
KvoStatus generateContainerNextKeys(TCBaseUserKeysContext& ctx, unsigned flags)
{
    if (ctx.empty()) {
        ctx.initID(false);
    }
    const unsigned kinds = nextKeysSelection(flags, ctx.getDefEncodePars() != nullptr);
    if ((kinds & kKeysSign) != 0) {
        const KvoStatus st = ctx.generateNewSignKeys(nullptr, nullptr);
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    if ((kinds & kKeysAgreement) != 0) {
        const KvoStatus st = ctx.generateNewEncodeKeys(nullptr, nullptr, false);
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    // Runs once both keys can exist and before update, so the identifier that gets saved is the
    // final one.
    ctx.fitEncodeKeyID(nullptr, nullptr);
    return ctx.update();
}

KvoStatus generateEncodeKey(TCBaseUserKeysContext& ctx, TCIdentifier* newID, const TCBaseDomainPars* pars)
{
    // Opened before initID so that a UID given to an empty container is also taken back when a
    // later step returns without commit.
    TKvoUpdateBracket bracket(ctx);
    if (ctx.empty()) {
        ctx.initID(false);
    }
    // Declared at function level because pars may point to it until the generation below has run.
    TCDSTUDomainPars fresh;
    bool ownPars = true;
    if (pars == nullptr && ctx.getDefEncodePars() != nullptr) {
        pars = ctx.getDefEncodePars();
        ownPars = false;
    } else if (pars == nullptr) {
        const KvoStatus st = fresh.setAlgID(kFreshEncodeWord);
        if (st != 0) {
            return st;
        }
        pars = &fresh;
    }
    const KvoStatus st = ctx.generateNewEncodeKeys(pars, nullptr, ownPars);
    // With KVO_E_KEY_EXISTS the container already holds a new key, so newEncodeKey() below yields
    // that one and its identifier is what the caller gets.
    if (bxl::isFailure(st) && st != KVO_E_KEY_EXISTS) {
        return st;
    }
    copyId(newID, ctx.newEncodeKey());
    return bracket.commit();
}

bool keyDue(TCBaseUserKeysContext& ctx, TCPrivateKey* key, TCString& name)
{
    TKvo509* cert = ctx.findCert(key);
    // A key without a certificate is not due, and name keeps what it held.
    if (cert == nullptr) {
        return false;
    }
    name = cert->commonName();
    return u_time(false) >= cert->getNotBefore_time(false);
}

// Expects at least one kind bit: with neither set the answer is the key-agreement text. The
// strings are literals, so the caller frees nothing.
const char* activatedKindsText(unsigned bits)
{
    const bool sign = (bits & kKeysSign) != 0;
    const bool ka = (bits & kKeysAgreement) != 0;
    if (sign && ka) {
        return "ЭЦП и связи";
    }
    return sign ? "ЭЦП" : "связи";
}

// Looks at the key-agreement certificate first, then at the container's own one. Each half is
// skipped when a new key of its kind is already waiting.
KvoStatus checkDefaultKeys(TCBaseUserKeysContext& ctx, int days, TVmNDefKeysChkInfo* info)
{
    const KvoStatus usable = checkUsable(ctx);
    if (usable != 0) {
        return usable;
    }
    TVmNDefKeysChkInfo local;
    // The local record stands in for a null info, so the code below writes without testing. The
    // reset follows the usability check, so a refused container leaves the caller's record
    // untouched.
    TVmNDefKeysChkInfo& out = info != nullptr ? *info : local;
    out = TVmNDefKeysChkInfo();
    KvoStatus result = 0;

    TKvo509* kaCert = ctx.newEncodeKey() == nullptr ? ctx.findCert(ctx.actEncodeKey()) : nullptr;
    if (kaCert != nullptr) {
        out.flags |= kKeysAgreement;
        // Start keys are tested before expiry, so they are reported as such even when their
        // certificate has also run out.
        if (kaCert->isStart()) {
            out.encodeStatus = KVO_W_START_KEYS;
        } else if (kaCert->isExpired_l(days)) {
            out.encodeNotAfter = static_cast<int32_t>(kaCert->getNotAfter_time(false));
            out.encodeStatus = KVO_W_CERT_EXPIRING;
        } else {
            out.flags = 0;
        }
        result = out.encodeStatus;
    }

    TCX509ObjBuffer* ownItem = ctx.getSelfActCrtBuff();
    TKvo509* own = ownItem != nullptr ? ownItem->asX509() : nullptr;
    // When one certificate serves both roles it was judged above, and own != kaCert keeps it from
    // being reported twice.
    if (own != nullptr && ctx.newSignKey() == nullptr && own != kaCert) {
        if (own->isStart()) {
            out.flags |= kKeysSign;
            out.signNotAfter = static_cast<int32_t>(own->getNotAfter_time(false));
            out.signStatus = KVO_W_START_KEYS;
            if ((own->getFlags() & kCertDiffEncode) != 0) {
                out.flags |= kKeysAgreement;
                out.encodeStatus = KVO_W_START_KEYS;
            }
        } else if (own->isExpired_l(days)) {
            // With days 0 an expired certificate is an error and sets no signing flag; with days
            // 30, one caught by the look-ahead gives a warning and the flag.
            if (days == 0) {
                out.signStatus = KVO_E_CERT_EXPIRED;
            } else {
                out.flags |= kKeysSign;
                out.signStatus = KVO_W_CERT_EXPIRING;
            }
        }
        // A signing finding outranks the key-agreement one in the returned status; without one,
        // the earlier result stands.
        if (out.signStatus != 0) {
            result = out.signStatus;
        }
    }
    return result;
}

KvoStatus fillKeyRecord(TCBaseUserKeysContext& ctx, TCPrivateKey* key, __Kvo_CDSTUDomainKey* rec,
                        bool convert)
{
    if (key == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (rec == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (key->getDomainPars() == nullptr) {
        ctx.setupVolatileParams();
    }
    const KvoStatus st = key->getAPIKeys(rec);
    if (st != 0) {
        return st;
    }
    setContainerUid(rec->containerUid, ctx.header().uid());
    // Parameters may still be absent after the setup above, hence the second test. The UID is
    // already most significant byte first, and the conversion does not touch it.
    if (convert && key->getDomainPars() != nullptr) {
        convertKeyRecord(*rec, key->getDomainPars()->algWord());
    }
    return 0;
}

// Apply once per record: a second call turns the numbers back. For example, 0x2410 also turns b,
// 0x2400 does not, and 0x40A changes nothing.
void convertKeyRecord(__Kvo_CDSTUDomainKey& rec, uint16_t algWord)
{
    if ((algWord & KVO_ALG_LITTLE_ENDIAN) == 0) {
        return;
    }
    reverseNum(rec.privateKey);
    reverseNum(rec.publicKey.x);
    reverseNum(rec.publicKey.y);
    if ((algWord & KVO_ALG_BASE_POINT) != 0) {
        reverseNum(rec.params.params.p.x);
        reverseNum(rec.params.params.p.y);
    }
    if ((algWord & (KVO_ALG_DSTU | KVO_ALG_EXPLICIT)) == (KVO_ALG_DSTU | KVO_ALG_EXPLICIT)) {
        reverseNum(rec.params.params.b);
    }
}

void setContainerUid(__Kvo_CDSTUBigNum& num, uint64_t uid)
{
    uint8_t be[8];
    for (int i = 0; i < 8; ++i) {
        // Shifts run from 56 down to 0, so UID 1 becomes seven zero bytes and then 1. Leading
        // zeros are kept and the length stays 8.
        be[i] = static_cast<uint8_t>(uid >> (56 - 8 * i));
    }
    num = __Kvo_CDSTUBigNum();
    num.length = 8;
    std::copy(be, be + 8, num.value);
}

} // namespace kvo::pkiapi
