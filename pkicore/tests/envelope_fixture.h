// Signers for the signed-envelope tests: a key-container context with a fresh DSTU 4145 key and
// a self-issued certificate of that key carrying a subject key identifier (or none).
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include "cert_fixture.h"

namespace envfx {

using EnvelopePtr = kvo::ossl::Ptr<NSKZ_PKCS7, NSKZ_PKCS7_free>;

/// A context with its own key and a certificate bound to it.
struct Signer
{
    explicit Signer(const char* cn, bool withKeyId = true, long serial = 0x1234) : ctx(generateDstuKey())
    {
        prepareCert(cert, cn, ctx.key(), false, withKeyId);
        if (serial != 0x1234) {
            cert.setSerial(TCASN1Integer(serial));
        }
        const long now = static_cast<long>(std::time(nullptr));
        ok = ctx.key() != nullptr && cert.mkSelfIssued(ctx, now - 86400, now + 86400) == 0;
        cert.setCSP(ctx);
    }
    X509* x509() const { return cert.getCert(); }
    EVP_PKEY* key() const { return ctx.key(); }

    TestCsp ctx;
    TKvo509 cert;
    bool ok = false;
};

inline std::vector<unsigned char> der(const NSKZ_PKCS7* p7)
{
    unsigned char* p = nullptr;
    const int n = i2d_NSKZ_PKCS7(p7, &p);
    std::vector<unsigned char> out;
    if (n > 0) {
        out.assign(p, p + n);
    }
    OPENSSL_free(p);
    return out;
}

inline EnvelopePtr decode(const std::vector<unsigned char>& bytes)
{
    const unsigned char* p = bytes.data();
    return EnvelopePtr(d2i_NSKZ_PKCS7(nullptr, &p, static_cast<long>(bytes.size())));
}

/// The bytes of an ASN.1 string.
inline std::vector<unsigned char> bytesOf(const ASN1_STRING* s)
{
    if (s == nullptr) {
        return {};
    }
    const unsigned char* p = ASN1_STRING_get0_data(s);
    return std::vector<unsigned char>(p, p + ASN1_STRING_length(s));
}

} // namespace envfx
