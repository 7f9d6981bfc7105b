// PKCS#10 request: DER and file forms, contents, challenge password, identifiers, hash text,
// signature check and the HTML view.
#include <pkicore/objects/requests/TKvo509Req.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/status_codes.h>
#include <baselib/text_helpers.h>
#include <baselib/text_utf8.h>
#include <pkiapi/TCNSDstu4145.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/html_views.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/ossl/base/ossl_file.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/dstu/sblock_forms.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>
#include <platform/secure_zero.h>

#include "../../ossl/dstu/dstu_key_params_impl.h"
#include "der_codec_impl.h"
#include "html_views_impl.h"
#include "objects_impl.h"
#include "req_impl.h"

namespace {

using kvo::ossl::kNidSubjectKeyIdentifier;
// Wraps one OpenSSL X509_REQ and decodes its parts on demand. Loading, assigning or setting a
// request first calls free(), which drops the old one together with the extension list and the two
// keys taken from it; extensions(), getPubKey() and getDHPubKey() fill these again on first use.
// Copies and file output go through the DER helpers in kvo_req. A changed subject is followed by
// setModified(), so that the next encoding does not repeat the old bytes. getView() combines these
// readings into HTML.
constexpr const char* kPemLabel = "CERTIFICATE REQUEST";
// An S-block as the hash takes it: 128 one-nibble entries.
constexpr int kUnpackedSBlock = 128;

using ExtStackPtr = kvo::ossl::ExtensionStackPtr;

// ASN.1 strings carry a length and need not end in a zero, hence the bounded copy before
// utf8_decode reads a C string. A value with an embedded zero is cut there, and a failed
// conversion gives an empty string.
TCString fromUtf8(const ASN1_STRING* s)
{
    const std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                           static_cast<std::size_t>(ASN1_STRING_length(s)));
    char* out = nullptr;
    if (utf8_decode(text.c_str(), &out) != 0 || out == nullptr) {
        return TCString();
    }
    TCString result(out);
    deleteString(out);
    return result;
}

} // namespace

namespace kvo_req {

// Encodes in two passes: the first call only measures, the second writes into a buffer of that
// size. An empty vector stands for a null request or a failed encoding.
std::vector<unsigned char> derOf(const X509_REQ* req)
{
    std::vector<unsigned char> der;
    const int n = req != nullptr ? i2d_X509_REQ(req, nullptr) : 0;
    if (n <= 0) {
        return der;
    }
    der.resize(static_cast<std::size_t>(n));
    unsigned char* p = der.data();
    if (i2d_X509_REQ(req, &p) != n) {
        der.clear();
    }
    return der;
}

X509_REQ* reqFromDer(const std::vector<unsigned char>& der)
{
    if (der.empty() || der.size() > static_cast<std::size_t>(LONG_MAX)) {
        return nullptr;
    }
    const unsigned char* p = der.data();
    X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
    // Bytes left after the request mean the input was something else that began like one.
    if (req != nullptr && p != der.data() + der.size()) {
        X509_REQ_free(req);
        return nullptr;
    }
    return req;
}

// Copies by encoding and decoding again, so a request that cannot be encoded gives null, as a null
// input does. The caller owns the copy.
X509_REQ* reqCopy(const X509_REQ* req)
{
    return req != nullptr ? reqFromDer(derOf(req)) : nullptr;
}

} // namespace kvo_req

// Starts with an allocated but blank request: req_ is set, yet empty() is still true because there
// is no key.
TKvo509Req::TKvo509Req()
{
    init(kcnRequest);
    req_ = X509_REQ_new();
}

TKvo509Req::TKvo509Req(void* der, unsigned len)
{
    init(kcnRequest);
    // d2i() takes an int length, so anything above INT_MAX is skipped along with null and zero,
    // and req_ stays null.
    if (der != nullptr && len > 0 && len <= static_cast<unsigned>(INT_MAX)) {
        d2i(static_cast<unsigned char*>(der), static_cast<int>(len));
    }
}

TKvo509Req::TKvo509Req(X509_REQ* req)
{
    init(kcnRequest);
    req_ = kvo_req::reqCopy(req);
}

TKvo509Req::TKvo509Req(const TCString fileName)
{
    init(kcnRequest);
    read(fileName);
}

TKvo509Req::TKvo509Req(const TKvo509Req& other) : TKvo509Base()
{
    // The assignment begins by freeing the old contents, so the pointers must be nulled first.
    init(kcnRequest);
    *this = other;
}

// Copies only the request itself; extensions and keys are decoded afresh when asked for. The
// self-check matters because free() would destroy the source before it is copied.
TKvo509Req& TKvo509Req::operator=(const TKvo509Req& other)
{
    if (this == &other) {
        return *this;
    }
    free();
    TKvo509Base::clean();
    req_ = kvo_req::reqCopy(other.req_);
    return *this;
}

TKvo509Req::~TKvo509Req()
{
    free();
}

// Nulls the owned pointers without releasing them, so it belongs in constructors, before anything
// is loaded.
void TKvo509Req::init(int classNumber)
{
    TKvo509Base::init(classNumber);
    setPemLabel(kPemLabel);
    req_ = nullptr;
    dhKey_ = nullptr;
}

int TKvo509Req::_do_i2d(unsigned char* out)
{
    return kvo_objects::derWrite(i2d_X509_REQ, req_, out, kvo_objects::DerErrors::Keep);
}

// The old request is dropped before decoding, so a failure leaves the object without one and
// returns null. On success the end position is returned instead of insisting, as reqFromDer()
// does, that no bytes follow.
unsigned char* TKvo509Req::d2i(unsigned char* in, int len)
{
    free();
    TKvo509Base::clean();
    unsigned char* end = nullptr;
    req_ = kvo_objects::derRead(d2i_X509_REQ, in, len, end, kvo_objects::DerErrors::Keep);
    return req_ != nullptr ? end : nullptr;
}

int TKvo509Req::derSize() const
{
    return kvo_objects::derWrite(i2d_X509_REQ, req_, nullptr, kvo_objects::DerErrors::Keep);
}

// Discards the current contents before looking at the name, so an empty name or a file that does
// not open leaves the object without a request.
bool TKvo509Req::read(const TCString& fileName)
{
    free();
    TKvo509Base::clean();
    if (fileName.isEmpty()) {
        return false;
    }
    std::FILE* f = _ossl_fopen(fileName.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = read_fp(f);
    _ossl_fclose(f);
    return ok && req_ != nullptr;
}

bool TKvo509Req::write(const TCString& fileName, bool pem)
{
    // Nothing is written for an object without a request: an empty file would replace whatever
    // the name held and read back as nothing.
    if (fileName.isEmpty() || empty()) {
        return false;
    }
    const std::vector<unsigned char> der = kvo_req::derOf(req_);
    if (der.empty()) {
        return false;
    }
    return kvo_req::saveFile(fileName, der, pem ? kPemLabel : nullptr);
}

// Judges by the public key alone: a request whose key bits have length zero counts as empty even
// when its subject is filled in.
bool TKvo509Req::empty()
{
    if (req_ == nullptr) {
        return true;
    }
    const unsigned char* bits = nullptr;
    int len = 0;
    X509_PUBKEY* pub = X509_REQ_get_X509_PUBKEY(req_);
    return pub == nullptr || X509_PUBKEY_get0_param(nullptr, &bits, &len, nullptr, pub) != 1 || len == 0;
}

// Releases the request and what was decoded from it, but not the base class's fields, which is why
// the reloading methods call TKvo509Base::clean() right after it.
void TKvo509Req::free()
{
    exts_.clear();
    // If this stayed true, extensions() would answer for the next request with the cleared list.
    extsLoaded_ = false;
    X509_REQ_free(req_);
    req_ = nullptr;
    X509_PUBKEY_free(dhKey_);
    dhKey_ = nullptr;
    pubKey_.free();
}

void TKvo509Req::clean()
{
    free();
    TKvo509Base::clean();
    exts_.clear();
    req_ = X509_REQ_new();
}

// Takes ownership of req, which free() will release later. It must not be the pointer already
// held, since that one is freed first.
void TKvo509Req::set(X509_REQ* req)
{
    free();
    TKvo509Base::clean();
    req_ = req;
}

// Without dup the object keeps ownership, and the pointer is good only until the request is
// replaced or freed; with dup the caller owns the result.
X509_REQ* TKvo509Req::get(bool dup) const
{
    if (dup) {
        return kvo_req::reqCopy(req_);
    }
    return req_;
}

TKvo509Base* TKvo509Req::duplicate()
{
    return new TKvo509Req(*this);
}

// Fills the base class's name object from the request when it is found empty, so even this const
// call can change cached state.
TKvo509Name* TKvo509Req::getSubject() const
{
    TKvo509Name* cached = TKvo509Base::getSubject();
    if (cached->empty() && req_ != nullptr) {
        cached->set(X509_REQ_get_subject_name(req_));
    }
    return cached;
}

// A PKCS#10 request has no issuer field, so the subject stands in for it; getIssuerKeyID()
// likewise answers with the request's own key identifier.
TKvo509Name TKvo509Req::getIssuer() const
{
    return TKvo509Name(*getSubject());
}

// A separate flag records the load, because a request without extensions gives an empty list that
// would otherwise be decoded again on each call. With no request the flag stays false, so one set
// later is still read.
TX509v3ExtList* TKvo509Req::extensions()
{
    if (!extsLoaded_ && req_ != nullptr) {
        const ExtStackPtr stack(X509_REQ_get_extensions(req_));
        exts_.setStack(stack.get());
        extsLoaded_ = true;
    }
    return &exts_;
}

TX509v3ExtList* TKvo509Req::getExtList()
{
    return extensions();
}

// An identifier stated in the extensions wins; without one it is computed from the public key.
TCASN1OctetString TKvo509Req::getKeyID()
{
    if (req_ == nullptr) {
        return TCASN1OctetString();
    }
    const TCASN1OctetString id = extensions()->getID(kNidSubjectKeyIdentifier);
    if (id.getLength() > 0) {
        return id;
    }
    return getPubKeyHesh(true);
}

TCASN1OctetString TKvo509Req::getIssuerKeyID()
{
    return getKeyID();
}

// Tries three sources in order: the extension, the subject's serial number if it parses as hex,
// then the base class. An empty value at one step moves on to the next.
TCASN1OctetString TKvo509Req::getUserID()
{
    if (req_ == nullptr) {
        return TCASN1OctetString();
    }
    const TCASN1OctetString uid = extensions()->getID(KVO_NID_velmarUID);
    if (uid.getLength() > 0) {
        return uid;
    }
    const TCString serial = getSubjectSerialNumber();
    TCASN1OctetString fromSerial;
    if (!serial.isEmpty() && fromSerial.fromHex(serial) && fromSerial.getLength() > 0) {
        return fromSerial;
    }
    return TKvo509Base::getUserID();
}

X509_PUBKEY* TKvo509Req::getX509_PUBKEY()
{
    return req_ != nullptr ? X509_REQ_get_X509_PUBKEY(req_) : nullptr;
}

// Decoded once and kept until free(). The returned pointer is never null, but the key inside it
// may be missing, so callers test get() on it.
TVmEvpKey* TKvo509Req::getPubKey()
{
    if (pubKey_.empty() && req_ != nullptr) {
        EVP_PKEY* key = X509_REQ_get_pubkey(req_);
        if (key != nullptr) {
            pubKey_.set(key);
        }
    }
    return &pubKey_;
}

// The decoded key belongs to this object and is released in free(), so callers must not free it.
// Without the extension the result is null and the lookup is repeated on the next call.
X509_PUBKEY* TKvo509Req::getDHPubKey()
{
    if (dhKey_ == nullptr && req_ != nullptr) {
        dhKey_ = static_cast<X509_PUBKEY*>(extensions()->d2iExt(KVO_NID_ENCODE_key));
    }
    return dhKey_;
}

// Reports the public key's algorithm, while getSigAlg() names the one used for the signature.
int TKvo509Req::algID_nid()
{
    X509_PUBKEY* pub = getX509_PUBKEY();
    ASN1_OBJECT* alg = nullptr;
    if (pub == nullptr || X509_PUBKEY_get0_param(&alg, nullptr, nullptr, nullptr, pub) != 1) {
        return TKvo509Base::algID_nid();
    }
    return Kvo_OBJ_obj2nid(alg);
}

TCString TKvo509Req::getSigAlg() const
{
    if (req_ == nullptr) {
        return TCString();
    }
    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    X509_REQ_get0_signature(req_, &sig, &alg);
    const ASN1_OBJECT* obj = nullptr;
    if (alg != nullptr) {
        X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
    }
    const char* ln = obj != nullptr ? Kvo_OBJ_nid2ln(Kvo_OBJ_obj2nid(obj)) : nullptr;
    return TCString(ln != nullptr ? ln : "");
}

TCStringList TKvo509Req::getEmails()
{
    TCStringList list;
    if (req_ == nullptr) {
        return list;
    }
    STACK_OF(OPENSSL_STRING)* emails = X509_REQ_get1_email(req_);
    // Without addresses the stack can be null; its count is then -1 and the loop does not run.
    for (int i = 0; i < sk_OPENSSL_STRING_num(emails); ++i) {
        list.add(sk_OPENSSL_STRING_value(emails, i));
    }
    X509_email_free(emails);
    return list;
}

TCString TKvo509Req::getEmail(int i)
{
    const TCStringList list = getEmails();
    if (i < 0 || i >= list.count()) {
        return TCString();
    }
    return *list.at(i);
}

void TKvo509Req::setupProfileIDStr()
{
    ::getProfileIDStr(extensions(), profileIDStr_);
}

void TKvo509Req::printV3ext(TCString& html)
{
    extensions()->getHtml(html);
}

// Appends the serial as a separate last entry (position -1, set 0); the text length of -1 makes
// the library measure it. The cached name and caption are then brought up to date. A signature
// made earlier does not cover the new subject, so the request has to be signed again afterwards.
void TKvo509Req::assignNewSubjectSerial(const char* text)
{
    if (req_ == nullptr || text == nullptr) {
        return;
    }
    X509_NAME* name = X509_REQ_get_subject_name(req_);
    X509_NAME_add_entry_by_NID(name, NID_serialNumber, V_ASN1_IA5STRING,
                               reinterpret_cast<const unsigned char*>(text), -1, -1, 0);
    subject_.set(name);
    caption_.clear();
    setModified();
}

void TKvo509Req::setModified()
{
    if (req_ != nullptr) {
        // Re-encoding the request info marks it modified: the next encoding starts afresh.
        i2d_re_X509_REQ_tbs(req_, nullptr);
    }
}

// Works on the decoded extension list only; the attributes inside the request are not rewritten.
void TKvo509Req::delTemporary()
{
    if (req_ == nullptr) {
        return;
    }
    STACK_OF(X509_EXTENSION)* raw = X509_REQ_get_extensions(req_);
    ExtStackPtr stack(raw);
    int critical = 0;
    auto* eku =
        static_cast<EXTENDED_KEY_USAGE*>(X509V3_get_d2i(stack.get(), NID_ext_key_usage, &critical, nullptr));
    if (eku == nullptr) {
        return;
    }
    if (delExtKUFlag(eku, KVO_NID_tempCertificate)) {
        // The critical flag read above is passed back in, so the replacement keeps it.
        X509V3_add1_i2d(&raw, NID_ext_key_usage, eku, critical, X509V3_ADD_REPLACE);
        // raw went in by address and may have changed, so the wrapper first lets go of its old
        // pointer and then adopts raw. A plain reset with the same pointer would free the stack
        // still in use.
        stack.release();
        stack.reset(raw);
        exts_.setStack(stack.get());
        // Keeps extensions() from replacing the edited list with the one still in the request.
        extsLoaded_ = true;
        flags_ = 0;
    }
    EXTENDED_KEY_USAGE_free(eku);
}

void TKvo509Req::assignChallengePassword(const char* text)
{
    setLockPassword(text);
}

// Reads the first value of the first such attribute. UTF-8 is converted, while numeric and
// printable strings are plain ASCII and pass unchanged. Another type, such as a BMPString, gives
// an empty string, just as a missing attribute does.
TCString TKvo509Req::getChallengePassword() const
{
    if (req_ == nullptr) {
        return TCString();
    }
    const int idx = X509_REQ_get_attr_by_NID(req_, NID_pkcs9_challengePassword, -1);
    X509_ATTRIBUTE* attr = idx >= 0 ? X509_REQ_get_attr(req_, idx) : nullptr;
    ASN1_TYPE* value = attr != nullptr ? X509_ATTRIBUTE_get0_type(attr, 0) : nullptr;
    if (value == nullptr) {
        return TCString();
    }
    switch (value->type) {
    case V_ASN1_UTF8STRING:
        return fromUtf8(value->value.utf8string);
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_PRINTABLESTRING: {
        const ASN1_STRING* s = value->value.asn1_string;
        return TCString(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                    static_cast<std::size_t>(ASN1_STRING_length(s)))
                            .c_str());
    }
    default:
        return TCString();
    }
}

// Puts lockPassword_ into the request as UTF-8. Attributes are part of the signed data, so this
// has to happen before signing. A missing request, an empty password or a failed conversion
// returns without any report.
void TKvo509Req::addChallengePasswordAttr()
{
    if (req_ == nullptr || lockPassword_.isEmpty()) {
        return;
    }
    char* utf8 = nullptr;
    if (utf8_encode(lockPassword_.c_str(), &utf8) != 0 || utf8 == nullptr) {
        return;
    }
    // With a length of -1 the value is taken as a ready string of the given type.
    const kvo_objects::Asn1StringPtr value(ASN1_STRING_type_new(V_ASN1_UTF8STRING));
    if (value && ASN1_STRING_set(value.get(), utf8, -1) == 1) {
        // The crypto library refuses a second attribute of the same type; the first one stays.
        if (X509_REQ_add1_attr_by_NID(req_, NID_pkcs9_challengePassword, V_ASN1_UTF8STRING,
                                      reinterpret_cast<const unsigned char*>(value.get()), -1) != 1) {
            ERR_clear_error();
        }
        // The attribute holds its own copy, so this temporary one and the utf8 buffer below are
        // wiped before they are released.
        kvo::platform::secureZero(const_cast<unsigned char*>(ASN1_STRING_get0_data(value.get())),
                                  static_cast<std::size_t>(ASN1_STRING_length(value.get())));
    }
    kvo_req::wipeText(utf8);
    deleteString(utf8);
}

// An empty lockPassword_ counts as not loaded, so the attribute is consulted until it yields some
// text.
TCString* TKvo509Req::getLockPassword()
{
    if (lockPassword_.isEmpty()) {
        lockPassword_ = getChallengePassword();
    }
    return &lockPassword_;
}

// Hashes the whole DER form, signature included, and returns the 32-byte value as hex text. The
// S-block comes from the parameters of the request's own key, so a key that is not DSTU gives an
// empty string.
TCString TKvo509Req::getHeshStr()
{
    EVP_PKEY* key = getPubKey()->get();
    const DSTU_KEYS* keys = key != nullptr ? EVP_PKEY_DSTU(key) : nullptr;
    if (keys == nullptr) {
        return TCString();
    }
    kvo::ossl::DstuKeyParams pars;
    if (bxl::isFailure(kvo::ossl::readDstuKeyParams(keys, pars))) {
        return TCString();
    }
    // The hash's S-block: the record's own, else the provider's default.
    uint8_t sblock[kUnpackedSBlock];
    if (!pars.sblock.empty()) {
        unpackSblockData(pars.sblock.data(), sblock);
    }
    const std::vector<unsigned char> der = kvo_req::derOf(req_);
    if (der.empty() || der.size() > static_cast<std::size_t>(INT_MAX)) {
        return TCString();
    }
    TCNSDstu4145 hasher;
    unsigned char value[32];
    if (hasher.beginHash(pars.sblock.empty() ? nullptr : sblock) != 0 ||
        hasher.updateHash(der.data(), static_cast<int>(der.size())) != 0 || hasher.getHash(value) != 0) {
        return TCString();
    }
    return TCASN1OctetString(value, static_cast<int>(sizeof value)).toHex(false);
}

// Returns 0 on success and KVO_E_VERIFY otherwise, folding a mismatch (0) and an error (negative)
// from the library into one code. A null argument selects the request's own public key; a wrapper
// that holds no key fails instead of falling back to it.
int TKvo509Req::verify(TVmEvpKey* key)
{
    EVP_PKEY* k = key != nullptr ? key->get() : getPubKey()->get();
    if (req_ == nullptr || k == nullptr) {
        return static_cast<int>(KVO_E_VERIFY);
    }
    const int rc = X509_REQ_verify(req_, k);
    if (rc != 1) {
        ERR_clear_error();
    }
    return rc == 1 ? 0 : static_cast<int>(KVO_E_VERIFY);
}

// A request is signed with the key it carries, so the certificate argument plays no part.
int TKvo509Req::x509verify(TKvo509*)
{
    return verify(nullptr);
}

// Appends to html without clearing it and returns the same reference. An object without a request
// and a request without a key each end early with a short marker text.
TCString& TKvo509Req::getView(TCString& html, bool fullPage)
{
    if (req_ == nullptr) {
        html += "????";
        return html;
    }
    if (empty()) {
        html += "<<Запрос отсутствует>>";
        return html;
    }
    htmlCellPadding = fullPage ? 0 : 2;
    if (fullPage) {
        kvo_html::profileHeader(html, this);
    }
    const TCString kind = getKindDescirption(false);
    html.cat_printf(
        "<blockquote><font size=5 color=navy><b>Информация о запросе на сертификат %s%s</b></font>"
        "</blockquote>",
        kind.isEmpty() ? "" : "ключа", kind.c_str());
    htmlAddSectionHeader(html, "Владелец");
    getSubject()->getHtml(html, nullptr);
    html += "<table>";
    kvo_html::statusRow(html, this, fullPage, 0);
    html += "</table>";

    TCString title;
    title.printf("Открытый ключ%s", kind.c_str());
    htmlAddSectionHeader(html, title.c_str());
    kvo_html::publicKey(html, getX509_PUBKEY(), false, false);

    if (X509_PUBKEY* dh = getDHPubKey(); dh != nullptr) {
        htmlAddSectionHeader(html, "Открытый ключ связи");
        // dh stays owned by this object, while ka in the other branch is handed over by
        // getKAExtPars() and freed after use.
        kvo_html::publicKey(html, dh, true, false);
    } else if (X509_ALGOR* ka = extensions()->getKAExtPars(); ka != nullptr) {
        htmlAddSectionHeader(html, "Параметры для генерации ключа связи");
        kvo_html::algorithmParams(html, ka, false);
        X509_ALGOR_free(ka);
    }

    // Collected apart so that the section header appears only when there is something to show.
    TCString exts;
    extensions()->getHtml(exts);
    if (!exts.isEmpty()) {
        htmlAddSectionHeader(html, "Расширения");
        html += exts;
    }

    htmlAddSectionHeader(html, "Цифровая подпись");
    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    X509_REQ_get0_signature(req_, &sig, &alg);
    kvo_html::signature(html, sig, alg);
    if (fullPage) {
        kvo_html::profileFooter(html, this);
    }
    return html;
}

namespace kvo_req {

// Writes der as it is, or as PEM when a label is given. The PEM text is built before the file is
// opened, so a failed conversion does not touch the target.
bool saveFile(const TCString& fileName, const std::vector<unsigned char>& der, const char* pemLabel)
{
    if (fileName.isEmpty() || der.empty()) {
        return false;
    }
    std::string pem;
    const void* data = der.data();
    std::size_t n = der.size();
    if (pemLabel != nullptr) {
        pem = kvo_objects::derToPem(pemLabel, der.data(), der.size());
        if (pem.empty()) {
            return false;
        }
        data = pem.data();
        n = pem.size();
    }
    std::FILE* f = _ossl_fopen(fileName.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = _ossl_fwrite(data, 1, n, f) == n;
    if (!written) {
        // The stream's error state keeps the close from committing: the target stays as it was.
        _ossl_fclose(f);
        return false;
    }
    // Buffered data may only reach the disk on closing, so a failure here counts as a failed save.
    return _ossl_fclose(f) == 0;
}

// Clears up to the terminating zero, so it must run while the text is intact and before
// deleteString().
void wipeText(char* text)
{
    if (text != nullptr) {
        kvo::platform::secureZero(text, std::strlen(text));
    }
}

} // namespace kvo_req
