// DSTU 4145 key-agreement wrapper over the forwarding library.
#include <pkiapi/TCNSDstuDH.h>

#include <cstring>

#include <platform/secure_zero.h>

#include "check_cache_impl.h"
#include "dstu_records_impl.h"
#include "dstu_setup_impl.h"

using kvo::pkiapi::DstuKind;

namespace {

// Derives a 32-byte shared key from a held private key and a peer's public key, through one
// provider context created on first need. The setters keep copies of the S-block and parameters in
// the object, and initCSP brings the context up to date with them before key work. Parameters
// therefore go in before keys, and keys before getEncodeKey. Unlike the peer's key, the object's
// own keys are checked only when checkFlag is set.
constexpr CSPStatus kNoParams = -11002;

} // namespace

TCNSDstuDH::TCNSDstuDH() : ctx_(0), parsSet_(false)
{
    clear();
}

TCNSDstuDH::TCNSDstuDH(const __Kvo_CDSTUDomainParams* params, const void* sblock) : ctx_(0), parsSet_(false)
{
    clear();
    setSBlock(sblock);
    setPars(params);
}

TCNSDstuDH::~TCNSDstuDH()
{
    destroyCSP();
    kvo::platform::secureZero(&keyX_, sizeof keyX_);
}

void TCNSDstuDH::clear()
{
    std::memset(&params_, 0, sizeof params_);
    std::memset(sblock_, 0, sizeof sblock_);
    sblockHeld_ = false;
    std::memset(&keyY_, 0, sizeof keyY_);
    kvo::platform::secureZero(&keyX_, sizeof keyX_);
    // Checking of the object's own keys is off until a caller sets this flag; getEncodeKey does
    // not consult it.
    checkFlag = 0;
    compressedFlag = 1;
    parsSet_ = false;
}

void TCNSDstuDH::destroyCSP()
{
    if (ctx_ != 0) {
        Kvo_DSTUDHDestroyCtx(ctx_);
        ctx_ = 0;
    }
    // Parameters belong to the context that is gone, so the next initCSP must put them on the new
    // one.
    parsSet_ = false;
}

bool TCNSDstuDH::empty() const
{
    return kvo::pkiapi::paramsM(params_) == 0;
}

__Kvo_CDSTUDomainParams TCNSDstuDH::setupRecord() const
{
    return kvo::pkiapi::setupRecord(params_);
}

// With no context yet, 0 means only that the record was stored, not that the provider accepted it.
// On a live context the parameters take effect at once and its keys have to be set again.
KvoStatus TCNSDstuDH::setPars(const __Kvo_CDSTUDomainParams* params)
{
    if (params == nullptr) {
        return dstuCSPMapError(-11001);
    }
    std::memcpy(&params_, params, sizeof params_);
    parsSet_ = false;
    if (ctx_ == 0) {
        return 0;
    }
    const CSPStatus r = kvo::pkiapi::setParamsRemembered(DstuKind::dh, ctx_, setupRecord(), checkFlag != 0);
    parsSet_ = r == 0;
    return dstuCSPMapError(r);
}

bool TCNSDstuDH::getPars(__Kvo_CDSTUDomainParams* params)
{
    if (empty() || params == nullptr) {
        return false;
    }
    std::memcpy(params, &params_, sizeof *params);
    return true;
}

void TCNSDstuDH::setSBlock(const void* sblock)
{
    if (!kvo::pkiapi::sblockChanges(sblock_, sblockHeld_, sblock)) {
        return;
    }
    destroyCSP();
    kvo::pkiapi::holdSBlock(sblock_, sblockHeld_, sblock);
}

// Succeeds without parameters too, leaving a bare context. If the provider refuses them, the
// context is kept with parsSet_ false, and the next call tries them again.
KvoStatus TCNSDstuDH::initCSP()
{
    if (ctx_ == 0) {
        const CSPStatus r = Kvo_DSTUDHCreateCtx(&ctx_, heldSBlock());
        if (r != 0) {
            ctx_ = 0;
            return dstuCSPMapError(r);
        }
    }
    // Setting parameters makes the provider forget the keys: once per context, not before every
    // operation (a shared key asked after the keys were set must still find them).
    if (empty() || parsSet_) {
        return 0;
    }
    const CSPStatus r = kvo::pkiapi::setParamsRemembered(DstuKind::dh, ctx_, setupRecord(), true);
    parsSet_ = r == 0;
    return dstuCSPMapError(r);
}

// A null key is skipped. Each held copy is updated only after the provider took that key, so when
// x is refused the new y remains, both on the context and in keyY_.
KvoStatus TCNSDstuDH::setXY(__Kvo_CDSTUPoint* y, const __Kvo_CDSTUBigNum* x)
{
    const KvoStatus st = initCSP();
    if (st != 0) {
        return st;
    }
    const __Kvo_CDSTUDomainParams rec = setupRecord();
    const bool check = checkFlag != 0;
    if (y != nullptr) {
        const CSPStatus r = kvo::pkiapi::setPublicAnyForm(DstuKind::dh, ctx_, rec, *y, check);
        if (r != 0) {
            return dstuCSPMapError(r);
        }
        std::memcpy(&keyY_, y, sizeof keyY_);
    }
    if (x != nullptr) {
        const CSPStatus r = Kvo_DSTUDHSetPrivateKey(ctx_, x, check ? 1 : 0);
        if (r != 0) {
            return dstuCSPMapError(r);
        }
        std::memcpy(&keyX_, x, sizeof keyX_);
    }
    return 0;
}

KvoStatus TCNSDstuDH::generateBasePoint(__Kvo_CDSTUPoint* out)
{
    const KvoStatus st = initCSP();
    if (st != 0) {
        return st;
    }
    return dstuCSPMapError(
        kvo::pkiapi::generateBasePoint(DstuKind::dh, ctx_, params_, static_cast<int>(compressedFlag), out));
}

KvoStatus TCNSDstuDH::generateXY(__Kvo_CDSTUPoint* y, __Kvo_CDSTUBigNum* x)
{
    const KvoStatus st = initCSP();
    if (st != 0) {
        return st;
    }
    return dstuCSPMapError(kvo::pkiapi::generateKeyPair(
        DstuKind::dh, ctx_, setupRecord(), static_cast<int>(compressedFlag), keyY_, keyX_, y, x));
}

KvoStatus TCNSDstuDH::getEncodeKey(const __Kvo_CDSTUPoint* peer, void* out32)
{
    const KvoStatus st = initCSP();
    if (st != 0) {
        return st;
    }
    if (peer == nullptr) {
        return dstuCSPMapError(-11001);
    }
    // The peer's key is outside input: it is always checked (on the curve, order n) unless these
    // very bytes passed that check under these parameters before.
    const __Kvo_CDSTUDomainParams rec = setupRecord();
    // The first use of a peer key passes 1 and is remembered on success; a later call that finds
    // the entry passes 0. A refused key is not remembered, so it is checked again next time.
    const bool run =
        !kvo::pkiapi::checkPassed(kvo::pkiapi::CheckKind::dhPublic, &rec, sizeof rec, peer, sizeof *peer);
    const CSPStatus r = Kvo_DSTUDHGetSharedKey(ctx_, peer, run ? 1 : 0, static_cast<uint8_t*>(out32));
    if (r == 0 && run) {
        kvo::pkiapi::rememberCheck(kvo::pkiapi::CheckKind::dhPublic, &rec, sizeof rec, peer, sizeof *peer);
    }
    return dstuCSPMapError(r);
}

KvoStatus TCNSDstuDH::duplicate(TCNSDstuDH& target)
{
    if (ctx_ == 0) {
        return dstuCSPMapError(kNoParams);
    }
    if (&target == this) {
        return 0;
    }
    // The flags go first because setPars reads the target's checkFlag when the target already has
    // a context.
    target.checkFlag = checkFlag;
    target.compressedFlag = compressedFlag;
    target.setSBlock(heldSBlock());
    KvoStatus st = target.setPars(&params_);
    if (st != 0) {
        return st;
    }
    // A target without a context has only stored the parameters so far; this creates the context
    // and puts them on before the keys arrive.
    st = target.initCSP();
    if (st != 0) {
        return st;
    }
    return kvo::pkiapi::giveHeldKeys(target, keyY_, keyX_);
}
