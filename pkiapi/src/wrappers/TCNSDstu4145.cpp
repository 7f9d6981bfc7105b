// DSTU 4145 signature wrapper over the forwarding library.
#include <pkiapi/TCNSDstu4145.h>

#include <cstring>

#include <pkicore/keys/dstu_support.h>
#include <platform/secure_zero.h>

#include "bytes_impl.h"
#include "check_cache_impl.h"
#include "dstu_records_impl.h"
#include "dstu_setup_impl.h"
#include "verifier_pool_impl.h"

using kvo::pkiapi::DstuKind;
using kvo::pkiapi::u8;

namespace {

// Signs and verifies with DSTU 4145 through two provider contexts, one for signatures and one for
// hashing, while the object keeps its own copies of the S-block, parameters and keys. Parameters
// go in first, then keys through setXY or generateXY, because new parameters cost the context its
// keys. Signing and verifying then take a ready hash, raw data or the running hash. A context that
// has held only a checked public key can go to a shared pool instead of being destroyed, and three
// flags track its state for that.
constexpr CSPStatus kNoHashCtx = -10008;
constexpr CSPStatus kBadDstuCtx = -11010;
constexpr std::size_t kHashSize = 32;
// A remembered private-key check: the key's 8-byte digest, then the public key it matched.
constexpr std::size_t kTagSize = 8 + sizeof(__Kvo_CDSTUPoint);

} // namespace

TCNSDstu4145::TCNSDstu4145() : signCtx_(0), hashCtx_(0), parsSet_(false), poolable_(false), privateSet_(false)
{
    clear();
}

// Creates nothing in the provider: signCtx_ is still 0, so setPars only copies the record. Its
// status is dropped, and null parameters leave the object empty().
TCNSDstu4145::TCNSDstu4145(const __Kvo_CDSTUDomainParams* params, const void* sblock)
    : signCtx_(0), hashCtx_(0), parsSet_(false), poolable_(false), privateSet_(false)
{
    clear();
    setSBlock(sblock);
    setPars(params);
}

TCNSDstu4145::~TCNSDstu4145()
{
    destroySignCtx();
    destroyHeshCtx();
    kvo::platform::secureZero(&keyX_, sizeof keyX_);
}

// Leaves both context handles alone. poolable_ must fall because the values a context is filed
// under are gone; privateSet_ stays because a live context may still hold a private key.
void TCNSDstu4145::clear()
{
    std::memset(&params_, 0, sizeof params_);
    std::memset(sblock_, 0, sizeof sblock_);
    sblockHeld_ = false;
    std::memset(&keyY_, 0, sizeof keyY_);
    kvo::platform::secureZero(&keyX_, sizeof keyX_);
    checkFlag_ = 1;
    compressedFlag_ = 1;
    parsSet_ = false;
    poolable_ = false;
}

void TCNSDstu4145::destroySignCtx()
{
    if (signCtx_ != 0) {
        // The pool entry is keyed by the S-block, setup record and keyY_ held at this moment, so a
        // caller must get here, or clear poolable_, before changing them. Once given away, the
        // handle is no longer this object's to destroy.
        if (poolable_) {
            kvo::pkiapi::giveVerifier(heldSBlock(), setupRecord(), keyY_, signCtx_);
        } else {
            Kvo_DSTUDestroyCtx(signCtx_);
        }
        signCtx_ = 0;
    }
    parsSet_ = false;
    poolable_ = false;
    privateSet_ = false;
}

void TCNSDstu4145::destroyHeshCtx()
{
    if (hashCtx_ != 0) {
        Kvo_CSPG3411DestroyCtx(hashCtx_);
        hashCtx_ = 0;
    }
}

bool TCNSDstu4145::empty() const
{
    return kvo::pkiapi::paramsM(params_) == 0;
}

__Kvo_CDSTUDomainParams TCNSDstu4145::setupRecord() const
{
    return kvo::pkiapi::setupRecord(params_);
}

// Without a context, 0 means only that the record was copied; the provider sees it at the next
// initSignCSP. With a live context the parameters go on at once, and the keys must be set again.
KvoStatus TCNSDstu4145::setPars(const __Kvo_CDSTUDomainParams* params)
{
    if (params == nullptr) {
        return dstuCSPMapError(-11001);
    }
    std::memcpy(&params_, params, sizeof params_);
    parsSet_ = false;
    poolable_ = false;
    if (signCtx_ == 0) {
        return 0;
    }
    return initSignCSP();
}

int TCNSDstu4145::getPars(__Kvo_CDSTUDomainParams* params, bool withBasePoint)
{
    if (empty() || params == nullptr) {
        return 0;
    }
    std::memcpy(params, &params_, sizeof *params);
    if (withBasePoint) {
        return static_cast<int>(DSTU_PackBasePoint(params, 0));
    }
    return 1;
}

void TCNSDstu4145::setSBlock(const void* sblock)
{
    if (!kvo::pkiapi::sblockChanges(sblock_, sblockHeld_, sblock)) {
        return;
    }
    // The signature context's hash takes its S-block at creation: make it again on next use.
    destroySignCtx();
    // Stored after destroySignCtx, which needs the old S-block to file a poolable context
    // correctly.
    kvo::pkiapi::holdSBlock(sblock_, sblockHeld_, sblock);
}

// Creates the context if it is missing, then puts on the held parameters. Without parameters it
// still succeeds and leaves a bare context. When the provider refuses them, parsSet_ stays false,
// so the next call tries again.
KvoStatus TCNSDstu4145::initSignCSP()
{
    if (signCtx_ == 0) {
        const CSPStatus r = Kvo_DSTUCreateCtx(&signCtx_, heldSBlock());
        if (r != 0) {
            signCtx_ = 0;
            return dstuCSPMapError(r);
        }
        poolable_ = false;
        privateSet_ = false;
    }
    // Setting parameters makes the provider forget the keys, so the held parameters go onto a
    // context once, not again before every key operation.
    if (empty() || parsSet_) {
        return 0;
    }
    const CSPStatus r =
        kvo::pkiapi::setParamsRemembered(DstuKind::sign, signCtx_, setupRecord(), checkFlag_ != 0);
    parsSet_ = r == 0;
    return dstuCSPMapError(r);
}

// Sets one key or both; a null one is skipped. The public key goes first, since the private key is
// checked against it. If x is then refused, the new y stays set.
KvoStatus TCNSDstu4145::setXY(__Kvo_CDSTUPoint* y, const __Kvo_CDSTUBigNum* x)
{
    // A pooled context counts as already checked, so the pool is tried only for a public key alone
    // with checking on.
    const bool verifierOnly = y != nullptr && x == nullptr && checkFlag_ != 0 && !empty();
    if (verifierOnly && kvo::pkiapi::pointYLength(*y) == 0) {
        // A context that already holds these parameters and this key, checked, is taken as it is.
        const CSPHandle pooled = kvo::pkiapi::takeVerifier(heldSBlock(), setupRecord(), *y);
        if (pooled != 0) {
            // Must precede the copy into keyY_: an old poolable context has to be filed under its
            // own key, not the new one.
            destroySignCtx();
            signCtx_ = pooled;
            parsSet_ = true;
            std::memcpy(&keyY_, y, sizeof keyY_);
            poolable_ = true;
            return 0;
        }
    }
    // Cleared before a step can fail, so an early return cannot leave a half-set context marked
    // for the pool.
    poolable_ = false;
    KvoStatus st = initSignCSP();
    if (st != 0) {
        return st;
    }
    const __Kvo_CDSTUDomainParams rec = setupRecord();
    const bool check = checkFlag_ != 0;
    if (y != nullptr) {
        const CSPStatus r = kvo::pkiapi::setPublicAnyForm(DstuKind::sign, signCtx_, rec, *y, check);
        if (r != 0) {
            return dstuCSPMapError(r);
        }
        std::memcpy(&keyY_, y, sizeof keyY_);
    }
    if (x != nullptr) {
        // Marked ahead of the provider call, so even a refused private key bars this context from
        // the pool.
        privateSet_ = true;
        // The match of private and public key is checked once per key pair and parameters; what
        // is remembered is a keyed digest of the private key, never the key.
        // Only for a public key set in this same call, so the context surely holds the key the
        // remembered check was made against.
        uint8_t tag[kTagSize];
        const bool digested = check && y != nullptr && kvo::pkiapi::secretDigest(x, sizeof *x, tag);
        bool remembered = false;
        if (digested) {
            // The whole public point follows the 8 digest bytes, so the same private key with
            // another public key is a different entry and is checked in full.
            std::memcpy(tag + 8, &keyY_, sizeof keyY_);
            remembered = kvo::pkiapi::checkPassed(kvo::pkiapi::CheckKind::signPrivate, &rec, sizeof rec, tag,
                                                  sizeof tag);
        }
        // With checking on, a first setXY(y, x) passes 1 and is remembered on success; a repeat
        // that finds the entry passes 0. If no digest could be made, the check runs and nothing is
        // remembered.
        const bool run = check && !remembered;
        const CSPStatus r = Kvo_DSTUSetPrivateKey(signCtx_, x, run ? 1 : 0);
        if (r != 0) {
            return dstuCSPMapError(r);
        }
        if (run && digested) {
            kvo::pkiapi::rememberCheck(kvo::pkiapi::CheckKind::signPrivate, &rec, sizeof rec, tag,
                                       sizeof tag);
        }
        kvo::platform::secureZero(tag, 8);
        std::memcpy(&keyX_, x, sizeof keyX_);
    }
    // Only a context that never held a private key may be reused by another wrapper.
    poolable_ = verifierOnly && !privateSet_;
    return 0;
}

KvoStatus TCNSDstu4145::generateBasePoint(__Kvo_CDSTUPoint* out)
{
    KvoStatus st = initSignCSP();
    if (st != 0) {
        return st;
    }
    poolable_ = false;
    return dstuCSPMapError(kvo::pkiapi::generateBasePoint(DstuKind::sign, signCtx_, params_,
                                                          static_cast<int32_t>(compressedFlag_), out));
}

KvoStatus TCNSDstu4145::generateXY(__Kvo_CDSTUPoint* y, __Kvo_CDSTUBigNum* x)
{
    KvoStatus st = initSignCSP();
    if (st != 0) {
        return st;
    }
    poolable_ = false;
    privateSet_ = true;
    return dstuCSPMapError(kvo::pkiapi::generateKeyPair(
        DstuKind::sign, signCtx_, setupRecord(), static_cast<int>(compressedFlag_), keyY_, keyX_, y, x));
}

// Uses a temporary context, so signCtx_ and its keys are untouched. Null params means the held
// ones. The length is computed from the record read back from the provider; empty parameters or a
// provider failure give 0.
uint32_t TCNSDstu4145::getSignLength(const __Kvo_CDSTUDomainParams* params)
{
    const __Kvo_CDSTUDomainParams* src = params != nullptr ? params : &params_;
    if (kvo::pkiapi::paramsM(*src) == 0) {
        return 0;
    }
    const __Kvo_CDSTUDomainParams rec = kvo::pkiapi::setupRecord(*src);
    CSPHandle tmp = 0;
    if (Kvo_DSTUCreateCtx(&tmp, nullptr) != 0) {
        return 0;
    }
    uint32_t bits = 0;
    if (kvo::pkiapi::setParamsRemembered(DstuKind::sign, tmp, rec, checkFlag_ != 0) == 0) {
        __Kvo_CDSTUDomainParams back;
        std::memset(&back, 0, sizeof back);
        if (Kvo_DSTUGetParams(tmp, &back, 1) == 0) {
            bits = kvo::pkiapi::paramsSignLength(back);
        }
    }
    Kvo_DSTUDestroyCtx(tmp);
    return bits;
}

// Null keeps the current S-block. A different one also drops the signature context, so its keys
// must be set again before signing. A hash in progress is discarded.
KvoStatus TCNSDstu4145::beginHash(const void* sblock)
{
    if (sblock != nullptr) {
        setSBlock(sblock);
    }
    destroyHeshCtx();
    CSPStatus r = Kvo_CSPG3411CreateCtx(&hashCtx_, heldSBlock());
    if (r != 0) {
        hashCtx_ = 0;
        return v32CSPMapError(r);
    }
    return v32CSPMapError(Kvo_CSPG3411Begin(hashCtx_));
}

KvoStatus TCNSDstu4145::updateHash(const void* data, int length)
{
    if (hashCtx_ == 0) {
        return v32CSPMapError(kNoHashCtx);
    }
    // Refused before the cast, where -1 would become the largest std::size_t.
    if (length < 0) {
        return v32CSPMapError(-10002);
    }
    return v32CSPMapError(Kvo_CSPG3411Update(hashCtx_, u8(data), static_cast<std::size_t>(length)));
}

KvoStatus TCNSDstu4145::getHash(void* out32)
{
    if (hashCtx_ == 0) {
        return v32CSPMapError(kNoHashCtx);
    }
    uint32_t len = kHashSize;
    return v32CSPMapError(Kvo_CSPG3411Final(hashCtx_, u8(out32), &len));
}

KvoStatus TCNSDstu4145::setHash(const void* value32)
{
    if (hashCtx_ == 0) {
        return v32CSPMapError(kNoHashCtx);
    }
    return v32CSPMapError(Kvo_CSPG3411SetHesh(hashCtx_, u8(value32), kHashSize));
}

// The length is set before the hash is asked for, so without a hash context out is still a zero
// number of length 32.
KvoStatus TCNSDstu4145::getHash(__Kvo_CDSTUBigNum* out, bool reverse)
{
    std::memset(out, 0, sizeof *out);
    kvo::pkiapi::setNumLength(*out, kHashSize);
    const KvoStatus st = getHash(kvo::pkiapi::numValue(*out));
    if (st == 0 && reverse) {
        Kvo_DSTUReverseByteOrder(kvo::pkiapi::numValue(*out), kHashSize);
    }
    return st;
}

KvoStatus TCNSDstu4145::setHash(const __Kvo_CDSTUBigNum* value)
{
    return setHash(kvo::pkiapi::numValue(*value));
}

KvoStatus TCNSDstu4145::produseSign(__Kvo_CDSTUBigNum* sig, bool reverse)
{
    __Kvo_CDSTUBigNum hash;
    const KvoStatus st = getHash(&hash, reverse);
    if (st != 0) {
        return st;
    }
    return produseSign(sig, &hash);
}

KvoStatus TCNSDstu4145::verifySign(const __Kvo_CDSTUBigNum* sig, bool reverse)
{
    __Kvo_CDSTUBigNum hash;
    const KvoStatus st = getHash(&hash, reverse);
    if (st != 0) {
        return st;
    }
    return verifySign(sig, &hash);
}

// Does not call initSignCSP: a context created here would have no private key, so setXY or
// generateXY must come first.
KvoStatus TCNSDstu4145::produseSign(__Kvo_CDSTUBigNum* sig, const __Kvo_CDSTUBigNum* hash)
{
    if (signCtx_ == 0) {
        return dstuCSPMapError(kBadDstuCtx);
    }
    return dstuCSPMapError(Kvo_DSTUSignHash(signCtx_, hash, sig));
}

KvoStatus TCNSDstu4145::verifySign(const __Kvo_CDSTUBigNum* sig, const __Kvo_CDSTUBigNum* hash)
{
    if (signCtx_ == 0) {
        return dstuCSPMapError(kBadDstuCtx);
    }
    return dstuCSPMapError(Kvo_DSTUVerifyHashSign(signCtx_, hash, sig));
}

// The provider hashes and signs in one call; hashCtx_ and a hash in progress there are not
// involved.
KvoStatus TCNSDstu4145::produseMemSign(const void* data, int length, __Kvo_CDSTUBigNum* sig)
{
    if (signCtx_ == 0) {
        return dstuCSPMapError(kBadDstuCtx);
    }
    if (length < 0) {
        return dstuCSPMapError(-11001);
    }
    return dstuCSPMapError(Kvo_DSTUSignData(signCtx_, u8(data), static_cast<uint32_t>(length), nullptr, sig));
}

KvoStatus TCNSDstu4145::verifyMemSign(const void* data, int length, const __Kvo_CDSTUBigNum* sig)
{
    if (signCtx_ == 0) {
        return dstuCSPMapError(kBadDstuCtx);
    }
    if (length < 0) {
        return dstuCSPMapError(-11001);
    }
    return dstuCSPMapError(
        Kvo_DSTUVerifyDataSign(signCtx_, u8(data), static_cast<uint32_t>(length), nullptr, sig));
}

KvoStatus TCNSDstu4145::duplicate(TCNSDstu4145& target)
{
    if (signCtx_ == 0 || &target == this) {
        return 0;
    }
    // Needs the self test above: on the same object this would destroy the hash context about to
    // be copied.
    target.destroyHeshCtx();
    if (hashCtx_ != 0) {
        const CSPStatus r = Kvo_CSPG3411DuplicateCtx(&target.hashCtx_, hashCtx_);
        if (r != 0) {
            target.hashCtx_ = 0;
            return v32CSPMapError(r);
        }
    }
    // A changed S-block drops the target's signature context, so it goes before the parameters.
    // The keys come last, because setting parameters makes the provider forget them.
    target.setSBlock(heldSBlock());
    KvoStatus st = target.setPars(&params_);
    if (st != 0) {
        return st;
    }
    return kvo::pkiapi::giveHeldKeys(target, keyY_, keyX_);
}
