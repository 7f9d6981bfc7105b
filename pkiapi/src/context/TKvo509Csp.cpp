// Key-container context: container binding, objects, stored items, hashing, signing, MAC, random
// numbers and key agreement. The key life cycle is in TKvo509Csp_life.cpp.
#include <pkiapi/TKvo509Csp.h>

#include <climits>
#include <cstdarg>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algbridge/algbridge.h>
#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <baselib/udate.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/objects/TCXCertsChain.h>
#include <pkicore/objects/TKvo509.h>
#include <pkicore/objects/TKvo509Req.h>

#include "status_impl.h"

namespace {

constexpr unsigned kSignatureRoom = 2048;
constexpr int kSblockBytes = 128;

using kvo::pkiapi::failed;

/// The item's DER into buf: a null size is refused, a null buffer asks for the size.
KvoStatus copyItem(const TCX509ObjBuffer* item, void* buf, unsigned* size)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (buf == nullptr) {
        *size = static_cast<unsigned>(item->getSize());
        return 0;
    }
    int len = *size > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(*size);
    if (len == 0) {
        // A zero room is not a question here: the caller gave a buffer.
        *size = static_cast<unsigned>(item->getSize());
        return item->getSize() == 0 ? 0 : KVO_E_BUFFER_TOO_SMALL;
    }
    const KvoStatus st = item->getData(buf, &len);
    *size = static_cast<unsigned>(len);
    return st;
}

/// The public key of key as a number record; 0xC0800019 when there is none.
KvoStatus publicKeyOf(TCPrivateKey* key, __Kvo_CDSTUBigNum* out)
{
    if (out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCSBaseKey* pub = key != nullptr ? key->getPublicKey(false) : nullptr;
    if (pub == nullptr || pub->empty() || pub->getSize() > DSTU_BIGNUM_MAX) {
        return KVO_E_KEY_MISSING;
    }
    std::memset(out, 0, sizeof *out);
    out->length = static_cast<uint8_t>(pub->getSize());
    std::memcpy(out->value, pub->buffPtr(), static_cast<std::size_t>(pub->getSize()));
    return 0;
}

void identifierToRecord(TCIdentifier& id, __Kvo_CDSTUBigNum* out)
{
    const int n = id.getSize() < DSTU_BIGNUM_MAX ? id.getSize() : DSTU_BIGNUM_MAX;
    std::memset(out, 0, sizeof *out);
    out->length = static_cast<uint8_t>(n);
    if (n > 0) {
        std::memcpy(out->value, id.buffPtr(), static_cast<std::size_t>(n));
    }
}

TCX509ObjBuffer* itemById(TCSBaseKeysList* list, const __Kvo_CDSTUBigNum* id)
{
    if (list == nullptr || id == nullptr) {
        return nullptr;
    }
    return dynamic_cast<TCX509ObjBuffer*>(list->findById(TCIdentifier(id)));
}

} // namespace

// ---- Construction and container binding.

TKvo509Csp::TKvo509Csp() = default;

TKvo509Csp::TKvo509Csp(const TKvo509Csp& other) : TCNSBasicCSP()
{
    copyFrom(other);
}

TKvo509Csp::~TKvo509Csp()
{
    freeContainer();
}

KvoStatus TKvo509Csp::duplicate(TCNSBasicCSP& other)
{
    TKvo509Csp* target = dynamic_cast<TKvo509Csp*>(&other);
    if (target == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    if (target == this) {
        return 0;
    }
    const KvoStatus st = container()->duplicate(*target->container());
    // The target answers from the copied keys from now on, not from a key it held before.
    target->keyIDText_.clear();
    target->algText_.clear();
    target->reset();
    if (!failed(st)) {
        target->container_->setCSP(target);
    }
    return st;
}

void TKvo509Csp::clear()
{
    freeContainer();
    keyIDText_.clear();
    algText_.clear();
    reset();
}

KvoStatus TKvo509Csp::produceCertificate(TKvo509* cert, long notBefore, long notAfter)
{
    TKvo509* self = getSelfCrt();
    if (self == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    return self->produseCertificateTM(cert, TCASN1Time(ajustCertNBDate(notBefore)), TCASN1Time(notAfter));
}

KvoStatus TKvo509Csp::addIssuersExtensions(TKvo509*)
{
    return 0;
}

KvoStatus TKvo509Csp::copyFrom(const TKvo509Csp& other)
{
    TCBaseUserKeysContext* copy = new TCBaseUserKeysContext(true);
    if (other.container_ != nullptr && other.container_ != copy) {
        other.container_->duplicate(*copy);
    }
    keyIDText_.clear();
    algText_.clear();
    setContainer(copy);
    return 0;
}

TCBaseUserKeysContext* TKvo509Csp::container()
{
    if (container_ == nullptr) {
        container_ = new TCBaseUserKeysContext(true);
        container_->setCSP(this);
    }
    return container_;
}

KvoStatus TKvo509Csp::setContainer(TCBaseUserKeysContext* ctx)
{
    if (ctx != container_) {
        freeContainer();
    }
    container_ = ctx;
    keyIDText_.clear();
    algText_.clear();
    // A key held from the former container must not sign for the new one.
    reset();
    if (container_ != nullptr) {
        container_->setCSP(this);
        container_->setupVolatileParams();
    }
    return 0;
}

void TKvo509Csp::freeContainer()
{
    if (container_ == nullptr) {
        return;
    }
    if (container_->shouldFree()) {
        delete container_;
    } else if (container_->getCSP() == this) {
        container_->setCSP(nullptr);
    }
    container_ = nullptr;
}

void TKvo509Csp::reset()
{
    signKey_.free();
}

bool TKvo509Csp::empty() const
{
    return container_ == nullptr || container_->empty();
}

KvoStatus TKvo509Csp::open(const char* name, const char* password)
{
    keyIDText_.clear();
    algText_.clear();
    reset();
    const KvoStatus st = container()->load(name, password);
    if (!failed(st)) {
        container_->setCSP(this);
    }
    return st;
}

KvoStatus TKvo509Csp::load(const char* name, const char* password)
{
    return iLogError(open(name, password), "Загрузка контейнера \"%s\"", name != nullptr ? name : "");
}

KvoStatus TKvo509Csp::close()
{
    const KvoStatus st = updateCtx();
    if (container_ != nullptr) {
        container_->clear();
    }
    keyIDText_.clear();
    algText_.clear();
    reset();
    return st;
}

KvoStatus TKvo509Csp::Kvo_SaveAs(const char* name)
{
    if (empty()) {
        return KVO_E_NO_DATA;
    }
    container_->setFileName(name);
    container_->setModified(true);
    return updateCtx();
}

KvoStatus TKvo509Csp::passwordDecode(const char* password)
{
    return container()->paswDecode(password, nullptr);
}

KvoStatus TKvo509Csp::changePassword(const char* oldPassword, const char* newPassword)
{
    KvoStatus st = container()->changePassword(oldPassword, newPassword, false);
    if (!failed(st)) {
        container_->setModified(true);
        st = updateCtx();
    }
    return st;
}

void TKvo509Csp::beginUpdate()
{
    container()->beginUpdate();
}

KvoStatus TKvo509Csp::endUpdate(bool force)
{
    return container()->endUpdate(force);
}

KvoStatus TKvo509Csp::updateCtx()
{
    if (container_ == nullptr || container_->updateCount() > 0) {
        return 0;
    }
    return container_->update();
}

// ---- Objects.

namespace {

// The own certificate of the active (next) keys: the signing key's, else the key-agreement key's.
TKvo509* ownCertificate(TCBaseUserKeysContext& c, bool next)
{
    TCX509ObjBuffer* item = next ? c.getSelfNewCrtBuff() : c.getSelfActCrtBuff();
    TKvo509* cert = item != nullptr ? item->asX509() : nullptr;
    if (cert == nullptr) {
        item = c.findEncodeCertBuff(next, false);
        cert = item != nullptr ? item->asX509() : nullptr;
    }
    return cert;
}

} // namespace

TKvo509* TKvo509Csp::getSelfCrt()
{
    TKvo509* cert = container_ != nullptr ? ownCertificate(*container_, false) : nullptr;
    if (cert != nullptr) {
        cert->setCSP(this);
    }
    return cert;
}

TKvo509* TKvo509Csp::getSelfNewCrt()
{
    TKvo509* cert = container_ != nullptr ? ownCertificate(*container_, true) : nullptr;
    if (cert != nullptr) {
        cert->setCSP(this);
    }
    return cert;
}

TKvo509Req* TKvo509Csp::getSelfReq()
{
    if (container_ == nullptr) {
        return nullptr;
    }
    TCX509ObjBuffer* item = container_->getSelfReqBuff();
    TKvo509Req* req = item != nullptr ? item->asReq() : nullptr;
    if (req == nullptr) {
        item = container_->findEncodeReqBuff(false);
        req = item != nullptr ? item->asReq() : nullptr;
    }
    return req;
}

TKvo509* TKvo509Csp::getRootCACrt()
{
    if (container_ == nullptr) {
        return nullptr;
    }
    TCX509ObjBuffer* item = container_->getRootCrtBuff();
    return item != nullptr ? item->asX509() : nullptr;
}

TKvo509Base* TKvo509Csp::getActiveX509Object()
{
    if (TKvo509* cert = getSelfCrt(); cert != nullptr) {
        return cert;
    }
    if (TKvo509* cert = getSelfNewCrt(); cert != nullptr) {
        return cert;
    }
    return getSelfReq();
}

TCString TKvo509Csp::commonName()
{
    TKvo509Base* obj = getActiveX509Object();
    return obj != nullptr ? obj->commonName() : TCString();
}

TCString TKvo509Csp::findKeyID()
{
    TKvo509Base* obj = getActiveX509Object();
    return obj != nullptr ? obj->getKeyIDStr() : TCString();
}

const TCString& TKvo509Csp::keyIDStr()
{
    if (keyIDText_.isEmpty()) {
        keyIDText_ = findKeyID();
    }
    return keyIDText_;
}

const TCString& TKvo509Csp::algIDStr()
{
    if (algText_.isEmpty()) {
        TKvo509Base* obj = getActiveX509Object();
        const char* sn = obj != nullptr ? obj->algID_sn() : nullptr;
        if (sn != nullptr) {
            algText_ = sn;
        }
    }
    return algText_;
}

uint64_t TKvo509Csp::getUserID()
{
    TKvo509Base* obj = getActiveX509Object();
    return obj != nullptr ? obj->getUserID().asI64() : 0;
}

int TKvo509Csp::getProfileID()
{
    if (empty()) {
        return 0;
    }
    TKvo509Base* obj = getSelfCrt();
    if (obj == nullptr) {
        obj = getSelfNewCrt();
    }
    if (obj == nullptr) {
        obj = getSelfReq();
    }
    return obj != nullptr ? obj->getProfileID() : 0;
}

uint64_t TKvo509Csp::getContainerId()
{
    return empty() ? 0 : container_->header().uid();
}

bool TKvo509Csp::getContainersDefKeyID(TCIdentifier* id, bool next)
{
    TCPrivateKey* key = container_ == nullptr ? nullptr
                        : next                ? container_->newSignKey()
                                              : container_->actSignKey();
    if (key == nullptr) {
        return false;
    }
    if (id != nullptr) {
        *id = *key->getID();
    }
    return true;
}

TCASN1OctetString TKvo509Csp::getContainersDefKeyID(bool next)
{
    TCIdentifier id;
    if (!getContainersDefKeyID(&id, next)) {
        return TCASN1OctetString();
    }
    return id.get();
}

KvoStatus TKvo509Csp::getSignParams(__Kvo_CDSTUDomainParamsSB* out)
{
    const TCDSTUDomainPars* pars =
        container_ != nullptr ? dynamic_cast<const TCDSTUDomainPars*>(container_->getDefSignPars()) : nullptr;
    if (pars == nullptr || out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return pars->get(out, false);
}

TCBaseDomainPars* TKvo509Csp::getSignPars()
{
    if (container_ == nullptr) {
        return nullptr;
    }
    if (container_->actSignKey() != nullptr) {
        return container_->actSignKey()->getDomainPars();
    }
    if (container_->newSignKey() != nullptr) {
        return container_->newSignKey()->getDomainPars();
    }
    return nullptr;
}

uint32_t TKvo509Csp::targetSignAlgorithm()
{
    const TCBaseDomainPars* pars = container_ != nullptr ? container_->getDefSignPars() : nullptr;
    return pars != nullptr ? pars->getAlgID() : 0;
}

uint32_t TKvo509Csp::algorithmSignFlags()
{
    const TCBaseDomainPars* pars = container_ != nullptr ? container_->getDefSignPars() : nullptr;
    return pars != nullptr ? pars->algFlags() : 0;
}

KvoStatus TKvo509Csp::getSignPublicKey(__Kvo_CDSTUBigNum* out)
{
    return publicKeyOf(container_ != nullptr ? container_->actSignKey() : nullptr, out);
}

KvoStatus TKvo509Csp::getNextSignKey(__Kvo_CDSTUBigNum* out)
{
    return publicKeyOf(container_ != nullptr ? container_->newSignKey() : nullptr, out);
}

KvoStatus TKvo509Csp::velmarGetActiveEncodeKey(__Kvo_CDSTUBigNum* out)
{
    return publicKeyOf(container_ != nullptr ? container_->actEncodeKey() : nullptr, out);
}

KvoStatus TKvo509Csp::velmarGetNextEncodeKey(__Kvo_CDSTUBigNum* out)
{
    return publicKeyOf(container_ != nullptr ? container_->newEncodeKey() : nullptr, out);
}

KvoStatus TKvo509Csp::velmarGet_DHPubKey(__Kvo_CDSTUBigNum* out)
{
    return velmarGetActiveEncodeKey(out);
}

EVP_PKEY* TKvo509Csp::velmarGetEVP_Key(TCPrivateKey* key)
{
    if (key == nullptr) {
        return nullptr;
    }
    TCSBaseKey* pub = key->getPublicKey(false);
    const TCBaseDomainPars* pars = key->getDomainPars();
    if (pub == nullptr || pub->empty() || pars == nullptr) {
        return nullptr;
    }
    EVP_PKEY* pkey = EVP_PKEY_new();
    if (pkey == nullptr) {
        return nullptr;
    }
    if (failed(pars->initEVP_PKEY(pkey, pub, key))) {
        EVP_PKEY_free(pkey);
        return nullptr;
    }
    return pkey;
}

EVP_PKEY* TKvo509Csp::velmarGetEVP_SignKey(bool next)
{
    if (container_ == nullptr) {
        return nullptr;
    }
    return velmarGetEVP_Key(next ? container_->newSignKey() : container_->actSignKey());
}

EVP_PKEY* TKvo509Csp::velmarGetEVP_EncodeKey(bool next)
{
    if (container_ == nullptr) {
        return nullptr;
    }
    return velmarGetEVP_Key(next ? container_->newEncodeKey() : container_->actEncodeKey());
}

TVmEvpKey* TKvo509Csp::getDefSignKey(TVmEvpKey* holder, bool next)
{
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    h->set(velmarGetEVP_SignKey(next));
    return h;
}

TVmEvpKey* TKvo509Csp::getDefEncodeKey(TVmEvpKey* holder, bool next)
{
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    h->set(velmarGetEVP_EncodeKey(next));
    return h;
}

TVmEvpKey* TKvo509Csp::getEvpPKey(TVmEvpKey* holder, TKvo509* cert)
{
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    TCPrivateKey* key = nullptr;
    if (container_ != nullptr && cert != nullptr) {
        const TCASN1OctetString id = cert->getKeyID();
        if (!id.empty()) {
            key = container_->findPrivateKey(id);
        }
    }
    if (key == nullptr) {
        return getDefSignKey(h, false);
    }
    // The certificate's public key with the found key's private number.
    h->set(velmarGetEVP_Key(key));
    return h;
}

TVmEvpKey* TKvo509Csp::signPrivateKey()
{
    if (signKey_.empty()) {
        getDefSignKey(&signKey_, false);
    }
    return &signKey_;
}

const EVP_MD* TKvo509Csp::getDigest(int)
{
    return md_.isGood() ? md_.md() : nullptr;
}

KvoStatus TKvo509Csp::getCertificate(TKvo509& out, const TCASN1OctetString& keyID)
{
    TKvo509* cert = container_ != nullptr ? container_->findCert(TCIdentifier(keyID)) : nullptr;
    if (cert == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    out = *cert;
    return 0;
}

KvoStatus TKvo509Csp::verifyKvo509Base(TKvo509Base* obj)
{
    if (obj == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const TCASN1OctetString issuerId = obj->getIssuerKeyID();
    TKvo509* issuer =
        (container_ != nullptr && !issuerId.empty()) ? container_->findCert(TCIdentifier(issuerId)) : nullptr;
    if (issuer == nullptr) {
        return KVO_E_NO_ISSUER_CERT;
    }
    issuer->setCSP(this);
    return static_cast<KvoStatus>(obj->x509verify(issuer));
}

KvoStatus TKvo509Csp::loadChain(TCXCertsChain* chain)
{
    TKvo509* self = getSelfCrt();
    if (self == nullptr || chain == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    return container_->list(KVO_LIST_CERTS)->loadChain(chain, self);
}

int TKvo509Csp::saveCrtChain(TCXCertsChain* chain)
{
    if (chain == nullptr) {
        return 0;
    }
    int stored = 0;
    for (int i = 0; i < chain->getCount(); ++i) {
        if (addCertificate(chain->at(i))) {
            ++stored;
        }
    }
    return stored;
}

int TKvo509Csp::reqCount()
{
    return container_ != nullptr ? container_->list(KVO_LIST_REQUESTS)->getCount() : 0;
}

TKvo509Req* TKvo509Csp::getReqAt(int index)
{
    if (container_ == nullptr || index < 0 || index >= reqCount()) {
        return nullptr;
    }
    return container_->list(KVO_LIST_REQUESTS)->asTKvo509Req(index);
}

int TKvo509Csp::getReqsIDList(TCStringList& list)
{
    if (container_ != nullptr) {
        const TCSBaseKeysList* reqs = container_->list(KVO_LIST_REQUESTS);
        TCPrivateKey* const active[] = {container_->actSignKey(), container_->actEncodeKey()};
        for (int i = 0; i < reqs->getCount(); ++i) {
            TCSBaseBuff* item = reqs->at(i);
            TCIdentifier* id = item != nullptr ? item->getID() : nullptr;
            if (id == nullptr) {
                continue;
            }
            bool ofActiveKey = false;
            for (TCPrivateKey* key : active) {
                ofActiveKey = ofActiveKey || (key != nullptr && key->getID()->compare(*id) == 0);
            }
            if (!ofActiveKey) {
                list.add(id->asHex());
            }
        }
    }
    return list.count();
}

bool TKvo509Csp::useDiffEncodeCert()
{
    TKvo509* self = getSelfCrt();
    if (self != nullptr && (self->getFlags() & 0x40000u) != 0) {
        return true;
    }
    if (container_ == nullptr) {
        return false;
    }
    auto differ = [](TCPrivateKey* a, TCPrivateKey* b) {
        return a != nullptr && b != nullptr && a->getID()->compare(*b->getID()) != 0;
    };
    return differ(container_->actSignKey(), container_->actEncodeKey()) ||
           differ(container_->newSignKey(), container_->newEncodeKey());
}

KvoStatus TKvo509Csp::deleteAllKeyData(const TCASN1OctetString& id)
{
    return container()->deleteAllKeyData(TCIdentifier(id));
}

KvoStatus TKvo509Csp::cancelReqGeneration(const TKvo509Req& req)
{
    return deleteAllKeyData(const_cast<TKvo509Req&>(req).getKeyID());
}

// ---- Stored items.

KvoStatus TKvo509Csp::putStorageCertificate(const void* der, unsigned size)
{
    if (der == nullptr || size == 0 || size > static_cast<unsigned>(INT_MAX)) {
        return KVO_E_MISSING_PARAM;
    }
    TCBaseUserKeysContext* ctx = container();
    ctx->beginUpdate();
    const KvoStatus st = ctx->addCertificate(der, static_cast<int>(size));
    if (failed(st)) {
        ctx->cancelUpdate();
        return st;
    }
    const KvoStatus saved = ctx->endUpdate(false);
    return failed(saved) ? saved : st;
}

KvoStatus TKvo509Csp::deleteStorageCertificate(const __Kvo_CDSTUBigNum* id)
{
    const KvoStatus st = container()->delCertificate(id);
    return failed(st) ? st : updateCtx();
}

KvoStatus TKvo509Csp::getStorageCertificate(void* buf, unsigned* size, const __Kvo_CDSTUBigNum* id)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCX509ObjBuffer* item = nullptr;
    if (container_ != nullptr) {
        item =
            id == nullptr ? container_->getSelfActCrtBuff() : itemById(container_->list(KVO_LIST_CERTS), id);
    }
    if (item == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    return copyItem(item, buf, size);
}

KvoStatus TKvo509Csp::getDefRootCertificate(void* buf, unsigned* size)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCX509ObjBuffer* item = container_ != nullptr ? container_->getRootCrtBuff() : nullptr;
    if (item == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    return copyItem(item, buf, size);
}

int TKvo509Csp::enumStorageCerts(TKvoEnumItemsFn fn, void* user)
{
    return container_ != nullptr && fn != nullptr ? container_->list(KVO_LIST_CERTS)->enumerate(user, fn)
                                                  : -1;
}

int TKvo509Csp::enumStorageReqs(TKvoEnumItemsFn fn, void* user)
{
    return container_ != nullptr && fn != nullptr ? container_->list(KVO_LIST_REQUESTS)->enumerate(user, fn)
                                                  : -1;
}

int TKvo509Csp::enumStorageSblocks(TKvoEnumItemsFn fn, void* user)
{
    return container_ != nullptr && fn != nullptr ? container_->list(KVO_LIST_SBLOCKS)->enumerate(user, fn)
                                                  : -1;
}

KvoStatus TKvo509Csp::getStorageRequest(void* buf, unsigned* size, const __Kvo_CDSTUBigNum* id)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCX509ObjBuffer* item = nullptr;
    if (container_ != nullptr) {
        item =
            id == nullptr ? container_->getSelfReqBuff() : itemById(container_->list(KVO_LIST_REQUESTS), id);
    }
    if (item == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    return copyItem(item, buf, size);
}

KvoStatus TKvo509Csp::putStorageRequest(const void* der, unsigned size, int objectClass)
{
    if (der == nullptr || size == 0 || size > static_cast<unsigned>(INT_MAX)) {
        return KVO_E_MISSING_PARAM;
    }
    const KvoStatus st = container()->addRequest(der, static_cast<int>(size), objectClass, false);
    return failed(st) ? st : updateCtx();
}

KvoStatus TKvo509Csp::deleteStorageRequest(const __Kvo_CDSTUBigNum* id)
{
    const KvoStatus st = container()->delRequest(id);
    return failed(st) ? st : updateCtx();
}

KvoStatus TKvo509Csp::addStorageSblock(const void* sblock, __Kvo_CDSTUBigNum* id)
{
    if (sblock == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCSBlock block;
    block.set(sblock);
    TCBaseUserKeysContext* ctx = container();
    if (id == nullptr) {
        ctx->setDefSblock(block);
        ctx->setModified(true);
        return updateCtx();
    }
    TCIdentifier ident;
    if (id->length == 0) {
        // The identifier of an S-block is the MAC of its packed bytes.
        if (!ident.asImit(block.buffPtr(), block.getSize(), false)) {
            return KVO_E_OPERATION;
        }
        identifierToRecord(ident, id);
    } else {
        ident = TCIdentifier(id);
    }
    TCSBaseKeysList* list = ctx->list(KVO_LIST_SBLOCKS);
    if (list->findById(ident) != nullptr) {
        return 0;
    }
    TCSBlock* stored = new TCSBlock(block);
    *stored->getID() = ident;
    list->insert(stored);
    ctx->setModified(true);
    return updateCtx();
}

KvoStatus TKvo509Csp::getStorageSblock(void* out, const __Kvo_CDSTUBigNum* id)
{
    if (out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCSBlock* block = nullptr;
    if (id == nullptr) {
        block = container()->getDefSblock();
    } else if (container_ != nullptr) {
        TCSBaseKeysList* list = container_->list(KVO_LIST_SBLOCKS);
        const int i = list->indexById(TCIdentifier(id));
        block = i >= 0 ? list->asSblock(i) : nullptr;
    }
    if (block == nullptr || block->empty()) {
        return KVO_E_KEY_MISSING;
    }
    block->unpack_to(out);
    return 0;
}

KvoStatus TKvo509Csp::delStorageSblock(const __Kvo_CDSTUBigNum* id)
{
    if (id == nullptr || container_ == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    TCSBaseKeysList* list = container_->list(KVO_LIST_SBLOCKS);
    const int i = list->indexById(TCIdentifier(id));
    if (i < 0) {
        return KVO_E_KEY_MISSING;
    }
    list->deleteBuffAt(i);
    container_->setModified(true);
    return updateCtx();
}

bool TKvo509Csp::addCertificate(const TKvo509* cert)
{
    return !failed(storeCertificate(cert));
}

KvoStatus TKvo509Csp::storeCertificate(const TKvo509* cert)
{
    if (cert == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TKvo509* c = const_cast<TKvo509*>(cert);
    unsigned char* der = nullptr;
    const int n = c->getCert() != nullptr ? i2d_X509(c->getCert(), &der) : 0;
    KvoStatus st = KVO_E_DER_ENCODE;
    if (n > 0) {
        st = putStorageCertificate(der, static_cast<unsigned>(n));
    }
    OPENSSL_free(der);
    iLogError(st, "Добавление в контейнер сертифката \"%s\"", c->commonName().c_str());
    if (!failed(st)) {
        csHLogFmtText(static_cast<int>(0x40800001u),
                      "%s ключей %s владельца \"%s\" успешно записан в контейнер c id=%llX",
                      c->isRootCA() ? "Корневой сертификат" : "Сертификат",
                      c->getKindDescirption(false).c_str(), c->commonName().c_str(),
                      static_cast<unsigned long long>(getContainerId()));
    }
    return st;
}

bool TKvo509Csp::addRequest(const TKvo509Req* req, bool flag)
{
    if (req == nullptr) {
        return false;
    }
    TKvo509Req* r = const_cast<TKvo509Req*>(req);
    KvoStatus st = container()->addRequest(req, flag);
    if (!failed(st)) {
        st = updateCtx();
    }
    return !failed(
        iLogError(st, "Добавление в контейнер запроса на сертифкат \"%s\"", r->commonName().c_str()));
}

// ---- Hash, sign, verify, MAC, random.

KvoStatus TKvo509Csp::initSign(EVP_PKEY* key)
{
    const EVP_PKEY* bound = key;
    if (bound == nullptr) {
        bound = signPrivateKey()->get(false);
    }
    if (bound == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (!md_.setEVP_PKEY(bound)) {
        return KVO_E_CRYPTO_INIT;
    }
    if (!md_.isGood()) {
        return KVO_E_BAD_ALGORITHM;
    }
    return md_.init() ? 0 : KVO_E_CRYPTO_INIT;
}

KvoStatus TKvo509Csp::hashBegin(const void*)
{
    if (!md_.isGood()) {
        return KVO_E_BAD_ALGORITHM;
    }
    return md_.init() ? 0 : KVO_E_CRYPTO_INIT;
}

KvoStatus TKvo509Csp::hashUpdate(const void* data, unsigned int size)
{
    if (!md_.isGood() || (data == nullptr && size > 0) || size > 0x7FFFFFFFu) {
        return KVO_E_BAD_ALGORITHM;
    }
    return md_.update(data, static_cast<int>(size)) ? 0 : KVO_E_BAD_ALGORITHM;
}

KvoStatus TKvo509Csp::hashFinal(__Kvo_CDSTUBigNum* out)
{
    if (out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    unsigned len = sizeof out->value;
    if (!md_.isGood() || !md_.final(out->value, &len) || len > sizeof out->value) {
        return KVO_E_BAD_ALGORITHM;
    }
    out->length = static_cast<uint8_t>(len);
    return 0;
}

KvoStatus TKvo509Csp::signHash(const __Kvo_CDSTUBigNum* hash, TCSBaseKey* sig)
{
    if (hash == nullptr || sig == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The signer writes into room of the full capacity; the caller's buffer changes only when
    // the signature fits.
    TCSBaseKey room;
    if (room.allocate(static_cast<int>(kSignatureRoom)) < static_cast<int>(kSignatureRoom)) {
        return KVO_E_NO_MEMORY;
    }
    unsigned len = kSignatureRoom;
    const KvoStatus st = md_.signHash(hash->value, hash->length, room.buffPtr(), &len);
    if (st != 0) {
        return st;
    }
    if (len > kSignatureRoom) {
        return KVO_E_BUFFER_TOO_SMALL;
    }
    return sig->setData(room.buffPtr(), static_cast<int>(len));
}

KvoStatus TKvo509Csp::verifyHash(const __Kvo_CDSTUBigNum* hash, const TCSBaseKey* sig)
{
    if (hash == nullptr || sig == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return md_.verifyHash(hash->value, hash->length, sig->buffPtr(), static_cast<unsigned>(sig->getSize()));
}

KvoStatus TKvo509Csp::signFinal(TCSBaseKey* sig)
{
    __Kvo_CDSTUBigNum hash{};
    const KvoStatus st = hashFinal(&hash);
    return failed(st) ? st : signHash(&hash, sig);
}

KvoStatus TKvo509Csp::signData(const void* data, unsigned size, TKvoSign& sig)
{
    KvoStatus st = initSign(nullptr);
    if (!failed(st)) {
        st = hashUpdate(data, size);
    }
    __Kvo_CDSTUBigNum hash{};
    if (!failed(st)) {
        st = hashFinal(&hash);
    }
    if (!failed(st)) {
        st = signHash(&hash, &sig);
    }
    if (!failed(st) && container_ != nullptr && container_->actSignKey() != nullptr) {
        sig.signer() = *container_->actSignKey()->getID();
    }
    return st;
}

KvoStatus TKvo509Csp::verifyData(const void* data, unsigned size, const TKvoSign& sig, const TKvo509* cert)
{
    if (cert == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TVmEvpKey* pub = const_cast<TKvo509*>(cert)->getPubKey();
    EVP_PKEY* key = pub != nullptr ? pub->get(false) : nullptr;
    if (key == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    KvoStatus st = initSign(key);
    if (!failed(st)) {
        st = hashUpdate(data, size);
    }
    __Kvo_CDSTUBigNum hash{};
    if (!failed(st)) {
        st = hashFinal(&hash);
    }
    if (!failed(st)) {
        st = verifyHash(&hash, &sig);
    }
    return st;
}

KvoStatus TKvo509Csp::makeHash(const void* data, unsigned size, __Kvo_CDSTUBigNum* out)
{
    if (out == nullptr || (data == nullptr && size > 0) || size > static_cast<unsigned>(INT_MAX)) {
        return KVO_E_MISSING_PARAM;
    }
    KvoStatus st = dstu_.beginHash(nullptr);
    if (!failed(st)) {
        st = dstu_.updateHash(data, static_cast<int>(size));
    }
    if (!failed(st)) {
        std::memset(out, 0, sizeof *out);
        st = dstu_.getHash(out->value);
        if (!failed(st)) {
            out->length = 32;
        }
    }
    return st;
}

KvoStatus TKvo509Csp::initCiphers(const void* key, const void* sblock)
{
    const KvoStatus st = mac_.initCtx(key, sblock, nullptr);
    if (failed(st)) {
        return st;
    }
    return cipher_.initCtx(1, key, nullptr, sblock, nullptr);
}

KvoStatus TKvo509Csp::resetCiphers()
{
    const KvoStatus st = mac_.begin();
    if (failed(st)) {
        return st;
    }
    return cipher_.begin();
}

KvoStatus TKvo509Csp::makeMAC(const void* data, unsigned size, void* out)
{
    const KvoStatus st = mac_.update(data, size);
    return failed(st) ? st : mac_.get(out);
}

KvoStatus TKvo509Csp::macUpdate(const void* data, unsigned size)
{
    return mac_.update(data, size);
}

KvoStatus TKvo509Csp::macFinal(void* out)
{
    return mac_.get(out);
}

KvoStatus TKvo509Csp::genRandom(void* buf, unsigned size)
{
    if (buf == nullptr && size > 0) {
        return KVO_E_MISSING_PARAM;
    }
    CSPHandle ctx = 0;
    if (Kvo_CSPRandomCreateCtx(&ctx) != 0 || ctx == 0) {
        return KVO_E_CRYPTO_INIT;
    }
    const CSPStatus r = Kvo_CSPRandomGenerateBuffer(ctx, static_cast<uint8_t*>(buf), size);
    Kvo_CSPRandomDestroyCtx(ctx);
    return r == 0 ? 0 : KVO_E_CRYPTO_INIT;
}

uint64_t TKvo509Csp::mkObjectID(const void* data, unsigned size)
{
    if (data == nullptr || size > static_cast<unsigned>(INT_MAX)) {
        return 0;
    }
    return imitID64(data, static_cast<int>(size));
}

// ---- Key agreement.

KvoStatus TKvo509Csp::velmarGet_DHEncodeKey(const __Kvo_CDSTUBigNum* peerPublic, void* keyOut,
                                            void* sblockOut, const __Kvo_CDSTUBigNum* keyID)
{
    if (peerPublic == nullptr || peerPublic->length == 0) {
        return KVO_E_MISSING_PARAM;
    }
    const TCSBaseKey peer(peerPublic->value, peerPublic->length);
    TCPrivateKey* key = nullptr;
    if (container_ != nullptr) {
        if (keyID != nullptr) {
            const TCIdentifier id(keyID);
            key = container_->findPrivateEncodeKey(&id);
        } else {
            key = container_->actEncodeKey();
        }
    }
    if (key == nullptr) {
        return KVO_E_NO_AGREEMENT_KEY;
    }
    TCSBaseKey shared; // wiped when released
    const KvoStatus st = key->makeEncodeKey(&peer, &shared);
    if (failed(st)) {
        return st;
    }
    if (keyOut != nullptr) {
        std::memcpy(keyOut, shared.buffPtr(), static_cast<std::size_t>(shared.getSize()));
    }
    if (sblockOut == nullptr) {
        return 0;
    }
    const uint8_t* sblock =
        container_->actEncodeKey() != nullptr ? container_->actEncodeKey()->getSBlock() : nullptr;
    if (sblock == nullptr && container_->getDefEncodePars() != nullptr) {
        sblock = container_->getDefEncodePars()->getSblock();
    }
    if (sblock == nullptr) {
        return KVO_E_NO_CIPHER_SBLOCK;
    }
    std::memcpy(sblockOut, sblock, kSblockBytes);
    return 0;
}

KvoStatus TKvo509Csp::velmarGet_DHEncodeKeyCrt(const void* der, unsigned size, void* keyOut, void* sblockOut,
                                               const __Kvo_CDSTUBigNum* keyID)
{
    if (der == nullptr || size == 0 || size > static_cast<unsigned>(INT_MAX)) {
        return KVO_E_MISSING_PARAM;
    }
    TKvo509 peerCert(der, static_cast<int>(size));
    if (peerCert.getCert() == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    __Kvo_CDSTUBigNum peer{};
    unsigned len = sizeof peer.value;
    if (!peerCert.getDHPubKey(peer.value, len) || len == 0 || len > sizeof peer.value) {
        return KVO_E_NO_CIPHER_PARAMS;
    }
    peer.length = static_cast<uint8_t>(len);
    return velmarGet_DHEncodeKey(&peer, keyOut, sblockOut, keyID);
}

// ---- Journal.

KvoStatus TKvo509Csp::iLogError(KvoStatus status, const char* format, ...)
{
    if (status < 0xC0000000u || format == nullptr) {
        return status;
    }
    TCString text;
    va_list args;
    va_start(args, format);
    text.vprintf(format, args);
    va_end(args);
    csHLogFmtText(static_cast<int>(status), "%s. %s", text.c_str(),
                  KvoGetErrorText(static_cast<int32_t>(status)));
    return status;
}

bool TKvo509Csp::logError(const char* text, KvoStatus status)
{
    // The text is journalled as it stands: a '%' in a name must not be read as a directive.
    iLogError(status, "%s", text != nullptr ? text : "");
    return status < 0xC0000000u;
}

extern "C" long ajustCertNBDate(long t)
{
    // A start time on today's local date moves to now, so a certificate made today is valid at
    // once; calendar dates are compared, not 86400-second spans, since local days vary in length.
    dateRec day;
    dateRec now;
    u2date(t, &day);
    getTodayDateRec(&now);
    if (day.year == now.year && day.month == now.month && day.day == now.day) {
        return u_time(false);
    }
    return t;
}
