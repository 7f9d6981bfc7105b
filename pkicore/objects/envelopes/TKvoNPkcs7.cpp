// The signed envelope object: life cycle, file forms, signers, certificates, the issuer list,
// signing and verifying with rights, and the tag data.
#include <pkicore/objects/envelopes/TKvoNPkcs7.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/html_views.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/base/ossl_file.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include "chain_impl.h"
#include "der_codec_impl.h"
#include "html_views_impl.h"
#include "objects_impl.h"
#include "req_impl.h"

namespace {

// Keeps one NSKZ_PKCS7 structure in p7_ and, beside it, issuers_, a list built from the
// certificates inside. d2i and read both hand over to set(), which copies what it is given and
// empties the list, and issuers() fills the list again when it is next needed. Signing and
// verifying pass through checkSigner first, and verifyAll finds the certificate of each signer in
// the list by key identifier. The tag data is a single slot that setCode and setRejectInfo both
// write, so the readers tell the forms apart by length and content.
constexpr const char* kPemLabel = "NSPKCS7";

// A null list, a negative index or one at or past the count gives null. The entry found still
// belongs to the envelope.
NSKZ_PKCS7_SIGNER_INFO* signerAt(NSKZ_PKCS7* p7, int i)
{
    STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* sis = NSKZ_PKCS7_get_signer_info(p7);
    if (sis == nullptr || i < 0 || i >= sk_NSKZ_PKCS7_SIGNER_INFO_num(sis)) {
        return nullptr;
    }
    return sk_NSKZ_PKCS7_SIGNER_INFO_value(sis, i);
}

// The encoder allocates the buffer because der starts as null, so it has to be released here on
// both paths. An empty result stands for a null envelope as well as for a failed encoding.
std::vector<unsigned char> derOf(const NSKZ_PKCS7* p7)
{
    unsigned char* der = nullptr;
    const int n = p7 != nullptr ? i2d_NSKZ_PKCS7(p7, &der) : 0;
    std::vector<unsigned char> out;
    if (n > 0) {
        out.assign(der, der + n);
    } else {
        ERR_clear_error();
    }
    OPENSSL_free(der);
    return out;
}

// The envelope the bytes begin with, whatever follows it; with whole, only one made of all of
// them. Null otherwise.
NSKZ_PKCS7* fromDer(const unsigned char* data, long n, bool whole)
{
    const unsigned char* p = data;
    NSKZ_PKCS7* p7 = d2i_NSKZ_PKCS7(nullptr, &p, n);
    // The decoder moves p just past the envelope, so p short of the end means bytes are left over:
    // a 100-byte envelope in a 102-byte buffer is refused when whole is set and accepted
    // otherwise.
    if (p7 != nullptr && whole && p != data + n) {
        NSKZ_PKCS7_free(p7);
        p7 = nullptr;
    }
    // Cleared on success and failure alike, since read() tries DER first and a PEM file is
    // expected to fail that attempt.
    ERR_clear_error();
    return p7;
}

} // namespace

TKvoNPkcs7::TKvoNPkcs7()
{
    init(kcnNSPkcs7);
    p7_ = NSKZ_PKCS7_new();
}

TKvoNPkcs7::TKvoNPkcs7(r_pkcs7_st* p7)
{
    init(kcnNSPkcs7);
    TKvoNPkcs7::set(p7);
}

// get(false) only lends the other object's pointer; the single copy is made in set(). The issuer
// list is not carried over and is built again on demand.
TKvoNPkcs7::TKvoNPkcs7(const TKvoNPkcs7& other) : TKvo509Base()
{
    init(kcnNSPkcs7);
    TKvoNPkcs7::set(other.get(false));
}

TKvoNPkcs7::TKvoNPkcs7(const TCString fileName)
{
    init(kcnNSPkcs7);
    TKvoNPkcs7::read(fileName);
}

TKvoNPkcs7::~TKvoNPkcs7()
{
    TKvoNPkcs7::free();
}

// clean() calls this again after construction, so the PEM label is set here and not in the
// constructors.
void TKvoNPkcs7::init(int classNumber)
{
    TKvo509Base::init(classNumber);
    setPemLabel(kPemLabel);
}

int TKvoNPkcs7::_do_i2d(unsigned char* out)
{
    return kvo_objects::derWrite(i2d_NSKZ_PKCS7, p7_, out, kvo_objects::DerErrors::Clear);
}

int TKvoNPkcs7::derSize() const
{
    return kvo_objects::derWrite(i2d_NSKZ_PKCS7, p7_, nullptr, kvo_objects::DerErrors::Clear);
}

// Returns the position just past the envelope, so a caller can go on reading from there. On null
// the object still holds the envelope it had, because set() is reached only after a successful
// decode.
unsigned char* TKvoNPkcs7::d2i(unsigned char* in, int len)
{
    unsigned char* end = nullptr;
    NSKZ_PKCS7* decoded = kvo_objects::derRead(d2i_NSKZ_PKCS7, in, len, end, kvo_objects::DerErrors::Clear);
    if (decoded == nullptr) {
        return nullptr;
    }
    set(decoded);
    // set() keeps its own copy, so the decoded original has to be released here.
    NSKZ_PKCS7_free(decoded);
    return end;
}

bool TKvoNPkcs7::read(const TCString& fileName)
{
    // Dropped before anything is opened, so a failed read leaves no envelope, unlike a failed d2i.
    TKvoNPkcs7::free();
    if (fileName.isEmpty()) {
        return false;
    }
    std::FILE* f = _ossl_fopen(fileName.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    std::size_t n = 0;
    while ((n = _ossl_fread(chunk, 1, sizeof(chunk), f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    _ossl_fclose(f);
    if (bytes.empty()) {
        return false;
    }
    // A DER file is read as d2i reads its bytes, and as certificates and requests are read: the
    // first envelope, whatever follows it (a line end or padding picked up on the way).
    NSKZ_PKCS7* p7 = fromDer(bytes.data(), static_cast<long>(bytes.size()), false);
    if (p7 == nullptr) {
        std::vector<unsigned char> der;
        // Text is tried only when the bytes do not begin with a DER envelope. The decoded PEM body
        // must then be one whole envelope, with nothing after it.
        if (kvo_objects::pemToDer(bytes.data(), bytes.size(), kPemLabel, der) == kvo_objects::PemStatus::ok) {
            p7 = fromDer(der.data(), static_cast<long>(der.size()), true);
        }
    }
    if (p7 == nullptr) {
        return false;
    }
    set(p7);
    NSKZ_PKCS7_free(p7);
    // The duplication inside set() can fail, so success is judged by what the object now holds.
    return p7_ != nullptr;
}

bool TKvoNPkcs7::write(const TCString& fileName, bool pem)
{
    if (p7_ == nullptr || fileName.isEmpty()) {
        return false;
    }
    // Encoded in full before saveFile is called, so an encoding failure never reaches the file.
    const std::vector<unsigned char> der = derOf(p7_);
    if (der.empty()) {
        // Journalled, and reported as the failure it is: no file was written.
        csHLogFmtText(static_cast<int>(KVO_E_DER_ENCODE), "%s",
                      "Ошибка DER-кодирования при записи Pkcs7-объекта.");
        return false;
    }
    return kvo_req::saveFile(fileName, der, pem ? kPemLabel : nullptr);
}

// Judged by the content data and not by p7_: an envelope can be held and still count as empty.
bool TKvoNPkcs7::empty()
{
    return NSKZ_PKCS7_get_data(p7_) == nullptr;
}

// The issuer list is derived from the envelope and must not outlive it. Resetting p7_ keeps a
// later call, such as the one in the destructor, from releasing the same structure twice.
void TKvoNPkcs7::free()
{
    issuers_.clean();
    NSKZ_PKCS7_free(p7_);
    p7_ = nullptr;
}

void TKvoNPkcs7::clean()
{
    // The current class number is handed back to init, so a derived object such as a message keeps
    // its own number. No new envelope is made here, unlike in the default constructor: p7_ stays
    // null.
    const int cls = getClass();
    TKvoNPkcs7::free();
    init(cls);
}

// The caller keeps ownership of p7, as only a copy is stored. Passing the pointer already held
// changes nothing, the issuer list included. With null, or when the copy fails, the object ends up
// without an envelope.
void TKvoNPkcs7::set(r_pkcs7_st* p7)
{
    if (p7 == p7_ && p7 != nullptr) {
        return;
    }
    NSKZ_PKCS7* copy = p7 != nullptr ? NSKZ_PKCS7_dup(p7) : nullptr;
    ERR_clear_error();
    issuers_.clean();
    NSKZ_PKCS7_free(p7_);
    p7_ = copy;
}

// With dup the caller owns the result. Without it the pointer is borrowed and stays valid only
// until the envelope is replaced or freed.
r_pkcs7_st* TKvoNPkcs7::get(bool dup) const
{
    return dup ? NSKZ_PKCS7_dup(p7_) : p7_;
}

// ---- signers ----

int TKvoNPkcs7::numOfSign() const
{
    return NSKZ_PKCS7_num_signers(p7_);
}

TCASN1OctetString TKvoNPkcs7::getSignerKeyID(int i) const
{
    const ASN1_OCTET_STRING* skid = NSKZ_PKCS7_get_signer_skid(p7_, i);
    return skid != nullptr ? TCASN1OctetString(skid, true) : TCASN1OctetString();
}

TCString TKvoNPkcs7::getSignerKeyIDStr(int i) const
{
    return getSignerKeyID(i).toHex(false);
}

// Signers are matched by subject key identifier alone, so a certificate without one matches
// nobody. The first match is returned and still belongs to the envelope.
r_pkcs7_signer_info_st* TKvoNPkcs7::findSignByCertificate(TKvo509* cert) const
{
    if (cert == nullptr || cert->getSubjectKeyID() == nullptr) {
        return nullptr;
    }
    STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* sis = NSKZ_PKCS7_get_signer_info(p7_);
    for (int i = 0; sis != nullptr && i < sk_NSKZ_PKCS7_SIGNER_INFO_num(sis); ++i) {
        NSKZ_PKCS7_SIGNER_INFO* si = sk_NSKZ_PKCS7_SIGNER_INFO_value(sis, i);
        if (ASN1_OCTET_STRING_cmp(si->subjectKeyIdentifier, cert->getSubjectKeyID()) == 0) {
            return si;
        }
    }
    return nullptr;
}

// Goes from the signer's key identifier to the certificate with that key in the issuer list; null
// when either is missing.
TKvo509* TKvoNPkcs7::findIssuerBySignNumber(int i)
{
    const ASN1_OCTET_STRING* skid = NSKZ_PKCS7_get_signer_skid(p7_, i);
    return skid != nullptr ? issuers().byKeyID(skid) : nullptr;
}

TCASN1OctetString TKvoNPkcs7::getIssuerKeyID()
{
    TKvo509* last = lastIssuer();
    if (last != nullptr) {
        return last->getKeyID();
    }
    // Without any issuer certificate the last signer's identifier stands in: three signers give
    // index 2, none gives -1.
    return getSignerKeyID(numOfSign() - 1);
}

// Adds an entry for each signer in order and then, with withStart, the issuer key of each start
// certificate. A signer without a key identifier ends the call with an error, and the entries
// added before it stay in ids.
int TKvoNPkcs7::initIssuerIDList(TCStringList& ids, bool withStart)
{
    for (int i = 0; i < numOfSign(); ++i) {
        const NSKZ_PKCS7_SIGNER_INFO* si = signerAt(p7_, i);
        if (si == nullptr || si->subjectKeyIdentifier == nullptr) {
            return static_cast<int>(KVO_E_MISSING_PARAM);
        }
        TCString text;
        text.assignBuffer(ASN1_STRING_get0_data(si->subjectKeyIdentifier),
                          static_cast<unsigned>(ASN1_STRING_length(si->subjectKeyIdentifier)));
        ids.add(text);
    }
    if (withStart) {
        issuers_.fromStack(getCertStack());
        for (int i = 0; i < issuers_.getCount(); ++i) {
            TKvo509* c = issuers_.at(i);
            if (c != nullptr && c->isStart()) {
                ids.add(c->getIssuerKeyIDStr());
            }
        }
    }
    return 0;
}

// The table is appended to html, which is also the return value. Its rows follow the issuer list,
// so their number can differ from the number of signatures.
TCString& TKvoNPkcs7::getSignersView(TCString& html, bool /*fullPage*/)
{
    htmlAddSectionHeader(html, "Запрос удостоверен");
    html +=
        "<table cellspaceing = 0 cellpadding = 1 ><tr><td><b>Владелец</b></td><td><b>ID ключа</b></td></tr>";
    TKvo509List& list = issuers();
    for (int i = 0; i < list.getCount(); ++i) {
        TKvo509* c = list.at(i);
        if (c == nullptr) {
            continue;
        }
        const TCString name = c->commonName();
        const TCString keyId = c->getKeyIDStr();
        // Both values go straight into markup, so they are escaped: a "<" in a name would
        // otherwise start a tag.
        html += TCFString("<tr><td>%s</td><td>%s</td></tr>", kvo_html::escape(name.c_str()).c_str(),
                          kvo_html::escape(keyId.c_str()).c_str());
    }
    html += "</table>";
    return html;
}

// ---- certificates ----

int TKvoNPkcs7::numCert() const
{
    return NSKZ_PKCS7_num_certs(p7_);
}

stack_st_X509* TKvoNPkcs7::getCertStack() const
{
    return NSKZ_PKCS7_get_certs(p7_);
}

// Each successful call makes a new object that the caller must delete or hand on.
TKvo509* TKvoNPkcs7::getCert(int i) const
{
    X509* x = NSKZ_PKCS7_get_cert(p7_, i, 1);
    return x != nullptr ? new TKvo509(x) : nullptr;
}

void TKvoNPkcs7::addCert(TKvo509* cert, bool copy)
{
    if (p7_ == nullptr || cert == nullptr || cert->getCert() == nullptr) {
        return;
    }
    X509* x = copy ? cert->get(true) : cert->getCert();
    if (x == nullptr) {
        return;
    }
    // On success the envelope takes over the reference passed, and on failure the reference stays
    // here. That is why a copy is freed only on failure, and a shared certificate gains a
    // reference only on success.
    if (NSKZ_PKCS7_add_certificate(p7_, x) != 1) {
        ERR_clear_error();
        if (copy) {
            X509_free(x);
        }
        return;
    }
    if (!copy) {
        // The envelope holds the certificate now; the object keeps its own reference.
        X509_up_ref(x);
    }
}

// The result is the envelope's total, not the number added: two certificates put into an envelope
// that held three give 5.
int TKvoNPkcs7::assignCertChain(const TCXCertsChain& chain)
{
    for (int i = 0; i < chain.getCount(); ++i) {
        addCert(chain.at(i), true);
    }
    return numCert();
}

int TKvoNPkcs7::loadCertChain(TCXCertsChain& chain)
{
    for (int i = 0; i < numCert(); ++i) {
        TKvo509* c = getCert(i);
        if (c != nullptr) {
            // The new object passes to the chain and is not deleted here.
            kvo_chain::addTaken(chain, c);
        }
    }
    return chain.getCount();
}

// An empty list means it has not been built yet, so an envelope without certificates repeats the
// attempt at each call. The null lookup limits this implicit fill to certificates in the envelope;
// signers missing from it are searched for only when a caller runs initCertList with a lookup.
TKvo509List& TKvoNPkcs7::issuers() const
{
    if (issuers_.getCount() == 0) {
        const_cast<TKvoNPkcs7*>(this)->initCertList(nullptr, nullptr);
    }
    return issuers_;
}

// Works in two stages: the envelope's certificates are loaded and marked, then lookup is asked for
// each signer whose key is not among them. An error returns at once and leaves the list as filled
// so far.
int TKvoNPkcs7::initCertList(TKvoNPkcs7Lookup lookup, void* user)
{
    issuers_.fromStack(getCertStack());
    // Starting from the count makes every certificate temporary when none is a start one. With
    // five certificates and the first start one at index 2, only 0 and 1 are marked.
    int firstStart = issuers_.getCount();
    for (int i = 0; i < issuers_.getCount(); ++i) {
        if (issuers_.at(i)->isStart()) {
            firstStart = i;
            break;
        }
    }
    // Certificates attached before the first start certificate are the owner's temporary ones.
    for (int i = 0; i < firstStart; ++i) {
        TKvo509* c = issuers_.at(i);
        TX509v3ExtList* exts = c->getExtList();
        if (exts != nullptr) {
            exts->addEKUTempFlag();
        }
        c->setTemporary();
        c->clearFlags();
    }
    if (lookup == nullptr) {
        return 0;
    }
    // Holds the status of the last lookup, or 0 when none was needed.
    int result = 0;
    for (int i = 0; i < numOfSign(); ++i) {
        const NSKZ_PKCS7_SIGNER_INFO* si = signerAt(p7_, i);
        if (si == nullptr || si->subjectKeyIdentifier == nullptr) {
            return static_cast<int>(KVO_E_MISSING_PARAM);
        }
        // This also finds certificates added earlier in the loop, so two signatures by one key
        // need a single lookup.
        if (issuers_.byKeyID(si->subjectKeyIdentifier) != nullptr) {
            continue;
        }
        TKvo509 cert;
        result = lookup(&cert, user, TCASN1OctetString(si->subjectKeyIdentifier, true));
        if (bxl::isFailure(static_cast<std::uint32_t>(result))) {
            return result;
        }
        // A lookup may succeed and still leave cert empty. That signer stays without a
        // certificate, and verifyAll then answers KVO_E_NO_CERTIFICATE for it.
        if (!cert.empty()) {
            issuers_.addCert(&cert, true);
        }
    }
    return result;
}

int TKvoNPkcs7::getIssuersCount() const
{
    return issuers().getCount();
}

TKvo509* TKvoNPkcs7::getIssuerCrtNum(int i) const
{
    TKvo509List& list = issuers();
    // The base class answers only when the list is empty; with a filled list an index out of range
    // gives null.
    if (list.getCount() == 0) {
        return TKvo509Base::getIssuerCrtNum(i);
    }
    return i >= 0 && i < list.getCount() ? list.at(i) : nullptr;
}

TKvo509* TKvoNPkcs7::getIssuerCrt() const
{
    return lastIssuer();
}

// The certificate returned belongs to the list or the base class, so callers must not delete it.
TKvo509* TKvoNPkcs7::lastIssuer() const
{
    TKvo509List& list = issuers();
    if (list.getCount() == 0) {
        return TKvo509Base::getIssuerCrt();
    }
    return list.at(list.getCount() - 1);
}

// Reads issuers_ directly and does not trigger the lazy fill, so the list must have been built
// before. The result counts the start certificates met, whether or not addCert managed to add
// them.
int TKvoNPkcs7::attachStartCerts()
{
    int found = 0;
    for (int i = 0; i < issuers_.getCount(); ++i) {
        TKvo509* c = issuers_.at(i);
        if (c == nullptr || !c->isStart()) {
            continue;
        }
        ++found;
        const TCString* pw = c->getLockPassword();
        if (pw != nullptr && !pw->isEmpty()) {
            // Each start certificate with a password overwrites the one set before, so the last in
            // the list wins.
            setLockPassword(pw->c_str());
        }
        addCert(c, true);
    }
    return found;
}

int TKvoNPkcs7::detachServiceCertificates()
{
    // Going from the end keeps the remaining indices valid: removing entry 3 of 5 shifts only
    // entry 4, which was already visited. Only the list shrinks; the envelope keeps its
    // certificates.
    for (int i = issuers_.getCount() - 1; i >= 0; --i) {
        if (findSignByCertificate(issuers_.at(i)) == nullptr) {
            issuers_.atFree(i);
        }
    }
    return issuers_.getCount();
}

// Combines one bit per kind of confirmation found in the list: 0x2 for an RA able to sign
// requests, 0x4 for another certificate able to, and 0x1 for one that isSelfRequest accepts. An RA
// together with the request's own certificate gives 0x3.
unsigned TKvoNPkcs7::getConfirmInfo()
{
    unsigned bits = 0;
    TKvo509List& list = issuers();
    for (int i = 0; i < list.getCount(); ++i) {
        TKvo509* c = list.at(i);
        if (c->canSignRequests()) {
            bits |= c->isRA() ? 0x2u : 0x4u;
        } else if (isSelfRequest(c)) {
            bits |= 0x1u;
        }
    }
    return bits;
}

// The first match in list order wins, and the pointer still belongs to the list.
TKvo509* TKvoNPkcs7::isRAConfirmed()
{
    TKvo509List& list = issuers();
    for (int i = 0; i < list.getCount(); ++i) {
        if (list.at(i)->isRA()) {
            return list.at(i);
        }
    }
    return nullptr;
}

// ---- signing and verifying ----

bool TKvoNPkcs7::x509verifyRightsInt(TKvo509* /*cert*/)
{
    return true;
}

// A refusal is journalled here with the names of the key's owner and of this object, so callers
// only pass on the error code.
bool TKvoNPkcs7::x509verifyRights(TKvo509* cert)
{
    if (x509verifyRightsInt(cert)) {
        return true;
    }
    const TCString who = cert != nullptr ? cert->commonName() : TCString();
    const TCString what = commonName();
    csHLogFmtText(static_cast<int>(KVO_E_NO_AUTHORITY),
                  "Ключ владельца \"%s\" не имеет полномочий для удостоверения %s \"%s\"", who.c_str(),
                  gi_caption() != nullptr ? gi_caption() : "", what.c_str());
    return false;
}

bool TKvoNPkcs7::isSelfRequest(TKvo509* /*cert*/)
{
    return false;
}

bool TKvoNPkcs7::isSameRequest(TKvo509* /*cert*/)
{
    return false;
}

bool TKvoNPkcs7::sameIdentifier(const TCASN1OctetString& a, const TCASN1OctetString& b)
{
    // Two empty identifiers do not match, or two objects that both lack a key identifier would
    // pass for the same one.
    return !a.empty() && !b.empty() && a == b;
}

namespace {

int signEnvelope(NSKZ_PKCS7* p7, TKvo509* cert, TVmEvpKey& key)
{
    // A certificate without a CSP arrives here with an empty key and is answered with KVO_E_SIGN
    // before the envelope is touched.
    if (key.get() == nullptr) {
        return static_cast<int>(KVO_E_SIGN);
    }
    const int ok = NSKZ_PKCS7_sign_with(p7, cert->getCert(), key.get(), nullptr, 0);
    ERR_clear_error();
    return ok == 1 ? 0 : static_cast<int>(KVO_E_SIGN);
}

} // namespace

// The order decides which error is reported: a missing envelope first, then a missing certificate,
// then missing rights. The rights test therefore gets a certificate that is not null.
int TKvoNPkcs7::checkSigner(TKvo509* cert, bool checkRights)
{
    if (p7_ == nullptr) {
        return static_cast<int>(KVO_E_NO_DATA);
    }
    if (cert == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    if (checkRights && !x509verifyRights(cert)) {
        return static_cast<int>(KVO_E_NO_AUTHORITY);
    }
    return 0;
}

// Signs with the key the CSP finds for this certificate, whereas x509SignInt takes the CSP's
// default signing key and lets the caller leave out the rights test.
int TKvoNPkcs7::x509Sign(TKvo509* cert)
{
    if (const int st = checkSigner(cert, true); st != 0) {
        return st;
    }
    TKvo509Csp* csp = cert->getCSP();
    TVmEvpKey key(nullptr);
    if (csp != nullptr) {
        csp->getEvpPKey(&key, cert);
    }
    return signEnvelope(p7_, cert, key);
}

int TKvoNPkcs7::x509SignInt(TKvo509* cert, bool checkRights)
{
    if (const int st = checkSigner(cert, checkRights); st != 0) {
        return st;
    }
    TKvo509Csp* csp = cert->getCSP();
    TVmEvpKey key(nullptr);
    if (csp != nullptr) {
        csp->getDefSignKey(&key, false);
    }
    return signEnvelope(p7_, cert, key);
}

// Rights come before the signature, so a certificate without authority is refused even if its
// signature would verify. Past that point the library's status is returned as it is, and verifyAll
// takes 0 for success.
int TKvoNPkcs7::x509verify(TKvo509* cert)
{
    if (const int st = checkSigner(cert, true); st != 0) {
        return st;
    }
    const std::uint32_t r = NSKZ_PKCS7_verify_by_cert(p7_, cert->getCert());
    ERR_clear_error();
    return static_cast<int>(r);
}

int TKvoNPkcs7::verifyAll(int& index)
{
    index = 0;
    // An envelope without signers never enters the loop, so it ends as a verification failure and
    // not as success.
    int result = static_cast<int>(KVO_E_VERIFY);
    for (int i = 0; i < numOfSign(); ++i) {
        const NSKZ_PKCS7_SIGNER_INFO* si = signerAt(p7_, i);
        if (si == nullptr || si->subjectKeyIdentifier == nullptr) {
            return static_cast<int>(KVO_E_MISSING_PARAM);
        }
        TKvo509* cert = issuers().byKeyID(si->subjectKeyIdentifier);
        if (cert == nullptr) {
            return static_cast<int>(KVO_E_NO_CERTIFICATE);
        }
        result = x509verify(cert);
        if (result != 0) {
            break;
        }
        // Counts the signatures that passed, so after a failure index is the zero-based number of
        // the signer at fault: if the third of four fails, it is 2.
        ++index;
    }
    return result;
}

int TKvoNPkcs7::verifyLast()
{
    return static_cast<int>(KVO_E_NO_CERTIFICATE);
}

// ---- tag data ----

bool TKvoNPkcs7::setTagData(const void* data, int len)
{
    return NSKZ_PKCS7_set_tag_data(p7_, static_cast<const unsigned char*>(data), len) == 1;
}

// len works both ways: the room in buf on entry and the length of the tag on return.
bool TKvoNPkcs7::getTagData(void* buf, int& len) const
{
    return NSKZ_PKCS7_get_tag_data(p7_, static_cast<unsigned char*>(buf), &len) == 1;
}

// Stored low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01. Where
// long has 64 bits, only the low 32 are kept.
bool TKvoNPkcs7::setCode(long code)
{
    const auto v = static_cast<std::uint32_t>(code);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return setTagData(bytes, 4);
}

bool TKvoNPkcs7::getCode(long& code) const
{
    code = 0;
    unsigned char bytes[4] = {};
    int len = sizeof(bytes);
    if (getTagData(bytes, len) && len == 4) {
        // The tag carries a 32-bit status, as the rejection record does: both answer its unsigned
        // value, so one status compares equal to its constant whichever way it was written.
        code = static_cast<long>(
            static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
        return true;
    }
    TCRejectReqPars pars;
    // A tag that is not a plain code may still be a rejection record, whose status then serves as
    // the code.
    if (getRejectPars(pars)) {
        code = static_cast<long>(pars.status);
        return true;
    }
    return false;
}

bool TKvoNPkcs7::setRejectInfo(const char* text, unsigned short code)
{
    // The record is built in a buffer of fixed size, so a text that does not fit is refused before
    // anything is written.
    if (!TCRejectReqPars::fits(text)) {
        return false;
    }
    const TCRejectReqPars pars(text, code);
    unsigned char bytes[TCRejectReqPars::kMaxSize];
    pars.toTag(bytes);
    return setTagData(bytes, pars.getSize());
}

bool TKvoNPkcs7::getRejectPars(TCRejectReqPars& pars) const
{
    unsigned char bytes[TCRejectReqPars::kMaxSize];
    int len = sizeof(bytes);
    // len must reach the record's fixed head before its fields can be parsed.
    if (!getTagData(bytes, len) || len < TCRejectReqPars::kHeadSize) {
        return false;
    }
    // A message header is 8 bytes starting with its magic; it is no rejection record.
    const std::uint32_t first =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    if (len == kvoMessageHeaderSize && first == kvoMessageMagic) {
        return false;
    }
    return pars.fromTag(bytes, len);
}

bool TKvoNPkcs7::isRejected(TCString* text) const
{
    TCRejectReqPars pars;
    // A record alone is not a rejection: its status must match too. When the answer is false, text
    // is left unchanged.
    if (!getRejectPars(pars) || pars.status != kvoRejectedRequestStatus) {
        return false;
    }
    if (text != nullptr) {
        *text = getRejectDescription();
    }
    return true;
}

TCString TKvoNPkcs7::getRejectDescription() const
{
    TCRejectReqPars pars;
    // Only the presence of a record counts here and not its status, so a caller that needs a real
    // rejection must ask isRejected first.
    if (!getRejectPars(pars)) {
        return TCString();
    }
    if (pars.haseText()) {
        return TCFString("Регистрация запроса отклонена, пояснение:\"%s\"", pars.text);
    }
    return TCString("Регистрация запроса отклонена");
}

TCString TKvoNPkcs7::getDescription() const
{
    const TCString name = commonName();
    return TCFString("владелец: \"%s\"", name.c_str());
}

const unsigned char* TKvoNPkcs7::getData(unsigned& len) const
{
    const ASN1_OCTET_STRING* os = NSKZ_PKCS7_get_data(p7_);
    if (os == nullptr) {
        // Set to zero along with the null result, so the caller is not left with an old length.
        // Otherwise the pointer leads into the envelope and must not be used after that is
        // replaced or freed.
        len = 0;
        return nullptr;
    }
    len = static_cast<unsigned>(ASN1_STRING_length(os));
    return ASN1_STRING_get0_data(os);
}
