// The key-bound digest context over every key kind it meets: DSTU 4145 keys of the container,
// and the RSA and EC keys certificates of other issuers carry. Each is hashed with its type's
// digest and signed or checked through the context and the container context's verifyData; a key
// the context cannot serve is refused when it is bound. Nothing here may end the process.
#include <pkicore/ossl/dstu/TKvoEVP_MD.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "cert_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char kData[] = "Платіжне доручення № 17 від 01.02.2024";

struct KeyKind
{
    const char* name;
    TestPkey (*make)();
    // The digest the key's type prescribes, hashed here by the crypto library on its own.
    const EVP_MD* (*digest)();
    bool dstu;
};

TestPkey makeDstu()
{
    return generateDstuKey();
}
TestPkey makeRsa()
{
    return generateRsaKey(2048);
}
TestPkey makeEc()
{
    return generateEcKey();
}

const KeyKind kKinds[] = {
    {"DSTU 4145", makeDstu, dstu34311_md, true},
    {"RSA 2048", makeRsa, EVP_sha256, false},
    {"EC P-256", makeEc, EVP_sha256, false},
};

Bytes digestOf(const EVP_MD* md, const void* data, std::size_t len)
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    if (EVP_Digest(data, len, out.data(), &n, md, nullptr) != 1) {
        return Bytes();
    }
    out.resize(n);
    return out;
}

// The crypto library's own one-shot signature of data with its default digest (the standard
// PKCS#1 or ECDSA form).
Bytes librarySignature(EVP_PKEY* key, const void* data, std::size_t len)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Bytes sig(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
    std::size_t n = sig.size();
    const bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestSign(ctx, sig.data(), &n, static_cast<const unsigned char*>(data), len) == 1;
    EVP_MD_CTX_free(ctx);
    sig.resize(ok ? n : 0);
    return sig;
}

bool libraryVerifies(EVP_PKEY* key, const Bytes& sig, const void* data, std::size_t len)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok =
        ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, sig.data(), sig.size(), static_cast<const unsigned char*>(data), len) == 1;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();
    return ok;
}

class DigestKeyKinds : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
    void TearDown() override { ERR_clear_error(); }
};

} // namespace

// Every key kind hashes with its type's digest (split updates equal the library's one-shot digest),
// signs a given hash and the accumulated digest, and checks both; a changed signature or changed
// data fails with the verification status. For RSA and EC keys the signatures are the standard
// ones: the crypto library checks what the context signs, and the context checks what the library
// signs. A used-up context answers statuses until it is bound again.
TEST_F(DigestKeyKinds, EachKindHashesSignsAndVerifies)
{
    const std::size_t len = std::strlen(kData);
    for (const KeyKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TestPkey key = kind.make();
        ASSERT_TRUE(key);
        TKvoEVP_MD md;
        ASSERT_TRUE(md.setEVP_PKEY(key.get()));
        ASSERT_TRUE(md.isGood());
        EXPECT_EQ(EVP_MD_get_type(kind.digest()), EVP_MD_get_type(md.md()));
        EXPECT_EQ(key.get(), md.getEVP_PKEY());

        // The digest, fed in two pieces, then started again and fed once.
        ASSERT_TRUE(md.init());
        ASSERT_TRUE(md.update(kData, 5));
        ASSERT_TRUE(md.update(kData + 5, static_cast<int>(len - 5)));
        ASSERT_TRUE(md.final(nullptr, nullptr));
        const Bytes expected = digestOf(kind.digest(), kData, len);
        ASSERT_EQ(expected.size(), md.lastLength());
        EXPECT_EQ(expected, Bytes(md.buffer(), md.buffer() + md.lastLength()));
        ASSERT_TRUE(md.init());
        ASSERT_TRUE(md.update(kData, static_cast<int>(len)));
        Bytes hash(EVP_MAX_MD_SIZE);
        unsigned hashLen = 0;
        ASSERT_TRUE(md.final(hash.data(), &hashLen));
        hash.resize(hashLen);
        EXPECT_EQ(expected, hash);

        // A given hash: signed, the context used up, checked after binding again.
        Bytes sig(1024);
        unsigned sigLen = static_cast<unsigned>(sig.size());
        ASSERT_EQ(0u, md.signHash(hash.data(), hashLen, sig.data(), &sigLen));
        sig.resize(sigLen);
        EXPECT_FALSE(md.isGood());
        EXPECT_TRUE(md.init());
        EXPECT_FALSE(md.update(kData, 1));
        EXPECT_FALSE(md.final(nullptr, nullptr));
        unsigned again = 1024;
        Bytes room(again);
        EXPECT_EQ(KVO_E_SIGN, md.signHash(hash.data(), hashLen, room.data(), &again));
        EXPECT_EQ(KVO_E_SIGN, md.sign(room.data(), &again));
        EXPECT_EQ(KVO_E_VERIFY, md.verify(sig.data(), sigLen));
        EXPECT_EQ(KVO_E_VERIFY, md.verifyHash(hash.data(), hashLen, sig.data(), sigLen));

        ASSERT_TRUE(md.setEVP_PKEY(key.get()));
        Bytes flipped = sig;
        flipped[flipped.size() / 2] ^= 0x01;
        EXPECT_EQ(KVO_E_VERIFY, md.verifyHash(hash.data(), hashLen, flipped.data(), sigLen));
        EXPECT_TRUE(md.isGood()); // a failed check leaves the context as it was
        EXPECT_EQ(0u, md.verifyHash(hash.data(), hashLen, sig.data(), sigLen));
        EXPECT_FALSE(md.isGood());

        // The accumulated digest: signed, then checked over the same and over changed data.
        ASSERT_TRUE(md.setEVP_PKEY(key.get()));
        ASSERT_TRUE(md.update(kData, static_cast<int>(len)));
        Bytes whole(1024);
        unsigned wholeLen = static_cast<unsigned>(whole.size());
        ASSERT_EQ(0u, md.sign(whole.data(), &wholeLen));
        whole.resize(wholeLen);
        ASSERT_TRUE(md.setEVP_PKEY(key.get()));
        ASSERT_TRUE(md.update(kData, static_cast<int>(len)));
        EXPECT_EQ(0u, md.verify(whole.data(), wholeLen));
        ASSERT_TRUE(md.setEVP_PKEY(key.get()));
        ASSERT_TRUE(md.update(kData, static_cast<int>(len - 1)));
        EXPECT_EQ(KVO_E_VERIFY, md.verify(whole.data(), wholeLen));

        if (kind.dstu) {
            continue;
        }
        EXPECT_TRUE(libraryVerifies(key.get(), sig, kData, len));
        EXPECT_TRUE(libraryVerifies(key.get(), whole, kData, len));
        const Bytes theirs = librarySignature(key.get(), kData, len);
        ASSERT_FALSE(theirs.empty());
        ASSERT_TRUE(md.setEVP_PKEY(key.get()));
        EXPECT_EQ(0u,
                  md.verifyHash(hash.data(), hashLen, theirs.data(), static_cast<unsigned>(theirs.size())));
        ASSERT_TRUE(md.setEVP_PKEY(key.get()));
        ASSERT_TRUE(md.update(kData, static_cast<int>(len)));
        EXPECT_EQ(0u, md.verify(theirs.data(), static_cast<unsigned>(theirs.size())));
    }
}

// A key whose type signs no hash (an Ed25519 key signs whole messages, an X25519 key does not sign)
// is refused where it is bound; every later call answers false or a status.
TEST_F(DigestKeyKinds, KeysTheContextCannotServeAreRefusedAtBinding)
{
    for (const char* type : {"ED25519", "X25519"}) {
        SCOPED_TRACE(type);
        TestPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, type));
        ASSERT_TRUE(key);
        TKvoEVP_MD md;
        EXPECT_FALSE(md.setEVP_PKEY(key.get()));
        EXPECT_FALSE(md.isGood());
        EXPECT_EQ(nullptr, md.md());
        EXPECT_EQ(0, md.nid());
        EXPECT_TRUE(md.init());
        EXPECT_FALSE(md.update(kData, 3));
        EXPECT_FALSE(md.final(nullptr, nullptr));
        unsigned char hash[32] = {1, 2, 3};
        unsigned char sig[256] = {};
        unsigned sigLen = sizeof sig;
        EXPECT_EQ(KVO_E_SIGN, md.sign(sig, &sigLen));
        EXPECT_EQ(KVO_E_VERIFY, md.verify(sig, 64));
        sigLen = sizeof sig;
        EXPECT_EQ(KVO_E_SIGN, md.signHash(hash, sizeof hash, sig, &sigLen));
        EXPECT_EQ(KVO_E_VERIFY, md.verifyHash(hash, sizeof hash, sig, 64));

        // The context is bound again to a key it serves and works.
        TestPkey ec = generateEcKey();
        ASSERT_TRUE(md.setEVP_PKEY(ec.get()));
        EXPECT_TRUE(md.update(kData, 3));
        EXPECT_TRUE(md.final(nullptr, nullptr));
        EXPECT_EQ(32, md.lastLength());

        // The container context answers its own status for such a certificate.
        TKvo509 cert;
        prepareCert(cert, type, key.get(), false);
        TKvo509Csp csp;
        TKvoSign anySig;
        ASSERT_EQ(0u, anySig.setData(sig, 64));
        EXPECT_EQ(KVO_E_CRYPTO_INIT, csp.verifyData(kData, 3, anySig, &cert));
    }
}

// verifyData with the certificate of each key kind: the signer's signature verifies, a changed
// byte of the data or of the signature fails with 0xC0800021. The RSA and EC signatures are made by
// the crypto library on its own; the DSTU 4145 one by the signer's container.
TEST_F(DigestKeyKinds, VerifyDataTakesEveryKeyKind)
{
    const std::size_t len = std::strlen(kData);
    for (const KeyKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TestCsp signer(kind.make());
        ASSERT_NE(nullptr, signer.key());
        TKvo509 cert;
        prepareCert(cert, kind.name, signer.key(), false);
        TKvoSign sig;
        if (kind.dstu) {
            ASSERT_EQ(0u, signer.get()->signData(kData, static_cast<unsigned>(len), sig));
        } else {
            const Bytes theirs = librarySignature(signer.key(), kData, len);
            ASSERT_FALSE(theirs.empty());
            ASSERT_EQ(0u, sig.setData(theirs.data(), static_cast<int>(theirs.size())));
        }

        TKvo509Csp csp;
        EXPECT_EQ(0u, csp.verifyData(kData, static_cast<unsigned>(len), sig, &cert));
        std::string changed(kData);
        changed[2] ^= 0x01;
        EXPECT_EQ(KVO_E_VERIFY, csp.verifyData(changed.data(), static_cast<unsigned>(len), sig, &cert));
        TKvoSign flipped(sig);
        flipped.buffPtr()[flipped.getSize() / 2] ^= 0x10;
        EXPECT_EQ(KVO_E_VERIFY, csp.verifyData(kData, static_cast<unsigned>(len), flipped, &cert));
        // The context serves the next key after the last check used it up.
        EXPECT_EQ(0u, csp.verifyData(kData, static_cast<unsigned>(len), sig, &cert));
    }

    // A container may hold an RSA signing key: signData gives the standard signature of the data.
    TestCsp rsa(generateRsaKey(2048));
    TKvo509 rsaCert;
    prepareCert(rsaCert, "RSA signer", rsa.key(), false);
    TKvoSign own;
    ASSERT_EQ(0u, rsa.get()->signData(kData, static_cast<unsigned>(len), own));
    EXPECT_TRUE(libraryVerifies(rsa.key(), Bytes(own.buffPtr(), own.buffPtr() + own.getSize()), kData, len));
    TKvo509Csp checker;
    EXPECT_EQ(0u, checker.verifyData(kData, static_cast<unsigned>(len), own, &rsaCert));

    // The RSA and EC certificates of the test data, with a signature of another key.
    TestCsp dstu(generateDstuKey());
    TKvoSign foreign;
    ASSERT_EQ(0u, dstu.get()->signData(kData, static_cast<unsigned>(len), foreign));
    for (const char* file : {"cert_rsa_ca.pem", "cert_ec_noski.pem"}) {
        SCOPED_TRACE(file);
        TKvo509 cert;
        ASSERT_TRUE(cert.read(TCString(certData(file).c_str())));
        TKvo509Csp csp;
        EXPECT_EQ(KVO_E_VERIFY, csp.verifyData(kData, static_cast<unsigned>(len), foreign, &cert));
    }
}
