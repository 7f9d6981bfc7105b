// Certificate revocation lists: the reason rule, holding and DER form, caches, identity, numbers,
// pairing with a delta list and times. Entries and checks, issue and files have sources of their own.
//
// OpenSSL sorts a CRL's entry stack in place when asked to look an entry up by serial; the state of
// a serial is that of its last entry, so no look-up of OpenSSL's runs on the lists held here: they
// are walked in order. After the entry stack or the extensions are edited in place the cached
// encoding of the list is dropped (i2d_re_X509_CRL_tbs), else the old bytes would be written.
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

#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <baselib/path_texts.h>
#include <baselib/udate.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "crl_impl.h"
#include "der_codec_impl.h"
#include "objects_impl.h"

namespace {

// Holds one revocation list and answers questions about its issuer, numbers, validity and delta
// list. Replacing the list through set() or d2i() drops the values read from its extensions, and
// the next getter decodes them again under the object's lock. A base and its delta point at each
// other, and both ends are changed together when they are paired, parted or destroyed. Numbers
// order lists of one issuer, while dates decide whether a list is still in force. Methods holding
// the lock call others that take it, so it has to be re-entrant.
int crlExtIndex(const X509_CRL* crl, int nid)
{
    const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    return (crl == nullptr || obj == nullptr) ? -1 : X509_CRL_get_ext_by_OBJ(crl, obj, -1);
}

void* crlExtD2i(const X509_CRL* crl, int nid)
{
    const int i = crlExtIndex(crl, nid);
    return i < 0 ? nullptr : X509V3_EXT_d2i(X509_CRL_get_ext(crl, i));
}

// DER tag and length at p (definite lengths only); false when they do not fit in avail bytes.
bool readTagLength(const unsigned char* p, std::size_t avail, std::size_t& header, std::size_t& length)
{
    if (avail < 2) {
        return false;
    }
    // Takes a one-byte tag for granted. For 30 82 01 2C the second byte says two length bytes
    // follow, giving (1 << 8) | 0x2C = 300 with a header of 4, so at least 304 bytes must be
    // available. A count of 0 would mean an indefinite length and is refused.
    std::size_t n = p[1];
    header = 2;
    if ((n & 0x80) != 0) {
        const std::size_t k = n & 0x7F;
        if (k == 0 || k > sizeof(std::size_t) || avail < 2 + k) {
            return false;
        }
        n = 0;
        for (std::size_t i = 0; i < k; ++i) {
            n = (n << 8) | p[2 + i];
        }
        header += k;
    }
    // Compared by subtraction, since header + n could overflow for a huge length; avail is known
    // to be at least header here.
    if (n > avail - header) {
        return false;
    }
    length = n;
    return true;
}

void putTagLength(std::vector<unsigned char>& out, unsigned char tag, std::size_t length)
{
    out.push_back(tag);
    // Lengths up to 127 take a single byte, as DER demands the shortest form.
    if (length < 0x80) {
        out.push_back(static_cast<unsigned char>(length));
        return;
    }
    unsigned char bytes[sizeof(std::size_t)];
    int k = 0;
    // The bytes are collected lowest first and written out in reverse. For 300 that is 2C, 01,
    // then the output 82 01 2C after the tag.
    for (std::size_t v = length; v != 0; v >>= 8) {
        bytes[k++] = static_cast<unsigned char>(v & 0xFF);
    }
    out.push_back(static_cast<unsigned char>(0x80 | k));
    while (k > 0) {
        out.push_back(bytes[--k]);
    }
}

// The list rebuilt without its next update. OpenSSL offers no way to remove the field, so the
// encoding is taken apart, the field left out and the result decoded into a new structure (which
// also renews every value OpenSSL derived from the old one). The old signature stays: it no longer
// matches until the list is signed again.
X509_CRL* rebuildWithoutNextUpdate(X509_CRL* src)
{
    unsigned char* der = nullptr;
    const int n = i2d_X509_CRL(src, &der);
    if (n <= 0) {
        return nullptr;
    }
    const kvo_objects::OsslBytes hold(der);
    const std::size_t total = static_cast<std::size_t>(n);
    std::size_t h0 = 0, c0 = 0, h1 = 0, c1 = 0;
    // The first header is that of the whole list, the second that of its signed part, whose limit
    // is the content length of the first.
    if (!readTagLength(der, total, h0, c0) || !readTagLength(der + h0, c0, h1, c1)) {
        return nullptr;
    }
    const unsigned char* tbs = der + h0 + h1;
    // version (optional INTEGER), signature algorithm, issuer, this update, then next update.
    std::size_t pos = 0;
    // The counter names the position in the full layout, with version as 0. When the version is
    // left out, counting starts at 1, so the next update is number 4 either way.
    int element = tbs[0] == V_ASN1_INTEGER ? 0 : 1;
    std::size_t cutFrom = 0, cutLen = 0;
    while (pos < c1) {
        std::size_t h = 0, c = 0;
        if (!readTagLength(tbs + pos, c1 - pos, h, c)) {
            return nullptr;
        }
        // The field is optional, so position 4 may hold the revoked entries instead. The tag check
        // keeps those from being cut; the walk then reaches the end and the function returns null.
        if (element == 4 && (tbs[pos] == V_ASN1_UTCTIME || tbs[pos] == V_ASN1_GENERALIZEDTIME)) {
            cutFrom = pos;
            cutLen = h + c;
            break;
        }
        pos += h + c;
        ++element;
    }
    if (cutLen == 0) {
        return nullptr;
    }
    std::vector<unsigned char> newTbs;
    // Both outer lengths are written afresh, as dropping the field can also shorten a length
    // header. If 300 bytes lose 15, the 285 left still need two length bytes; 135 losing 15 leaves
    // 120, which needs just one.
    putTagLength(newTbs, 0x30, c1 - cutLen);
    newTbs.insert(newTbs.end(), tbs, tbs + cutFrom);
    newTbs.insert(newTbs.end(), tbs + cutFrom + cutLen, tbs + c1);
    // What follows the signed part, the signature algorithm and the signature, is carried over
    // byte for byte.
    const unsigned char* rest = tbs + c1;
    const std::size_t restLen = c0 - h1 - c1;
    std::vector<unsigned char> out;
    putTagLength(out, 0x30, newTbs.size() + restLen);
    out.insert(out.end(), newTbs.begin(), newTbs.end());
    out.insert(out.end(), rest, rest + restLen);
    const unsigned char* p = out.data();
    return d2i_X509_CRL(nullptr, &p, static_cast<long>(out.size()));
}

} // namespace

using kvo_crl::kPemLabel;
using kvo_crl::reencode;

// ---- reason rule -----------------------------------------------------------------------------

bool isCompartibleCrlReasons(int newReason, int currentReason)
{
    // Repeating the current reason is refused before any other rule, so 6 to 6 is false although 6
    // is otherwise open to change.
    if (newReason == currentReason) {
        return false;
    }
    // Reasons 0 to 5 and 9 are final. From not revoked (-1) or released (8), anything but a
    // release is allowed, as there is no hold to lift. A hold (6) takes the default branch, so 6
    // to 1 and 6 to 8 are both allowed.
    switch (currentReason) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 9:
        return false;
    case -1:
    case 8:
        return newReason != 8;
    default:
        return true;
    }
}

// ---- construction ----------------------------------------------------------------------------

TKvoCrl::TKvoCrl()
{
    init(kcnCrl);
    setPemLabel(kPemLabel);
    issuerKeyID_.free();
    crlNumber_.free();
    baseCrlNumber_.free();
    initEmpty();
}

TKvoCrl::TKvoCrl(const TCString& fileName) : TKvoCrl()
{
    // A failed read may have dropped the blank list made by the delegated constructor; a new one
    // is put in its place so that the object still has something to fill.
    if (!read(fileName) && crl_ == nullptr) {
        initEmpty();
    }
    modified_ = false;
}

TKvoCrl::TKvoCrl(const TKvoCrl& other) : TKvoCrl()
{
    *this = other;
}

TKvoCrl& TKvoCrl::operator=(const TKvoCrl& other)
{
    if (this == &other) {
        return *this;
    }
    // The other's caches are read under its lock: another thread may be filling them.
    X509_CRL* copy = nullptr;
    TCASN1OctetString issuerKeyID;
    TCASN1Integer number;
    TCASN1Integer baseNumber;
    {
        // The block ends before set() locks this object, so the copying itself does not hold both
        // locks at once.
        const TCCSLocker guard(other.lock_);
        copy = other.crl_ == nullptr ? nullptr : X509_CRL_dup(other.crl_);
        issuerKeyID = other.issuerKeyID_;
        number = other.crlNumber_;
        baseNumber = other.baseCrlNumber_;
    }
    set(copy);
    // A certificate that linked the other CRL points back at that CRL and is not taken over. Just
    // an issuer set without such a link is copied. The pairing with a delta is not copied either.
    takeIssuer(other.issuerCrt_ != other.linkedIssuer_ ? other.issuerCrt_ : nullptr);
    fileSize_ = other.fileSize_;
    fileTime_ = other.fileTime_;
    fileName_ = other.fileName_;
    modified_ = other.modified_;
    const TCCSLocker guard(lock_);
    // These come after set(), which clears the caches and would wipe them if they were assigned
    // earlier.
    issuerKeyID_ = issuerKeyID;
    crlNumber_ = number;
    baseCrlNumber_ = baseNumber;
    return *this;
}

TKvoCrl::~TKvoCrl()
{
    // Pairings are two-way, so neither object keeps a pointer to a destroyed one.
    if (delta_ != nullptr) {
        delta_->base_ = nullptr;
        delta_ = nullptr;
    }
    if (base_ != nullptr) {
        base_->delta_ = nullptr;
        base_ = nullptr;
    }
    // The certificate that linked this CRL forgets it as well. The issuer pointer is not read: a
    // certificate set by issuing or copied from another CRL may be gone already.
    if (linkedIssuer_ != nullptr) {
        linkedIssuer_->setIssuedCrl(nullptr);
    }
    X509_CRL_free(crl_);
}

void TKvoCrl::takeIssuer(TKvo509* crt)
{
    // The certificate linked before is told to drop its pointer to this CRL before the issuer
    // changes. Naming the same certificate again leaves its link alone.
    if (linkedIssuer_ != nullptr && linkedIssuer_ != crt) {
        linkedIssuer_->setIssuedCrl(nullptr);
    }
    issuerCrt_ = crt;
}

void TKvoCrl::initEmpty()
{
    X509_CRL_free(crl_);
    crl_ = X509_CRL_new();
    if (crl_ != nullptr) {
        // The encoded value 1 stands for version 2, the version that allows the extensions this
        // class reads its numbers and identifiers from.
        X509_CRL_set_version(crl_, 1);
    }
}

// ---- DER -------------------------------------------------------------------------------------

int TKvoCrl::_do_i2d(unsigned char* out)
{
    const TCCSLocker guard(lock_);
    const int n = kvo_objects::derWrite(i2d_X509_CRL, crl_, out, kvo_objects::DerErrors::Keep);
    // Zero with no list held just means nothing to encode and is not journalled; zero with a list
    // is a failure of the encoder.
    if (n == 0 && crl_ != nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_DER_ENCODE), "%s",
                       "Ошибка GPE при DER-кодировании СОС, метод TKvoCrl::_do_i2d() ");
        return 0;
    }
    return n;
}

unsigned char* TKvoCrl::d2i(unsigned char* in, int len)
{
    // free() and clearCaches() lock again inside this guard. Holding it throughout keeps other
    // threads that lock from seeing the new list with the old caches.
    const TCCSLocker guard(lock_);
    free();
    clearCaches();
    fileName_.clear();
    modified_ = false;
    unsigned char* end = nullptr;
    // On failure crl_ stays null, the former list being gone already. On success end points past
    // the bytes consumed.
    crl_ = kvo_objects::derRead(d2i_X509_CRL, in, len, end, kvo_objects::DerErrors::Keep);
    return crl_ == nullptr ? nullptr : end;
}

int TKvoCrl::derSize() const
{
    const TCCSLocker guard(lock_);
    const int n = kvo_objects::derWrite(i2d_X509_CRL, crl_, nullptr, kvo_objects::DerErrors::Keep);
    if (n == 0) {
        // The journal names the coder's own answer: nothing to code, or its failure value.
        const long number = crl_ == nullptr ? 0 : const_cast<TKvoCrl*>(this)->longNumber();
        BX_HLogFmtText(static_cast<int>(KVO_E_DER_ENCODE),
                       "получения размера DER-кодированного СОС №%ld. Функция i2d_X509_CRL вернула %d",
                       number, crl_ == nullptr ? 0 : -1);
    }
    return n;
}

// ---- holding ---------------------------------------------------------------------------------

void TKvoCrl::set(X509_CRL* crl)
{
    const TCCSLocker guard(lock_);
    // Ownership passes to this object without a copy. Giving back the held pointer is allowed and
    // just clears the caches, which suits a list edited in place.
    if (crl != crl_) {
        X509_CRL_free(crl_);
    }
    crl_ = crl;
    clearCaches();
    subject_.clean();
    // A delta belongs to a list of the same issuer key. The check has to follow clearCaches(), or
    // it would compare the identifier of the previous list.
    if (delta_ != nullptr && delta_->getIssuerKeyIDRef() != getIssuerKeyIDRef()) {
        detachDelta();
    }
}

X509_CRL* TKvoCrl::get(bool dup)
{
    // Without dup the pointer still belongs to this object and is handed out without the lock. It
    // goes stale when the list is replaced, freed or rebuilt.
    if (!dup) {
        return crl_;
    }
    const TCCSLocker guard(lock_);
    X509_CRL* copy = crl_ == nullptr ? nullptr : X509_CRL_dup(crl_);
    if (crl_ != nullptr && copy == nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "%s",
                       "Ошибка GPE созадния копии СОС, метод: 'TKvoCrl::get()'.");
    }
    return copy;
}

// Leaves no list at all, where clean() goes on to make a blank one. The caches are not touched
// here; d2i() clears them itself.
void TKvoCrl::free()
{
    {
        const TCCSLocker guard(lock_);
        X509_CRL_free(crl_);
        crl_ = nullptr;
    }
    fileSize_ = 0;
    fileTime_ = 0;
}

void TKvoCrl::clean()
{
    TKvo509Base::clean();
    free();
    fileName_.clear();
    initEmpty();
    modified_ = false;
}

bool TKvoCrl::empty()
{
    const TCCSLocker guard(lock_);
    // Empty means without extensions, not without revoked entries. A list fresh from initEmpty()
    // counts as empty, while a numbered one with no entries does not.
    return crl_ == nullptr || X509_CRL_get0_extensions(crl_) == nullptr;
}

void TKvoCrl::clearCaches()
{
    const TCCSLocker guard(lock_);
    issuerKeyID_.free();
    crlNumber_.free();
    baseCrlNumber_.free();
    // The buffer refers to an encoding of the previous list, so the reference is dropped along
    // with the decoded values.
    blob_ = nullptr;
}

TKvo509Base* TKvoCrl::duplicate()
{
    TKvoCrl* copy = new TKvoCrl();
    // set() takes over the duplicate, so it is not freed here. The caller owns the returned
    // object, which starts without an issuer or a delta pairing.
    copy->set(get(true));
    copy->fileSize_ = fileSize_;
    copy->fileTime_ = fileTime_;
    copy->fileName_ = fileName_;
    copy->modified_ = modified_;
    return copy;
}

// ---- identity --------------------------------------------------------------------------------

// The caches are filled on first use. A CRL may be shared between threads, so the test for a
// filled cache is made under the lock, together with the fill: a cache once filled is never filled
// again, and the reference handed out stays valid until the CRL itself is changed.

TCASN1OctetString& TKvoCrl::getIssuerKeyIDRef()
{
    const TCCSLocker guard(lock_);
    if (!issuerKeyID_.empty()) {
        return issuerKeyID_;
    }
    AUTHORITY_KEYID* akid = static_cast<AUTHORITY_KEYID*>(crlExtD2i(crl_, NID_authority_key_identifier));
    // The authority key identifier wins as soon as it is present. If it has no key id the result
    // stays empty, and the subject key identifier is not tried.
    if (akid != nullptr) {
        if (akid->keyid != nullptr) {
            // Copied, because the next step frees the structure the key id is part of. The
            // identifier below is a separate object and is handed over instead, which is why it is
            // not freed.
            issuerKeyID_.set(akid->keyid, true);
        }
        AUTHORITY_KEYID_free(akid);
        return issuerKeyID_;
    }
    ASN1_OCTET_STRING* skid = static_cast<ASN1_OCTET_STRING*>(crlExtD2i(crl_, NID_subject_key_identifier));
    if (skid != nullptr) {
        issuerKeyID_.set(skid, false);
    }
    return issuerKeyID_;
}

TCASN1OctetString TKvoCrl::getIssuerKeyID()
{
    return getIssuerKeyIDRef();
}

TCASN1OctetString TKvoCrl::getKeyID()
{
    return getIssuerKeyIDRef();
}

TCASN1OctetString TKvoCrl::getUserID()
{
    return TCASN1OctetString();
}

TCASN1Integer TKvoCrl::getSerial()
{
    return crlNumber();
}

TCString TKvoCrl::getDBIDStr()
{
    const TCString id = getIssuerKeyIDRef().toHex(false);
    // A delta shares its issuer key with its base, so the full text would be the same for both.
    // With 64 characters the base keeps them all and the delta gets the first 32. Shorter
    // identifiers are left whole.
    if (isDelta() && id.length() >= 64) {
        return id.subString(0, id.length() / 2);
    }
    return id;
}

TKvo509Name* TKvoCrl::getSubject() const
{
    TKvoCrl* self = const_cast<TKvoCrl*>(this);
    const TCCSLocker guard(lock_);
    // The subject of a CRL is its issuer's name. It is kept after the first call, and set() cleans
    // it so that a new list is read again.
    if (self->subject_.empty()) {
        if (crl_ != nullptr) {
            self->subject_.set(X509_CRL_get_issuer(crl_));
        }
    }
    return &self->subject_;
}

TKvo509Name TKvoCrl::getIssuer() const
{
    const TCCSLocker guard(lock_);
    if (crl_ == nullptr) {
        return TKvo509Base::getIssuer();
    }
    return TKvo509Name(X509_CRL_get_issuer(crl_));
}

TCString TKvoCrl::crlCapt(bool capital)
{
    if (!isDelta()) {
        return "СОС";
    }
    return capital ? "Дельта-СОС" : "дельта-СОС";
}

int TKvoCrl::getSignBuf(void* buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    // The whole buffer is zeroed first, so a 64-byte signature in a 100-byte buffer is followed by
    // 36 zeros and 64 is returned. In a 32-byte buffer it is cut and 32 is returned.
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    const TCCSLocker guard(lock_);
    if (crl_ == nullptr) {
        return 0;
    }
    const ASN1_BIT_STRING* sig = nullptr;
    X509_CRL_get0_signature(crl_, &sig, nullptr);
    if (sig == nullptr || sig->length <= 0) {
        return 0;
    }
    const int n = sig->length < size ? sig->length : size;
    std::memcpy(buffer, sig->data, static_cast<std::size_t>(n));
    return n;
}

TCASN1Integer TKvoCrl::getVersion()
{
    const TCCSLocker guard(lock_);
    // This is the encoded value, so a version 2 list gives 1.
    return TCASN1Integer(crl_ == nullptr ? 0L : X509_CRL_get_version(crl_));
}

// ---- numbers ---------------------------------------------------------------------------------

TCASN1Integer& TKvoCrl::crlNumber()
{
    const TCCSLocker guard(lock_);
    // When the extension is missing the cache stays empty, so each call looks for it again.
    if (crlNumber_.empty()) {
        ASN1_INTEGER* n = static_cast<ASN1_INTEGER*>(crlExtD2i(crl_, NID_crl_number));
        if (n != nullptr) {
            crlNumber_.set(n, false);
        }
    }
    return crlNumber_;
}

long TKvoCrl::longNumber()
{
    return crlNumber().getLong();
}

TCASN1Integer& TKvoCrl::getBaseCrlNumber()
{
    const TCCSLocker guard(lock_);
    if (baseCrlNumber_.empty()) {
        // This extension is the delta indicator and carries the number of the base list. isDelta()
        // rests on this value alone.
        ASN1_INTEGER* n = static_cast<ASN1_INTEGER*>(crlExtD2i(crl_, NID_delta_crl));
        if (n != nullptr) {
            baseCrlNumber_.set(n, false);
        }
    }
    return baseCrlNumber_;
}

bool TKvoCrl::isDelta()
{
    return !getBaseCrlNumber().empty();
}

void TKvoCrl::setBaseCrlNumber(const TCASN1Integer& n)
{
    const TCCSLocker guard(lock_);
    // Sets only the cached value and leaves the extensions of the list alone. isDelta() follows it
    // at once, but the value is lost when the caches are cleared.
    baseCrlNumber_ = n;
}

void TKvoCrl::setBaseCrlNumber(long n)
{
    const TCCSLocker guard(lock_);
    baseCrlNumber_.setLong(n);
}

long TKvoCrl::getPrevCrlNumber()
{
    const long own = longNumber();
    const long delta = deltaLongNumber();
    // Without a delta the second number is 0, so the result is never negative. With own number 12
    // and delta 15 it is 15.
    return delta > own ? delta : own;
}

long TKvoCrl::absCrlNumber()
{
    const long own = longNumber();
    if (delta_ == nullptr) {
        return own < 0 ? 0 : own;
    }
    const long delta = delta_->longNumber();
    return delta > own ? delta : own;
}

long TKvoCrl::deltaLongNumber()
{
    return delta_ == nullptr ? 0 : delta_->longNumber();
}

// ---- delta pairing ---------------------------------------------------------------------------

void TKvoCrl::detachDelta()
{
    if (delta_ != nullptr) {
        delta_->base_ = nullptr;
        delta_ = nullptr;
    }
}

bool TKvoCrl::assignDeltaCrl(TKvoCrl* delta)
{
    if (delta == nullptr) {
        detachDelta();
        return true;
    }
    // A list cannot be its own delta, and a pairing that closes a loop would make lock() and the
    // views recurse without end.
    for (const TKvoCrl* d = delta; d != nullptr; d = d->delta_) {
        if (d == this) {
            return false;
        }
    }
    if (delta_ != delta) {
        // Both old ties are undone first, that of this list to its former delta and that of the
        // new delta to its former base. Otherwise a third object would keep a pointer nobody
        // clears.
        detachDelta();
        if (delta->base_ != nullptr) {
            delta->base_->delta_ = nullptr;
        }
        delta_ = delta;
        delta->base_ = this;
    }
    // Done for an unchanged pair too, so pairing again brings the delta up to date after the base
    // number has changed.
    delta->setBaseCrlNumber(crlNumber());
    return true;
}

bool TKvoCrl::haseActualDelta()
{
    // Strictly greater: with base 10, a delta numbered 12 counts and one numbered 10 adds nothing.
    return delta_ != nullptr && delta_->longNumber() > longNumber();
}

bool TKvoCrl::copyDeltaElements()
{
    if (delta_ == nullptr) {
        return false;
    }
    if (crl_ == nullptr || delta_->crl_ == nullptr) {
        return true;
    }
    STACK_OF(X509_REVOKED)* from = X509_CRL_get_REVOKED(delta_->crl_);
    // Entries are moved, not copied, and the delta ends up with none. Taking them from the front
    // keeps their order: X here and A, B in the delta become X, A, B, so the delta's entry for a
    // serial comes last and decides its state. A missing stack counts as -1 and skips the loop.
    while (sk_X509_REVOKED_num(from) > 0) {
        X509_REVOKED* e = sk_X509_REVOKED_shift(from);
        if (X509_CRL_add0_revoked(crl_, e) != 1) {
            // Ownership passes to the list only on success; an entry it refused belongs to nobody
            // and has to be freed here.
            X509_REVOKED_free(e);
        }
    }
    reencode(delta_->crl_);
    reencode(crl_);
    return true;
}

bool TKvoCrl::isLatestThan(const TKvoCrl* other)
{
    if (other == nullptr) {
        return true;
    }
    TKvoCrl* o = const_cast<TKvoCrl*>(other);
    // A full list is compared with the other list, but a delta with the other's delta. So delta 15
    // is later than a list whose own delta is 14, and than any list without one. Equal numbers are
    // not later.
    if (!isDelta()) {
        return o->longNumber() < longNumber();
    }
    return o->delta_ == nullptr || o->delta_->longNumber() < longNumber();
}

TKvoCrl* TKvoCrl::whoIsLatest(TKvoCrl* other)
{
    if (other == nullptr || getIssuerKeyIDRef() != other->getIssuerKeyIDRef()) {
        return nullptr;
    }
    const long mine = getLastUpdate().toTime_t(true);
    const long theirs = other->getLastUpdate().toTime_t(true);
    // On equal times the other list wins. Lists of different issuer keys cannot be compared and
    // gave null above.
    return mine > theirs ? this : other;
}

// ---- times -----------------------------------------------------------------------------------

TCASN1Time TKvoCrl::getLastUpdate()
{
    const TCCSLocker guard(lock_);
    const ASN1_TIME* t = crl_ == nullptr ? nullptr : X509_CRL_get0_lastUpdate(crl_);
    TCASN1Time out(t);
    if (t == nullptr) {
        // Freed explicitly, so that a missing time comes out as no value, whatever the constructor
        // makes of null.
        out.free();
    }
    return out;
}

TCASN1Time TKvoCrl::getNextUpdate()
{
    const TCCSLocker guard(lock_);
    const ASN1_TIME* t = crl_ == nullptr ? nullptr : X509_CRL_get0_nextUpdate(crl_);
    TCASN1Time out(t);
    if (t == nullptr) {
        out.free();
    }
    return out;
}

void TKvoCrl::setLastUpdate(const TCASN1Time& t)
{
    ASN1_TIME* utc = kvo_crl::utcForm(t);
    if (crl_ != nullptr && utc != nullptr) {
        // The set1 call stores a copy, so utc is freed below in every case.
        X509_CRL_set1_lastUpdate(crl_, utc);
    }
    ASN1_TIME_free(utc);
    modified_ = true;
}

void TKvoCrl::setNextUpdate(const TCASN1Time& t)
{
    ASN1_TIME* utc = kvo_crl::utcForm(t);
    if (crl_ != nullptr && utc != nullptr) {
        X509_CRL_set1_nextUpdate(crl_, utc);
    }
    ASN1_TIME_free(utc);
    modified_ = true;
}

void TKvoCrl::clearNextUpdate()
{
    const TCCSLocker guard(lock_);
    if (crl_ == nullptr || X509_CRL_get0_nextUpdate(crl_) == nullptr) {
        return;
    }
    X509_CRL* rebuilt = rebuildWithoutNextUpdate(crl_);
    // If the rebuild fails the old list stays in place with its date. The cached numbers and
    // identifiers are kept, as they come from extensions that the rebuild does not alter.
    if (rebuilt != nullptr) {
        X509_CRL_free(crl_);
        crl_ = rebuilt;
    }
}

const ASN1_TIME* TKvoCrl::nextUpdate()
{
    return crl_ == nullptr ? nullptr : X509_CRL_get0_nextUpdate(crl_);
}

long TKvoCrl::getNextUpdateTime(bool local)
{
    const TCCSLocker guard(lock_);
    const ASN1_TIME* t = nextUpdate();
    // Zero stands for "no date" but would compare as long past, so the callers below test
    // nextUpdate() first.
    return t == nullptr ? 0 : getTime_t(t, local);
}

bool TKvoCrl::isActual(long time, bool withDelta)
{
    // A list without a next update does not expire, and its delta is then not consulted either.
    if (nextUpdate() == nullptr) {
        return true;
    }
    if (time == 0) {
        time = u_time(true);
    }
    // Both sides are in local time, matching u_time(true) above. The moment of the next update
    // still counts: with 1000 as the date, time 1000 passes and 1001 does not.
    if (getNextUpdateTime(true) < time) {
        return false;
    }
    if (withDelta && delta_ != nullptr && !delta_->empty()) {
        // The delta is asked about the same moment and without its own delta, so the check goes
        // one level deep. A delta without extensions is ignored.
        return delta_->isActual(time, false);
    }
    return true;
}

bool TKvoCrl::isSoonOrExpired(int seconds)
{
    // A window of 0 switches the check off, so even an expired list then gives false.
    if (seconds == 0 || nextUpdate() == nullptr) {
        return false;
    }
    // Both sides are in UTC here. With a next update at 10000 and a window of 3600, the result
    // turns true at 6400 and stays true after expiry.
    return static_cast<long>(std::time(nullptr)) + seconds >= getNextUpdateTime(false);
}
