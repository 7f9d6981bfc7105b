// The PKCS#7 signing mark: signer infos with signed attributes carry DSTU 4145 signature values in
// raw form, made and checked through the crypto library's own PKCS#7 sign and verify functions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

#include "req_fixture.h"

namespace {

using reqfx::PkeyPtr;
using reqfx::X509Ptr;

using kvo::ossl::BioPtr;
using kvo::ossl::P7Ptr;

class Pkcs7Signing : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_NE(0, Kvo_OSSLInit()); }
};

// A PKCS#7 signature with signed attributes and a DSTU 4145 key carries the raw
// signature value (no OCTET STRING header) and verifies through the library's
// PKCS7_verify; one flipped byte of the value fails. The key keeps the wrapped
// form for certificates signed afterwards.
TEST_F(Pkcs7Signing, DstuSignatureInSignerInfoIsRaw)
{
    PkeyPtr key = reqfx::dstuKey();
    ASSERT_TRUE(key);
    X509Ptr cert = reqfx::selfSigned(key.get(), "signer");
    ASSERT_TRUE(cert);
    TKvoDSTUCtx sizes;
    size_t wrapped = 0;
    size_t raw = 0;
    ASSERT_EQ(0u, sizes.doSign(key.get(), nullptr, &wrapped, nullptr, 0));
    sizes.doCtrl(115, 0, nullptr);
    ASSERT_EQ(0u, sizes.doSign(key.get(), nullptr, &raw, nullptr, 0));
    ASSERT_LT(raw, wrapped);

    const std::string data = "signed content";
    BioPtr in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    P7Ptr p7(PKCS7_sign(cert.get(), key.get(), nullptr, in.get(), PKCS7_BINARY | PKCS7_NOSMIMECAP));
    ASSERT_TRUE(p7) << ERR_error_string(ERR_get_error(), nullptr);
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
    ASSERT_NE(nullptr, si);
    ASSERT_GT(sk_X509_ATTRIBUTE_num(si->auth_attr), 0);
    EXPECT_EQ(static_cast<int>(raw), ASN1_STRING_length(si->enc_digest));
    EXPECT_FALSE(EVP_PKEY_DSTU(key.get())->rawSign != 0);

    // Through DER, as a peer receives it.
    unsigned char* enc = nullptr;
    const int n = i2d_PKCS7(p7.get(), &enc);
    ASSERT_GT(n, 0);
    const std::vector<unsigned char> der(enc, enc + n);
    OPENSSL_free(enc);
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "as signed");
        const unsigned char* q = der.data();
        P7Ptr got(d2i_PKCS7(nullptr, &q, n));
        ASSERT_TRUE(got);
        PKCS7_SIGNER_INFO* s = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(got.get()), 0);
        if (flip) {
            unsigned char* v = ASN1_STRING_data(s->enc_digest);
            v[3] ^= 0x10;
        }
        BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
        STACK_OF(X509)* certs = sk_X509_new_null();
        sk_X509_push(certs, cert.get());
        const int rc = PKCS7_verify(got.get(), certs, nullptr, content.get(), nullptr,
                                    PKCS7_NOVERIFY | PKCS7_BINARY | PKCS7_NOINTERN);
        sk_X509_free(certs);
        EXPECT_EQ(flip ? 0 : 1, rc);
        ERR_clear_error();
    }

    X509Ptr after = reqfx::selfSigned(key.get(), "after");
    ASSERT_TRUE(after);
    const ASN1_BIT_STRING* sig = nullptr;
    X509_get0_signature(&sig, nullptr, after.get());
    EXPECT_EQ(static_cast<int>(wrapped), ASN1_STRING_length(sig));
    EXPECT_EQ(1, X509_verify(after.get(), key.get()));
}

} // namespace
