// Functions over the signed envelope in the manner of the crypto library's PKCS#7 functions:
// types and contents, attached certificates, signers, signing and verifying over the EVP layer,
// tag data, and the envelopes of requests and revoked entries.
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

namespace {

using kvo::ossl::MdCtxPtr;

using EnvelopePtr = kvo::ossl::Ptr<NSKZ_PKCS7, NSKZ_PKCS7_free>;

int typeOf(const NSKZ_PKCS7* p7)
{
    return p7 != nullptr && p7->type != nullptr ? OBJ_obj2nid(p7->type) : NID_undef;
}

bool isSigned(const NSKZ_PKCS7* p7)
{
    return typeOf(p7) == NID_pkcs7_signed && p7->d.sign != nullptr;
}

// Frees the content record by the type it was made for.
void freeContent(NSKZ_PKCS7* p7)
{
    switch (typeOf(p7)) {
    case NID_pkcs7_data:
        NSKZ_PKCS7_INT_free(p7->d.data);
        break;
    case NID_pkcs7_signed:
        NSKZ_PKCS7_SIGNED_free(p7->d.sign);
        break;
    default:
        ASN1_TYPE_free(p7->d.other);
        break;
    }
    p7->d.ptr = nullptr;
}

// The data content of a signedData envelope, or null.
NSKZ_PKCS7_INT* dataContent(NSKZ_PKCS7* p7)
{
    if (!isSigned(p7)) {
        return nullptr;
    }
    NSKZ_PKCS7* inner = p7->d.sign->contents;
    return typeOf(inner) == NID_pkcs7_data ? inner->d.data : nullptr;
}

// True when the len bytes are exactly one DER element of definite length.
bool oneElement(const unsigned char* bytes, int len)
{
    if (bytes == nullptr || len <= 0) {
        return false;
    }
    const unsigned char* p = bytes;
    long contentLen = 0;
    int tag = 0;
    int xclass = 0;
    const int r = ASN1_get_object(&p, &contentLen, &tag, &xclass, len);
    ERR_clear_error();
    if ((r & 0x80) != 0 || (r & 0x01) != 0) {
        return false;
    }
    return (p - bytes) + contentLen == len;
}

// True when the len bytes are one element that the envelope's decoder reads back as the same
// bytes: the decoder takes the data element as ANY, keeping a constructed one whole and reading a
// primitive one into its value, which is written out again. An element it refuses (an INTEGER
// with illegal padding, a NULL with contents, a bad OBJECT IDENTIFIER) would make an envelope the
// library cannot read back, one it writes otherwise (a long length form, a constructed string) an
// envelope whose signed bytes change on reading. Refused: false, with the decoder's errors queued,
// or an illegal-format error when it had none.
bool readableElement(const unsigned char* bytes, int len)
{
    if (!oneElement(bytes, len)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_FORMAT);
        return false;
    }
    const unsigned char* p = bytes;
    ASN1_TYPE* value = d2i_ASN1_TYPE(nullptr, &p, len);
    if (value == nullptr) {
        return false;
    }
    unsigned char* der = nullptr;
    const int n = p == bytes + len ? i2d_ASN1_TYPE(value, &der) : 0;
    const bool same = n == len && std::memcmp(der, bytes, static_cast<std::size_t>(len)) == 0;
    OPENSSL_free(der);
    ASN1_TYPE_free(value);
    if (!same) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_FORMAT);
    }
    return same;
}

// The subject key identifier of the certificate, its extension cache filled first.
const ASN1_OCTET_STRING* skidOf(X509* x509)
{
    if (x509 == nullptr) {
        return nullptr;
    }
    X509_check_purpose(x509, -1, 0);
    ERR_clear_error();
    return X509_get0_subject_key_id(x509);
}

std::vector<unsigned char> derOfItem(const void* value, const ASN1_ITEM* it)
{
    unsigned char* der = nullptr;
    const int n = value != nullptr ? ASN1_item_i2d(static_cast<const ASN1_VALUE*>(value), &der, it) : 0;
    std::vector<unsigned char> out;
    if (n > 0) {
        out.assign(der, der + n);
    }
    OPENSSL_free(der);
    return out;
}

// A new item decoded from all of the data element; null when absent, undecodable or followed by
// other bytes.
void* itemFromData(NSKZ_PKCS7* p7, const ASN1_ITEM* it)
{
    const ASN1_OCTET_STRING* os = NSKZ_PKCS7_get_data(p7);
    if (os == nullptr) {
        return nullptr;
    }
    const unsigned char* p = ASN1_STRING_get0_data(os);
    const long n = ASN1_STRING_length(os);
    ASN1_VALUE* v = ASN1_item_d2i(nullptr, &p, n, it);
    if (v != nullptr && p != ASN1_STRING_get0_data(os) + n) {
        ASN1_item_free(v, it);
        v = nullptr;
    }
    if (v == nullptr) {
        ERR_clear_error();
    }
    return v;
}

// The digest a signer of pkey names: md, or the key's default one. Null when there is none (an
// error queued when the default has no digest object).
const EVP_MD* signerDigest(EVP_PKEY* pkey, const EVP_MD* md)
{
    if (md != nullptr) {
        return md;
    }
    int nid = NID_undef;
    if (EVP_PKEY_get_default_digest_nid(pkey, &nid) <= 0) {
        ERR_clear_error();
        return nullptr;
    }
    md = EVP_get_digestbynid(nid);
    if (md == nullptr) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_DEFAULT_DIGEST);
    }
    return md;
}

// The signature of p7's data bytes under si's key, into out; false (an error queued) when it
// cannot be made. Nothing of p7 or si changes.
bool signatureOf(NSKZ_PKCS7* p7, const NSKZ_PKCS7_SIGNER_INFO* si, std::vector<unsigned char>& out)
{
    if (si == nullptr || si->pkey == nullptr) {
        return false;
    }
    // No digest is named: the key type's default one (GOST 34.311 for DSTU 4145 keys) is used
    // whatever sign_alg says.
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, si->pkey) <= 0) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST);
        return false;
    }
    const ASN1_OCTET_STRING* data = NSKZ_PKCS7_get_data(p7);
    if (data == nullptr) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_CONTENT);
        return false;
    }
    const int room = EVP_PKEY_get_size(si->pkey);
    if (room <= 0) {
        ERR_raise(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE);
        return false;
    }
    out.assign(static_cast<std::size_t>(room), 0);
    std::size_t sigLen = out.size();
    if (EVP_DigestSignUpdate(ctx.get(), ASN1_STRING_get0_data(data),
                             static_cast<std::size_t>(ASN1_STRING_length(data))) <= 0 ||
        EVP_DigestSignFinal(ctx.get(), out.data(), &sigLen) <= 0) {
        return false;
    }
    out.resize(sigLen);
    return true;
}

// Stacks freed without their items (the stack macros are no functions a deleter can name).
void freeCertStack(STACK_OF(X509) * certs)
{
    sk_X509_free(certs);
}
void freeSignerStack(STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * signers)
{
    sk_NSKZ_PKCS7_SIGNER_INFO_free(signers);
}

using OctetPtr = kvo::ossl::Ptr<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>;
using IntegerPtr = kvo::ossl::Ptr<ASN1_INTEGER, ASN1_INTEGER_free>;
using SignerPtr = kvo::ossl::Ptr<NSKZ_PKCS7_SIGNER_INFO, NSKZ_PKCS7_SIGNER_INFO_free>;
using CertStackPtr = kvo::ossl::Ptr<STACK_OF(X509), freeCertStack>;
using SignerStackPtr = kvo::ossl::Ptr<STACK_OF(NSKZ_PKCS7_SIGNER_INFO), freeSignerStack>;

// New signatures for signers, made aside and stored together: signing either stores them all or
// leaves every signer as it was.
class PendingSignatures
{
public:
    // Makes the new signature of every signer of p7 that holds a key, skip left out; false at the
    // first that cannot be made.
    bool make(NSKZ_PKCS7* p7, const NSKZ_PKCS7_SIGNER_INFO* skip)
    {
        STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* sis = NSKZ_PKCS7_get_signer_info(p7);
        std::vector<unsigned char> sig;
        for (int i = 0; sis != nullptr && i < sk_NSKZ_PKCS7_SIGNER_INFO_num(sis); ++i) {
            NSKZ_PKCS7_SIGNER_INFO* si = sk_NSKZ_PKCS7_SIGNER_INFO_value(sis, i);
            if (si == skip || si->pkey == nullptr) {
                continue;
            }
            OctetPtr value(ASN1_OCTET_STRING_new());
            if (!signatureOf(p7, si, sig) || !value ||
                ASN1_OCTET_STRING_set(value.get(), sig.data(), static_cast<int>(sig.size())) != 1) {
                return false;
            }
            items_.emplace_back(si, std::move(value));
        }
        return true;
    }

    // Stores the signatures; cannot fail.
    void store()
    {
        for (auto& [si, value] : items_) {
            ASN1_OCTET_STRING_free(si->enc_digest);
            si->enc_digest = value.release();
        }
        items_.clear();
    }

private:
    std::vector<std::pair<NSKZ_PKCS7_SIGNER_INFO*, OctetPtr>> items_;
};

// True when a certificate of x509's serial number and subject name is attached to p7.
bool certAttached(NSKZ_PKCS7* p7, X509* x509)
{
    STACK_OF(X509)* certs = NSKZ_PKCS7_get_certs(p7);
    for (int i = 0; certs != nullptr && i < sk_X509_num(certs); ++i) {
        const X509* other = sk_X509_value(certs, i);
        if (ASN1_INTEGER_cmp(X509_get0_serialNumber(other), X509_get0_serialNumber(x509)) == 0 &&
            X509_NAME_cmp(X509_get_subject_name(other), X509_get_subject_name(x509)) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

int NSKZ_PKCS7_set_type(NSKZ_PKCS7* p7, int nid)
{
    if (p7 == nullptr) {
        return 0;
    }
    ASN1_OBJECT* obj = OBJ_nid2obj(nid);
    if (obj == nullptr || nid == NID_undef) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNSUPPORTED_CONTENT_TYPE);
        return 0;
    }
    if (nid == NID_pkcs7_signed) {
        NSKZ_PKCS7_SIGNED* s = NSKZ_PKCS7_SIGNED_new();
        if (s == nullptr || ASN1_INTEGER_set(s->version, 3) != 1) {
            NSKZ_PKCS7_SIGNED_free(s);
            return 0;
        }
        freeContent(p7);
        ASN1_OBJECT_free(p7->type);
        p7->type = obj;
        p7->d.sign = s;
        return 1;
    }
    if (nid == NID_pkcs7_data) {
        NSKZ_PKCS7_INT* c = NSKZ_PKCS7_INT_new();
        if (c == nullptr) {
            return 0;
        }
        ASN1_OBJECT_free(c->type);
        c->type = obj;
        freeContent(p7);
        ASN1_OBJECT_free(p7->type);
        p7->type = obj;
        p7->d.data = c;
        return 1;
    }
    // Other types are carried as ANY: the type alone is set and no content record is made, which
    // the encoder would read as something else.
    freeContent(p7);
    ASN1_OBJECT_free(p7->type);
    p7->type = obj;
    return 1;
}

int NSKZ_PKCS7_set_content(NSKZ_PKCS7* p7, NSKZ_PKCS7* inner)
{
    if (!isSigned(p7)) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNSUPPORTED_CONTENT_TYPE);
        return 0;
    }
    if (p7->d.sign->contents != inner) {
        NSKZ_PKCS7_free(p7->d.sign->contents);
        p7->d.sign->contents = inner;
    }
    return 1;
}

int NSKZ_PKCS7_content_new(NSKZ_PKCS7* p7, int nid)
{
    EnvelopePtr inner(NSKZ_PKCS7_new());
    if (!inner || NSKZ_PKCS7_set_type(inner.get(), nid) != 1 ||
        NSKZ_PKCS7_set_content(p7, inner.get()) != 1) {
        return 0;
    }
    inner.release();
    return 1;
}

int NSKZ_PKCS7_set_data(NSKZ_PKCS7* p7, const unsigned char* bytes, int len)
{
    if (!isSigned(p7) || !readableElement(bytes, len)) {
        return 0;
    }
    ASN1_STRING* whole = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    if (whole == nullptr || ASN1_STRING_set(whole, bytes, len) != 1 ||
        (dataContent(p7) == nullptr && NSKZ_PKCS7_content_new(p7, NID_pkcs7_data) != 1)) {
        ASN1_STRING_free(whole);
        return 0;
    }
    NSKZ_PKCS7_INT* content = dataContent(p7);
    if (content->data == nullptr) {
        content->data = ASN1_TYPE_new();
        if (content->data == nullptr) {
            ASN1_STRING_free(whole);
            return 0;
        }
    }
    ASN1_TYPE_set(content->data, V_ASN1_SEQUENCE, whole);
    return 1;
}

ASN1_OCTET_STRING* NSKZ_PKCS7_get_octet_string(NSKZ_PKCS7* p7)
{
    const int nid = typeOf(p7);
    if (nid == NID_pkcs7_data) {
        const NSKZ_PKCS7_INT* c = p7->d.data;
        if (c == nullptr || c->data == nullptr || c->data->type != V_ASN1_SEQUENCE) {
            return nullptr;
        }
        return c->data->value.sequence;
    }
    if (p7 != nullptr && (nid < NID_pkcs7_data || nid > NID_pkcs7_encrypted) && p7->d.other != nullptr &&
        p7->d.other->type == V_ASN1_OCTET_STRING) {
        return p7->d.other->value.octet_string;
    }
    return nullptr;
}

NSKZ_PKCS7_SIGNED* NSKZ_PKCS7_get_signed(NSKZ_PKCS7* p7)
{
    return isSigned(p7) ? p7->d.sign : nullptr;
}

STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * NSKZ_PKCS7_get_signer_info(NSKZ_PKCS7* p7)
{
    return isSigned(p7) ? p7->d.sign->signer_info : nullptr;
}

ASN1_OCTET_STRING* NSKZ_PKCS7_get_signer_skid(NSKZ_PKCS7* p7, int i)
{
    STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* sis = NSKZ_PKCS7_get_signer_info(p7);
    if (sis == nullptr || i < 0 || i >= sk_NSKZ_PKCS7_SIGNER_INFO_num(sis)) {
        return nullptr;
    }
    const NSKZ_PKCS7_SIGNER_INFO* si = sk_NSKZ_PKCS7_SIGNER_INFO_value(sis, i);
    return si != nullptr ? si->subjectKeyIdentifier : nullptr;
}

STACK_OF(X509) * NSKZ_PKCS7_get_certs(NSKZ_PKCS7* p7)
{
    return isSigned(p7) ? p7->d.sign->cert : nullptr;
}

int NSKZ_PKCS7_num_certs(NSKZ_PKCS7* p7)
{
    STACK_OF(X509)* certs = NSKZ_PKCS7_get_certs(p7);
    return certs != nullptr ? sk_X509_num(certs) : 0;
}

X509* NSKZ_PKCS7_get_cert(NSKZ_PKCS7* p7, int i, int dup)
{
    STACK_OF(X509)* certs = NSKZ_PKCS7_get_certs(p7);
    if (certs == nullptr || i < 0 || i >= sk_X509_num(certs)) {
        return nullptr;
    }
    X509* x = sk_X509_value(certs, i);
    if (dup == 0 || x == nullptr) {
        return x;
    }
    // Copied through the DER form: the crypto library's own copy fails for engine key types.
    const std::vector<unsigned char> der = derOfItem(x, ASN1_ITEM_rptr(X509));
    const unsigned char* p = der.data();
    return der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

int NSKZ_PKCS7_add_certificate(NSKZ_PKCS7* p7, X509* x509)
{
    if (!isSigned(p7)) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_WRONG_CONTENT_TYPE);
        return 0;
    }
    if (x509 == nullptr) {
        return 0;
    }
    NSKZ_PKCS7_SIGNED* s = p7->d.sign;
    if (s->cert == nullptr) {
        s->cert = sk_X509_new_null();
        if (s->cert == nullptr) {
            return 0;
        }
    }
    if (certAttached(p7, x509)) {
        return 0;
    }
    return sk_X509_push(s->cert, x509) > 0 ? 1 : 0;
}

int NSKZ_PKCS7_SIGNER_INFO_set(NSKZ_PKCS7_SIGNER_INFO* si, X509* x509, EVP_PKEY* pkey, const EVP_MD* md)
{
    if (si == nullptr || pkey == nullptr || md == nullptr) {
        return 0;
    }
    const ASN1_OCTET_STRING* skid = skidOf(x509);
    if (skid == nullptr) {
        return 0;
    }
    ASN1_OBJECT* mdObj = OBJ_nid2obj(EVP_MD_get_type(md));
    if (mdObj == nullptr || ASN1_INTEGER_set(si->version, 3) != 1 ||
        ASN1_STRING_copy(si->subjectKeyIdentifier, skid) != 1 ||
        X509_ALGOR_set0(si->sign_alg, mdObj, V_ASN1_UNDEF, nullptr) != 1) {
        return 0;
    }
    EVP_PKEY_up_ref(pkey);
    DSTU_EVP_PKEY_free(si->pkey);
    si->pkey = pkey;
    return 1;
}

int NSKZ_PKCS7_add_signer(NSKZ_PKCS7* p7, NSKZ_PKCS7_SIGNER_INFO* si)
{
    if (!isSigned(p7)) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_WRONG_CONTENT_TYPE);
        return 0;
    }
    if (si == nullptr) {
        return 0;
    }
    NSKZ_PKCS7_SIGNED* s = p7->d.sign;
    if (s->signer_info == nullptr) {
        s->signer_info = sk_NSKZ_PKCS7_SIGNER_INFO_new_null();
        if (s->signer_info == nullptr) {
            return 0;
        }
    }
    if (ASN1_INTEGER_set(s->version, 3) != 1) {
        return 0;
    }
    for (int i = 0; i < sk_NSKZ_PKCS7_SIGNER_INFO_num(s->signer_info); ++i) {
        NSKZ_PKCS7_SIGNER_INFO* old = sk_NSKZ_PKCS7_SIGNER_INFO_value(s->signer_info, i);
        if (old != si && ASN1_OCTET_STRING_cmp(old->subjectKeyIdentifier, si->subjectKeyIdentifier) == 0) {
            sk_NSKZ_PKCS7_SIGNER_INFO_delete(s->signer_info, i);
            NSKZ_PKCS7_SIGNER_INFO_free(old);
            break;
        }
    }
    return sk_NSKZ_PKCS7_SIGNER_INFO_push(s->signer_info, si) > 0 ? 1 : 0;
}

NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_add_signature(NSKZ_PKCS7* p7, X509* x509, EVP_PKEY* pkey, const EVP_MD* md)
{
    if (p7 == nullptr || x509 == nullptr || pkey == nullptr) {
        return nullptr;
    }
    md = signerDigest(pkey, md);
    if (md == nullptr) {
        return nullptr;
    }
    NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_SIGNER_INFO_new();
    if (si == nullptr || NSKZ_PKCS7_SIGNER_INFO_set(si, x509, pkey, md) != 1 ||
        NSKZ_PKCS7_add_signer(p7, si) != 1) {
        NSKZ_PKCS7_SIGNER_INFO_free(si);
        return nullptr;
    }
    return si;
}

int NSKZ_PKCS7_SIGNER_INFO_sign(NSKZ_PKCS7* p7, NSKZ_PKCS7_SIGNER_INFO* si)
{
    std::vector<unsigned char> sig;
    if (!signatureOf(p7, si, sig) ||
        ASN1_OCTET_STRING_set(si->enc_digest, sig.data(), static_cast<int>(sig.size())) != 1) {
        return -1;
    }
    return 1;
}

int NSKZ_PKCS7_sign_signers(NSKZ_PKCS7* p7)
{
    if (NSKZ_PKCS7_get_signer_info(p7) == nullptr) {
        return 0;
    }
    PendingSignatures pending;
    if (!pending.make(p7, nullptr)) {
        return 0;
    }
    pending.store();
    return 1;
}

int NSKZ_PKCS7_signatureVerify(NSKZ_PKCS7* p7, NSKZ_PKCS7_SIGNER_INFO* si, X509* x509)
{
    if (si == nullptr || x509 == nullptr) {
        return -1;
    }
    EVP_PKEY* key = X509_get_pubkey(x509);
    if (key == nullptr) {
        return -1;
    }
    MdCtxPtr ctx(EVP_MD_CTX_new());
    int result = -1;
    const ASN1_OCTET_STRING* data = NSKZ_PKCS7_get_data(p7);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) <= 0) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST);
    } else if (data == nullptr) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_CONTENT);
    } else if (EVP_DigestVerifyUpdate(ctx.get(), ASN1_STRING_get0_data(data),
                                      static_cast<std::size_t>(ASN1_STRING_length(data))) <= 0) {
        result = 0;
    } else {
        result = EVP_DigestVerifyFinal(ctx.get(), ASN1_STRING_get0_data(si->enc_digest),
                                       static_cast<std::size_t>(ASN1_STRING_length(si->enc_digest))) > 0
                     ? 1
                     : 0;
        if (result == 0) {
            ERR_clear_error();
        }
    }
    ctx.reset();
    DSTU_EVP_PKEY_free(key);
    return result;
}

NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_find_signer(NSKZ_PKCS7* p7, X509* x509)
{
    STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* sis = NSKZ_PKCS7_get_signer_info(p7);
    const ASN1_OCTET_STRING* skid = skidOf(x509);
    if (sis == nullptr || skid == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < sk_NSKZ_PKCS7_SIGNER_INFO_num(sis); ++i) {
        NSKZ_PKCS7_SIGNER_INFO* si = sk_NSKZ_PKCS7_SIGNER_INFO_value(sis, i);
        if (ASN1_OCTET_STRING_cmp(si->subjectKeyIdentifier, skid) == 0) {
            return si;
        }
    }
    return nullptr;
}

int NSKZ_PKCS7_get_tag_data(NSKZ_PKCS7* p7, unsigned char* buf, int* len)
{
    const NSKZ_PKCS7_INT* content = dataContent(p7);
    if (content == nullptr || content->tag == nullptr || len == nullptr) {
        return -1;
    }
    const int n = ASN1_STRING_length(content->tag);
    if (*len < n) {
        *len = n;
        return 0;
    }
    if (buf != nullptr && n > 0) {
        std::memcpy(buf, ASN1_STRING_get0_data(content->tag), static_cast<std::size_t>(n));
    }
    *len = n;
    return 1;
}

int NSKZ_PKCS7_set_tag_data(NSKZ_PKCS7* p7, const unsigned char* bytes, int len)
{
    NSKZ_PKCS7_INT* content = dataContent(p7);
    if (content == nullptr || len < 0 || (bytes == nullptr && len > 0)) {
        return -1;
    }
    if (content->tag == nullptr) {
        content->tag = ASN1_OCTET_STRING_new();
        if (content->tag == nullptr) {
            return -1;
        }
    }
    return ASN1_OCTET_STRING_set(content->tag, bytes, len) == 1 ? 1 : -1;
}

NSKZ_PKCS7* NSKZ_PKCS7_create_signed_data(const unsigned char* bytes, int len)
{
    EnvelopePtr p7(NSKZ_PKCS7_new());
    if (!p7 || NSKZ_PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 ||
        ASN1_INTEGER_set(p7->d.sign->version, 0) != 1 || NSKZ_PKCS7_set_data(p7.get(), bytes, len) != 1) {
        return nullptr;
    }
    return p7.release();
}

NSKZ_PKCS7* NSKZ_PKCS7_from_X509_REQ(X509_REQ* req)
{
    const std::vector<unsigned char> der = derOfItem(req, ASN1_ITEM_rptr(X509_REQ));
    return der.empty() ? nullptr : NSKZ_PKCS7_create_signed_data(der.data(), static_cast<int>(der.size()));
}

NSKZ_PKCS7* NSKZ_PKCS7_from_X509_REVOKED(X509_REVOKED* rev)
{
    const std::vector<unsigned char> der = derOfItem(rev, ASN1_ITEM_rptr(X509_REVOKED));
    return der.empty() ? nullptr : NSKZ_PKCS7_create_signed_data(der.data(), static_cast<int>(der.size()));
}

X509_REQ* NSKZ_PKCS7_get_X509_REQ(NSKZ_PKCS7* p7)
{
    return static_cast<X509_REQ*>(itemFromData(p7, ASN1_ITEM_rptr(X509_REQ)));
}

X509_REVOKED* NSKZ_PKCS7_get_X509_REVOKED(NSKZ_PKCS7* p7)
{
    return static_cast<X509_REVOKED*>(itemFromData(p7, ASN1_ITEM_rptr(X509_REVOKED)));
}

ASN1_OCTET_STRING* NSKZ_PKCS7_get_data(NSKZ_PKCS7* p7)
{
    return isSigned(p7) ? NSKZ_PKCS7_get_octet_string(p7->d.sign->contents) : nullptr;
}

int NSKZ_PKCS7_num_signers(NSKZ_PKCS7* p7)
{
    STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* sis = NSKZ_PKCS7_get_signer_info(p7);
    return sis != nullptr ? sk_NSKZ_PKCS7_SIGNER_INFO_num(sis) : 0;
}

int NSKZ_PKCS7_sign_with(NSKZ_PKCS7* p7, X509* x509, EVP_PKEY* pkey, const EVP_MD* md, int attach)
{
    if (!isSigned(p7) || x509 == nullptr || pkey == nullptr) {
        return 0;
    }
    // Everything is made aside first and the envelope changes only once all of it stands: a
    // signing that fails leaves the envelope as it was, an earlier signature of the same signer
    // and the attached certificates included, and no signer that cannot sign stays behind to fail
    // every later signing.
    md = signerDigest(pkey, md);
    SignerPtr si(md != nullptr ? NSKZ_PKCS7_SIGNER_INFO_new() : nullptr);
    if (!si || NSKZ_PKCS7_SIGNER_INFO_set(si.get(), x509, pkey, md) != 1 ||
        NSKZ_PKCS7_SIGNER_INFO_sign(p7, si.get()) != 1) {
        return 0;
    }
    NSKZ_PKCS7_SIGNED* s = p7->d.sign;
    // The signer of the same key identifier that the new one replaces, if any.
    int replaced = -1;
    for (int i = 0; s->signer_info != nullptr && i < sk_NSKZ_PKCS7_SIGNER_INFO_num(s->signer_info); ++i) {
        const NSKZ_PKCS7_SIGNER_INFO* old = sk_NSKZ_PKCS7_SIGNER_INFO_value(s->signer_info, i);
        if (ASN1_OCTET_STRING_cmp(old->subjectKeyIdentifier, si->subjectKeyIdentifier) == 0) {
            replaced = i;
            break;
        }
    }
    PendingSignatures others;
    if (!others.make(p7,
                     replaced >= 0 ? sk_NSKZ_PKCS7_SIGNER_INFO_value(s->signer_info, replaced) : nullptr)) {
        return 0;
    }
    // A copy of the certificate, unless one of its serial number and subject is attached already.
    kvo::ossl::X509Ptr copy;
    if (attach != 0 && !certAttached(p7, x509)) {
        const std::vector<unsigned char> der = derOfItem(x509, ASN1_ITEM_rptr(X509));
        const unsigned char* p = der.data();
        copy.reset(der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size())));
        if (!copy) {
            return 0;
        }
    }
    IntegerPtr version(ASN1_INTEGER_new());
    if (!version || ASN1_INTEGER_set(version.get(), 3) != 1) {
        return 0;
    }
    CertStackPtr newCerts;
    if (copy && s->cert == nullptr) {
        newCerts.reset(sk_X509_new_null());
    }
    SignerStackPtr newSigners;
    if (s->signer_info == nullptr) {
        newSigners.reset(sk_NSKZ_PKCS7_SIGNER_INFO_new_null());
    }
    STACK_OF(X509)* certs = s->cert != nullptr ? s->cert : newCerts.get();
    STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* signers = s->signer_info != nullptr ? s->signer_info : newSigners.get();
    if ((copy && certs == nullptr) || signers == nullptr) {
        return 0;
    }
    // The two additions that can fail come first; the first is taken back when the second fails.
    if (copy && sk_X509_push(certs, copy.get()) <= 0) {
        return 0;
    }
    if (sk_NSKZ_PKCS7_SIGNER_INFO_push(signers, si.get()) <= 0) {
        if (copy) {
            sk_X509_pop(certs);
        }
        return 0;
    }
    // From here on nothing fails.
    copy.release();
    si.release();
    if (newCerts) {
        s->cert = newCerts.release();
    }
    if (newSigners) {
        s->signer_info = newSigners.release();
    }
    if (replaced >= 0) {
        NSKZ_PKCS7_SIGNER_INFO_free(sk_NSKZ_PKCS7_SIGNER_INFO_delete(s->signer_info, replaced));
    }
    others.store();
    ASN1_INTEGER_free(s->version);
    s->version = version.release();
    return 1;
}

std::uint32_t NSKZ_PKCS7_verify_by_cert(NSKZ_PKCS7* p7, X509* x509)
{
    if (p7 == nullptr) {
        return KVO_E_NO_DATA;
    }
    NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_find_signer(p7, x509);
    if (si == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return NSKZ_PKCS7_signatureVerify(p7, si, x509) == 1 ? 0 : KVO_E_VERIFY;
}

} // extern "C"
