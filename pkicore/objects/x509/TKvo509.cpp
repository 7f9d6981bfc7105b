// X.509 certificate: construction and copies, DER and file forms, names, serials, identifiers,
// keys and extensions.
#include <pkicore/objects/x509/TKvo509.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/journal.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/ossl/base/ossl_file.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/ext/kvo_v3_purpose.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "cert_impl.h"
#include "der_codec_impl.h"
#include "objects_impl.h"

namespace {

// Wraps one OpenSSL X509, owned through cert_, with values derived from it on first use: key
// identifiers, extension list, subject name and serial, public key and key-agreement key. Setters
// edit cert_ and then call changed(), which encodes and decodes it again and drops most derived
// values so that the next getter reads the new content. Replacing the whole certificate goes
// through setCert or d2i, which free the old state first. Pointers handed out by getters are
// mostly borrowed and do not outlive the next change.
constexpr const char* kPemLabel = "CERTIFICATE";
using kvo::ossl::kNidAuthorityKeyIdentifier;
using kvo::ossl::kNidExtKeyUsage;
using kvo::ossl::kNidIssuerAltName;
using kvo::ossl::kNidSerialNumber;
using kvo::ossl::kNidSubjectKeyIdentifier;

using kvo::ossl::EkuPtr;

// Reads a whole stream opened by the core's file functions.
bool readAll(std::FILE* f, std::vector<unsigned char>& out)
{
    unsigned char buf[4096];
    for (;;) {
        const std::size_t n = _ossl_fread(buf, 1, sizeof buf, f);
        out.insert(out.end(), buf, buf + n);
        // A short read means end of file or an error, and ferror tells them apart. A file of
        // exactly 8192 bytes takes two full reads and a third that returns 0.
        if (n < sizeof buf) {
            return std::ferror(f) == 0;
        }
    }
}

// Works on its own copy of the pointer, so the caller's does not move. The error queue is cleared
// on failure because read() tries DER first and may still succeed with PEM.
X509* decode(const unsigned char* p, long n)
{
    if (p == nullptr || n <= 0) {
        return nullptr;
    }
    X509* x = d2i_X509(nullptr, &p, n);
    if (x == nullptr) {
        ERR_clear_error();
    }
    return x;
}

} // namespace

namespace kvo_cert {

X509* newCertificate()
{
    X509* x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    if (x != nullptr && X509_set_version(x, 2) != 1) {
        X509_free(x);
        return nullptr;
    }
    return x;
}

// Gives an independent object by encoding and decoding. Null comes back for a null input and for a
// certificate that does not encode yet, which copyOf and changed() both treat as a normal case.
X509* reencoded(const X509* x)
{
    unsigned char* der = nullptr;
    const int n = x != nullptr ? i2d_X509(x, &der) : -1;
    if (n <= 0) {
        ERR_clear_error();
        return nullptr;
    }
    X509* fresh = decode(der, n);
    OPENSSL_free(der);
    return fresh;
}

X509* copyOf(const X509* x)
{
    if (x == nullptr) {
        return nullptr;
    }
    if (X509* dup = reencoded(x)) {
        return dup;
    }
    // A certificate still being prepared has no signature algorithm and does not encode: its
    // fields are copied one by one.
    X509* c = X509_new();
    if (c == nullptr) {
        return nullptr;
    }
    bool ok = X509_set_version(c, X509_get_version(x)) == 1 &&
              X509_set_serialNumber(c, const_cast<ASN1_INTEGER*>(X509_get0_serialNumber(x))) == 1 &&
              X509_set_subject_name(c, X509_get_subject_name(x)) == 1 &&
              X509_set_issuer_name(c, X509_get_issuer_name(x)) == 1;
    if (ok && X509_get0_notBefore(x) != nullptr) {
        ok = X509_set1_notBefore(c, X509_get0_notBefore(x)) == 1;
    }
    if (ok && X509_get0_notAfter(x) != nullptr) {
        ok = X509_set1_notAfter(c, X509_get0_notAfter(x)) == 1;
    }
    X509_PUBKEY* pub = X509_get_X509_PUBKEY(x);
    if (ok && pub != nullptr) {
        EVP_PKEY* key = X509_PUBKEY_get(pub);
        // X509_PUBKEY_get returns a new reference, hence the EVP_PKEY_free below on either
        // outcome. A key that cannot be read is not an error: the copy is simply left without one.
        ok = key == nullptr || X509_set_pubkey(c, key) == 1;
        EVP_PKEY_free(key);
    }
    for (int i = 0; ok && i < X509_get_ext_count(x); ++i) {
        // Position -1 appends, which keeps the extensions in their original order. X509_add_ext
        // stores a duplicate, so the source keeps its own.
        ok = X509_add_ext(c, X509_get_ext(x, i), -1) == 1;
    }
    if (!ok) {
        X509_free(c);
        ERR_clear_error();
        return nullptr;
    }
    return c;
}

} // namespace kvo_cert

// ---- construction and copies ----------------------------------------------------------------

TKvo509::TKvo509()
{
    TKvo509::init(kcnCertificate);
    cert_ = kvo_cert::newCertificate();
}

// Takes ownership of x, which is released by free() or replaced by changed(). The caller must not
// free it or rely on the pointer afterwards.
TKvo509::TKvo509(X509* x)
{
    TKvo509::init(kcnCertificate);
    setCert(x);
}

TKvo509::TKvo509(const void* der, int len)
{
    TKvo509::init(kcnCertificate);
    // The cast only satisfies d2i's signature. If decoding fails the object exists without a
    // certificate, so callers should test getCert().
    TKvo509::d2i(static_cast<unsigned char*>(const_cast<void*>(der)), len);
}

TKvo509::TKvo509(const TCString& fileName)
{
    TKvo509::init(kcnCertificate);
    TKvo509::read(fileName);
}

TKvo509::TKvo509(const TKvo509& other) : TKvo509Base()
{
    TKvo509::init(kcnCertificate);
    setCert(kvo_cert::copyOf(other.cert_));
    // Must come after setCert, whose init() resets the revocation fields, status and csp_.
    copyState(other);
}

TKvo509& TKvo509::operator=(const TKvo509& other)
{
    // On self-assignment setCert would reset the state first, and copyState would then copy the
    // reset values onto themselves.
    if (this != &other) {
        X509* copy = kvo_cert::copyOf(other.cert_);
        setCert(copy);
        copyState(other);
        flags_ = other.flags_;
        setIssuedCrl(other.issuedCrl_);
    }
    return *this;
}

TKvo509::~TKvo509()
{
    unlinkIssuedCrl();
    TKvo509::free();
}

void TKvo509::copyState(const TKvo509& other)
{
    revReason_ = other.revReason_;
    revDate_ = other.revDate_;
    status_ = other.status_;
    lockPassword_ = other.lockPassword_;
    csp_ = other.csp_;
}

// Carries over the certificate only, not the revocation data, status, lock password or csp_ that
// copyState handles. The caller owns the result, which is null when there is nothing to copy or
// copying fails.
TKvo509Base* TKvo509::duplicate()
{
    X509* copy = kvo_cert::copyOf(cert_);
    return copy != nullptr ? new TKvo509(copy) : nullptr;
}

void TKvo509::init(int classNumber)
{
    TKvo509Base::init(classNumber);
    unlinkIssuedCrl();
    cert_ = nullptr;
    exts_.clear();
    extsBuilt_ = false;
    revReason_ = -1;
    revDate_ = 0;
    csp_ = nullptr;
    flags_ = 0;
    status_ = 0;
}

// Also true for a certificate object without public key bits, such as the blank one made by the
// default constructor. A non-null getCert() alone therefore does not mean there is a usable
// certificate.
bool TKvo509::empty()
{
    if (cert_ == nullptr) {
        return true;
    }
    const unsigned char* bits = nullptr;
    int len = 0;
    X509_PUBKEY* pub = X509_get_X509_PUBKEY(cert_);
    return pub == nullptr || X509_PUBKEY_get0_param(nullptr, &bits, &len, nullptr, pub) != 1 || len == 0;
}

// Leaves no certificate at all, whereas clean() puts a blank v3 one in its place. Pointers are
// nulled after release and OpenSSL's free functions accept null, so calling it twice is harmless.
void TKvo509::free()
{
    X509_free(cert_);
    cert_ = nullptr;
    X509_PUBKEY_free(dhPubKey_);
    dhPubKey_ = nullptr;
    dropKeyIDs();
    // The key holder belongs to the certificate that goes: a later one must not verify with it.
    pubKey_.free();
    cleanCache();
}

void TKvo509::clean()
{
    free();
    cert_ = kvo_cert::newCertificate();
}

void TKvo509::cleanCache()
{
    // The class qualifier matters: this class's own clean() calls free(), which calls
    // cleanCache(), so an unqualified call would recurse without end.
    TKvo509Base::clean();
    unlinkIssuedCrl();
    exts_.clear();
    extsBuilt_ = false;
    revReason_ = -1;
    revDate_ = 0;
    flags_ = 0;
    status_ = 0;
    subjectSerial_.clear();
    subjectSerialRead_ = false;
}

// Takes ownership of x, which may be null but must not be the certificate already held, because
// that one is freed first.
void TKvo509::setCert(X509* x)
{
    // free() has to precede init(), which sets cert_ to null without releasing it and would leak
    // the old certificate.
    free();
    init(kcnCertificate);
    cert_ = x;
    if (x != nullptr) {
        Kvo_x509v3_fill_ext_cache(x, nullptr);
        // Problems met while filling the extension cache do not reject the certificate; only the
        // error queue is cleaned.
        ERR_clear_error();
    }
}

// With dup the caller owns the copy. Without it the pointer is borrowed, and changed() may replace
// the object behind it.
X509* TKvo509::get(bool dup) const
{
    return dup ? kvo_cert::copyOf(cert_) : cert_;
}

// To be called after each edit of cert_. Pointers into the old X509, such as its names or serial
// number, are invalid afterwards. Revocation data, status and the CRL link stay, unlike in
// cleanCache(), and so does pubKey_, which setPubKey therefore drops itself.
void TKvo509::changed()
{
    if (cert_ != nullptr) {
        // The decoded encoding of the to-be-signed part is kept by the library and written again
        // unless it is marked as changed; a certificate that encodes whole is also decoded afresh,
        // so that the library's cached extension values follow the change.
        i2d_re_X509_tbs(cert_, nullptr);
        ERR_clear_error();
        // Has to follow the re-encoding above, or the kept old bytes would be decoded and the edit
        // lost. A certificate still being prepared yields null here and stays in use as it is.
        if (X509* fresh = kvo_cert::reencoded(cert_)) {
            X509_free(cert_);
            cert_ = fresh;
        }
    }
    X509_PUBKEY_free(dhPubKey_);
    dhPubKey_ = nullptr;
    dropKeyIDs();
    // The name, key ID, caption and profile follow the content. The user identifier stays: it was
    // made for this certificate and is written into its subject and extensions while it is
    // prepared, which must not make a new one.
    subject_.clean();
    keyIDStr_.clear();
    caption_.clear();
    profile_ = nullptr;
    profileIDStr_.clear();
    exts_.clear();
    extsBuilt_ = false;
    flags_ = 0;
    subjectSerial_.clear();
    subjectSerialRead_ = false;
}

// ---- encoding and files ---------------------------------------------------------------------

int TKvo509::_do_i2d(unsigned char* out)
{
    return kvo_objects::derWrite(i2d_X509, cert_, out, kvo_objects::DerErrors::Clear);
}

int TKvo509::derSize() const
{
    // With no output buffer nothing is written and only the length is returned, following the i2d
    // convention.
    return kvo_objects::derWrite(i2d_X509, cert_, nullptr, kvo_objects::DerErrors::Clear);
}

unsigned char* TKvo509::d2i(unsigned char* in, int len)
{
    // The old certificate goes before decoding starts, so a failure leaves the object without one;
    // read() in contrast keeps it. The input must not lie in memory owned by this object.
    free();
    unsigned char* end = nullptr;
    X509* x = kvo_objects::derRead(d2i_X509, in, len, end, kvo_objects::DerErrors::Clear);
    if (x == nullptr) {
        return nullptr;
    }
    cert_ = x;
    Kvo_x509v3_fill_ext_cache(x, nullptr);
    ERR_clear_error();
    return end;
}

// Tries the bytes as DER, then as PEM with the CERTIFICATE label. The object is touched only once
// decoding has succeeded, so an unreadable, empty or undecodable file leaves it unchanged.
bool TKvo509::read(const TCString& fileName)
{
    std::FILE* f = _ossl_fopen(fileName.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::vector<unsigned char> bytes;
    const bool ok = readAll(f, bytes);
    _ossl_fclose(f);
    if (!ok || bytes.empty()) {
        return false;
    }
    X509* x = decode(bytes.data(), static_cast<long>(bytes.size()));
    if (x == nullptr) {
        std::vector<unsigned char> der;
        if (kvo_objects::pemToDer(bytes.data(), bytes.size(), kPemLabel, der) == kvo_objects::PemStatus::ok) {
            x = decode(der.data(), static_cast<long>(der.size()));
        }
    }
    if (x == nullptr) {
        return false;
    }
    setCert(x);
    return true;
}

bool TKvo509::write(const TCString& fileName, bool pem)
{
    if (cert_ == nullptr) {
        return false;
    }
    // Encoded before the file is touched: a certificate that cannot be written leaves an existing
    // file as it was.
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert_, &der);
    if (n <= 0) {
        ERR_clear_error();
        csHLogFmtText(static_cast<int>(KVO_E_DER_ENCODE), "%s",
                      "Ошибка DER-кодирования при записи сертификата.");
        return false;
    }
    // Frees the encoding on each later return path. data points either into it or into text, which
    // is why both live until the write is done.
    const kvo_objects::OsslBytes owned(der);
    std::string text;
    const void* data = der;
    std::size_t size = static_cast<std::size_t>(n);
    if (pem) {
        text = kvo_objects::derToPem(kPemLabel, der, size);
        if (text.empty()) {
            return false;
        }
        data = text.data();
        size = text.size();
    }
    std::FILE* f = _ossl_fopen(fileName.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    // A short write leaves the stream's error mark, and closing then drops the new content: the
    // target keeps what it held.
    const bool written = _ossl_fwrite(data, 1, size, f) == size;
    // Closed in a statement of its own: joined to the write test by a short-circuit, a failed
    // write would leave the stream open.
    const bool committed = _ossl_fclose(f) == 0;
    return written && committed;
}

// ---- names, serials and identifiers ---------------------------------------------------------

TKvo509Name* TKvo509::subjectName() const
{
    // Gives the base class's cached name without filling it; getSubject() does the loading.
    return TKvo509Base::getSubject();
}

TKvo509Name* TKvo509::getSubject() const
{
    TKvo509Name* name = subjectName();
    // Filled on first use, and again after changed() has cleaned the cached name.
    if (name->empty() && cert_ != nullptr) {
        name->set(X509_get_subject_name(cert_));
    }
    return name;
}

TKvo509Name TKvo509::getIssuer() const
{
    return cert_ != nullptr ? TKvo509Name(X509_get_issuer_name(cert_)) : TKvo509Name();
}

void TKvo509::setSubject(const TKvo509Name& name)
{
    // X509_set_subject_name stores a duplicate, so lending the name's pointer is enough and the
    // argument keeps its own.
    if (cert_ != nullptr && X509_set_subject_name(cert_, name.get(false)) == 1) {
        changed();
    }
}

void TKvo509::setIssuer(const TKvo509Name& name)
{
    if (cert_ != nullptr && X509_set_issuer_name(cert_, name.get(false)) == 1) {
        changed();
    }
}

// The pointer leads into the certificate itself. Writing through it bypasses changed(), so edits
// belong in setSerial.
ASN1_INTEGER* TKvo509::serialNumber() const
{
    return cert_ != nullptr ? X509_get_serialNumber(cert_) : nullptr;
}

TCASN1Integer TKvo509::getSerial()
{
    return cert_ != nullptr ? TCASN1Integer(X509_get0_serialNumber(cert_)) : TCASN1Integer();
}

void TKvo509::setSerial(const TCASN1Integer& serial)
{
    if (cert_ == nullptr) {
        return;
    }
    const TCASN1Integer copy(serial);
    ASN1_INTEGER* value = const_cast<TCASN1Integer&>(copy).get(true);
    if (value != nullptr && X509_set_serialNumber(cert_, value) == 1) {
        changed();
    }
}

void TKvo509::readKeyIDs() const
{
    // Without a certificate the flag stays unset, so that one arriving later is still read.
    if (idsRead_ || cert_ == nullptr) {
        return;
    }
    // Read from the extensions themselves: the library's cached copies are not refreshed when a
    // certificate still being prepared changes.
    ski_ =
        static_cast<ASN1_OCTET_STRING*>(X509_get_ext_d2i(cert_, kNidSubjectKeyIdentifier, nullptr, nullptr));
    akid_ =
        static_cast<AUTHORITY_KEYID*>(X509_get_ext_d2i(cert_, kNidAuthorityKeyIdentifier, nullptr, nullptr));
    ERR_clear_error();
    // Set even when an extension is absent or does not decode, so null is remembered as the answer
    // and decoding is not repeated on each call.
    idsRead_ = true;
}

void TKvo509::dropKeyIDs()
{
    ASN1_OCTET_STRING_free(ski_);
    ski_ = nullptr;
    AUTHORITY_KEYID_free(akid_);
    akid_ = nullptr;
    idsRead_ = false;
}

// Borrowed from the cache: the pointer is valid until changed(), free() or the destructor drops
// the key identifiers. Null means the certificate has no readable subject key identifier.
const ASN1_OCTET_STRING* TKvo509::getSubjectKeyID() const
{
    readKeyIDs();
    return ski_;
}

const ASN1_OCTET_STRING* TKvo509::getIssuerSubjectKeyID() const
{
    readKeyIDs();
    // An authority key identifier may name the issuer by name and serial only, in which case keyid
    // is null although the extension exists.
    return akid_ != nullptr ? akid_->keyid : nullptr;
}

// Without a subject key identifier the serial number stands in, so the result need not be a key
// identifier. getIssuerKeyID has no such substitute and returns an empty value.
TCASN1OctetString TKvo509::getKeyID()
{
    const ASN1_OCTET_STRING* id = getSubjectKeyID();
    if (id != nullptr) {
        return TCASN1OctetString(id, true);
    }
    return TCASN1OctetString(getSerial());
}

TCASN1OctetString TKvo509::getIssuerKeyID()
{
    const ASN1_OCTET_STRING* id = getIssuerSubjectKeyID();
    return id != nullptr ? TCASN1OctetString(id, true) : TCASN1OctetString();
}

// Looks in three places in order: the subject unique ID field, the KVO_NID_velmarUID extension,
// then the base class. The first non-empty value wins.
TCASN1OctetString TKvo509::getUserID()
{
    if (cert_ == nullptr) {
        return TCASN1OctetString();
    }
    const ASN1_BIT_STRING* issuerUid = nullptr;
    const ASN1_BIT_STRING* subjectUid = nullptr;
    X509_get0_uids(cert_, &issuerUid, &subjectUid);
    if (subjectUid != nullptr && ASN1_STRING_length(subjectUid) > 0) {
        return TCASN1OctetString(ASN1_STRING_get0_data(subjectUid), ASN1_STRING_length(subjectUid));
    }
    TCASN1OctetString own = getExtList()->getID(KVO_NID_velmarUID);
    if (own.getLength() > 0) {
        return own;
    }
    return TKvo509Base::getUserID();
}

void TKvo509::setUserSerial(const TCASN1OctetString& id)
{
    const x509v3ext ext(KVO_NID_velmarUID, id.toHex(false), nullptr);
    addV3ext(ext, true);
}

// Tests the first two sources of getUserID, leaving out the base class value. The two methods must
// be changed together, or setupUserSerial would misjudge whether an identifier is already stored.
bool TKvo509::hasOwnUserID()
{
    if (cert_ == nullptr) {
        return false;
    }
    const ASN1_BIT_STRING* issuerUid = nullptr;
    const ASN1_BIT_STRING* subjectUid = nullptr;
    X509_get0_uids(cert_, &issuerUid, &subjectUid);
    return (subjectUid != nullptr && ASN1_STRING_length(subjectUid) > 0) ||
           getExtList()->getID(KVO_NID_velmarUID).getLength() > 0;
}

bool TKvo509::setupUserSerial()
{
    // An identifier computed from the subject changes once the serialNumber below joins the
    // subject, so it is written into the certificate first: read back from DER or a file, the
    // certificate keeps the identifier its owner's requests carry.
    if (!hasOwnUserID()) {
        setUserSerial(getUserID());
    }
    // A subject that already has a serialNumber is left alone, so repeated calls do not add a
    // second one.
    if (cert_ != nullptr && getSubjectSerial().isEmpty()) {
        const TCString hex = getUserID().toHex(false);
        X509_NAME* subject = X509_get_subject_name(cert_);
        // The entry goes straight into the certificate's own name; position -1 with set 0 appends
        // it as a separate component. changed() must follow, since no setter is involved.
        if (!hex.isEmpty() && X509_NAME_add_entry_by_NID(subject, kNidSerialNumber, V_ASN1_IA5STRING,
                                                         reinterpret_cast<const unsigned char*>(hex.c_str()),
                                                         static_cast<int>(hex.length()), -1, 0) == 1) {
            changed();
        }
        ERR_clear_error();
    }
    return true;
}

TCString TKvo509::getSubjectSerial()
{
    // A flag is used instead of testing for an empty string, because an empty serial is a valid
    // answer worth remembering.
    if (!subjectSerialRead_) {
        subjectSerial_ = getSubject()->getEntryByNid(kNidSerialNumber);
        subjectSerialRead_ = true;
    }
    return subjectSerial_;
}

// Fills the cached string that changed() clears, reading the extension list through getExtList so
// that it matches the current content.
void TKvo509::setupProfileIDStr()
{
    ::getProfileIDStr(getExtList(), profileIDStr_);
}

TCString TKvo509::getSigAlg() const
{
    if (cert_ == nullptr) {
        return TCString();
    }
    const X509_ALGOR* alg = nullptr;
    X509_get0_signature(nullptr, &alg, cert_);
    const ASN1_OBJECT* obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
    const char* ln = obj != nullptr ? Kvo_OBJ_nid2ln(Kvo_OBJ_obj2nid(obj)) : nullptr;
    return TCString(ln != nullptr ? ln : "");
}

// Looks the digest up by the short name of the signature algorithm. This works because OpenSSL
// registers such names as digest aliases: RSA-SHA256, for example, leads to SHA-256. Null results
// for an algorithm without such an alias.
const EVP_MD* TKvo509::getDigest() const
{
    if (cert_ == nullptr) {
        return nullptr;
    }
    const X509_ALGOR* alg = nullptr;
    X509_get0_signature(nullptr, &alg, cert_);
    const ASN1_OBJECT* obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
    const char* sn = obj != nullptr ? Kvo_OBJ_nid2sn(Kvo_OBJ_obj2nid(obj)) : nullptr;
    return sn != nullptr ? EVP_get_digestbyname(sn) : nullptr;
}

// True means different, as with memcmp-style comparisons. If either side has no certificate the
// result is also true, even when both lack one.
bool TKvo509::cmpIssuerAndSerial(TKvo509* other) const
{
    if (cert_ == nullptr || other == nullptr || other->cert_ == nullptr) {
        return true;
    }
    return X509_issuer_and_serial_cmp(cert_, other->cert_) != 0;
}

TCStringList TKvo509::getEmails()
{
    TCStringList list;
    if (cert_ == nullptr) {
        return list;
    }
    STACK_OF(OPENSSL_STRING)* emails = X509_get1_email(cert_);
    // For a certificate without addresses the stack is null and its count is -1, so the loop does
    // not run.
    for (int i = 0; i < sk_OPENSSL_STRING_num(emails); ++i) {
        list.add(TCString(sk_OPENSSL_STRING_value(emails, i)));
    }
    X509_email_free(emails);
    return list;
}

// Each call collects the addresses anew, so to go through several, call getEmails() once. An index
// out of range gives an empty string.
TCString TKvo509::getEmail(int i)
{
    const TCStringList list = getEmails();
    return i >= 0 && i < list.count() ? TCString(list[i]) : TCString();
}

// ---- keys -----------------------------------------------------------------------------------

X509_PUBKEY* TKvo509::getX509_PUBKEY()
{
    return cert_ != nullptr ? X509_get_X509_PUBKEY(cert_) : nullptr;
}

int TKvo509::algID_nid()
{
    X509_PUBKEY* pub = getX509_PUBKEY();
    ASN1_OBJECT* obj = nullptr;
    if (pub != nullptr && X509_PUBKEY_get0_param(&obj, nullptr, nullptr, nullptr, pub) == 1 &&
        obj != nullptr) {
        const int nid = Kvo_OBJ_obj2nid(obj);
        // 0 is the undefined identifier, meaning the algorithm's OID is not registered; the base
        // class answers then, as it does when there is no key.
        if (nid != 0) {
            return nid;
        }
    }
    return TKvo509Base::algID_nid();
}

// The returned pointer is never null, but the holder may be empty when there is no certificate or
// its key cannot be decoded, so check get() on it. A failed decode is tried again on the next
// call.
TVmEvpKey* TKvo509::getPubKey()
{
    if (pubKey_.get() == nullptr && cert_ != nullptr) {
        EVP_PKEY* key = X509_get_pubkey(cert_);
        ERR_clear_error();
        if (key != nullptr) {
            pubKey_.set(key);
        }
    }
    return &pubKey_;
}

bool TKvo509::setPubKey(TVmEvpKey* key)
{
    if (cert_ == nullptr || key == nullptr || key->get() == nullptr) {
        return false;
    }
    if (X509_set_pubkey(cert_, key->get()) != 1) {
        ERR_clear_error();
        return false;
    }
    // The cached key is dropped only after X509_set_pubkey has taken its own reference, because
    // key may be this very holder. It has to be done here since changed() leaves pubKey_ alone.
    pubKey_.free();
    changed();
    return true;
}

// Decodes the key held in the KVO_NID_ENCODE_key extension and caches it. The object keeps
// ownership, and changed() or free() releases it.
X509_PUBKEY* TKvo509::getDHPubKey()
{
    if (dhPubKey_ == nullptr && cert_ != nullptr) {
        dhPubKey_ = static_cast<X509_PUBKEY*>(getExtList()->d2iExt(KVO_NID_ENCODE_key));
        ERR_clear_error();
    }
    return dhPubKey_;
}

// len is the buffer size on entry and the needed size on return. A null or short buffer gives
// false but still sets len, so a first call can ask for the size: with len 32 and a 64-byte key it
// becomes 64. When the key is missing or does not decode, len is untouched.
bool TKvo509::getDHPubKey(void* buf, unsigned& len)
{
    X509_PUBKEY* pub = getDHPubKey();
    const unsigned char* bits = nullptr;
    int bitsLen = 0;
    if (pub == nullptr || X509_PUBKEY_get0_param(nullptr, &bits, &bitsLen, nullptr, pub) != 1 ||
        bits == nullptr) {
        return false;
    }
    const unsigned char* p = bits;
    // The key bits are themselves a DER OCTET STRING, so the header is stripped here: 66 bytes
    // starting 04 40 hold a 64-byte key.
    ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(nullptr, &p, bitsLen);
    if (os == nullptr) {
        ERR_clear_error();
        return false;
    }
    const unsigned need = static_cast<unsigned>(ASN1_STRING_length(os));
    const bool fits = buf != nullptr && len >= need;
    if (fits) {
        std::memcpy(buf, ASN1_STRING_get0_data(os), need);
    }
    len = need;
    ASN1_OCTET_STRING_free(os);
    return fits;
}

void TKvo509::setKAExtPars(X509_ALGOR* pars)
{
    // A certificate with no extensions at all is left as it is.
    if (cert_ == nullptr || X509_get_ext_count(cert_) == 0) {
        return;
    }
    TX509v3ExtList one;
    if (!one.setKAExtPars(pars)) {
        return;
    }
    const x509v3ext* ext = one.byNid(KVO_NID_kaPars);
    // X509_add_ext stores a duplicate, so the temporary list may go out of scope with its own
    // extension.
    if (ext != nullptr && X509_add_ext(cert_, ext->get(false), -1) == 1) {
        changed();
    }
    ERR_clear_error();
}

// ---- extensions -----------------------------------------------------------------------------

TX509v3ExtList* TKvo509::getExtList()
{
    // The flag separates a list that is empty from one not built yet. changed() resets it, so
    // entries obtained from the list must not be kept across an edit.
    if (!extsBuilt_) {
        exts_.setStack(cert_ != nullptr ? X509_get0_extensions(cert_) : nullptr);
        extsBuilt_ = true;
    }
    return &exts_;
}

TCString& TKvo509::printV3ext(TCString& html)
{
    getExtList()->getHtml(html);
    return html;
}

void TKvo509::addV3ext(const x509v3ext& ext, bool replace)
{
    if (cert_ == nullptr || !ext.isValid()) {
        return;
    }
    X509_EXTENSION* e = ext.get(false);
    if (replace) {
        // The search from -1 starts at the beginning and finds the first extension with this OID,
        // so one is removed at most. The new extension is appended and does not take over the old
        // position.
        const int at = X509_get_ext_by_OBJ(cert_, X509_EXTENSION_get_object(e), -1);
        if (at >= 0) {
            // X509_delete_ext only detaches the extension and hands it to the caller, who must
            // free it.
            X509_EXTENSION_free(X509_delete_ext(cert_, at));
        }
    }
    X509_add_ext(cert_, e, -1);
    ERR_clear_error();
    // Runs whatever the add returned, because the removal above may already have altered the
    // certificate.
    changed();
}

namespace {

// The extended key usage of the certificate, or an empty one.
EkuPtr currentUsage(X509* cert)
{
    EkuPtr usage(static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, kNidExtKeyUsage, nullptr, nullptr)));
    ERR_clear_error();
    if (!usage) {
        // Gives callers a list to add to when the certificate has no readable extended key usage.
        // The allocation can still fail, which is why they test the pointer.
        usage.reset(sk_ASN1_OBJECT_new_null());
    }
    return usage;
}

} // namespace

void TKvo509::addEKUFlag(int nid)
{
    if (cert_ == nullptr) {
        return;
    }
    EkuPtr usage = currentUsage(cert_);
    // The certificate is rewritten only if the helper returns true; otherwise its encoding and
    // caches stay untouched.
    if (usage && addExtKUFlag(usage.get(), nid)) {
        addV3ext(x509v3ext(kNidExtKeyUsage, usage.get(), false), true);
    }
}

void TKvo509::setTemporary()
{
    addEKUFlag(KVO_NID_tempCertificate);
}

void TKvo509::delTemporary()
{
    if (cert_ == nullptr) {
        return;
    }
    EkuPtr usage = currentUsage(cert_);
    if (usage && delExtKUFlag(usage.get(), KVO_NID_tempCertificate)) {
        addV3ext(x509v3ext(kNidExtKeyUsage, usage.get(), false), true);
    }
}

// Prepares the authority key identifier with this certificate as issuer. In OpenSSL's syntax
// keyid:always demands the issuer's key identifier, so the helper is also told whether this
// certificate has one.
x509v3ext TKvo509::thisAuthKeyIdent()
{
    return kvo_cert::issuerExtension(cert_, getSubjectKeyID() != nullptr, kNidAuthorityKeyIdentifier,
                                     "keyid:always");
}

x509v3ext TKvo509::thisIssAltName()
{
    // issuer:copy is OpenSSL's request to take the issuer's subject alternative names over into
    // the issuer alternative name.
    return kvo_cert::issuerExtension(cert_, getSubjectKeyID() != nullptr, kNidIssuerAltName, "issuer:copy");
}

// Works on the caller's list without clearing it first. Without a certificate the list stays as it
// was and its present count is returned.
int TKvo509::getCDP(TCStringList& list, const TCFlags<unsigned>& flags)
{
    if (cert_ == nullptr) {
        return list.count();
    }
    return getCDPList(X509_get0_extensions(cert_), list, flags, 0);
}
