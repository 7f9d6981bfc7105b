// PKCS#10 request: building requests for the keys of a key container (new keys, or the active key
// of an existing certificate), signed with them and then kept in the container or put into service.
#include <pkicore/objects/requests/TKvo509Req.h>

#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "req_impl.h"

namespace {

using kvo::ossl::kNidAuthorityInfoAccess;
using kvo::ossl::kNidAuthorityKeyIdentifier;
using kvo::ossl::kNidCrlDistributionPoints;
using kvo::ossl::kNidFreshestCrl;
using kvo::ossl::kNidIssuerAltName;
using kvo::ossl::kNidSubjectKeyIdentifier;
constexpr KvoStatus kNewKeyJournalled = 0x4080001Bu;

// Extensions an issuer writes, never its subject: they do not belong in a
// request.
constexpr int kIssuerSet[] = {kNidAuthorityKeyIdentifier, kNidIssuerAltName, kNidAuthorityInfoAccess,
                              kNidCrlDistributionPoints, kNidFreshestCrl};

using kvo::ossl::PkeyPtr;

void dropAll(TX509v3ExtList& list, int nid)
{
    while (list.delByNid(nid)) {
    }
}

void dropIssuerSet(TX509v3ExtList& list, bool keyId, bool kaPars)
{
    if (keyId) {
        dropAll(list, kNidSubjectKeyIdentifier);
    }
    for (const int nid : kIssuerSet) {
        dropAll(list, nid);
    }
    if (kaPars) {
        dropAll(list, KVO_NID_kaPars);
    }
}

void addKeyId(TX509v3ExtList& list, const TCASN1OctetString& id)
{
    if (id.getLength() > 0) {
        list.addExt(kNidSubjectKeyIdentifier, id.toHex(false), nullptr);
    }
}

} // namespace

int TKvo509Req::build(EVP_PKEY* key, const TKvo509Name& subject, TX509v3ExtList& exts)
{
    // The key handed over is released whatever happens here.
    const PkeyPtr owned(key);
    if (key == nullptr) {
        return static_cast<int>(KVO_E_KEY_MISSING);
    }
    // Built aside and swapped in complete: a failed build leaves the object as it
    // was.
    X509_REQ* fresh = X509_REQ_new();
    if (fresh == nullptr) {
        return static_cast<int>(KVO_E_NO_MEMORY);
    }
    X509_REQ_set_version(fresh, 0);
    bool ok = X509_REQ_set_pubkey(fresh, key) == 1;
    X509_NAME* name = subject.get(false);
    ok = ok && (name == nullptr || X509_REQ_set_subject_name(fresh, name) == 1);
    if (ok) {
        STACK_OF(X509_EXTENSION)* stack = exts.makeExtStack();
        if (stack != nullptr && sk_X509_EXTENSION_num(stack) > 0) {
            ok = X509_REQ_add_extensions(fresh, stack) == 1;
        }
        sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
    }
    X509_REQ* previous = req_;
    req_ = fresh;
    addChallengePasswordAttr();
    req_ = previous;
    if (!ok || X509_REQ_sign(fresh, key, nullptr) <= 0) {
        X509_REQ_free(fresh);
        ERR_clear_error();
        return static_cast<int>(ok ? KVO_E_SIGN : KVO_E_NO_MEMORY);
    }
    // Held in its decoded form, so that the request keeps the public key alone
    // and no reference to the private key handed over.
    X509_REQ* decoded = kvo_req::reqFromDer(kvo_req::derOf(fresh));
    X509_REQ_free(fresh);
    if (decoded == nullptr) {
        return static_cast<int>(KVO_E_SIGN);
    }
    if (&exts != &exts_) {
        exts_.setFrom(exts);
    }
    X509_REQ_free(req_);
    req_ = decoded;
    extsLoaded_ = true;
    pubKey_.free();
    TKvo509Base::clean();
    setModified();
    return 0;
}

void TKvo509Req::journalNewKey(TKvo509Csp& csp)
{
    const TCString kind = getKindDescirption(false);
    const TCString name = commonName();
    // Said when the key is in the container's file: a key change taken back made no key.
    csp.journalChange(static_cast<int>(kNewKeyJournalled), "Сгенерирован очередной ключ %s владельца \"%s\".",
                      kind.c_str(), name.c_str());
}

int TKvo509Req::fromExistX509(TKvo509* cert, const TCString& excludedExts, const TCXExtList* extraExts)
{
    TKvo509Csp* csp = cert != nullptr ? cert->getCSP() : nullptr;
    if (csp == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    // The certificate's names and extensions are copied before the object
    // changes: a request may be made from the certificate that was made from it.
    const TKvo509Name subject(*cert->getSubject());
    TX509v3ExtList exts;
    if (TX509v3ExtList* own = cert->getExtList(); own != nullptr) {
        exts.setFrom(*own);
    }
    TCStringList names;
    names.assignText(excludedExts, ';');
    for (int i = 0; i < names.count(); ++i) {
        const int nid = Kvo_OBJ_sn2nid(names.at(i)->c_str());
        if (nid != 0) {
            dropAll(exts, nid);
        }
    }
    dropIssuerSet(exts, false, true);
    if (extraExts != nullptr) {
        exts.mergeExt(const_cast<TCXExtList*>(extraExts));
    }
    return build(csp->velmarGetEVP_SignKey(false), subject, exts);
}

int TKvo509Req::createFromCSP(TKvo509Csp* csp, TCIdentifier& keyId, const TKvo509Name& subject,
                              TX509v3ExtList* exts, unsigned flags)
{
    if (csp == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    TX509v3ExtList& list = exts != nullptr ? *exts : *extensions();
    dropIssuerSet(list, true, false);
    if (!keyId.TCSBaseBuff::empty()) {
        addKeyId(list, keyId.get());
    }
    EVP_PKEY* key = (flags & 0x2u) != 0 ? csp->velmarGetEVP_EncodeKey(true) : csp->velmarGetEVP_SignKey(true);
    const int built = build(key, subject, list);
    if (built != 0) {
        return built;
    }
    journalNewKey(*csp);
    if ((flags & 0x1u) != 0) {
        const int st = csp->activateNextKeys(0);
        return bxl::isFailure(st) ? st : 0;
    }
    csp->addRequest(this, false);
    return 0;
}

int TKvo509Req::generate(TKvo509Csp* csp, const TKvo509Name& subject, TX509v3ExtList* exts, bool activate)
{
    if (csp == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    TCIdentifier keyId;
    const int generated = csp->generate(&keyId);
    if (bxl::isFailure(generated)) {
        return generated;
    }
    TX509v3ExtList& list = exts != nullptr ? *exts : *extensions();
    X509_PUBKEY_free(dhKey_);
    dhKey_ = nullptr;
    dropAll(list, KVO_NID_ENCODE_key);
    if (const PkeyPtr ka(csp->velmarGetEVP_EncodeKey(true)); ka) {
        X509_PUBKEY* pub = nullptr;
        if (X509_PUBKEY_set(&pub, ka.get()) == 1) {
            list.addExt(KVO_NID_ENCODE_key, pub, false);
            dhKey_ = pub;
        }
    }
    dropIssuerSet(list, true, true);
    if (!keyId.TCSBaseBuff::empty()) {
        addKeyId(list, keyId.get());
    }
    X509_PUBKEY* keep = dhKey_;
    dhKey_ = nullptr;
    const int built = build(csp->velmarGetEVP_SignKey(true), subject, list);
    X509_PUBKEY_free(dhKey_);
    dhKey_ = keep;
    if (built != 0) {
        return built;
    }
    journalNewKey(*csp);
    if (activate) {
        const int st = csp->activateNextKeys(0);
        if (bxl::isFailure(st)) {
            return st;
        }
    } else {
        csp->addRequest(this, false);
    }
    return generated;
}
