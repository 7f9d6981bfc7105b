// The PKCS#7 signing mark: signer infos with signed attributes carry DSTU 4145 signature values in
// raw form, made and checked through the crypto library's own PKCS#7 sign and verify functions.
#include <atomic>
#include <string>
#include <thread>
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

// The lengths of a DSTU 4145 key's signature in the wrapped and in the raw form.
void signatureSizes(const EVP_PKEY* key, size_t* wrapped, size_t* raw)
{
    TKvoDSTUCtx sizes;
    *wrapped = 0;
    *raw = 0;
    sizes.doSign(key, nullptr, wrapped, nullptr, 0);
    sizes.doCtrl(115, 0, nullptr);
    sizes.doSign(key, nullptr, raw, nullptr, 0);
}

// A PKCS#7 signature of data by cert and key, with signed attributes; null on failure.
P7Ptr pkcs7Sign(X509* cert, EVP_PKEY* key, const std::string& data)
{
    BioPtr in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    return P7Ptr(PKCS7_sign(cert, key, nullptr, in.get(), PKCS7_BINARY | PKCS7_NOSMIMECAP));
}

// PKCS7_verify of p7 over data against the signer certificate cert alone.
int pkcs7Verify(PKCS7* p7, X509* cert, const std::string& data)
{
    BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    STACK_OF(X509)* certs = sk_X509_new_null();
    sk_X509_push(certs, cert);
    const int rc = PKCS7_verify(p7, certs, nullptr, content.get(), nullptr,
                                PKCS7_NOVERIFY | PKCS7_BINARY | PKCS7_NOINTERN);
    sk_X509_free(certs);
    return rc;
}

int rawSignatureLength(PKCS7* p7)
{
    const PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0);
    return si != nullptr ? ASN1_STRING_length(si->enc_digest) : -1;
}

// A certificate newly signed with key carries the wrapped form and verifies.
bool signsWrapped(EVP_PKEY* key, size_t wrapped)
{
    X509Ptr probe = reqfx::selfSigned(key, "probe");
    if (!probe) {
        return false;
    }
    const ASN1_BIT_STRING* sig = nullptr;
    X509_get0_signature(&sig, nullptr, probe.get());
    return ASN1_STRING_length(sig) == static_cast<int>(wrapped) && X509_verify(probe.get(), key) == 1;
}

std::vector<unsigned char> pkcs7Der(PKCS7* p7)
{
    unsigned char* enc = nullptr;
    const int n = i2d_PKCS7(p7, &enc);
    std::vector<unsigned char> der(enc, enc + (n > 0 ? n : 0));
    OPENSSL_free(enc);
    return der;
}

P7Ptr pkcs7FromDer(const std::vector<unsigned char>& der)
{
    const unsigned char* q = der.data();
    return P7Ptr(d2i_PKCS7(nullptr, &q, static_cast<long>(der.size())));
}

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

// Keys of the crypto library's own types sign and verify as the library does: their signature
// values are left as the key type makes them.
TEST_F(Pkcs7Signing, LibraryKeysSignAndVerifyAsBefore)
{
    PkeyPtr key(EVP_EC_gen("P-256"));
    ASSERT_TRUE(key);
    X509Ptr cert = reqfx::selfSigned(key.get(), "ec signer");
    ASSERT_TRUE(cert);
    const std::string data = "content signed with a library key";
    P7Ptr p7 = pkcs7Sign(cert.get(), key.get(), data);
    ASSERT_TRUE(p7) << ERR_error_string(ERR_get_error(), nullptr);
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
    ASSERT_NE(nullptr, si);
    // An ECDSA-Sig-Value: a DER SEQUENCE.
    ASSERT_GT(ASN1_STRING_length(si->enc_digest), 8);
    EXPECT_EQ(0x30, ASN1_STRING_get0_data(si->enc_digest)[0]);
    EXPECT_EQ(1, pkcs7Verify(p7.get(), cert.get(), data));
    ASN1_STRING_data(si->enc_digest)[ASN1_STRING_length(si->enc_digest) - 2] ^= 0x01;
    EXPECT_EQ(0, pkcs7Verify(p7.get(), cert.get(), data));
    ERR_clear_error();
}

// A structure stored earlier, whose signer info carries the raw value and whose certificate carries
// the wrapped form, still verifies; a changed signature value does not.
TEST_F(Pkcs7Signing, StoredStructureStillVerifies)
{
    std::vector<unsigned char> der;
    {
        BioPtr file(BIO_new_file((std::string(KVO_TEST_DATA) + "/pk7_dstu_signed.der").c_str(), "rb"));
        ASSERT_TRUE(file);
        unsigned char buf[4096];
        for (int n = 0; (n = BIO_read(file.get(), buf, sizeof buf)) > 0;) {
            der.insert(der.end(), buf, buf + n);
        }
    }
    const std::string data = "content signed before";
    P7Ptr p7 = pkcs7FromDer(der);
    ASSERT_TRUE(p7);
    X509* cert = sk_X509_value(p7->d.sign->cert, 0);
    ASSERT_NE(nullptr, cert);
    EVP_PKEY* key = X509_get0_pubkey(cert);
    ASSERT_NE(nullptr, key);
    size_t wrapped = 0;
    size_t raw = 0;
    signatureSizes(key, &wrapped, &raw);
    EXPECT_EQ(static_cast<int>(raw), rawSignatureLength(p7.get()));
    const ASN1_BIT_STRING* certSig = nullptr;
    X509_get0_signature(&certSig, nullptr, cert);
    EXPECT_EQ(static_cast<int>(wrapped), ASN1_STRING_length(certSig));
    EXPECT_EQ(1, X509_verify(cert, key));
    EXPECT_EQ(1, pkcs7Verify(p7.get(), cert, data));
    EXPECT_EQ(pkcs7Der(p7.get()), der);

    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
    ASN1_STRING_data(si->enc_digest)[5] ^= 0x01;
    EXPECT_EQ(0, pkcs7Verify(p7.get(), cert, data));
    ERR_clear_error();
}

// Threads that sign or verify PKCS#7 structures with one key and one certificate at the same time
// (the certificate holds the very key object that signed it) all get the raw form for their own
// operations, and afterwards the key is as it was: the certificate's own signature still
// verifies and a certificate signed with the key carries the wrapped form.
TEST_F(Pkcs7Signing, ConcurrentPkcs7OperationsLeaveTheKeyAsItWas)
{
    enum class Work { verify, sign };
    for (const Work work : {Work::verify, Work::sign}) {
        SCOPED_TRACE(work == Work::verify ? "PKCS7_verify" : "PKCS7_sign");
        PkeyPtr key = reqfx::dstuKey();
        ASSERT_TRUE(key);
        X509Ptr cert = reqfx::selfSigned(key.get(), "signer");
        ASSERT_TRUE(cert);
        ASSERT_EQ(key.get(), X509_get0_pubkey(cert.get()));
        size_t wrapped = 0;
        size_t raw = 0;
        signatureSizes(key.get(), &wrapped, &raw);
        ASSERT_LT(raw, wrapped);
        const std::string data = "content signed by many threads";
        P7Ptr made = pkcs7Sign(cert.get(), key.get(), data);
        ASSERT_TRUE(made);
        const std::vector<unsigned char> der = pkcs7Der(made.get());

        constexpr int kThreads = 4;
        constexpr int kRounds = 40;
        std::atomic<int> failures{0};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) {
                    std::this_thread::yield();
                }
                for (int i = 0; i < kRounds; ++i) {
                    if (work == Work::verify) {
                        P7Ptr p7 = pkcs7FromDer(der);
                        if (!p7 || pkcs7Verify(p7.get(), cert.get(), data) != 1) {
                            failures.fetch_add(1);
                        }
                    } else {
                        P7Ptr p7 = pkcs7Sign(cert.get(), key.get(), data);
                        if (!p7 || rawSignatureLength(p7.get()) != static_cast<int>(raw)) {
                            failures.fetch_add(1);
                        }
                    }
                    ERR_clear_error();
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(0, failures.load());
        EXPECT_EQ(1, X509_verify(cert.get(), key.get()));
        EXPECT_TRUE(signsWrapped(key.get(), wrapped));
        EXPECT_EQ(1, pkcs7Verify(made.get(), cert.get(), data));
        ERR_clear_error();
    }
}

// While one thread signs and verifies PKCS#7 structures, another thread using the same key and
// certificate for certificates never sees the raw form: the certificate's own signature verifies
// every time, and every certificate it signs carries the wrapped form.
TEST_F(Pkcs7Signing, Pkcs7WorkDoesNotShowToOtherUsersOfTheKey)
{
    PkeyPtr key = reqfx::dstuKey();
    ASSERT_TRUE(key);
    X509Ptr cert = reqfx::selfSigned(key.get(), "signer");
    ASSERT_TRUE(cert);
    size_t wrapped = 0;
    size_t raw = 0;
    signatureSizes(key.get(), &wrapped, &raw);
    const std::string data = "content signed beside other work";

    // The worker goes on until the observer has made its checks meanwhile, however the two are
    // scheduled.
    constexpr int kRounds = 30;
    constexpr int kChecks = 200;
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::atomic<int> checks{0};
    std::atomic<int> workFailures{0};
    std::thread worker([&] {
        while (!started.load()) {
            std::this_thread::yield();
        }
        for (int i = 0; i < kRounds || checks.load() < kChecks; ++i) {
            P7Ptr p7 = pkcs7Sign(cert.get(), key.get(), data);
            if (!p7 || pkcs7Verify(p7.get(), cert.get(), data) != 1) {
                workFailures.fetch_add(1);
            }
            ERR_clear_error();
        }
        done.store(true);
    });
    int failedChecks = 0;
    int signedRaw = 0;
    started.store(true);
    while (!done.load()) {
        const int n = checks.fetch_add(1) + 1;
        if (X509_verify(cert.get(), key.get()) != 1) {
            ++failedChecks;
        }
        if (n % 4 == 0 && !signsWrapped(key.get(), wrapped)) {
            ++signedRaw;
        }
        ERR_clear_error();
    }
    worker.join();
    EXPECT_EQ(0, workFailures.load());
    EXPECT_EQ(0, failedChecks) << "of " << checks.load() << " checks";
    EXPECT_EQ(0, signedRaw);
}

} // namespace
