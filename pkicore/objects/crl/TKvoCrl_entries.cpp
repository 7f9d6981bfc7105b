// Certificate revocation lists: the entries (walked in order, a serial's state being that of its
// last entry), adding and removing them, revocation state, and the checks of a list against its
// issuer and a certificate.
#include <pkicore/objects/crl/TKvoCrl.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/journal.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>

#include "crl_impl.h"

namespace {

// OpenSSL counts a null entry stack as -1; clamping that to 0 lets loops and bounds checks use the
// result directly.
int entryCount(const X509_CRL* crl)
{
    if (crl == nullptr) {
        return 0;
    }
    const int n = sk_X509_REVOKED_num(X509_CRL_get_REVOKED(const_cast<X509_CRL*>(crl)));
    return n < 0 ? 0 : n;
}

// A null on either side is no match, so two missing serials are not taken for equal.
bool sameSerial(X509_REVOKED* e, const ASN1_INTEGER* serial)
{
    return e != nullptr && serial != nullptr &&
           ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(e), serial) == 0;
}

// The key usage of a certificate from its extension list: OpenSSL's bits (0x2 signs CRLs), every
// bit when the certificate has no key usage extension.
unsigned keyUsageBits(TKvo509* cert)
{
    TX509v3ExtList* exts = cert->getExtList();
    ASN1_BIT_STRING* ku =
        exts == nullptr ? nullptr : static_cast<ASN1_BIT_STRING*>(exts->d2iExt(NID_key_usage));
    // Without the extension no use is ruled out, so every bit is set and the KU_CRL_SIGN test in
    // x509verify passes.
    if (ku == nullptr) {
        return UINT_MAX;
    }
    // The first octet fills bits 0 to 7 and the second bits 8 to 15: octets 06 80 give 0x8006,
    // which contains 0x2. An empty bit string gives 0.
    unsigned bits = 0;
    if (ku->length > 0) {
        bits = ku->data[0];
    }
    if (ku->length > 1) {
        bits |= static_cast<unsigned>(ku->data[1]) << 8;
    }
    ASN1_BIT_STRING_free(ku);
    return bits;
}

} // namespace

using kvo_crl::addCrlExt;
using kvo_crl::reencode;

// ---- entries ---------------------------------------------------------------------------------

int TKvoCrl::numRev()
{
    const TCCSLocker guard(lock_);
    return entryCount(crl_);
}

// Bounds a walk with at(): 5 own entries and 3 in an actual delta give 8. The lock is not kept
// between the two counts, so a walk holds lock() around count and entries, as TKvoCrlMap::assign
// does.
int TKvoCrl::totalRev()
{
    const int own = numRev();
    return haseActualDelta() ? own + delta_->numRev() : own;
}

// The entry still belongs to the list: the caller must not free it, nor use it once it has been
// removed.
X509_REVOKED* TKvoCrl::ownAt(int index)
{
    const TCCSLocker guard(lock_);
    if (index < 0 || index >= entryCount(crl_)) {
        return nullptr;
    }
    return sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl_), index);
}

// Indexes past the own entries continue in the delta: with 5 own entries, at(6) asks the delta for
// index 1.
X509_REVOKED* TKvoCrl::at(int index)
{
    if (index < 0) {
        return nullptr;
    }
    const int own = numRev();
    if (index < own) {
        return ownAt(index);
    }
    return delta_ == nullptr ? nullptr : delta_->at(index - own);
}

TKvo509Rev TKvoCrl::getRev(int index)
{
    return TKvo509Rev(ownAt(index));
}

TCString& TKvoCrl::getSerialAt(TCString& out, int index)
{
    // Cleared first, so an index without an entry yields an empty string and not the caller's old
    // text.
    out.clear();
    X509_REVOKED* e = at(index);
    if (e == nullptr) {
        return out;
    }
    const ASN1_INTEGER* serial = X509_REVOKED_get0_serialNumber(e);
    out = ASN1_STRING_length(serial) <= 8 ? kvo_crl::serialBytesHex(serial) : TCASN1Integer(serial).toHex();
    return out;
}

bool TKvoCrl::addRev(const TKvo509Rev& rev)
{
    const TCCSLocker guard(lock_);
    if (crl_ == nullptr) {
        initEmpty();
    }
    X509_REVOKED* e = rev.get(true);
    // On success the list owns e; on failure it is freed here, where null is harmless. The entry
    // is appended, so it becomes the one that ownLastIndex finds first for its serial.
    if (crl_ == nullptr || e == nullptr || X509_CRL_add0_revoked(crl_, e) != 1) {
        X509_REVOKED_free(e);
        return false;
    }
    modified_ = true;
    return true;
}

bool TKvoCrl::addV3ext(const x509v3ext& ext)
{
    const TCCSLocker guard(lock_);
    const bool ok = addCrlExt(crl_, ext);
    reencode(crl_);
    modified_ = true;
    return ok;
}

// Walks backwards, so the first hit is the latest entry. The bound from is exclusive, so a result
// can be passed back in: with hits at 4 and 1 among 5 entries, from -1 gives 4, from 4 gives 1,
// from 1 gives -1. A negative reason accepts every reason.
int TKvoCrl::ownLastIndex(const TCASN1Integer& serial, int reason, int from)
{
    const TCCSLocker guard(lock_);
    const int n = entryCount(crl_);
    int i = (from < 0 || from > n) ? n - 1 : from - 1;
    for (; i >= 0; --i) {
        X509_REVOKED* e = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl_), i);
        if (sameSerial(e, serial.value()) && (reason < 0 || getRevRevokeReason(e) == reason)) {
            return i;
        }
    }
    return -1;
}

int TKvoCrl::getRevokedIndex(const TCASN1Integer& serial, int reason, int from)
{
    return ownLastIndex(serial, reason, from);
}

// Drops a single entry, the serial's latest hold; earlier entries stay. ownLastIndex takes lock_ a
// second time, so the lock has to be re-entrant.
bool TKvoCrl::unhold(const TCASN1Integer& serial)
{
    const TCCSLocker guard(lock_);
    const int i = ownLastIndex(serial, kvoRrCertificateHold, -1);
    if (i < 0) {
        return false;
    }
    // The stack hands the removed entry back, so it is freed here. OpenSSL does not notice a
    // change made directly on the stack, so the encoding has to be renewed afterwards.
    X509_REVOKED_free(sk_X509_REVOKED_delete(X509_CRL_get_REVOKED(crl_), i));
    reencode(crl_);
    modified_ = true;
    return true;
}

// Searches forwards through the own entries and returns the first match. The reason must be equal,
// with no wildcard, and since is an inclusive lower bound on the revocation date.
int TKvoCrl::findRevoked(const char* serialHex, int reason, long since)
{
    if (serialHex == nullptr) {
        return -1;
    }
    const int n = numRev();
    for (int i = 0; i < n; ++i) {
        X509_REVOKED* e = ownAt(i);
        if (e == nullptr) {
            break;
        }
        if (TCASN1Integer(X509_REVOKED_get0_serialNumber(e)).toHex() == serialHex &&
            getRevRevokeReason(e) == reason && getRevokationDate(e, true) >= since) {
            return i;
        }
    }
    return -1;
}

// Here reason 0 is the wildcard, not a negative value as in ownLastIndex. The first own match is
// taken, and out is untouched when there is none.
bool TKvoCrl::findRevoked(const TCASN1Integer& serial, TKvo509Rev& out, int reason)
{
    const int n = numRev();
    for (int i = 0; i < n; ++i) {
        X509_REVOKED* e = ownAt(i);
        if (e == nullptr) {
            break;
        }
        if (sameSerial(e, serial.value()) && (reason == 0 || getRevRevokeReason(e) == reason)) {
            out.set(e, true);
            return true;
        }
    }
    return false;
}

int TKvoCrl::lastRevokedEntry(const TCASN1Integer& serial, X509_REVOKED** entry)
{
    if (entry != nullptr) {
        *entry = nullptr;
    }
    // The delta's answer wins over this list's: reason 6 here and 8 in the delta gives 8. The own
    // entries are searched when the delta reports -1.
    if (delta_ != nullptr) {
        const int r = delta_->lastRevokedEntry(serial, entry);
        if (r != -1) {
            return r;
        }
    }
    const TCCSLocker guard(lock_);
    const int i = ownLastIndex(serial, -1, -1);
    if (i < 0) {
        return -1;
    }
    X509_REVOKED* e = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl_), i);
    if (entry != nullptr) {
        *entry = e;
    }
    return getRevRevokeReason(e);
}

int TKvoCrl::getCurrentReason(const TCASN1Integer& serial, TCRevokeInfo* info)
{
    X509_REVOKED* e = nullptr;
    const int r = lastRevokedEntry(serial, &e);
    if (info != nullptr && e != nullptr) {
        fillInfo(info, e);
    }
    return r;
}

// Looks at the own entries alone; a state recorded in the delta is not seen, unlike in
// getCurrentReason.
int TKvoCrl::getLastReasonOld(const TCASN1Integer& serial, TCRevokeInfo* info)
{
    const TCCSLocker guard(lock_);
    const int i = ownLastIndex(serial, -1, -1);
    if (i < 0) {
        return -1;
    }
    X509_REVOKED* e = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl_), i);
    if (info != nullptr) {
        fillInfo(info, e);
    }
    return getRevRevokeReason(e);
}

bool TKvoCrl::isCompartibleReasons(const TCASN1Integer& serial, int newReason, int* current)
{
    // An unlisted serial is judged with -1 as its current reason.
    const int r = lastRevokedEntry(serial, nullptr);
    if (current != nullptr) {
        *current = r;
    }
    return isCompartibleCrlReasons(newReason, r);
}

// ---- checks ----------------------------------------------------------------------------------

int TKvoCrl::sign(TKvo509Csp* csp)
{
    if (csp == nullptr) {
        return static_cast<int>(KVO_E_NOT_INITIALIZED);
    }
    TVmEvpKey holder(nullptr);
    // A holder left empty ends in KVO_E_SIGN below, as do a missing list and a result of 0 from
    // X509_CRL_sign, which returns the signature size on success.
    csp->getDefSignKey(&holder, false);
    const TCCSLocker guard(lock_);
    // No digest is named: the key type chooses its own (GOST 34.311 for DSTU 4145 keys).
    if (crl_ == nullptr || holder.get() == nullptr || X509_CRL_sign(crl_, holder.get(), nullptr) <= 0) {
        return static_cast<int>(KVO_E_SIGN);
    }
    return 0;
}

// Issues under the provider's own certificate once its status and flags allow it. The two times
// come in the opposite order to createCrl's parameters.
int TKvoCrl::issue(TKvo509Csp* csp, long nextUpdate, long lastUpdate)
{
    if (csp == nullptr) {
        return static_cast<int>(KVO_E_NOT_INITIALIZED);
    }
    TKvo509* issuer = csp->getSelfCrt();
    if (issuer == nullptr) {
        return static_cast<int>(KVO_E_NO_ISSUER_CERT);
    }
    if (issuer->getDefStatus() == kvo_crl::kCertStatusExpired) {
        return static_cast<int>(KVO_E_ISSUER_STATUS);
    }
    if ((issuer->getFlags() & kvoRfIssueCrls) == 0) {
        return static_cast<int>(KVO_E_NO_AUTHORITY);
    }
    int result = 0;
    // Preparing and signing share one hold of the lock, so no other holder can alter the list
    // between them. Both steps catch everything because the lock is released by hand below.
    lock_.enter();
    try {
        result = createCrl(issuer, lastUpdate, nextUpdate);
    } catch (...) {
        BX_HLogFmtText(
            static_cast<int>(KVO_E_SIGN), "%s",
            "Ошибка при работе с памятью в процессе подготовки СОС к изданию, метод: 'TKvoCrl::issue()'");
        result = static_cast<int>(KVO_E_SIGN);
    }
    if (result == 0) {
        try {
            result = sign(csp);
        } catch (...) {
            BX_HLogFmtText(
                static_cast<int>(KVO_E_SIGN), "%s",
                "Ошибка при работе с памятью в процессе вработки ЭЦП СОС, метод: 'TKvoCrl::issue()'");
            result = static_cast<int>(KVO_E_SIGN);
        }
    }
    lock_.leave();
    takeIssuer(issuer);
    return result;
}

int TKvoCrl::x509Sign(TKvo509* cert)
{
    if (cert == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    // Zero for nextUpdate makes createCrl clear that field.
    return issue(cert->getCSP(), 0, static_cast<long>(std::time(nullptr)));
}

int TKvoCrl::verify(TVmEvpKey* key)
{
    if (key == nullptr || key->get() == nullptr) {
        return static_cast<int>(KVO_E_KEY_MISSING);
    }
    const TCCSLocker guard(lock_);
    if (crl_ == nullptr) {
        return static_cast<int>(KVO_E_NO_DATA);
    }
    // X509_CRL_verify gives 1 for a good signature, 0 for a wrong one and a negative value on
    // error, so the test is for exactly 1.
    return X509_CRL_verify(crl_, key->get()) == 1 ? 0 : static_cast<int>(KVO_E_VERIFY);
}

int TKvoCrl::x509verify(TKvo509* cert)
{
    if (cert == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    const TCString name = cert->commonName();
    TKvo509Name* subject = cert->getSubject();
    const TKvo509Name issuer = getIssuer();
    // isEquivalent is consulted when the exact comparison fails. Name, key usage and signature are
    // then checked in that order, and the first failure decides the result.
    const bool sameName = subject != nullptr && subject->get(false) != nullptr &&
                          issuer.get(false) != nullptr &&
                          X509_NAME_cmp(subject->get(false), issuer.get(false)) == 0;
    if (!sameName && (subject == nullptr || !subject->isEquivalent(issuer))) {
        BX_HLogFmtText(static_cast<int>(KVO_E_NO_AUTHORITY), "СОС не был издан \"%s\".", name.c_str());
        return static_cast<int>(KVO_E_NO_AUTHORITY);
    }
    if ((keyUsageBits(cert) & KU_CRL_SIGN) == 0) {
        BX_HLogFmtText(static_cast<int>(KVO_E_NO_AUTHORITY),
                       "Сертификат \"%s\" не обладает полномочиями подписи СОС.", name.c_str());
        return static_cast<int>(KVO_E_NO_AUTHORITY);
    }
    const TCCSLocker guard(lock_);
    try {
        return verify(cert->getPubKey());
    } catch (...) {
        return static_cast<int>(KVO_E_VERIFY);
    }
}
