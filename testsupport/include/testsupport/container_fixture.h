// Key containers for the key life-cycle tests: a container with default DSTU 4145 parameters, and
// certificates and requests made with the crypto library directly for a container key's
// identifier (signed with a P-256 key: the container never checks their signatures).
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>

namespace ctxfx {

/// Algorithm words: DSTU 4145 curve 1 for signatures and for key agreement.
constexpr uint16_t kSignWord = 0x401;
constexpr uint16_t kEncodeWord = 0x481;

/// What a made certificate says of itself.
struct CertKind
{
    const char* cn = "Owner";
    bool keyAgreement = false;            ///< key usage keyAgreement instead of digitalSignature
    bool start = false;                   ///< the temporary-certificate purpose (a start certificate)
    bool genEncodeKeys = false;           ///< the purpose asking for new key-agreement keys too
    bool rootCA = false;                  ///< self-issued CA
    long fromDays = -1;                   ///< validity start, days from now
    const TCIdentifier* issuer = nullptr; ///< the authority key identifier, when given
    std::string comment = {};             ///< a comment extension of this text, when not empty
};

/// The issuing key of the made certificates and requests (one per process).
inline EVP_PKEY* issuerKey()
{
    static EVP_PKEY* key = EVP_EC_gen("P-256");
    return key;
}

inline X509_EXTENSION* keyIdExt(const TCIdentifier& id)
{
    ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(os, const_cast<TCIdentifier&>(id).buffPtr(),
                          const_cast<TCIdentifier&>(id).getSize());
    X509_EXTENSION* e = X509V3_EXT_i2d(NID_subject_key_identifier, 0, os);
    ASN1_OCTET_STRING_free(os);
    return e;
}

inline X509_EXTENSION* confExt(int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
    return X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str());
}

inline std::string oidText(int systemNid)
{
    char text[128] = {};
    Kvo_OBJ_obj2txt(text, sizeof text, Kvo_OBJ_nid2obj(systemNid), 1);
    return text;
}

/// The DER of a certificate whose subject key identifier is id.
inline std::vector<unsigned char> certFor(const TCIdentifier& id, const CertKind& kind = {})
{
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(kind.cn), -1,
                               -1, 0);
    X509_set_subject_name(x, name);
    X509_set_issuer_name(x, name);
    X509_NAME_free(name);
    X509_gmtime_adj(X509_getm_notBefore(x), kind.fromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(x), (kind.fromDays + 365) * 86400L);
    X509_set_pubkey(x, issuerKey());
    auto add = [x](X509_EXTENSION* e) {
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    };
    add(keyIdExt(id));
    add(confExt(NID_key_usage, kind.rootCA         ? "critical, keyCertSign, cRLSign, digitalSignature"
                               : kind.keyAgreement ? "critical, keyAgreement"
                                                   : "critical, digitalSignature"));
    if (kind.rootCA) {
        add(confExt(NID_basic_constraints, "critical, CA:TRUE"));
    }
    if (kind.issuer != nullptr) {
        AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
        akid->keyid = ASN1_OCTET_STRING_new();
        TCIdentifier& issuer = const_cast<TCIdentifier&>(*kind.issuer);
        ASN1_OCTET_STRING_set(akid->keyid, issuer.buffPtr(), issuer.getSize());
        add(X509V3_EXT_i2d(NID_authority_key_identifier, 0, akid));
        AUTHORITY_KEYID_free(akid);
    }
    if (kind.start || kind.genEncodeKeys) {
        std::string purposes = kind.start ? oidText(KVO_NID_tempCertificate) : "";
        if (kind.genEncodeKeys) {
            purposes += (purposes.empty() ? "" : ", ") + oidText(KVO_NID_genKAKeys);
        }
        add(confExt(NID_ext_key_usage, purposes));
    }
    if (!kind.comment.empty()) {
        add(confExt(NID_netscape_comment, kind.comment));
    }
    X509_sign(x, issuerKey(), EVP_sha256());
    unsigned char* p = nullptr;
    const int n = i2d_X509(x, &p);
    std::vector<unsigned char> der(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    X509_free(x);
    return der;
}

/// The DER of a PKCS#10 request for CN=cn whose subject key identifier is id.
inline std::vector<unsigned char> requestFor(const TCIdentifier& id, const char* cn = "Owner")
{
    X509_REQ* r = X509_REQ_new();
    X509_REQ_set_version(r, 0);
    X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(r), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_REQ_set_pubkey(r, issuerKey());
    STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
    sk_X509_EXTENSION_push(exts, keyIdExt(id));
    sk_X509_EXTENSION_push(exts, confExt(NID_key_usage, "critical, digitalSignature"));
    X509_REQ_add_extensions(r, exts);
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
    X509_REQ_sign(r, issuerKey(), EVP_sha256());
    unsigned char* p = nullptr;
    const int n = i2d_X509_REQ(r, &p);
    std::vector<unsigned char> der(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    X509_REQ_free(r);
    return der;
}

/// A container with default signature parameters and, when withEncodePars, default key-agreement
/// parameters, and a UID.
inline std::unique_ptr<TCBaseUserKeysContext> newContainer(bool withEncodePars = true)
{
    auto ctx = std::make_unique<TCBaseUserKeysContext>();
    TCDSTUDomainPars sign;
    sign.setAlgID(kSignWord);
    ctx->setDefSignPars(&sign);
    if (withEncodePars) {
        TCDSTUDomainPars ka;
        ka.setAlgID(kEncodeWord);
        ctx->setDefEncodePars(&ka);
    }
    ctx->initID(false);
    return ctx;
}

/// The identifier's bytes, for comparing identifiers of keys that may be gone.
inline std::vector<unsigned char> idBytes(const TCPrivateKey* key)
{
    if (key == nullptr) {
        return {};
    }
    TCIdentifier* id = const_cast<TCPrivateKey*>(key)->getID();
    return std::vector<unsigned char>(id->buffPtr(), id->buffPtr() + id->getSize());
}

inline TCIdentifier idOf(const std::vector<unsigned char>& bytes)
{
    return TCIdentifier(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace ctxfx
