// Revocation request: the envelope over a revoked entry, the entry mirrored from it with the
// owner's common name, the rights of its signers and its view.
#include <pkicore/objects/requests/TKvoRevReq.h>

#include <baselib/status_codes.h>
#include <baselib/string_streams.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include "html_views_impl.h"

TKvoRevReq::TKvoRevReq()
{
    init(kcnRevReq);
}

// A constructor cannot report the result of set(), so after a null or unusable entry the object
// simply stays without an envelope.
TKvoRevReq::TKvoRevReq(X509_REVOKED* rev)
{
    init(kcnRevReq);
    set(rev);
}

TKvoRevReq::TKvoRevReq(const TKvo509Rev* rev)
{
    init(kcnRevReq);
    setRevoked(rev);
}

TKvoRevReq::TKvoRevReq(r_pkcs7_st* p7)
{
    init(kcnRevReq);
    TKvoRevReq::set(p7);
}

// Loads the envelope through set(), which also rebuilds the entry, and then copies the revoked
// certificate separately, as it is held beside the envelope. Each object owns its own certificate.
TKvoRevReq::TKvoRevReq(const TKvoRevReq& other) : TKvoNPkcs7()
{
    init(kcnRevReq);
    TKvoRevReq::set(other.TKvoNPkcs7::get(false));
    if (other.revCert_ != nullptr) {
        revCert_ = std::make_unique<TKvo509>(*other.revCert_);
    }
}

TKvoRevReq::~TKvoRevReq() = default;

bool TKvoRevReq::set(X509_REVOKED* rev)
{
    if (rev == nullptr) {
        return false;
    }
    NSKZ_PKCS7* p7 = NSKZ_PKCS7_from_X509_REVOKED(rev);
    if (p7 == nullptr) {
        return false;
    }
    // The old envelope is released only after the new one has been built, so a failed conversion
    // leaves the object unchanged.
    TKvoNPkcs7::free();
    p7_ = p7;
    rev_.set(rev, true);
    return true;
}

bool TKvoRevReq::setRevoked(const TKvo509Rev* rev)
{
    return rev != nullptr && set(rev->get(false));
}

// Every change of the envelope has to be followed by loadRevoked(): the getters read rev_ and not
// the envelope, and would otherwise answer from the previous entry.
void TKvoRevReq::set(r_pkcs7_st* p7)
{
    TKvoNPkcs7::set(p7);
    loadRevoked();
}

void TKvoRevReq::loadRevoked()
{
    // Without an envelope the entry is set to null, so no stale one survives.
    rev_.set(p7_ != nullptr ? NSKZ_PKCS7_get_X509_REVOKED(p7_) : nullptr, false);
}

// With create false the result may be null. The object keeps ownership, so the caller must not
// delete it.
TKvo509* TKvoRevReq::revokedCert(bool create)
{
    if (revCert_ == nullptr && create) {
        revCert_ = std::make_unique<TKvo509>();
    }
    return revCert_.get();
}

// The entry is read again only after a successful load; on failure it stays as it was.
bool TKvoRevReq::read(const TCString& fileName)
{
    const bool ok = TKvoNPkcs7::read(fileName);
    if (ok) {
        loadRevoked();
    }
    return ok;
}

// Reads the base class's data first and the common name after it, the same order in which
// writeAdditionalData() puts them; changing one without the other breaks stored objects. A base
// failure is passed on unchanged, while a base status that is not a failure ends as 0.
int TKvoRevReq::readAdditionalData(TCBaseIOStream* stream)
{
    const int status = TKvoNPkcs7::readAdditionalData(stream);
    if (bxl::isFailure(static_cast<std::uint32_t>(status))) {
        return status;
    }
    TCString name;
    if (readString(stream, &name) != 0) {
        return static_cast<int>(KVO_E_LOAD_OBJECT);
    }
    rev_.commonName() = name;
    return 0;
}

int TKvoRevReq::writeAdditionalData(TCBaseIOStream* stream)
{
    const int status = TKvoNPkcs7::writeAdditionalData(stream);
    if (bxl::isFailure(static_cast<std::uint32_t>(status))) {
        return status;
    }
    TCString name = commonName();
    return writeString(stream, &name) != 0 ? static_cast<int>(KVO_E_SAVE_OBJECT) : 0;
}

TKvo509Base* TKvoRevReq::duplicate()
{
    return new TKvoRevReq(p7_);
}

// Prefers the key identifier held in the entry and falls back to the serial number, so getKeyID()
// may return bytes that are a serial and not a key identifier.
TCASN1OctetString TKvoRevReq::getSubjectKeyID() const
{
    ASN1_OCTET_STRING* id = rev_.getSubjectKeyID(nullptr);
    if (id != nullptr) {
        TCASN1OctetString out(id, true);
        ASN1_OCTET_STRING_free(id);
        return out;
    }
    return TCASN1OctetString(rev_.getSerial());
}

TCASN1OctetString TKvoRevReq::getKeyID()
{
    return getSubjectKeyID();
}

TCASN1Integer TKvoRevReq::getSerial()
{
    return rev_.getSerial();
}

int TKvoRevReq::getRevokeReason()
{
    return rev_.getReason();
}

// Zero means that no entry is loaded.
long TKvoRevReq::getRevokeTime()
{
    // The instant, as every other date the database record takes (the local clock is for texts).
    return rev_.get(false) != nullptr ? rev_.getDate().toTime_t(false) : 0;
}

TCString TKvoRevReq::getRevokeIDStr()
{
    return rev_.getRevokeIDStr();
}

TCString TKvoRevReq::getDBIDStr()
{
    return rev_.getRevokeIDStr();
}

TCString TKvoRevReq::commonName() const
{
    return rev_.commonName();
}

void TKvoRevReq::assignCommonName(const char* text)
{
    rev_.commonName() = TCString(text != nullptr ? text : "");
}

// Compares serial numbers, which are unique only within one issuer. Two empty serials do not
// match, so a missing number is not taken for equality.
bool TKvoRevReq::isSameRequest(TKvo509* cert)
{
    if (cert == nullptr || rev_.get(false) == nullptr) {
        return false;
    }
    const TCASN1Integer a = rev_.getSerial();
    const TCASN1Integer b = cert->getSerial();
    return !a.empty() && !b.empty() && a == b;
}

bool TKvoRevReq::isSelfRequest(TKvo509* cert)
{
    return isSameRequest(cert);
}

// Three kinds of signer are accepted: the certificate whose serial the request names, one entitled
// to sign revocation requests, and a CA.
bool TKvoRevReq::x509verifyRightsInt(TKvo509* cert)
{
    return cert != nullptr && (isSameRequest(cert) || cert->canSignRevRequests() || cert->isCA());
}

TCString& TKvoRevReq::getView(TCString& html, bool fullPage)
{
    if (empty() || rev_.get(false) == nullptr) {
        html += "<<Запрос отсутствует>>";
        return html;
    }
    // The entry is rendered with false whatever fullPage says; fullPage reaches only the status
    // row and the signers. The text is appended to html, so earlier content stays.
    rev_.getView(html, false);
    html += "<table>";
    kvo_html::statusRow(html, this, fullPage, 0);
    html += "</table>";
    getSignersView(html, fullPage);
    return html;
}
