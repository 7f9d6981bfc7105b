// PKCS#10 request and certificates: a request made for an existing certificate's owner, and the
// certificate issued for a request found, compared and filled from it.
#include <pkicore/objects/requests/TKvo509Req.h>

#include <cstring>

#include <openssl/x509.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/dstu/dstu_helpers.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "req_impl.h"

// Fills a certificate from a request and tests whether a request and a certificate belong
// together. fromRequest empties the certificate and hands it to toX509, which does the copying;
// the constructor from a request takes the same road. The two tests are independent:
// isOwnCertificate needs equal subjects and equal public key bytes, while isTheSameKey leaves the
// subject out and tries key identifiers first, then DSTU key values. toX509 can return false with
// some fields already set, so callers must look at its result.
bool TKvo509Req::toX509(TKvo509& cert)
{
    X509_PUBKEY* pub = getX509_PUBKEY();
    if (req_ == nullptr || empty() || pub == nullptr) {
        return false;
    }
    if (cert.getCert() == nullptr) {
        X509* x = X509_new();
        if (x == nullptr) {
            return false;
        }
        // X.509 versions count from zero, so 2 means v3, the version that allows extensions. A
        // certificate that already holds an X509 keeps its own version.
        X509_set_version(x, 2);
        cert.setCert(x);
    }
    TKvo509Name subject(*getSubject());
    X509* x = cert.getCert();
    TX509v3ExtList* exts = extensions();
    // The owner's profile hides what it excludes, unless the request is for a temporary certificate.
    if (TCXProfileDescriptor* p = profile(); p != nullptr && !exts->haseEKUTempFlag()) {
        p->excludeExtentionAttributes(*exts);
        p->excludeSubjectAttributes(subject);
    }
    for (int i = 0; i < exts->getCount(); ++i) {
        // X509_add_ext stores a copy, so the request's list keeps its own extensions; -1 appends
        // and so preserves their order.
        X509_add_ext(x, exts->at(i)->get(false), -1);
    }
    cert.setSubject(subject);
    cert.setUserSerial(getUserID());
    cert.setSerial(getSerial());
    if (EVP_PKEY* key = getPubKey()->get(); key == nullptr || X509_set_pubkey(x, key) != 1) {
        return false;
    }
    cert.cleanCache();
    cert.setLockPassword(getLockPassword()->c_str());
    cert.setPattern(this);
    return true;
}

bool TKvo509Req::isOwnCertificate(TKvo509* cert)
{
    if (cert == nullptr || empty() || cert->empty()) {
        return false;
    }
    if (!(*getSubject() == *cert->getSubject())) {
        return false;
    }
    const unsigned char* a = nullptr;
    const unsigned char* b = nullptr;
    int la = 0;
    int lb = 0;
    X509_PUBKEY_get0_param(nullptr, &a, &la, nullptr, getX509_PUBKEY());
    X509_PUBKEY_get0_param(nullptr, &b, &lb, nullptr, cert->getX509_PUBKEY());
    return la == lb && a != nullptr && b != nullptr && std::memcmp(a, b, static_cast<std::size_t>(la)) == 0;
}

bool TKvo509Req::isTheSameKey(TKvo509& cert, TCASN1OctetString& keyId)
{
    const TCASN1OctetString own = getKeyID();
    const TCASN1OctetString theirs = cert.getKeyID();
    // A match by identifier returns here and leaves keyId untouched.
    if (own.getLength() > 0 && own.compare(theirs) == 0) {
        return true;
    }
    EVP_PKEY* a = getPubKey()->get();
    EVP_PKEY* b = cert.getPubKey()->get();
    const DSTU_KEYS* ka = a != nullptr ? EVP_PKEY_DSTU(a) : nullptr;
    const DSTU_KEYS* kb = b != nullptr ? EVP_PKEY_DSTU(b) : nullptr;
    // Only DSTU 4145 keys are compared by value: other key types have no
    // key-record form here.
    if (ka == nullptr || kb == nullptr || ka->pubkey == nullptr || kb->pubkey == nullptr) {
        return false;
    }
    const int la = ASN1_STRING_length(ka->pubkey);
    const int lb = ASN1_STRING_length(kb->pubkey);
    if (la != lb) {
        return false;
    }
    // Set before the values are compared, so keyId holds the certificate's identifier even when
    // the result is then false.
    keyId = theirs;
    __Kvo_CDSTUBigNum ra{};
    __Kvo_CDSTUBigNum rb{};
    // Each key is read in the byte order of its own format, so numbers are compared and not stored
    // bytes.
    Kvo_BNSet(&ra, ASN1_STRING_get0_data(ka->pubkey), la, isLittleEndian(ka->format));
    Kvo_BNSet(&rb, ASN1_STRING_get0_data(kb->pubkey), lb, isLittleEndian(kb->format));
    return ra.length == rb.length && std::memcmp(ra.value, rb.value, ra.length) == 0;
}

TKvo509::TKvo509(TKvo509Req* req) : TKvo509()
{
    // The delegated default constructor has run by now, so the free() inside fromRequest meets
    // initialised members.
    fromRequest(req);
}

bool TKvo509::fromRequest(TKvo509Req* req)
{
    // Runs before the null check: a null request still empties the certificate.
    free();
    return req != nullptr && req->toX509(*this);
}
