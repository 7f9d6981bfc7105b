// Certificate revocation lists: holding and pairing, caches, numbers, times, entries, revocation
// state and reason rules, files and verification.
//
// OpenSSL sorts a CRL's entry stack in place when asked to look an entry up by serial; the state of
// a serial is that of its last entry, so no look-up of OpenSSL's runs on the lists held here: they
// are walked in order. After the entry stack or the extensions are edited in place the cached
// encoding of the list is dropped (i2d_re_X509_CRL_tbs), else the old bytes would be written.
#include <pkicore/objects/TKvoCrl.h>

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
#include <pkicore/objects/TKvo509.h>
#include <pkicore/objects/TKvo509Rev.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/x509v3ext.h>
#include <pkicore/ossl/kvo_objects.h>

#include "crl_impl.h"
#include "der_codec_impl.h"
#include "objects_impl.h"

namespace {

constexpr const char* kPemLabel = "X509 CRL";

// Size and modification time of a file, as remembered after a read or write and compared by
// fileModified().
struct FileStat
{
    long size = 0;
    std::time_t time = 0;
};

// The output is filled only after both queries have succeeded, so on failure the caller's values
// stay as they were. The error_code overloads are used so that a missing file gives false and not
// an exception.
bool statFile(const TCString& name, FileStat& out)
{
    const std::string os = kvo_objects::osPath(name.c_str());
    if (os.empty()) {
        return false;
    }
    std::error_code ec;
    const std::filesystem::path p(os);
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) {
        return false;
    }
    const auto ft = std::filesystem::last_write_time(p, ec);
    if (ec) {
        return false;
    }
    out.size = static_cast<long>(size);
    // The file clock may have another epoch and tick than the system clock, hence the conversion
    // and the cast before to_time_t. Remembered and current times both come through here, so they
    // are rounded alike and can be compared for equality.
    out.time = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(ft)));
    return true;
}

// Index of the first extension with this identifier, the search starting after position -1, that
// is at the beginning. The result is -1 for a null list, an identifier without an object, or an
// absent extension.
int crlExtIndex(const X509_CRL* crl, int nid)
{
    const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    return (crl == nullptr || obj == nullptr) ? -1 : X509_CRL_get_ext_by_OBJ(crl, obj, -1);
}

// Returns a newly decoded structure of the type that belongs to the nid, which the caller must
// free or hand on. Null means that the extension is absent or does not decode.
void* crlExtD2i(const X509_CRL* crl, int nid)
{
    const int i = crlExtIndex(crl, nid);
    return i < 0 ? nullptr : X509V3_EXT_d2i(X509_CRL_get_ext(crl, i));
}

// Position -1 appends at the end. OpenSSL stores its own duplicate, so the wrapper keeps and later
// releases the extension it holds.
bool addCrlExt(X509_CRL* crl, const x509v3ext& ext)
{
    return crl != nullptr && ext.isValid() && X509_CRL_add_ext(crl, ext.get(false), -1) == 1;
}

// A list without revoked entries has no stack at all, and OpenSSL counts a null stack as -1. That
// becomes 0 here, so callers can use the result directly as a loop bound.
int entryCount(const X509_CRL* crl)
{
    if (crl == nullptr) {
        return 0;
    }
    const int n = sk_X509_REVOKED_num(X509_CRL_get_REVOKED(const_cast<X509_CRL*>(crl)));
    return n < 0 ? 0 : n;
}

// Compares the integers by value and sign. A missing entry or serial matches nothing, not even
// another missing one.
bool sameSerial(X509_REVOKED* e, const ASN1_INTEGER* serial)
{
    return e != nullptr && serial != nullptr &&
           ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(e), serial) == 0;
}

// Drops the cached encoding of the list after its entries or extensions changed in place.
void reencode(X509_CRL* crl)
{
    if (crl != nullptr) {
        // With a null output only the length is computed. The call is made for its side effect of
        // marking the body as changed, which forces the next encoding to be built from the fields.
        i2d_re_X509_CRL_tbs(crl, nullptr);
    }
}

// DER tag and length at p (definite lengths only); false when they do not fit in avail bytes.
bool readTagLength(const unsigned char* p, std::size_t avail, std::size_t& header, std::size_t& length)
{
    if (avail < 2) {
        return false;
    }
    // The second byte is either the length itself or, with the high bit set, the number of length
    // bytes that follow. For 30 82 01 0A, k is 2, the length becomes 0x010A = 266 and the header
    // is 4 bytes. A k of 0 is the indefinite form and is refused; a k above the size of size_t
    // would overflow the sum.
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
    // The header is known to fit by now, so the subtraction cannot wrap, whereas adding a huge
    // length to the header could.
    if (n > avail - header) {
        return false;
    }
    length = n;
    return true;
}

// Writes the shortest length form: 115 is the single byte 73, while 266 is 82 01 0A. The long form
// is collected lowest byte first and then written out backwards.
void putTagLength(std::vector<unsigned char>& out, unsigned char tag, std::size_t length)
{
    out.push_back(tag);
    if (length < 0x80) {
        out.push_back(static_cast<unsigned char>(length));
        return;
    }
    unsigned char bytes[sizeof(std::size_t)];
    int k = 0;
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
    // The encoder allocated this buffer, and the holder releases it on each of the returns below.
    const kvo_objects::OsslBytes hold(der);
    const std::size_t total = static_cast<std::size_t>(n);
    std::size_t h0 = 0, c0 = 0, h1 = 0, c1 = 0;
    // The first header is that of the whole list, the second that of its signed body. The second
    // is read against the outer content length c0, so the body cannot reach past the list that
    // contains it.
    if (!readTagLength(der, total, h0, c0) || !readTagLength(der + h0, c0, h1, c1)) {
        return nullptr;
    }
    const unsigned char* tbs = der + h0 + h1;
    // version (optional INTEGER), signature algorithm, issuer, this update, then next update.
    std::size_t pos = 0;
    // Elements are numbered as if the version were present: version 0, algorithm 1, issuer 2, this
    // update 3, next update 4. A list without a version starts at 1, so the next update has number
    // 4 in both cases.
    int element = tbs[0] == V_ASN1_INTEGER ? 0 : 1;
    std::size_t cutFrom = 0, cutLen = 0;
    while (pos < c1) {
        std::size_t h = 0, c = 0;
        if (!readTagLength(tbs + pos, c1 - pos, h, c)) {
            return nullptr;
        }
        // The tag must be checked as well as the position: when there is no next update, the
        // entries or the extensions stand at number 4.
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
    // The header is built anew because its own size can change. Cutting a 15-byte UTCTime from a
    // body of 130 bytes leaves 115, and the length shrinks from two bytes (81 82) to one (73).
    putTagLength(newTbs, 0x30, c1 - cutLen);
    newTbs.insert(newTbs.end(), tbs, tbs + cutFrom);
    newTbs.insert(newTbs.end(), tbs + cutFrom + cutLen, tbs + c1);
    // What follows the body inside the outer sequence, the signature algorithm and the signature,
    // is carried over byte for byte.
    const unsigned char* rest = tbs + c1;
    const std::size_t restLen = c0 - h1 - c1;
    std::vector<unsigned char> out;
    putTagLength(out, 0x30, newTbs.size() + restLen);
    out.insert(out.end(), newTbs.begin(), newTbs.end());
    out.insert(out.end(), rest, rest + restLen);
    const unsigned char* p = out.data();
    return d2i_X509_CRL(nullptr, &p, static_cast<long>(out.size()));
}

// The key usage of a certificate from its extension list: OpenSSL's bits (0x2 signs CRLs), every
// bit when the certificate has no key usage extension.
unsigned keyUsageBits(TKvo509* cert)
{
    TX509v3ExtList* exts = cert->getExtList();
    ASN1_BIT_STRING* ku =
        exts == nullptr ? nullptr : static_cast<ASN1_BIT_STRING*>(exts->d2iExt(NID_key_usage));
    if (ku == nullptr) {
        return UINT_MAX;
    }
    unsigned bits = 0;
    // The first byte of the bit string fills the low eight bits and the second the next eight, as
    // OpenSSL's KU_ constants expect. A first byte of 06 gives certificate signing (0x04) and CRL
    // signing (0x02).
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

// ---- reason rule -----------------------------------------------------------------------------

bool isCompartibleCrlReasons(int newReason, int currentReason)
{
    // Repeating the present reason is not a change, so it is refused before the table is looked
    // at. This also covers -1 against -1.
    if (newReason == currentReason) {
        return false;
    }
    // Reasons 0 to 5 and 9 are final. With no entry (-1) or after a removal (8) anything but a
    // removal may follow. From the remaining states, such as hold (6), any other reason is
    // accepted: 6 to 1 and 6 to 8 are allowed, 1 to 6 and -1 to 8 are not.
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

// read() drops the empty list made by the default constructor before it loads, so after a failure
// an empty one has to be put back. The failure itself is not reported: the caller gets an object
// with an empty list.
TKvoCrl::TKvoCrl(const TCString& fileName) : TKvoCrl()
{
    if (!read(fileName) && crl_ == nullptr) {
        initEmpty();
    }
    modified_ = false;
}

TKvoCrl::TKvoCrl(const TKvoCrl& other) : TKvoCrl()
{
    *this = other;
}

// The pairing with a delta or base is not copied, since each list can stand in only one pair on
// each side.
TKvoCrl& TKvoCrl::operator=(const TKvoCrl& other)
{
    if (this == &other) {
        return *this;
    }
    X509_CRL* copy = nullptr;
    {
        // The source's lock is released before set() takes this object's lock. Holding both would
        // let two threads that assign a pair of objects to each other block for good.
        const TCCSLocker guard(other.lock_);
        copy = other.crl_ == nullptr ? nullptr : X509_CRL_dup(other.crl_);
    }
    set(copy);
    // These assignments must follow set(), which clears the cached key identifier and numbers. The
    // base number has to be copied as a value because setBaseCrlNumber() may have given one that
    // the encoding does not hold.
    issuerCrt_ = other.issuerCrt_;
    fileSize_ = other.fileSize_;
    fileTime_ = other.fileTime_;
    fileName_ = other.fileName_;
    modified_ = other.modified_;
    issuerKeyID_ = other.issuerKeyID_;
    crlNumber_ = other.crlNumber_;
    baseCrlNumber_ = other.baseCrlNumber_;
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
    // The certificate that issued this CRL forgets it as well.
    if (TKvo509* issuer = TKvo509Base::getIssuerCrt(); issuer != nullptr && issuer->getIssuedCrl() == this) {
        // The test above leaves the certificate's link alone if it has since been pointed at
        // another list.
        issuer->setIssuedCrl(nullptr);
    }
    X509_CRL_free(crl_);
}

// Replaces the list with a fresh one but neither takes the lock nor clears the caches; that is
// left to the callers. If the allocation fails, crl_ stays null, so callers that go on to use it
// check again.
void TKvoCrl::initEmpty()
{
    X509_CRL_free(crl_);
    crl_ = X509_CRL_new();
    if (crl_ != nullptr) {
        // The version field counts from zero: 1 means version 2, the first that allows extensions.
        X509_CRL_set_version(crl_, 1);
    }
}

// ---- DER -------------------------------------------------------------------------------------

int TKvoCrl::_do_i2d(unsigned char* out)
{
    const TCCSLocker guard(lock_);
    const int n = kvo_objects::derWrite(i2d_X509_CRL, crl_, out, kvo_objects::DerErrors::Keep);
    // Zero is journalled as an error only when there is a list to encode; with no list it is
    // simply returned.
    if (n == 0 && crl_ != nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_DER_ENCODE), "%s",
                       "Ошибка GPE при DER-кодировании СОС, метод TKvoCrl::_do_i2d() ");
        return 0;
    }
    return n;
}

unsigned char* TKvoCrl::d2i(unsigned char* in, int len)
{
    // free() enters the same lock again, so the lock has to be re-enterable by its owner. Many
    // methods of this class call each other this way.
    const TCCSLocker guard(lock_);
    // The old list goes before the new bytes are decoded, so a failed decoding leaves no list at
    // all. The file name is forgotten too, since the content no longer comes from that file.
    free();
    clearCaches();
    fileName_.clear();
    modified_ = false;
    unsigned char* end = nullptr;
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
    // Takes ownership of the pointer. Passing the pointer already held is allowed: it is not
    // freed, but everything derived from it is dropped.
    const TCCSLocker guard(lock_);
    if (crl != crl_) {
        X509_CRL_free(crl_);
    }
    crl_ = crl;
    clearCaches();
    subject_.clean();
    // The caches were cleared above, so this compares the delta with the key identifier of the new
    // list. A delta of another issuer is unpaired, one of the same issuer stays.
    if (delta_ != nullptr && delta_->getIssuerKeyIDRef() != getIssuerKeyIDRef()) {
        detachDelta();
    }
}

// Without duplication the result still belongs to this object and is valid only until the list is
// replaced or freed. With duplication the caller owns the copy and frees it; null then means that
// there was no list or that copying failed.
X509_CRL* TKvoCrl::get(bool dup)
{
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

// Leaves crl_ null and forgets the file's size and time, but keeps the file name and the caches.
// Callers clear those themselves, and clean() follows it with initEmpty() to end with an empty
// list instead of none.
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

// Emptiness is judged by the extensions, not by the entries: a list fresh from initEmpty() is
// empty, one that createCrl() has given a number is not, even with nobody revoked.
bool TKvoCrl::empty()
{
    const TCCSLocker guard(lock_);
    return crl_ == nullptr || X509_CRL_get0_extensions(crl_) == nullptr;
}

// A base number given through setBaseCrlNumber() is lost here as well; from then on isDelta() goes
// by the extension in the list.
void TKvoCrl::clearCaches()
{
    issuerKeyID_.free();
    crlNumber_.free();
    baseCrlNumber_.free();
    blob_ = nullptr;
}

// The caller owns the result. set() takes over the duplicated structure, and the numbers and key
// identifier are read from it again when asked for. Pairings are not carried over.
TKvo509Base* TKvoCrl::duplicate()
{
    TKvoCrl* copy = new TKvoCrl();
    copy->set(get(true));
    copy->fileSize_ = fileSize_;
    copy->fileTime_ = fileTime_;
    copy->fileName_ = fileName_;
    copy->modified_ = modified_;
    return copy;
}

// ---- identity --------------------------------------------------------------------------------

TCASN1OctetString& TKvoCrl::getIssuerKeyIDRef()
{
    // Being empty is the mark of an unfilled cache, so a list without an identifier is searched
    // again on each call. The reference is to the cache itself, whose content goes when the caches
    // are cleared.
    if (!issuerKeyID_.empty()) {
        return issuerKeyID_;
    }
    const TCCSLocker guard(lock_);
    AUTHORITY_KEYID* akid = static_cast<AUTHORITY_KEYID*>(crlExtD2i(crl_, NID_authority_key_identifier));
    if (akid != nullptr) {
        // The identifier is copied out because the structure around it is freed next. An authority
        // extension without a key identifier gives an empty result; the subject key extension is
        // tried only when the authority one is absent.
        if (akid->keyid != nullptr) {
            issuerKeyID_.set(akid->keyid, true);
        }
        AUTHORITY_KEYID_free(akid);
        return issuerKeyID_;
    }
    ASN1_OCTET_STRING* skid = static_cast<ASN1_OCTET_STRING*>(crlExtD2i(crl_, NID_subject_key_identifier));
    if (skid != nullptr) {
        // Here the decoded string is handed over, not copied, so it is not freed in this method.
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
    // A complete list and its delta share the issuer's key identifier. For the delta an identifier
    // of 64 hex digits is cut to the first 32, which tells the two apart; one of 40 digits is
    // returned whole.
    if (isDelta() && id.length() >= 64) {
        return id.subString(0, id.length() / 2);
    }
    return id;
}

// The subject of a revocation list is its issuer's name. It is cached on first use, so code that
// changes the issuer has to clean subject_, as createCrl() does. The pointer stays the property of
// this object.
TKvo509Name* TKvoCrl::getSubject() const
{
    TKvoCrl* self = const_cast<TKvoCrl*>(this);
    if (self->subject_.empty()) {
        const TCCSLocker guard(lock_);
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
    // The unused tail is zero, and the result is the number of bytes copied. A 64-byte signature
    // in a 100-byte buffer gives 64 and 36 zero bytes; in a 32-byte buffer only its first 32 bytes
    // arrive and the result is 32.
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

// Returns the encoded value, so 1 stands for version 2.
TCASN1Integer TKvoCrl::getVersion()
{
    const TCCSLocker guard(lock_);
    return TCASN1Integer(crl_ == nullptr ? 0L : X509_CRL_get_version(crl_));
}

// ---- numbers ---------------------------------------------------------------------------------

TCASN1Integer& TKvoCrl::crlNumber()
{
    // The cache is consulted before the extension, so the number set by createCrl() holds even
    // while the extensions are being replaced.
    if (crlNumber_.empty()) {
        const TCCSLocker guard(lock_);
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

// A number set by setBaseCrlNumber() takes precedence over the extension until the caches are
// cleared.
TCASN1Integer& TKvoCrl::getBaseCrlNumber()
{
    if (baseCrlNumber_.empty()) {
        const TCCSLocker guard(lock_);
        ASN1_INTEGER* n = static_cast<ASN1_INTEGER*>(crlExtD2i(crl_, NID_delta_crl));
        if (n != nullptr) {
            baseCrlNumber_.set(n, false);
        }
    }
    return baseCrlNumber_;
}

// A list counts as a delta as soon as it has a base number, whether decoded or only set. That is
// how createCrl() knows to write the delta extension.
bool TKvoCrl::isDelta()
{
    return !getBaseCrlNumber().empty();
}

// Changes only the cached number; the encoded extension follows when createCrl() next runs on this
// list.
void TKvoCrl::setBaseCrlNumber(const TCASN1Integer& n)
{
    baseCrlNumber_ = n;
}

void TKvoCrl::setBaseCrlNumber(long n)
{
    baseCrlNumber_.setLong(n);
}

// The larger of the two numbers, an absent delta counting as 0. With 7 here and 9 in the delta the
// result is 9, and createCrl() continues from there.
long TKvoCrl::getPrevCrlNumber()
{
    const long own = longNumber();
    const long delta = deltaLongNumber();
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
    // Clears both ends of the pairing. Neither list is destroyed, as the pointers do not own each
    // other.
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
        detachDelta();
        // A delta that belongs to another base is first taken away from it, so each delta has at
        // most one base and the two pointers always mirror each other.
        if (delta->base_ != nullptr) {
            delta->base_->delta_ = nullptr;
        }
        delta_ = delta;
        delta->base_ = this;
    }
    // Done even when the pair is unchanged, because this list's number may have moved since they
    // were joined.
    delta->setBaseCrlNumber(crlNumber());
    return true;
}

// A delta with the same or a lower number adds nothing that this list should not already contain.
bool TKvoCrl::haseActualDelta()
{
    return delta_ != nullptr && delta_->longNumber() > longNumber();
}

// Moves the entries instead of copying them: the delta is left without any. False means only that
// there is no delta; a missing structure on either side counts as nothing to move.
bool TKvoCrl::copyDeltaElements()
{
    if (delta_ == nullptr) {
        return false;
    }
    if (crl_ == nullptr || delta_->crl_ == nullptr) {
        return true;
    }
    STACK_OF(X509_REVOKED)* from = X509_CRL_get_REVOKED(delta_->crl_);
    while (sk_X509_REVOKED_num(from) > 0) {
        // Taking from the front and appending keeps the delta's order and puts its entries after
        // this list's own. The last entry of a serial decides its state, so the delta's entry
        // prevails. An entry that cannot be added belongs to nobody and is freed.
        X509_REVOKED* e = sk_X509_REVOKED_shift(from);
        if (X509_CRL_add0_revoked(crl_, e) != 1) {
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
    if (!isDelta()) {
        // A complete list is compared with the other's own number. A delta is compared with the
        // delta the other list holds: number 9 is later than a held 8, and any number is later
        // when none is held. Equal numbers are not later.
        return o->longNumber() < longNumber();
    }
    return o->delta_ == nullptr || o->delta_->longNumber() < longNumber();
}

TKvoCrl* TKvoCrl::whoIsLatest(TKvoCrl* other)
{
    // Lists of different issuers are not comparable, which null reports. Otherwise the later issue
    // time decides and not the number; on a tie the other list is returned.
    if (other == nullptr || getIssuerKeyIDRef() != other->getIssuerKeyIDRef()) {
        return nullptr;
    }
    const long mine = getLastUpdate().toTime_t(true);
    const long theirs = other->getLastUpdate().toTime_t(true);
    return mine > theirs ? this : other;
}

// ---- times -----------------------------------------------------------------------------------

TCASN1Time TKvoCrl::getLastUpdate()
{
    const TCCSLocker guard(lock_);
    const ASN1_TIME* t = crl_ == nullptr ? nullptr : X509_CRL_get0_lastUpdate(crl_);
    TCASN1Time out(t);
    if (t == nullptr) {
        // Makes the result empty when the list has no such time, whatever the constructor made of
        // a null pointer.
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
    // The converted time is a separate object. OpenSSL copies it into the list, so it is freed
    // here in every case.
    ASN1_TIME* utc = kvo_crl::utcForm(t);
    if (crl_ != nullptr && utc != nullptr) {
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
    // If the rebuilding fails, the old list stays in place with its next update. On success the
    // structure is a different one, so pointers obtained earlier through get(false) or at() are no
    // longer valid.
    X509_CRL* rebuilt = rebuildWithoutNextUpdate(crl_);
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
    // Zero stands for no next update, which would read as long expired. isActual() and
    // isSoonOrExpired() therefore test for the field first.
    return t == nullptr ? 0 : getTime_t(t, local);
}

bool TKvoCrl::isActual(long time, bool withDelta)
{
    // A list without a next update does not expire, and its delta is not asked either.
    if (nextUpdate() == nullptr) {
        return true;
    }
    if (time == 0) {
        time = u_time(true);
    }
    // Both times are in local form, so they can be compared. The very second of the next update
    // still counts as actual.
    if (getNextUpdateTime(true) < time) {
        return false;
    }
    if (withDelta && delta_ != nullptr && !delta_->empty()) {
        // The delta is asked about itself only, not about a delta of its own.
        return delta_->isActual(time, false);
    }
    return true;
}

bool TKvoCrl::isSoonOrExpired(int seconds)
{
    // Zero seconds switches the check off, so even an expired list gives false.
    if (seconds == 0 || nextUpdate() == nullptr) {
        return false;
    }
    // Both sides are in non-local form here. With the next update at 1000, a time of 900 and 100
    // seconds of warning, the result is true.
    return static_cast<long>(std::time(nullptr)) + seconds >= getNextUpdateTime(false);
}

// ---- entries ---------------------------------------------------------------------------------

int TKvoCrl::numRev()
{
    const TCCSLocker guard(lock_);
    return entryCount(crl_);
}

int TKvoCrl::totalRev()
{
    const int own = numRev();
    // Entries of the delta count only while its number is above this list's, whereas at() reaches
    // into any attached delta.
    return haseActualDelta() ? own + delta_->numRev() : own;
}

// The entry stays inside the list: it must not be freed and is valid only until the entries are
// edited or the list replaced. The lock ends with this call and does not protect the returned
// pointer.
X509_REVOKED* TKvoCrl::ownAt(int index)
{
    const TCCSLocker guard(lock_);
    if (index < 0 || index >= entryCount(crl_)) {
        return nullptr;
    }
    return sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl_), index);
}

X509_REVOKED* TKvoCrl::at(int index)
{
    if (index < 0) {
        return nullptr;
    }
    const int own = numRev();
    if (index < own) {
        return ownAt(index);
    }
    // Indexes continue into the delta: with 5 entries here, index 6 is the delta's entry 1.
    return delta_ == nullptr ? nullptr : delta_->at(index - own);
}

TKvo509Rev TKvoCrl::getRev(int index)
{
    return TKvo509Rev(ownAt(index));
}

TCString& TKvoCrl::getSerialAt(TCString& out, int index)
{
    out.clear();
    X509_REVOKED* e = at(index);
    if (e == nullptr) {
        return out;
    }
    const ASN1_INTEGER* serial = X509_REVOKED_get0_serialNumber(e);
    // Two different hex forms: serials of up to 8 value bytes go through serialBytesHex(), those
    // of 9 or more through toHex().
    out = ASN1_STRING_length(serial) <= 8 ? kvo_crl::serialBytesHex(serial) : TCASN1Integer(serial).toHex();
    return out;
}

bool TKvoCrl::addRev(const TKvo509Rev& rev)
{
    const TCCSLocker guard(lock_);
    if (crl_ == nullptr) {
        initEmpty();
    }
    // The list takes over this copy on success; otherwise it is freed here, a null pointer being
    // harmless. No explicit re-encoding is needed, as X509_CRL_add0_revoked marks the body changed
    // itself.
    X509_REVOKED* e = rev.get(true);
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

// Searches backwards, so it finds the last matching entry below position from. Feeding a result
// back in steps to the match before it. A negative reason accepts any.
int TKvoCrl::ownLastIndex(const TCASN1Integer& serial, int reason, int from)
{
    const TCCSLocker guard(lock_);
    const int n = entryCount(crl_);
    // With 5 entries, -1 or 9 starts at index 4, 3 starts at index 2, and 0 leaves nothing to
    // search.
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

bool TKvoCrl::unhold(const TCASN1Integer& serial)
{
    const TCCSLocker guard(lock_);
    // Looks for the last hold entry of the serial, passing over entries with other reasons. Only
    // that one is removed; earlier holds remain.
    const int i = ownLastIndex(serial, kvoRrCertificateHold, -1);
    if (i < 0) {
        return false;
    }
    // Deleting only takes the entry off the stack and returns it, so it has to be freed
    // separately. The entries behind it move down by one index.
    X509_REVOKED_free(sk_X509_REVOKED_delete(X509_CRL_get_REVOKED(crl_), i));
    reencode(crl_);
    modified_ = true;
    return true;
}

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
        // Finds the first match, not the last. The reason must be equal, with no value for any,
        // and the serial is compared as text, so it has to be written the way toHex() writes it.
        if (TCASN1Integer(X509_REVOKED_get0_serialNumber(e)).toHex() == serialHex &&
            getRevRevokeReason(e) == reason && getRevokationDate(e, true) >= since) {
            return i;
        }
    }
    return -1;
}

bool TKvoCrl::findRevoked(const TCASN1Integer& serial, TKvo509Rev& out, int reason)
{
    const int n = numRev();
    for (int i = 0; i < n; ++i) {
        X509_REVOKED* e = ownAt(i);
        if (e == nullptr) {
            break;
        }
        // Here 0 means any reason, unlike the negative value used by ownLastIndex(). The first
        // match is copied out; without one the output is left as it was.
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
    if (delta_ != nullptr) {
        // The delta is newer, so its word goes first and this list is asked only if the delta does
        // not know the serial. With a hold (6) here and a removal (8) in the delta, the answer is
        // 8. The entry returned belongs to whichever list supplied it.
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

// Unlike getCurrentReason() this looks only at the list itself and ignores an attached delta.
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

// The present reason is reported whether or not the change is allowed, -1 meaning that the serial
// has no entry.
bool TKvoCrl::isCompartibleReasons(const TCASN1Integer& serial, int newReason, int* current)
{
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
    csp->getDefSignKey(&holder, false);
    const TCCSLocker guard(lock_);
    // No digest is named: the key type chooses its own (GOST 34.311 for DSTU 4145 keys).
    if (crl_ == nullptr || holder.get() == nullptr || X509_CRL_sign(crl_, holder.get(), nullptr) <= 0) {
        return static_cast<int>(KVO_E_SIGN);
    }
    return 0;
}

// Note the argument order: next update comes first here, while createCrl() takes last update
// first.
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
    // The lock is held across preparing and signing, so no locked change by another thread can
    // come in between. It is entered by hand, so each step catches its exceptions in order to
    // reach the release below.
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
    issuerCrt_ = issuer;
    return result;
}

int TKvoCrl::x509Sign(TKvo509* cert)
{
    if (cert == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    // A next update of 0 issues the list without one, and the issue time is now.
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
    // OpenSSL answers 0 for a wrong signature and a negative value for an error; both become the
    // same status.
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
    const bool sameName = subject != nullptr && subject->get(false) != nullptr &&
                          issuer.get(false) != nullptr &&
                          X509_NAME_cmp(subject->get(false), issuer.get(false)) == 0;
    // An exact match of the names is enough; otherwise isEquivalent() gets to decide. Name and key
    // usage are checked before the signature and give their own status, so KVO_E_VERIFY points at
    // the signature step.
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

// ---- issue ---------------------------------------------------------------------------------

int TKvoCrl::createCrl(TKvo509* issuer, long lastUpdate, long nextUpdate)
{
    // Prepares the list in place and keeps its revoked entries. It does not sign: until sign() has
    // run, any signature in the structure is the old one.
    if (issuer == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    const TCCSLocker guard(lock_);
    if (crl_ == nullptr) {
        initEmpty();
    }
    if (crl_ == nullptr) {
        return static_cast<int>(KVO_E_SIGN);
    }
    setLastUpdate(TCASN1Time(lastUpdate != 0 ? lastUpdate : static_cast<long>(std::time(nullptr))));
    // The authority extension is about to be replaced, so the cached identifier is dropped and
    // read from the new extension when next needed.
    issuerKeyID_.free();
    if (nextUpdate != 0) {
        setNextUpdate(TCASN1Time(nextUpdate));
    } else {
        clearNextUpdate();
    }
    TKvo509Name* subject = issuer->getSubject();
    if (subject != nullptr && subject->get(false) != nullptr) {
        X509_CRL_set_issuer_name(crl_, subject->get(false));
    }
    subject_.clean();

    // The next number: above the own and the delta's, and a delta's above its base.
    const long prev = getPrevCrlNumber();
    // With 7 here and 9 in the delta the next number is 10. For a delta whose own number is 4 and
    // whose base is 12, the 5 is raised to 13. A list without a number starts at 1.
    long n = prev >= 1 ? prev + 1 : 1;
    if (isDelta()) {
        const long base = getBaseCrlNumber().getLong();
        if (n <= base) {
            n = base + 1;
        }
    }
    crlNumber_.setLong(n);
    if (delta_ != nullptr) {
        // The delta now refers to the new number, in its cache only; its encoding changes when it
        // is issued itself.
        delta_->setBaseCrlNumber(n);
    }

    // Must come after the numbers were worked out: reading them put them in the caches, the only
    // place that still has them once the extensions are gone. Extensions put in with addV3ext()
    // are removed too.
    while (X509_CRL_get_ext_count(crl_) > 0) {
        X509_EXTENSION_free(X509_CRL_delete_ext(crl_, 0));
    }
    bool ok = addCrlExt(crl_, x509v3ext(NID_crl_number, crlNumber_.get(true), false));
    // X.509 wants the delta indicator critical, so that a reader unaware of deltas refuses the
    // list instead of taking it for a complete one. The number extension is not critical.
    if (ok && isDelta()) {
        ok = addCrlExt(crl_, x509v3ext(NID_delta_crl, baseCrlNumber_.get(true), true));
    }
    TX509v3ExtList* issuerExts = issuer->getExtList();
    const x509v3ext* skid = issuerExts == nullptr ? nullptr : issuerExts->byNid(NID_subject_key_identifier);
    // An issuer without a subject key identifier is no error; the list then carries no key
    // identifier.
    if (ok && skid != nullptr && skid->isValid()) {
        ASN1_OCTET_STRING* id = static_cast<ASN1_OCTET_STRING*>(skid->d2i());
        AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
        if (id != nullptr && akid != nullptr) {
            akid->keyid = id;
            // The authority structure owns the string now. Clearing the pointer keeps the two
            // frees below from releasing it twice.
            id = nullptr;
            ok = addCrlExt(crl_, x509v3ext(NID_authority_key_identifier, akid, false)) &&
                 addCrlExt(crl_, *skid);
        } else {
            ok = false;
        }
        AUTHORITY_KEYID_free(akid);
        ASN1_OCTET_STRING_free(id);
    }
    // Only a complete list says where its delta is found. The points must already be in the two
    // fields, since the old extension has been removed by now.
    if (ok && !isDelta() && (!httpDCDP_.isEmpty() || !ldapDCDP_.isEmpty())) {
        TCString conf;
        int counter = 1;
        // A point is one configuration line: one with a line break would add lines of its own.
        for (const TCString* point : {&httpDCDP_, &ldapDCDP_}) {
            if (!point->isEmpty() && point->str_chr('\n') < 0 && point->str_chr('\r') < 0) {
                addExtensionsPoint(conf, counter, "URI.%d=%s\n", point->c_str());
            }
        }
        ok = addCrlExt(crl_, x509v3ext(NID_freshest_crl, "@cdp", conf.c_str()));
    }
    reencode(crl_);
    modified_ = true;
    return ok ? 0 : static_cast<int>(KVO_E_SIGN);
}

// ---- files -----------------------------------------------------------------------------------

bool TKvoCrl::read(const TCString& fileName)
{
    // The old list is dropped first, so any failure, even an empty file name, leaves the object
    // without one.
    free();
    if (fileName.isEmpty()) {
        return false;
    }
    blob_ = nullptr;
    int len = 0;
    void* data = nullptr;
    try {
        data = readFileBuff(fileName.c_str(), &len);
        if (data == nullptr) {
            return false;
        }
        const TCCSLocker guard(lock_);
        clearCaches();
        subject_.clean();
        const unsigned char* p = static_cast<const unsigned char*>(data);
        crl_ = len > 0 ? d2i_X509_CRL(nullptr, &p, len) : nullptr;
        // DER is tried first; only when it does not decode are the same bytes taken as PEM. The
        // size is limited to INT_MAX before the result goes to the decoder.
        if (crl_ == nullptr && len > 0) {
            std::vector<unsigned char> der;
            if (kvo_objects::pemToDer(data, static_cast<std::size_t>(len), kPemLabel, der) ==
                    kvo_objects::PemStatus::ok &&
                der.size() <= static_cast<std::size_t>(INT_MAX)) {
                const unsigned char* q = der.data();
                crl_ = d2i_X509_CRL(nullptr, &q, static_cast<long>(der.size()));
            }
        }
    } catch (...) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Ошибка GPE при загрузке СОС из файла: '%s'.",
                       fileName.c_str());
    }
    // Stands after the handler so that the buffer is released on an exception too. The prefix is
    // needed: a plain free would mean this class's own method, which drops the list.
    std::free(data);
    if (crl_ == nullptr) {
        return false;
    }
    updateFStat(fileName);
    modified_ = false;
    return true;
}

bool TKvoCrl::write(const TCString& fileName, bool pem)
{
    if (crl_ == nullptr || fileName.isEmpty()) {
        return false;
    }
    // Cached bytes can serve only the DER form; PEM text is built each time.
    if (!pem && writeFromCache(fileName)) {
        return true;
    }
    bool ok = false;
    try {
        std::string bytes;
        {
            // The lock covers only the encoding. The file is written from the private copy without
            // holding other threads up.
            const TCCSLocker guard(lock_);
            unsigned char* der = nullptr;
            const int n = i2d_X509_CRL(crl_, &der);
            if (n > 0) {
                bytes = pem ? kvo_objects::derToPem(kPemLabel, der, static_cast<std::size_t>(n))
                            : std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
            }
            OPENSSL_free(der);
        }
        // The file is replaced whole: a failed write leaves the old list in place.
        ok = !bytes.empty() && writeBuff(fileName.c_str(), bytes.data(), static_cast<int>(bytes.size())) == 0;
    } catch (...) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Ошибка GPE при записи СОС в файл: '%s'.",
                       fileName.c_str());
        ok = false;
    }
    if (ok) {
        // Remembering the new size and time keeps fileModified() from taking this write for a
        // change made by others.
        updateFStat(fileName);
        modified_ = false;
    }
    return ok;
}

bool TKvoCrl::updateFStat(const TCString& fileName)
{
    // The name is remembered even if the file cannot be examined; size and time then keep their
    // earlier values.
    fileName_ = fileName;
    FileStat st;
    if (!statFile(fileName, st)) {
        return false;
    }
    fileSize_ = st.size;
    fileTime_ = st.time;
    return true;
}

bool TKvoCrl::fileModified()
{
    FileStat st;
    if (fileName_.isEmpty() || !statFile(fileName_, st)) {
        return false;
    }
    // Any difference counts, not only a later time, so an older file put in its place is noticed.
    // A file that is gone gives false above.
    return st.size != fileSize_ || st.time != fileTime_;
}

bool TKvoCrl::fileUpdate(int (*callback)(TKvo509Base*, void*), void* user)
{
    if (!fileModified()) {
        return false;
    }
    // A copy is passed because d2i() and clean() empty fileName_, and a reference to the member
    // would lose the name during loading.
    const TCString name = fileName_;
    return x509Load(name, callback, user) == 0;
}

TCString TKvoCrl::autoFileName(const TCString& folder)
{
    const TCString name = getIssuerKeyIDRef().toHex(false) + ".crl";
    // Besides returning the name this makes it the object's file name, without touching the
    // remembered size and time.
    fileName_ = folder.isEmpty() ? name : makePathName(folder, name);
    return fileName_;
}

// ---- delta distribution points ---------------------------------------------------------------

TCString& TKvoCrl::getHttpDCDP()
{
    if (httpDCDP_.isEmpty()) {
        loadDCDP();
    }
    return httpDCDP_;
}

TCString& TKvoCrl::getLdapDCDP()
{
    if (ldapDCDP_.isEmpty()) {
        loadDCDP();
    }
    return ldapDCDP_;
}

void TKvoCrl::loadDCDP()
{
    // If either point is known nothing is loaded, so a value set by the caller is not overwritten.
    if (crl_ == nullptr || !httpDCDP_.isEmpty() || !ldapDCDP_.isEmpty()) {
        return;
    }
    TCStringList uris;
    getCDPList(X509_CRL_get0_extensions(crl_), uris, TCFlags<unsigned>(1u | 2u), NID_freshest_crl);
    for (int i = 0; i < uris.count(); ++i) {
        const TCString uri = *uris.at(i);
        // The first five characters include the colon, so an address beginning with https: matches
        // neither kind. When a kind occurs several times, the last one stays.
        if (uri.subString(0, 5).compareIC("ldap:") == 0) {
            ldapDCDP_ = uri;
        } else if (uri.subString(0, 5).compareIC("http:") == 0) {
            httpDCDP_ = uri;
        }
    }
}

// ---- locking ---------------------------------------------------------------------------------

void TKvoCrl::lock()
{
    // Locks run from the base down to the delta, and unlock() releases them in reverse. The
    // pairing must not change in between, or the locks released would not be those taken.
    lock_.enter();
    if (delta_ != nullptr) {
        delta_->lock();
    }
}

void TKvoCrl::unlock()
{
    if (delta_ != nullptr) {
        delta_->unlock();
    }
    lock_.leave();
}
