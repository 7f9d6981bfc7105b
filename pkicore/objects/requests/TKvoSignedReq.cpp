// Signed request: the envelope over a PKCS#10 request, the request mirrored from it, the rights
// of its signers, the checks of its certifiers' dates and its view.
#include <pkicore/objects/requests/TKvoSignedReq.h>

#include <ctime>

#include <pkicore/objects/html_views.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include "html_views_impl.h"
#include "req_impl.h"

namespace {

constexpr long kDaySeconds = 86400;
constexpr int kDefaultChangeWarnDays = 14;

} // namespace

TKvoSignedReq::TKvoSignedReq()
{
    init(kcnSignReq);
}

// setReq() brings over only the request itself, so the lock password is carried across separately.
TKvoSignedReq::TKvoSignedReq(const TKvo509Req* req)
{
    init(kcnSignReq);
    setReq(req);
    if (req != nullptr) {
        // The lock password is a lazily filled cache of the request; reading it changes nothing
        // the caller sees.
        if (const TCString* pw = const_cast<TKvo509Req*>(req)->getLockPassword(); pw != nullptr) {
            setLockPassword(pw->c_str());
        }
    }
}

TKvoSignedReq::TKvoSignedReq(r_pkcs7_st* p7)
{
    init(kcnSignReq);
    TKvoSignedReq::set(p7);
}

// The result of the read is not reported; a caller has to test empty() afterwards.
TKvoSignedReq::TKvoSignedReq(const TCString fileName)
{
    init(kcnSignReq);
    TKvoSignedReq::read(fileName);
}

TKvoSignedReq::TKvoSignedReq(const TKvoSignedReq& other) : TKvoNPkcs7()
{
    init(kcnSignReq);
    TKvoSignedReq::set(other.TKvoNPkcs7::get(false));
    // The password is not part of the envelope that set() loads, so it is copied by hand.
    setLockPassword(other.lockPassword_.c_str());
}

TKvoSignedReq::~TKvoSignedReq()
{
    TKvoSignedReq::free();
}

// Builds the new envelope before releasing the old one, so a failed conversion changes nothing.
// The mirrored request is a copy made through DER, and the caller keeps ownership of req.
bool TKvoSignedReq::set(X509_REQ* req)
{
    if (req == nullptr) {
        return false;
    }
    NSKZ_PKCS7* p7 = NSKZ_PKCS7_from_X509_REQ(req);
    if (p7 == nullptr) {
        return false;
    }
    TKvoNPkcs7::free();
    p7_ = p7;
    req_.set(kvo_req::reqCopy(req));
    return true;
}

bool TKvoSignedReq::setReq(const TKvo509Req* req)
{
    return req != nullptr && set(req->get(false)) && p7_ != nullptr;
}

void TKvoSignedReq::set(r_pkcs7_st* p7)
{
    TKvoNPkcs7::set(p7);
    loadReq();
}

// Brings req_ in line with the envelope and must follow every load of p7_, since subject, key,
// extensions and identifiers are all answered from req_. With no envelope it is set to null.
void TKvoSignedReq::loadReq()
{
    req_.set(p7_ != nullptr ? NSKZ_PKCS7_get_X509_REQ(p7_) : nullptr);
}

// Success is judged by whether a request came out, not by the base class's result, so a file whose
// envelope carries no request gives false.
bool TKvoSignedReq::read(const TCString& fileName)
{
    TKvoNPkcs7::read(fileName);
    loadReq();
    return req_.get(false) != nullptr;
}

// An envelope without a readable request counts as empty too, which lets the view stop before
// using req_.
bool TKvoSignedReq::empty()
{
    return TKvoNPkcs7::empty() || req_.empty();
}

// Envelope and mirrored request go together; releasing only the envelope would leave the getters
// answering for it.
void TKvoSignedReq::free()
{
    TKvoNPkcs7::free();
    req_.free();
}

void TKvoSignedReq::clean()
{
    TKvoNPkcs7::clean();
    req_.clean();
    init(kcnSignReq);
}

TKvo509Base* TKvoSignedReq::duplicate()
{
    return new TKvoSignedReq(p7_);
}

TKvo509Name* TKvoSignedReq::getSubject() const
{
    return req_.getSubject();
}

TX509v3ExtList* TKvoSignedReq::getExtList()
{
    return req_.getExtList();
}

X509_PUBKEY* TKvoSignedReq::getX509_PUBKEY()
{
    return req_.getX509_PUBKEY();
}

TCASN1OctetString TKvoSignedReq::getKeyID()
{
    return req_.getKeyID();
}

TCASN1OctetString TKvoSignedReq::getUserID()
{
    return req_.getUserID();
}

TCString TKvoSignedReq::getEmail(int i)
{
    return req_.getEmail(i);
}

int TKvoSignedReq::algID_nid()
{
    return req_.algID_nid();
}

TVmEvpKey* TKvoSignedReq::getPubKey()
{
    return req_.getPubKey();
}

void TKvoSignedReq::setupProfileIDStr()
{
    profileIDStr_ = req_.getProfileIDStr();
}

// Joins the flags of the inner request with those of this object, so marks from both appear in one
// value.
unsigned TKvoSignedReq::getFlags()
{
    return req_.getFlags() | flags_;
}

// Copies the issuer into cert: the one already known if there is one, otherwise the entry of
// issuers() with the issuer's key identifier. On false, cert is left untouched.
bool TKvoSignedReq::findIssuer(TKvo509* cert)
{
    if (cert == nullptr) {
        return false;
    }
    if (issuerCrt_ != nullptr) {
        *cert = *issuerCrt_;
        return true;
    }
    const TCASN1OctetString keyID = getIssuerKeyID();
    if (keyID.empty()) {
        return false;
    }
    TKvo509* found = issuers().byKeyID(keyID);
    if (found == nullptr) {
        return false;
    }
    *cert = *found;
    return true;
}

// Matches by key identifier, while isSelfRequest() matches by user identifier. A certificate with
// the same user identifier but another key identifier fails here and passes there.
bool TKvoSignedReq::isSameRequest(TKvo509* cert)
{
    return cert != nullptr && sameIdentifier(req_.getKeyID(), cert->getKeyID());
}

bool TKvoSignedReq::isSelfRequest(TKvo509* cert)
{
    return cert != nullptr && sameIdentifier(req_.getUserID(), cert->getUserID());
}

// One matching certificate in the list is enough; an empty list gives false.
bool TKvoSignedReq::isSelfIssued()
{
    TKvo509List& list = issuers();
    for (int i = 0; i < list.getCount(); ++i) {
        if (isSelfRequest(list.at(i))) {
            return true;
        }
    }
    return false;
}

bool TKvoSignedReq::x509verifyRightsInt(TKvo509* cert)
{
    return cert != nullptr && (cert->canSignRequests() || isSelfRequest(cert) || cert->isCA());
}

// Looks at each certificate in issuers() and only raises flags, never lowers them. An expired one
// gives the expiry flag and skips the early test; that test is made only for the requester's own
// certificate and only when a profile is available.
void TKvoSignedReq::checkGenDates()
{
    TKvo509List& list = issuers();
    const long now = static_cast<long>(std::time(nullptr));
    for (int i = 0; i < list.getCount(); ++i) {
        TKvo509* cert = list.at(i);
        if (cert->isExpired(0)) {
            setFlag(kvoRfIssuerKeyExpired, true);
            continue;
        }
        const TCXProfileDescriptor* p = isSelfRequest(cert) ? profile() : nullptr;
        if (p == nullptr) {
            continue;
        }
        // A profile value of zero or less means the default. With 14 days the margin is 14 * 86400
        // = 1209600 seconds: a certificate ending in 20 days marks the request as early, one
        // ending in 10 days does not.
        const int days = p->changeWarnDays > 0 ? p->changeWarnDays : kDefaultChangeWarnDays;
        if (now < cert->getNotAfter_time(false) - static_cast<long>(days) * kDaySeconds) {
            setFlag(kvoRfEarlyGenerated, true);
        }
    }
}

// True when no certificate has expired or when all expired ones are the requester's own. index is
// then the last expired position, or -1 for none: expired own certificates at 1 and 2 give 2. On
// false, index may still hold an own certificate found earlier, so it should be read only after
// true.
bool TKvoSignedReq::isExpiredSelfCertOnlyOrNone(int& index)
{
    index = -1;
    TKvo509List& list = issuers();
    for (int i = 0; i < list.getCount(); ++i) {
        TKvo509* cert = list.at(i);
        if (!cert->isExpired(0)) {
            continue;
        }
        if (!isSelfRequest(cert)) {
            return false;
        }
        index = i;
    }
    return true;
}

// Takes the first match in list order, not the latest end date; 0 means that no certificate
// qualified.
long TKvoSignedReq::getPrevCertNATime(bool local)
{
    TKvo509List& list = issuers();
    for (int i = 0; i < list.getCount(); ++i) {
        TKvo509* cert = list.at(i);
        if (isSelfRequest(cert) && !cert->isStart()) {
            return cert->getNotAfter_time(local);
        }
    }
    return 0;
}

TCString& TKvoSignedReq::getView(TCString& html, bool fullPage)
{
    if (empty()) {
        html += "<<Запрос отсутствует>>";
        return html;
    }
    if (fullPage) {
        kvo_html::profileHeader(html, this);
    } else {
        // Has to run before getFlags() below, because it raises the two flags that choose the
        // notices.
        checkGenDates();
    }
    TCString rejection;
    if (isRejected(&rejection)) {
        // The rejection text comes from the envelope: it is shown as text, never as markup.
        html.cat_printf("<p align =\"center\"><b><font color=\"maroon\">%s</font></b></p>",
                        kvo_html::escape(rejection.c_str()).c_str());
    }
    // The inner request has a status of its own, so the envelope's is handed over before the
    // request is rendered.
    req_.setStatus(status_);
    // Rendered as a fragment even for a full page, since the header and footer are written by this
    // method.
    req_.getView(html, false);
    const unsigned flags = getFlags();
    if ((flags & kvoRfIssuerKeyExpired) != 0) {
        html +=
            "<p align =\"left\"><font color=\"maroon\"><b>Просрочен сертификат удостоверителя</b></font></p>";
    }
    if ((flags & kvoRfEarlyGenerated) != 0) {
        html += "<p align =\"left\"><font color=\"DarkGreen\"><b>Запрос сгенерирован досрочно</b></font></p>";
    }
    getSignersView(html, fullPage);
    if (fullPage) {
        kvo_html::profileFooter(html, this);
    }
    return html;
}
