// Keys, requests and certificates for the request and PKCS#7 tests, made with the crypto library
// directly (not through the classes under test), and files made by the openssl command line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <testsupport/softhsm.h>

namespace reqfx {

using kvo::ossl::PkeyPtr;
using kvo::ossl::ReqPtr;
using kvo::ossl::X509Ptr;

/// A fresh DSTU 4145 key pair on standard curve 1 (little-endian format unless told otherwise).
inline PkeyPtr dstuKey(bool littleEndian = true)
{
    TKvoDSTUCtx ctx;
    ctx.doCtrl(112, littleEndian ? 1 : 0, nullptr);
    if (ctx.setStdParams(1u | TKvoDSTUCtx::kDstuClass) != 0) {
        return nullptr;
    }
    PkeyPtr key(EVP_PKEY_new());
    return ctx.doKeygen(key.get()) == 0 ? std::move(key) : nullptr;
}

/// An extension from a configuration text such as "critical, digitalSignature" (OpenSSL numbers).
inline X509_EXTENSION* confExt(int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
    return X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
}

/// A request for CN=cn signed with key; exts (taken over) go into the extension-request attribute.
inline ReqPtr signedReq(EVP_PKEY* key, const char* cn, STACK_OF(X509_EXTENSION) * exts = nullptr,
                        const char* serial = nullptr)
{
    ReqPtr req(X509_REQ_new());
    X509_REQ_set_version(req.get(), 0);
    X509_NAME* name = X509_REQ_get_subject_name(req.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    if (serial != nullptr) {
        X509_NAME_add_entry_by_txt(name, "serialNumber", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(serial), -1, -1, 0);
    }
    if (exts != nullptr) {
        X509_REQ_add_extensions(req.get(), exts);
        sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
    }
    if (X509_REQ_set_pubkey(req.get(), key) != 1 || X509_REQ_sign(req.get(), key, nullptr) <= 0) {
        return nullptr;
    }
    return req;
}

/// A self-signed certificate of key for CN=cn, valid for a day, signed through the engine.
inline X509Ptr selfSigned(EVP_PKEY* key, const char* cn)
{
    X509Ptr x(X509_new());
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7);
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    X509_set_issuer_name(x.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    if (X509_set_pubkey(x.get(), key) != 1 || X509_sign(x.get(), key, nullptr) <= 0) {
        return nullptr;
    }
    return x;
}

inline std::vector<unsigned char> reqDer(const X509_REQ* req)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509_REQ(req, &p);
    std::vector<unsigned char> out(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    return out;
}

/// Runs the openssl command line in dir; true on exit status 0 (its output in *out).
inline bool openssl(const std::string& args, std::string* out = nullptr)
{
    return testsupport::runShell("openssl " + args, out) == 0;
}

} // namespace reqfx
