// X.509 certificate: validity and expiry warnings, rights and role flags, status and revocation
// state, issuing and self-issuing, signing and signature checks.
#include <pkicore/objects/x509/TKvo509.h>

#include <cstring>
#include <ctime>
#include <string>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/journal.h>
#include <baselib/path_texts.h>
#include <baselib/status_codes.h>
#include <baselib/udate.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/ossl/ext/kvo_v3_purpose.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "cert_impl.h"

namespace {

constexpr long kDaySeconds = 86400;
// Used by getChangeWarnDays when the certificate has no profile, or when its profile gives zero or
// a negative number of days.
constexpr int kDefaultWarnDays = 14;
constexpr int kRaProfile = 110;
constexpr int kReasonHold = 6;
constexpr int kReasonRemoveFromCrl = 8;
using kvo::ossl::kNidIssuerAltName;
using kvo::ossl::kNidSerialNumber;
// Bits of the library's key-usage and extended-key-usage words.
constexpr unsigned kKuKeyCertSign = 0x0004;
constexpr unsigned kKuCrlSign = 0x0002;
constexpr unsigned kXkuTimeStamp = 0x40;

// The CA code of an issuer's serialNumber attribute: upper case, "UA-" removed, the part before
// the first '-'.
TCString caCode(const TKvo509Name& issuer)
{
    TCString text = issuer.getEntryByNid(kNidSerialNumber).upper();
    std::string s(text.c_str(), text.length());
    // "UA-" has to go before the cut at the first '-', or its own dash would be found and every
    // such code would end as "UA". Traced: "ua-12345678-0001" becomes "UA-12345678-0001", then
    // "12345678-0001", then "12345678".
    for (std::size_t at = s.find("UA-"); at != std::string::npos; at = s.find("UA-")) {
        s.erase(at, 3);
    }
    const std::size_t dash = s.find('-');
    if (dash != std::string::npos) {
        s.erase(dash);
    }
    return TCString(s.c_str());
}

bool sameBytes(const TCASN1OctetString& a, const TCASN1OctetString& b)
{
    // The length test comes first, so memcmp never reads past the shorter string, and zero lengths
    // skip it so that it is not handed a null data pointer.
    return a.getLength() == b.getLength() &&
           (a.getLength() == 0 ||
            std::memcmp(a.getData(), b.getData(), static_cast<std::size_t>(a.getLength())) == 0);
}

} // namespace

namespace kvo_cert {

x509v3ext issuerExtension(X509* issuer, bool hasKeyId, int nid, const char* value)
{
    // An extension that is not valid stands for "nothing to add": it is the answer for a missing
    // issuer, for an issuer without a key identifier, and below for an issuer without alternative
    // names.
    if (issuer == nullptr || !hasKeyId) {
        return x509v3ext();
    }
    X509V3_CTX ctx;
    // The subject is left out: the key identifier is then always the issuer's own extension.
    X509V3_set_ctx(&ctx, issuer, nullptr, nullptr, nullptr, 0);
    x509v3ext ext(nid, TCString(value), &ctx);
    // A value that could not be built leaves entries in the OpenSSL error queue. They are dropped
    // here so that a later logLastSSLErrors, as in sign, does not report them as its own.
    ERR_clear_error();
    if (nid == kNidIssuerAltName && ext.isValid()) {
        // An issuer without alternative names gives an empty sequence, which no name list may be:
        // nothing is made then.
        GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(ext.d2i());
        // names is a decoded structure that belongs to this function, so the count is taken first
        // and the structure is then freed on both outcomes; GENERAL_NAMES_free accepts null.
        const bool none = names == nullptr || sk_GENERAL_NAME_num(names) == 0;
        GENERAL_NAMES_free(names);
        if (none) {
            return x509v3ext();
        }
    }
    return ext;
}

} // namespace kvo_cert

// ---- validity -------------------------------------------------------------------------------

TCASN1Time TKvo509::getNotBefore() const
{
    return cert_ != nullptr ? TCASN1Time(X509_get0_notBefore(cert_)) : TCASN1Time();
}

TCASN1Time TKvo509::getNotAfter() const
{
    return cert_ != nullptr ? TCASN1Time(X509_get0_notAfter(cert_)) : TCASN1Time();
}

// Without a certificate the answer is 0, which is also the epoch itself, so a caller that must
// tell the two apart has to test for the certificate first.
long TKvo509::getNotBefore_time(bool local) const
{
    return cert_ != nullptr ? getTime_t(X509_get0_notBefore(cert_), local) : 0;
}

long TKvo509::getNotAfter_time(bool local) const
{
    return cert_ != nullptr ? getTime_t(X509_get0_notAfter(cert_), local) : 0;
}

namespace {

// The time's UTCTime form, else a copy of its own GeneralizedTime.
bool installTime(X509* cert, const TCASN1Time& t, bool notBefore)
{
    // get_utc hands over a new string or null. The set1 calls copy the value they are given, which
    // is why utc can be freed right after them, whichever form was installed.
    ASN1_STRING* utc = t.get_utc();
    const ASN1_TIME* value = utc != nullptr ? utc : t.value();
    bool ok = false;
    if (value != nullptr) {
        ok = (notBefore ? X509_set1_notBefore(cert, value) : X509_set1_notAfter(cert, value)) == 1;
    }
    ASN1_STRING_free(utc);
    ERR_clear_error();
    return ok;
}

} // namespace

void TKvo509::setNotBefore(const TCASN1Time& t)
{
    // changed() runs only when the new time was really stored; a missing certificate or a time
    // without a value leaves the object as it was.
    if (cert_ != nullptr && installTime(cert_, t, true)) {
        changed();
    }
}

void TKvo509::setNotAfter(const TCASN1Time& t)
{
    if (cert_ != nullptr && installTime(cert_, t, false)) {
        changed();
    }
}

// Gives 1 before the start, 0 within the period and -1 after the end or without a certificate.
// Both limits belong to the period: a certificate whose end equals the present second still gives
// 0.
int TKvo509::checkDate() const
{
    if (cert_ == nullptr) {
        return -1;
    }
    const long now = static_cast<long>(std::time(nullptr));
    if (now < getNotBefore_time(false)) {
        return 1;
    }
    if (getNotAfter_time(false) < now) {
        return -1;
    }
    return 0;
}

int TKvo509::getChangeWarnDays()
{
    const TCXProfileDescriptor* p = profile();
    return p != nullptr && p->changeWarnDays > 0 ? p->changeWarnDays : kDefaultWarnDays;
}

bool TKvo509::isExpired(int days)
{
    // -1 asks for the certificate's own warning period, while 0 tests the end date itself. With 14
    // days and an end at 1700000000 the limit is 1700000000 - 14 * 86400 = 1698790400, and any
    // later moment counts as expired.
    if (days == -1) {
        days = getChangeWarnDays();
    }
    return today(false) > getNotAfter_time(false) - static_cast<long>(days) * kDaySeconds;
}

bool TKvo509::isExpired_l(int days)
{
    if (!isExpired(days)) {
        return false;
    }
    // Only a count of 0 asks whether the validity is over, so it alone selects the error code and
    // the past tense; any other count, -1 included, is logged as a warning.
    const bool ended = days == 0;
    const TCString when =
        time_t2Str(TCFlags<unsigned>(kTsDate | kTsTime | kTsShortYear | kTsFromUtc), getNotAfter_time(false));
    csHLogFmtText(static_cast<int>(ended ? KVO_E_CERT_EXPIRED : KVO_W_CERT_EXPIRING),
                  "Сертификат ключей %s владельца \"%s\", %s свое дейтсвие %s!",
                  getKindDescirption(false).c_str(), commonName().c_str(), ended ? "окончил" : "окончит",
                  when.c_str());
    return true;
}

// Narrows this certificate's period to the issuer's. Returns -1 if either certificate is missing,
// 0 if nothing moved, 1 if the end moved and 2 if the start moved. For 2020-2030 under an issuer
// valid 2021-2028, the end becomes 2028, then the start becomes 2021, and the answer is 2.
int TKvo509::resetTimes(TKvo509* issuer)
{
    if (issuer == nullptr || cert_ == nullptr) {
        return -1;
    }
    int result = 0;
    if (getNotAfter_time(false) > issuer->getNotAfter_time(false)) {
        // The new end is set before the message is built, because the message reads the date back
        // from the certificate and must show the limited one.
        setNotAfter(issuer->getNotAfter());
        csHLogFmtText(static_cast<int>(KVO_I_VALIDITY_CLAMPED),
                      "Значение даты окончания действия сертификата ключей владельца \"%s\" ограничено датой "
                      "окончания действия сертификата издателя %s.",
                      commonName().c_str(), dateStr(getNotAfter_time(true), false).c_str());
        result = 1;
    }
    if (getNotBefore_time(false) < issuer->getNotBefore_time(false)) {
        setNotBefore(issuer->getNotBefore());
        csHLogFmtText(static_cast<int>(KVO_I_VALIDITY_CLAMPED),
                      "Значение даты начала действия сертификата ключей владельца \"%s\" ограничено датой "
                      "начала действия сертификата издателя %s.",
                      commonName().c_str(), dateStr(getNotBefore_time(true), false).c_str());
        result = 2;
    }
    return result;
}

// ---- rights and tests -----------------------------------------------------------------------

unsigned TKvo509::getOSSLKeyUsage()
{
    if (cert_ == nullptr) {
        return 0;
    }
    // The cache is filled before the extension flags are read, and what the filling leaves in the
    // error queue is dropped, since callers get only a word of bits and no error.
    Kvo_x509v3_fill_ext_cache(cert_, nullptr);
    ERR_clear_error();
    // The library answers "every bit" for a certificate without the extension: no extension
    // grants nothing here.
    if ((X509_get_extension_flags(cert_) & EXFLAG_KUSAGE) == 0) {
        return 0;
    }
    return X509_get_key_usage(cert_);
}

unsigned TKvo509::getOSSLExtKeyUsage()
{
    if (cert_ == nullptr) {
        return 0;
    }
    Kvo_x509v3_fill_ext_cache(cert_, nullptr);
    ERR_clear_error();
    // The same rule as for key usage: an absent extension gives 0. The library's all-ones answer
    // would otherwise make getFlags add kvoRfTimeStamps to a certificate that names no extended
    // usage.
    if ((X509_get_extension_flags(cert_) & EXFLAG_XKUSAGE) == 0) {
        return 0;
    }
    return X509_get_extended_key_usage(cert_);
}

bool TKvo509::isCA()
{
    if (empty()) {
        return false;
    }
    // Only 1 is accepted, the answer for a certificate whose basicConstraints declare a CA. The
    // library's other non-zero answers rest on weaker signs, and canSign is the test that takes
    // those into account.
    const bool ca = X509_check_ca(cert_) == 1;
    ERR_clear_error();
    return ca;
}

bool TKvo509::canSign(bool strict)
{
    if (empty()) {
        return false;
    }
    const int ca = X509_check_ca(cert_);
    ERR_clear_error();
    // The strict test takes a declared CA (1) or a key usage with certificate signing but no
    // basicConstraints (4). A self-signed version 1 certificate gives 3: it passes the loose test
    // and fails both the strict one and isCA.
    return strict ? (ca == 1 || ca == 4) : ca != 0;
}

// Decides by identifiers, not by checking a signature. When both key identifiers are present they
// settle the matter alone; the names are compared only if one of them is missing.
bool TKvo509::isSelfSigned()
{
    const ASN1_OCTET_STRING* ski = getSubjectKeyID();
    const ASN1_OCTET_STRING* aki = getIssuerSubjectKeyID();
    if (ski != nullptr && aki != nullptr) {
        return ASN1_OCTET_STRING_cmp(ski, aki) == 0;
    }
    return getIssuer().isEquivalent(*getSubject());
}

// Compares the names with the == operator, whereas isSelfSigned uses isEquivalent and prefers key
// identifiers, so the two tests can differ for one certificate; isRootCA accepts either.
bool TKvo509::isSelfIssued()
{
    return cert_ != nullptr && *getSubject() == getIssuer();
}

bool TKvo509::isRootCA()
{
    // The CA test reads the cached extensions; the name comparisons come only for a CA.
    return isCA() && (isSelfIssued() || isSelfSigned());
}

bool TKvo509::isStart()
{
    return (getFlags() & kvoRfStartCert) != 0;
}

bool TKvo509::isStart_l()
{
    if (!isStart()) {
        return false;
    }
    csHLogFmtText(static_cast<int>(KVO_W_START_KEYS),
                  "Сертификат ключей %s владельца \"%s\" является стартовыми должен быть заменен.",
                  getKindDescirption(false).c_str(), commonName().c_str());
    return true;
}

bool TKvo509::issueStartCerts()
{
    return isCA() || (getFlags() & kvoRfIssueStartCerts) != 0;
}

bool TKvo509::isRA()
{
    return getProfileID() == kRaProfile;
}

bool TKvo509::canSignRequests()
{
    return (getFlags() & kvoRfConfirmRequests) != 0;
}

bool TKvo509::canSignRevRequests()
{
    return (getFlags() & kvoRfConfirmRevRequests) != 0;
}

bool TKvo509::isActiveEncodeKey()
{
    // getStatus works the state out anew and stores it in status_. Start, held and revoked
    // certificates get a status of their own there, so they fail this test even while their dates
    // are good.
    return getStatus() == kvoCsActive && (getFlags() & kvoRfKeyAgreement) != 0;
}

bool TKvo509::issuedBySameCA(TKvo509* other)
{
    if (other == nullptr) {
        return false;
    }
    if (sameBytes(getIssuerKeyID(), other->getIssuerKeyID())) {
        return true;
    }
    // Different key identifiers do not rule out one CA, since a CA may hold several keys. Issuers
    // numbered "UA-12345678-01" and "UA-12345678-02" both reduce to "12345678" and count as the
    // same.
    return caCode(getIssuer()) == caCode(other->getIssuer());
}

unsigned TKvo509::getFlags()
{
    if (cert_ == nullptr) {
        return 0;
    }
    // Zero also means "not worked out yet", so a certificate that earns no flag at all goes
    // through the whole calculation at each call.
    if (flags_ != 0) {
        return flags_;
    }
    unsigned flags = TKvo509Base::getFlags();
    // The base's word is cached now: the tests below read it (isRootCA asks isCA only).
    if (isCA()) {
        flags |= kvoRfIssueCerts | kvoRfKeyControl | kvoRfNoKeyControl;
        if (isRootCA()) {
            flags |= kvoRfRoot;
        }
    }
    const unsigned xku = getOSSLExtKeyUsage();
    if (xku != 0 && (xku & kXkuTimeStamp) != 0) {
        flags |= kvoRfTimeStamps;
    }
    const unsigned ku = getOSSLKeyUsage();
    if (ku != 0 && (ku & kKuCrlSign) != 0) {
        flags |= kvoRfIssueCrls;
    }
    // The cached word is replaced only here, once every test has added its bits; until then it
    // holds the base's part alone.
    flags_ = flags;
    return flags_;
}

// ---- status and revocation ------------------------------------------------------------------

long TKvo509::getDefStatus()
{
    switch (checkDate()) {
    case 1:
        return kvoCsNotYetValid;
    case 0:
        return kvoCsActive;
    // checkDate gives -1 for a missing certificate too, so an empty object is reported as expired.
    default:
        return kvoCsExpired;
    }
}

long TKvo509::getStatus()
{
    long s = getDefStatus();
    // Start and revocation marks are looked at only while the dates are good. A certificate that
    // is revoked and past its end therefore stays kvoCsExpired here, unlike in getDBStatus.
    if (s == kvoCsActive) {
        if (isStart()) {
            s = kvoCsStart;
        }
        // This test follows the start test so that revocation wins: a revoked start certificate is
        // reported as revoked, or as held when the reason is 6.
        if (isRevoked()) {
            s = revReason_ == kReasonHold ? kvoCsHeld : kvoCsRevoked;
        }
    }
    // Kept for getStatusText, which only reads this field.
    status_ = s;
    return s;
}

long TKvo509::getDBStatus()
{
    const long s = getDefStatus();
    if (!isRevoked()) {
        return s;
    }
    // Revocation counts here whatever the dates say. A hold can be lifted, so it is added as a bit
    // and the date status stays readable beneath it; any other reason replaces the date status
    // altogether.
    return revReason_ == kReasonHold ? (s | kvoCsHeldBit) : kvoCsRevoked;
}

TCString TKvo509::getStatusText(bool lower)
{
    TCString text;
    // Nothing is calculated here: the text describes the status last stored, so getStatus has to
    // run first for an up-to-date answer.
    if (status_ > 0) {
        text = getXStatusText(static_cast<unsigned>(status_));
    } else {
        text = "Не определенный статус";
    }
    return lower ? text.lower() : text;
}

void TKvo509::setRevoked(int reason, long date)
{
    // Repeating the present reason changes nothing, so the first date stays. After setRevoked(1,
    // d1), a call with (1, d2) keeps d1, while (4, 0) stores reason 4 with today's date.
    if (reason == revReason_) {
        return;
    }
    if (reason >= 0 && reason != kReasonRemoveFromCrl) {
        revReason_ = reason;
        revDate_ = date != 0 ? date : today(false);
    } else {
        // A negative reason and "remove from CRL" both mean that the certificate is no longer
        // revoked, which is stored as -1.
        revReason_ = -1;
    }
}

TCASN1Time TKvo509::getRevokedDate() const
{
    return TCASN1Time(revDate_);
}

// ---- signing and checks ---------------------------------------------------------------------

int TKvo509::sign(TKvo509Csp* csp)
{
    if (cert_ == nullptr || csp == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    TVmEvpKey* key = csp->signPrivateKey();
    // Besides a missing key object this refuses one without a handle or without content, so
    // X509_sign below gets only a key that can be tried.
    if (key == nullptr || key->get() == nullptr || key->empty()) {
        return static_cast<int>(KVO_E_KEY_MISSING);
    }
    // No digest is named: the key type's default is used (GOST 34.311 for DSTU 4145 keys).
    if (X509_sign(cert_, key->get(), nullptr) <= 0) {
        logLastSSLErrors();
        return static_cast<int>(KVO_E_SIGN);
    }
    // The signature is now part of the certificate, so the object is told of the change; after a
    // failed signing this is not reached.
    changed();
    return 0;
}

int TKvo509::verify(TVmEvpKey* key)
{
    if (key == nullptr) {
        return static_cast<int>(KVO_E_KEY_MISSING);
    }
    if (cert_ == nullptr || key->get() == nullptr) {
        return static_cast<int>(KVO_E_VERIFY);
    }
    // X509_verify gives 1 for a good signature, 0 for a bad one and a negative number when the
    // check could not be made. Callers see the last two as the same KVO_E_VERIFY.
    const int r = X509_verify(cert_, key->get());
    ERR_clear_error();
    return r == 1 ? 0 : static_cast<int>(KVO_E_VERIFY);
}

int TKvo509::x509verify(TKvo509* issuer)
{
    if (issuer == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    if ((issuer->getOSSLKeyUsage() & kKuKeyCertSign) == 0 && isStart() && !issuer->issueStartCerts()) {
        csHLogFmtText(static_cast<int>(KVO_E_NO_AUTHORITY),
                      "Ключ владельца \"%s\" не обладает полномочиями выдачи сертифиткатов.",
                      issuer->commonName().c_str());
        return static_cast<int>(KVO_E_NO_AUTHORITY);
    }
    // X509_check_issued compares names, key identifiers and key usage but not the signature, which
    // is left to verify at the end.
    const bool issued =
        cert_ != nullptr && issuer->cert_ != nullptr && X509_check_issued(issuer->cert_, cert_) == X509_V_OK;
    ERR_clear_error();
    // A refusal by the library is not final: equivalent names are enough to go on, and the
    // signature check with the issuer's key then decides.
    if (!issued && !getIssuer().isEquivalent(*issuer->getSubject())) {
        csHLogFmtText(static_cast<int>(KVO_E_NO_AUTHORITY), "Cертификат \"%s\" не был издан \"%s\".",
                      commonName().c_str(), issuer->commonName().c_str());
        return static_cast<int>(KVO_E_NO_AUTHORITY);
    }
    return verify(issuer->getPubKey());
}

// ---- producing ------------------------------------------------------------------------------

KvoStatus TKvo509::produseCertificate(TKvo509* subject, int notBeforeDays, int notAfterDays)
{
    TCASN1Time notBefore;
    TCASN1Time notAfter;
    // The day counts become offsets in seconds, so -1 and 365 give -86400 and 31536000. The offset
    // travels as an int: with 32 bits the count must stay within 24855 days, which is 2147472000
    // seconds.
    notBefore.now(static_cast<int>(notBeforeDays * kDaySeconds));
    notAfter.now(static_cast<int>(notAfterDays * kDaySeconds));
    return produseCertificateTM(subject, notBefore, notAfter);
}

KvoStatus TKvo509::produseCertificateTM(TKvo509* subject, const TCASN1Time& notBefore,
                                        const TCASN1Time& notAfter)
{
    if (subject == nullptr || subject->cert_ == nullptr || cert_ == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // This object is the issuer. A start certificate may issue nothing, whatever other rights it
    // has, so that is tested before the rest.
    bool allowed = !isStart();
    if (allowed && !canSign(true)) {
        // canSign(true) has failed, so isCA is false as well and only the kvoRfIssueStartCerts
        // flag can still allow the issue. The product is then marked temporary, which must happen
        // before it is signed.
        allowed = issueStartCerts();
        if (allowed) {
            subject->setTemporary();
        }
    }
    if (!allowed) {
        csHLogFmtText(static_cast<int>(KVO_E_NO_AUTHORITY),
                      "Ключ владельца \"%s\" не имеет полномочий для выработки сертификата \"%s\"",
                      commonName().c_str(), subject->commonName().c_str());
        return KVO_E_NO_AUTHORITY;
    }
    subject->setNotBefore(notBefore);
    subject->setNotAfter(notAfter);
    subject->setupUserSerial();
    subject->setIssuer(*getSubject());
    // Needs both dates to be in place already, because it limits them to the issuer's own period;
    // requested dates outside that period are narrowed, not refused.
    subject->resetTimes(this);
    subject->addV3ext(thisAuthKeyIdent(), true);
    subject->addV3ext(thisIssAltName(), true);
    // Signing comes last because the signature covers the dates, serial, issuer name and
    // extensions set above; a change to any of them afterwards would make it invalid.
    return static_cast<KvoStatus>(subject->sign(getCSP()));
}

KvoStatus TKvo509::mkSelfIssued(TKvo509Csp* csp, long notBefore, long notAfter)
{
    if (cert_ == nullptr || csp == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // An identifier that the certificate already has is kept; a new one is made only when there is
    // none.
    if (getUserID().getLength() == 0) {
        setUserSerial(makeUserSerial(this));
    }
    setNotBefore(TCASN1Time(ajustCertNBDate(notBefore)));
    setNotAfter(TCASN1Time(notAfter));
    // Issuer and subject become the same name, which is what isSelfIssued tests; the authority
    // extensions below are likewise made from this certificate itself.
    setIssuer(*getSubject());
    addV3ext(thisAuthKeyIdent(), true);
    addV3ext(thisIssAltName(), true);
    const KvoStatus st = static_cast<KvoStatus>(sign(csp));
    // Returning here keeps a certificate whose signing failed out of the store.
    if (bxl::isFailure(st)) {
        return st;
    }
    return csp->storeCertificate(this);
}

void TKvo509::setIssuedCrl(TKvoCrl* crl)
{
    if (crl != issuedCrl_) {
        // The old CRL is let go first, so that no CRL goes on naming this certificate as its
        // linked issuer. Moving a CRL from A to B leaves A with null, the CRL linked to B, and B's
        // former CRL linked to nobody. Null only unlinks.
        unlinkIssuedCrl();
        if (crl != nullptr) {
            // A CRL object is the issued CRL of one certificate object: a pointer left in another
            // would outlive the CRL, which tells only the certificate it knows when it goes.
            if (crl->linkedIssuer_ != nullptr) {
                crl->linkedIssuer_->issuedCrl_ = nullptr;
            }
            crl->linkedIssuer_ = this;
            issuedCrl_ = crl;
        }
    }
    if (crl != nullptr) {
        // Runs also when the same CRL is set again, so its issuer certificate is put back even if
        // it was changed in between.
        crl->setIssuerCrt(this);
    }
}

void TKvo509::unlinkIssuedCrl()
{
    if (issuedCrl_ == nullptr) {
        return;
    }
    // Each back pointer is cleared only if it still names this certificate, so a CRL that has
    // since been given another issuer keeps it. Neither object is deleted here.
    if (issuedCrl_->getIssuerCrt() == this) {
        issuedCrl_->setIssuerCrt(nullptr);
    }
    if (issuedCrl_->linkedIssuer_ == this) {
        issuedCrl_->linkedIssuer_ = nullptr;
    }
    issuedCrl_ = nullptr;
}

namespace {

// A CA's entry carries a critical copy of its basicConstraints.
void addCaConstraints(TKvo509& cert, TKvo509Rev& rev)
{
    if (!cert.isCA()) {
        return;
    }
    const int at = X509_get_ext_by_NID(cert.getCert(), NID_basic_constraints, -1);
    X509_EXTENSION* bc = at >= 0 ? X509_get_ext(cert.getCert(), at) : nullptr;
    if (bc == nullptr) {
        return;
    }
    x509v3ext copy(bc, true);
    if (X509_EXTENSION* e = copy.get(false); e != nullptr) {
        // The flag is set on the copy: changing bc itself would alter the extension inside the
        // signed certificate.
        X509_EXTENSION_set_critical(e, 1);
        rev.addExtension(&copy);
    }
}

} // namespace

TKvo509Rev TKvo509::getRev()
{
    // The entry is built from the state that setRevoked keeps, whereas makeRev takes reason and
    // dates from its caller and does not read that state.
    TKvo509Rev rev(getSerial(), getRevokedDate());
    rev.setReason(revReason_);
    if (const ASN1_OCTET_STRING* ski = getSubjectKeyID(); ski != nullptr) {
        rev.setSubjectKeyID(const_cast<ASN1_OCTET_STRING*>(ski));
    }
    rev.commonName() = commonName();
    addCaConstraints(*this, rev);
    return rev;
}

TKvo509Rev TKvo509::makeRev(int reason, long date, long invalidityDate)
{
    TKvo509Rev rev(this, reason, date, invalidityDate);
    addCaConstraints(*this, rev);
    return rev;
}
