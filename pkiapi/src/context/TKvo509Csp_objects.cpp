// Key-container context: the objects it holds and makes (certificates, requests, keys and their
// public parts, chains), found by identifier, kind and use.
#include <pkiapi/TKvo509Csp.h>

#include <climits>
#include <cstdarg>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <baselib/TCStringList.h>
#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>

namespace {

/// The public key of key as a number record; 0xC0800019 when there is none.
KvoStatus publicKeyOf(TCPrivateKey* key, __Kvo_CDSTUBigNum* out)
{
    if (out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCSBaseKey* pub = key != nullptr ? key->getPublicKey(false) : nullptr;
    // The size is tested before anything is copied: a key longer than DSTU_BIGNUM_MAX would not
    // fit the record, so it gets the same status as an absent one instead of being cut short.
    if (pub == nullptr || pub->empty() || pub->getSize() > DSTU_BIGNUM_MAX) {
        return KVO_E_KEY_MISSING;
    }
    // Clearing the whole record first keeps stale bytes out of it: a key of n bytes sets length to
    // n, and whatever room is left after it in value stays zero.
    std::memset(out, 0, sizeof *out);
    out->length = static_cast<uint8_t>(pub->getSize());
    std::memcpy(out->value, pub->buffPtr(), static_cast<std::size_t>(pub->getSize()));
    return 0;
}

} // namespace

// ---- Objects.

namespace {

// The own certificate of the active (next) keys: the signing key's, else the key-agreement key's.
TKvo509* ownCertificate(TCBaseUserKeysContext& c, bool next)
{
    // The first lookup can fail in two ways, no buffer or a buffer whose asX509() gives null. Both
    // end in a null cert, which is what sends the search on to the key-agreement certificate.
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
    // The context is attached on every successful call, because ownCertificate hands over the
    // object just as the container gave it.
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
    // Same two-step search as for the own certificate: the container's own request first, then the
    // one found for the key-agreement key. The result may still be null.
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

// The order matters to commonName, findKeyID, algIDStr and getUserID, which all describe the
// object returned here. The active certificate wins over the next one, and the request answers
// only while neither exists, so a container holding just a request still has a name and an
// identifier.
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
    // Only a non-empty text counts as cached. While the container has no certificate or request,
    // each call searches again; once an identifier is found, later calls return the stored text
    // without looking at the container.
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
        // A null short name leaves algText_ empty, so the next call tries again, as keyIDStr does.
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
    // Walks the same order as getActiveX509Object: active certificate, next certificate, request.
    // A result of 0 can mean an empty context or no object as well as a profile of 0.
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
    // id may be null, which turns the call into a plain test for the presence of the signing key.
    // On a false return id is left untouched.
    if (id != nullptr) {
        *id = *key->getID();
    }
    return true;
}

TCASN1OctetString TKvo509Csp::getContainersDefKeyID(bool next)
{
    TCIdentifier id;
    // Here a missing key shows as an empty octet string, since this overload has no status to
    // return.
    if (!getContainersDefKeyID(&id, next)) {
        return TCASN1OctetString();
    }
    return id.get();
}

KvoStatus TKvo509Csp::getSignParams(__Kvo_CDSTUDomainParamsSB* out)
{
    // The default parameters may be of another kind than DSTU. The dynamic_cast then gives null,
    // and the caller gets the same status as for a missing container or a null out.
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
    // The parameters come from the keys themselves, the active signing key before the next one,
    // whereas getSignParams, targetSignAlgorithm and algorithmSignFlags ask the container for its
    // default.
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
    // 0 stands for no container or no default signature parameters.
    return pars != nullptr ? pars->getAlgID() : 0;
}

uint32_t TKvo509Csp::algorithmSignFlags()
{
    const TCBaseDomainPars* pars = container_ != nullptr ? container_->getDefSignPars() : nullptr;
    return pars != nullptr ? pars->algFlags() : 0;
}

KvoStatus TKvo509Csp::getSignPublicKey(__Kvo_CDSTUBigNum* out)
{
    // A null key is passed on deliberately: publicKeyOf checks out first and then reports a
    // missing container and a missing key alike as KVO_E_KEY_MISSING. The three getters below rely
    // on the same handling.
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

// Builds a new EVP_PKEY from the key's public part, its domain parameters and the key itself. The
// object belongs to the caller. Null means that one of these parts is missing, that allocation
// failed or that the parameters could not fill it.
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
    // Only failure codes discard the object; a warning or information status still yields a key.
    // The half-filled object must be freed here, as nobody else holds it yet.
    if (bxl::isFailure(pars->initEVP_PKEY(pkey, pub, key))) {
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
    // Without a holder the key goes into signKey_, the holder that getDefEncodeKey and getEvpPKey
    // also fall back to. The pointer returned then stays the same, but its content is replaced by
    // the next such call; pass a holder to keep two keys at once.
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    // velmarGetEVP_SignKey may return null, and the holder is set even then, so a non-null return
    // does not prove that a key was found. Callers have to look at the holder's content.
    setKey(*h, velmarGetEVP_SignKey(next));
    return h;
}

TVmEvpKey* TKvo509Csp::getDefEncodeKey(TVmEvpKey* holder, bool next)
{
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    setKey(*h, velmarGetEVP_EncodeKey(next));
    return h;
}

TVmEvpKey* TKvo509Csp::getEvpPKey(TVmEvpKey* holder, TKvo509* cert)
{
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    TCPrivateKey* key = nullptr;
    if (container_ != nullptr && cert != nullptr) {
        // The private key is matched by the certificate's key identifier. An empty identifier is
        // not searched for, so it ends in the fallback below.
        const TCASN1OctetString id = cert->getKeyID();
        if (!id.empty()) {
            key = container_->findPrivateKey(id);
        }
    }
    // No container, no certificate, no identifier and no matching key all lead to the active
    // signing key. The caller cannot tell this from a match by the return value.
    if (key == nullptr) {
        return getDefSignKey(h, false);
    }
    // The certificate's public key with the found key's private number.
    setKey(*h, velmarGetEVP_Key(key));
    return h;
}

TVmEvpKey* TKvo509Csp::signPrivateKey()
{
    // Filled on first use and then reused until the holder is emptied or set again.
    if (signKey_.empty()) {
        getDefSignKey(&signKey_, false);
    }
    return &signKey_;
}

const EVP_MD* TKvo509Csp::getDigest(int)
{
    // The argument has no influence; the digest is the one md_ holds, or null while md_ is not
    // good.
    return md_.isGood() ? md_.md() : nullptr;
}

KvoStatus TKvo509Csp::getCertificate(TKvo509& out, const TCASN1OctetString& keyID)
{
    TKvo509* cert = container_ != nullptr ? container_->findCert(TCIdentifier(keyID)) : nullptr;
    if (cert == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    // out is assigned only after a match, so a failed lookup leaves the caller's object as it was.
    // issuerFromContextOrBase depends on this call to try the container before the database.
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
    // An object without an issuer identifier and an issuer absent from the container give the same
    // status. Only the container is searched here, not a database session.
    if (issuer == nullptr) {
        return KVO_E_NO_ISSUER_CERT;
    }
    // The issuer comes straight from the container's lookup, so it is tied to this context before
    // the signature check uses it.
    issuer->setCSP(this);
    return static_cast<KvoStatus>(obj->x509verify(issuer));
}

KvoStatus TKvo509Csp::loadChain(TCXCertsChain* chain)
{
    TKvo509* self = getSelfCrt();
    // A non-null self also proves that container_ is set, since getSelfCrt returns null without
    // one. That is why container_ is used below without a test of its own.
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
        // The count covers only certificates for which addCertificate returned true: a chain of
        // three with one refused gives 2, and the loop goes on after the refusal.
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
    // reqCount() is 0 for an empty list, so index 0 is refused there too; valid indexes run from 0
    // to reqCount() - 1.
    if (container_ == nullptr || index < 0 || index >= reqCount()) {
        return nullptr;
    }
    return container_->list(KVO_LIST_REQUESTS)->asTKvo509Req(index);
}

int TKvo509Csp::getReqsIDList(TCStringList& list)
{
    if (container_ != nullptr) {
        const TCSBaseKeysList* reqs = container_->list(KVO_LIST_REQUESTS);
        // Requests of the active keys are left out of the list. With active signing key A, active
        // key-agreement key B and requests for A, B and C, only C is added; a request for a next
        // key is listed.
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
    // This is the size of the whole list, including entries the caller had in it before the call,
    // not the number added here.
    return list.count();
}

bool TKvo509Csp::useDiffEncodeCert()
{
    TKvo509* self = getSelfCrt();
    // The flag on the own certificate settles the answer without comparing keys. When it is not
    // set the keys still decide.
    if (self != nullptr && (self->getFlags() & 0x40000u) != 0) {
        return true;
    }
    if (container_ == nullptr) {
        return false;
    }
    // Both keys must exist to count as different, so a container with only a signing key does not
    // ask for a separate certificate. One differing pair, active or next, is enough.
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
    // What gets deleted is chosen by the request's key identifier, not by the request object, so
    // the call reaches beyond the request to the key data under that identifier. The const_cast is
    // there only to call getKeyID on a const request.
    return deleteAllKeyData(const_cast<TKvo509Req&>(req).getKeyID());
}
