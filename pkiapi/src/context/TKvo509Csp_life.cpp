// The container context's key life cycle: next keys, putting them into force, the default-keys
// check, signed requests for new keys, key changes, key records for clients, and issuing.
#include <pkiapi/TKvo509Csp.h>

#include <memory>
#include <vector>

#include <openssl/x509.h>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>
#include <platform/secure_zero.h>

#include "container_change_impl.h"
#include "key_life_impl.h"

using namespace kvo::pkiapi;

namespace {

// Puts a context's due new keys into force when the container registers an own certificate.
KvoStatus activateFor(TKvo509Csp* csp)
{
    return csp != nullptr ? csp->Kvo_ActivateDefaultNewKeys() : 0;
}
// The activator this library's replaced, for its unload.
TCBaseUserKeysContext::TKvoNewKeysActivator replacedActivator = nullptr;
const bool activatorRegistered =
    (replacedActivator = TCBaseUserKeysContext::setNewKeysActivator(&activateFor), true);

// A caller's buffer, or an internal one of kInternalRequestRoom bytes (with its own size) when the
// caller gives none.
struct RequestBuffer
{
    RequestBuffer(void*& buf, unsigned*& size)
    {
        if (buf == nullptr) {
            room.resize(kInternalRequestRoom);
            roomSize = kInternalRequestRoom;
            buf = room.data();
            size = &roomSize;
        }
    }
    std::vector<uint8_t> room;
    unsigned roomSize = 0;
};

TCIdentifier idOf(const TCASN1OctetString& os)
{
    return TCIdentifier(os.getData(), os.getLength());
}

} // namespace

KvoStatus TKvo509Csp::issueCrl(TKvoCrl* crl, long a, long b)
{
    if (crl == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return static_cast<KvoStatus>(crl->issue(this, b == -1 ? 0 : b, a));
}

KvoStatus TKvo509Csp::generate(TCIdentifier* newID)
{
    const KvoStatus st = iLogError(generateNextKeys(kKeysByProfile), "Генерация очередных ключей");
    if (!bxl::isFailure(st) && newID != nullptr && container()->newSignKey() != nullptr) {
        newID->copy(*container()->newSignKey()->getID());
    }
    return st;
}

KvoStatus TKvo509Csp::generateNextKeys(unsigned flags)
{
    return generateContainerNextKeys(*container(), flags);
}

KvoStatus TKvo509Csp::generateNewSignKeys(TCIdentifier* newID)
{
    TCBaseUserKeysContext* ctx = container();
    if (ctx->empty()) {
        ctx->initID(false);
    }
    const KvoStatus st = ctx->generateNewSignKeys(nullptr, nullptr);
    if (!bxl::isFailure(st) && newID != nullptr) {
        newID->copy(*ctx->newSignKey()->getID());
    }
    return st;
}

KvoStatus TKvo509Csp::generateNewEncodeKeysEx(TCIdentifier* newID, TCBaseDomainPars* pars)
{
    return generateEncodeKey(*container(), newID, pars);
}

KvoStatus TKvo509Csp::generateNewEncodeKeys(TCIdentifier* newID)
{
    return generateNewEncodeKeysEx(newID, nullptr);
}

KvoStatus TKvo509Csp::velmarCreateNextEncodeKey(__Kvo_CDSTUBigNum*)
{
    TCBaseUserKeysContext* ctx = container();
    if (ctx->empty()) {
        ctx->initID(false);
    }
    const KvoStatus st = ctx->generateNewEncodeKeys(nullptr, nullptr, false);
    if (bxl::isFailure(st)) {
        return st;
    }
    ctx->fitEncodeKeyID(nullptr, nullptr);
    return updateCtx();
}

KvoStatus TKvo509Csp::activateNextKeys(unsigned flags)
{
    // One change: keys whose save fails stay waiting, as the file holds them.
    return changeContainer(*this, [&]() -> KvoStatus {
        const KvoStatus st = container()->actualizeDefNewKeys(flags);
        if (!bxl::isFailure(st)) {
            // The held signing key was the former active key.
            reset();
        }
        return st;
    });
}

bool TKvo509Csp::needActivateKey(TCPrivateKey* key, TCString& name)
{
    return keyDue(*container(), key, name);
}

KvoStatus TKvo509Csp::Kvo_ActivateDefaultNewKeys()
{
    TCBaseUserKeysContext* ctx = container();
    if (ctx->empty()) {
        return KVO_E_NO_DATA;
    }
    TCString owner;
    unsigned bits = 0;
    if (needActivateKey(ctx->newSignKey(), owner)) {
        bits |= kKeysSign;
    }
    if (needActivateKey(ctx->newEncodeKey(), owner)) {
        bits |= kKeysAgreement;
    }
    if (bits == 0) {
        return 0;
    }
    // Put into force and saved once, as one change: a failed save leaves the keys waiting, whoever
    // asked, a client, the load or a certificate's store. The line says they are in force once the
    // change is in the file: after this save, or the save of the caller's bracket it runs in, and
    // never when either fails.
    const KvoStatus st = changeContainer(*this, [&]() -> KvoStatus {
        const KvoStatus done = activateNextKeys(bits);
        if (!bxl::isFailure(done)) {
            ctx->setModified(true);
            journalChange(static_cast<int>(KVO_I_KEYS_ACTIVATED),
                          "Введены в действие очередные ключи %s владельца \"%s\"", activatedKindsText(bits),
                          owner.c_str());
        }
        return done;
    });
    if (bxl::isFailure(st)) {
        return st;
    }
    return KVO_I_KEYS_ACTIVATED;
}

KvoStatus TKvo509Csp::Kvo_NeedChangeDefaultKeys(int days, TVmNDefKeysChkInfo* info)
{
    return checkDefaultKeys(*container(), days, info);
}

KvoStatus TKvo509Csp::Kvo_NeedSearchNewKeysCertificate(__Kvo_CDSTUBigNum* id)
{
    TCBaseUserKeysContext* ctx = container();
    if (ctx->empty()) {
        return KVO_E_NO_DATA;
    }
    TCPrivateKey* key = ctx->newSignKey();
    if (key == nullptr) {
        return 0;
    }
    if (id != nullptr) {
        Kvo_BNSet(id, key->getID()->buffPtr(), key->getID()->getSize(), 0);
    }
    return ctx->getSelfNewCrtBuff() == nullptr ? KVO_E_KEY_MISSING : 0;
}

KvoStatus TKvo509Csp::makeSignedRequest(TKvo509Req* req, void* buf, unsigned* size, unsigned flags)
{
    if (size == nullptr) {
        return 0;
    }
    if (req == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCBaseUserKeysContext* ctx = container();
    TCX509ObjBuffer* item = (flags & kSignByEncodeCert) == 0 ? ctx->getSelfActCrtBuff() : nullptr;
    if (item == nullptr) {
        item = ctx->findEncodeCertBuff(false, false);
    }
    TKvo509* signer = item != nullptr ? item->asX509() : nullptr;
    if (signer == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    signer->setCSP(this);
    TKvoSignedReq signedReq(req);
    const int signedSt = signedReq.x509Sign(signer);
    if (signedSt != 0) {
        return static_cast<KvoStatus>(signedSt);
    }
    if ((flags & kSignAttachCert) != 0 || signer->isStart()) {
        signedReq.addCert(signer, true);
    } else if ((flags & kSignAttachChain) != 0) {
        TCXCertsChain chain;
        loadChain(&chain);
        signedReq.assignCertChain(chain);
    }
    const NSKZ_PKCS7* p7 = signedReq.TKvoNPkcs7::get(false);
    const int n = p7 != nullptr ? i2d_NSKZ_PKCS7(p7, nullptr) : 0;
    if (n <= 0) {
        return KVO_E_DER_ENCODE;
    }
    if (static_cast<unsigned>(n) > *size) {
        *size = static_cast<unsigned>(n);
        return KVO_E_BUFFER_TOO_SMALL;
    }
    // A null buffer asks for the size only.
    if (buf != nullptr) {
        unsigned char* out = static_cast<unsigned char*>(buf);
        if (i2d_NSKZ_PKCS7(p7, &out) != n) {
            return KVO_E_DER_ENCODE;
        }
    }
    *size = static_cast<unsigned>(n);
    return 0;
}

KvoStatus TKvo509Csp::Kvo_GetDefKeysRequest(void* buf, unsigned* size, unsigned flags)
{
    const KvoStatus usable = checkUsable(*container());
    if (usable != 0) {
        return usable;
    }
    TKvo509Req* req = getSelfReq();
    if (req == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    return makeSignedRequest(req, buf, size, flags);
}

namespace {

// The signed request replaces the container's request of the same key: the PKCS#10 request
// stored while the keys were made goes, the signed one is added. The replacement is not journalled
// as a deletion: the journal (and the result a caller shows from it) would say the request was
// deleted from the container that holds it.
KvoStatus storeSignedRequest(TCBaseUserKeysContext& ctx, TKvo509Req& req, const void* der, unsigned size)
{
    ctx.delRequestInt(idOf(req.getKeyID()), true);
    const KvoStatus st = ctx.addRequest(der, static_cast<int>(size), kcnSignReq, false);
    if (bxl::isFailure(st)) {
        return st;
    }
    ctx.setModified(true);
    return 0;
}

} // namespace

KvoStatus TKvo509Csp::doChangeDefaultKeys(TKvo509* cert, void* buf, unsigned* size, unsigned flags)
{
    const RequestBuffer room(buf, size);
    // A caller's buffer without its size: the keys would change with no request to keep.
    if (cert == nullptr || size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TX509v3ExtList exts;
    exts.setFrom(*cert->extensions());
    exts.delEKUTempFlag();
    exts.chageKU(kSignKUSet, kSignKUClear);
    const TKvo509Name subject(*cert->getSubject());
    // One change: the generation saves its keys, which an open bracket holds back until the signed
    // request is stored too; a request that cannot be made or signed takes the keys back, so the
    // file never holds next keys without their request.
    return changeContainer(*this, [&]() -> KvoStatus {
        TKvo509Req req;
        KvoStatus st = static_cast<KvoStatus>(req.generate(this, subject, &exts, false));
        if (bxl::isFailure(st)) {
            return st;
        }
        st = makeSignedRequest(&req, buf, size, flags);
        if (bxl::isFailure(st)) {
            return st;
        }
        return storeSignedRequest(*container(), req, buf, *size);
    });
}

KvoStatus TKvo509Csp::Kvo_ChangeDefaultKeys(void* buf, unsigned* size, unsigned flags)
{
    TCBaseUserKeysContext* ctx = container();
    const KvoStatus usable = checkUsable(*ctx);
    if (usable != 0) {
        return usable;
    }
    TCX509ObjBuffer* own = ctx->getSelfActCrtBuff();
    if (own == nullptr || own->asX509() == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    own->asX509()->setCSP(this);
    return doChangeDefaultKeys(own->asX509(), buf, size, flags);
}

KvoStatus TKvo509Csp::Kvo_ChangeDefaultKeysEx(unsigned flags, void* signBuf, unsigned* signSize, void* encBuf,
                                              unsigned* encSize)
{
    TCBaseUserKeysContext* ctx = container();
    const KvoStatus usable = checkUsable(*ctx);
    if (usable != 0) {
        return usable;
    }
    const unsigned kinds = changeKeysSelection(flags, *ctx);
    KvoStatus result = KVO_E_MISSING_PARAM;
    if ((kinds & kKeysSign) != 0) {
        TCX509ObjBuffer* own = ctx->getSelfActCrtBuff();
        if (own == nullptr || own->asX509() == nullptr) {
            return KVO_E_KEY_MISSING;
        }
        own->asX509()->setCSP(this);
        result = doChangeDefaultKeys(own->asX509(), signBuf, signSize, 0);
        if (bxl::isFailure(result)) {
            return result;
        }
    } else if (signSize != nullptr) {
        *signSize = 0;
    }
    // A signing change that made one next key for both roles has made the key-agreement key too;
    // a key-agreement request under the same identifier would replace the signing request.
    const bool coveredBySign = (kinds & kKeysSign) != 0 && nextKeyShared(*ctx);
    if ((kinds & kKeysAgreement) != 0 && !coveredBySign) {
        TKvo509* kaCert = dynamic_cast<TKvo509*>(ctx->findRelatedPKIObject(ctx->actEncodeKey()));
        if (kaCert != nullptr) {
            kaCert->setCSP(this);
            return genEncodeRequest(kaCert, encBuf, encSize, false, nullptr);
        }
        return addEncodeKeys(encBuf, encSize, nullptr);
    }
    if (encSize != nullptr) {
        *encSize = 0;
    }
    return result;
}

KvoStatus TKvo509Csp::genEncodeRequest(TKvo509* cert, void* buf, unsigned* size, bool byKACert,
                                       TKvoP12Template* tmpl)
{
    const RequestBuffer room(buf, size);
    if (cert == nullptr || size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TX509v3ExtList exts;
    exts.setFrom(*cert->extensions());
    // The certificate's own key-agreement parameters when they read, else the template's for its
    // profile (an extension whose parameters do not read names none), else the defaults.
    TCDSTUDomainPars given;
    TCDSTUDomainPars fromTemplate;
    TCBaseDomainPars* pars = nullptr;
    if (X509_ALGOR* alg = exts.getKAExtPars(); alg != nullptr) {
        if (given.fromX509_ALGOR(alg) == 0) {
            pars = &given;
        }
        X509_ALGOR_free(alg);
    }
    if (pars == nullptr && tmpl != nullptr &&
        tmpl->initCryptoParamters(fromTemplate, cert->getProfileID(), true) == 0) {
        pars = &fromTemplate;
    }
    exts.chageKU(kEncodeKUSet, kEncodeKUClear);
    exts.delByNid(KVO_NID_ENCODE_key);
    exts.delByNid(KVO_NID_kaPars);
    exts.delEKUTempFlag();

    // One change, as the default-key change: the new key is not saved before its signed request
    // is stored, and goes when the request cannot be made or signed.
    return changeContainer(*this, [&]() -> KvoStatus {
        TCIdentifier newID;
        KvoStatus st = generateNewEncodeKeysEx(&newID, pars);
        if (bxl::isFailure(st)) {
            return st;
        }
        TKvo509Req req;
        st = static_cast<KvoStatus>(
            req.createFromCSP(this, newID, *cert->getSubject(), &exts, kRequestForEncodeKey));
        if (bxl::isFailure(st)) {
            return st;
        }
        st = makeSignedRequest(&req, buf, size, byKACert ? kSignByEncodeCert : 0);
        if (bxl::isFailure(st)) {
            return st;
        }
        return storeSignedRequest(*container(), req, buf, *size);
    });
}

KvoStatus TKvo509Csp::addEncodeKeys(void* buf, unsigned* size, TKvoP12Template* tmpl)
{
    TCX509ObjBuffer* own = container()->getSelfActCrtBuff();
    if (own == nullptr || own->asX509() == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    own->asX509()->setCSP(this);
    return genEncodeRequest(own->asX509(), buf, size, false, tmpl);
}

KvoStatus TKvo509Csp::fillSignPrivateKey(TCPrivateKey* key, __Kvo_CDSTUDomainKey* rec, bool convert)
{
    return fillKeyRecord(*container(), key, rec, convert);
}

KvoStatus TKvo509Csp::Kvo_GetDefSignPrivateKey(__Kvo_CDSTUDomainKey* rec, int next, bool convert)
{
    TCBaseUserKeysContext* ctx = container();
    const KvoStatus usable = checkUsable(*ctx);
    if (usable != 0) {
        return usable;
    }
    return fillSignPrivateKey(next != 0 ? ctx->newSignKey() : ctx->actSignKey(), rec, convert);
}

KvoStatus TKvo509Csp::Kvo_GetDefEncodePrivateKey(__Kvo_CDSTUDomainKey* rec, int next)
{
    TCBaseUserKeysContext* ctx = container();
    const KvoStatus usable = checkUsable(*ctx);
    if (usable != 0) {
        return usable;
    }
    return fillKeyRecord(*ctx, next != 0 ? ctx->newEncodeKey() : ctx->actEncodeKey(), rec, false);
}

KvoStatus TKvo509Csp::Kvo_EnumStoragePrivateKeys(TKvoEnumKeyFn fn, void* user, int newKeys, bool convert)
{
    TCBaseUserKeysContext* ctx = container();
    const KvoStatus usable = checkUsable(*ctx);
    if (usable != 0) {
        return usable;
    }
    if (fn == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const TCSBaseKeysList* list = ctx->list(newKeys != 0 ? 1 : 2);
    auto rec = std::make_unique<__Kvo_CDSTUDomainKey>();
    KvoStatus st = 0;
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
        TCPrivateKey* key = dynamic_cast<TCPrivateKey*>(list->at(i));
        st = key != nullptr ? fillSignPrivateKey(key, rec.get(), convert) : KVO_E_KEY_MISSING;
        if (bxl::isFailure(st)) {
            csHLogFmtText(static_cast<int>(st),
                          "При перечсислении %d-того секретного ключа возникла ошибка:%s", i + 1,
                          KvoGetErrorText(static_cast<int32_t>(st)));
            break;
        }
        const int answer = fn(user, rec.get());
        kvo::platform::secureZero(rec.get(), sizeof *rec);
        if (answer != 0) {
            break;
        }
    }
    kvo::platform::secureZero(rec.get(), sizeof *rec);
    return st;
}

namespace kvo::pkiapi {

void forgetNewKeysActivator()
{
    // Only this library's own: an activator registered after it stays.
    const TCBaseUserKeysContext::TKvoNewKeysActivator current =
        TCBaseUserKeysContext::setNewKeysActivator(replacedActivator);
    if (current != &activateFor) {
        TCBaseUserKeysContext::setNewKeysActivator(current);
    }
}

} // namespace kvo::pkiapi
