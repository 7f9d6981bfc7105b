// PKCS#12 files written by the openssl command line read through the PFX structures, safe
// contents and bags, and the parts this library can write again come back byte for byte.
#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvPKCS12SafeContents.h>
#include <pfxlib/asn1/CTvPKCS7EncryptedData.h>
#include <pfxlib/asn1/CTvPfx.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tev;
using namespace tev::asn1;

std::shared_ptr<CTvPfx> readPfx(const CTvByteArray& der)
{
    const TvASN1ObjectPtr object = decodeDER(der);
    return CTvPfx::getInstanceSPtr(object.get());
}

// A PKCS#12 file openssl writes for a new key and self-signed certificate with the given options.
CTvByteArray makeWithOpenssl(const testsupport::TempDir& dir, const std::string& keyType,
                             const std::string& options)
{
    const std::string key = dir.file("k.pem");
    const std::string cert = dir.file("c.pem");
    const std::string p12 = dir.file("out.p12");
    std::string out;
    const std::string cmd = "openssl genpkey " + keyType + " -out '" + key + "' && openssl req -x509 -key '" +
                            key + "' -subj /CN=pfx -days 30 -out '" + cert +
                            "' && openssl pkcs12 -export -inkey '" + key + "' -in '" + cert +
                            "' -passout pass:test " + options + " -out '" + p12 + "'";
    const int rc = testsupport::runShell(cmd, &out);
    EXPECT_EQ(rc, 0) << out;
    return pfxtest::bytes(testsupport::readBytes(p12));
}

} // namespace

// The fixture from openssl 3 (PBES2 with AES and PBKDF2-HMAC-SHA-256, SHA-256 MAC): every layer
// decodes into its class, the encrypted parts stay as read, and the whole file is written back
// unchanged.
TEST(PfxOpenssl, EncryptedFileDecodesStructurally)
{
    const CTvByteArray der = pfxtest::readFixture("container.p12");
    ASSERT_GT(der.length(), 0u);
    const auto pfx = readPfx(der);
    ASSERT_TRUE(pfx->macData());
    EXPECT_EQ(pfx->macData()->macSalt().length(), 8u);
    EXPECT_EQ(pfx->macData()->iterations(), 2048);
    EXPECT_EQ(pfx->macData()->mac()->digest().length(), 32u);
    EXPECT_EQ(pfxtest::hexOf(encodeDER(*pfx)), pfxtest::hexOf(der));

    const auto safe = CTvAuthentificatedSafe::getInstanceSPtr(pfx->authSafe().get());
    ASSERT_EQ(safe->contentInfos().size(), 2u);

    const auto& certs = safe->contentInfos()[0];
    EXPECT_TRUE(certs->contentType().equals(&id_encryptedData));
    const auto encrypted = CTvPKCS7EncryptedData::getInstanceSPtr(certs->content().get());
    EXPECT_FALSE(encrypted->unprotectedAttrs());
    const auto& eci = *encrypted->encryptedContentInfo();
    EXPECT_TRUE(eci.contentType().equals(&id_data));
    EXPECT_TRUE(eci.contentEncryptionAlgorithm()->algorithmOID().equals(&id_PBES2));
    ASSERT_TRUE(eci.encryptedContent());
    EXPECT_GT(eci.encryptedContent()->bytes().length(), 100u);
    EXPECT_EQ(pfxtest::derHex(*encrypted), pfxtest::derHex(*certs->content()));

    const auto& keys = safe->contentInfos()[1];
    EXPECT_TRUE(keys->contentType().equals(&id_data));
    const auto contents = decodeSafeContents(keys->content().get());
    ASSERT_EQ(contents->bags().size(), 1u);
    const auto* shrouded = dynamic_cast<const CTvPKCS8ShroudedKeyBag*>(contents->bags()[0].get());
    ASSERT_NE(shrouded, nullptr);
    EXPECT_EQ(shrouded->bagType(), 2u);
    ASSERT_TRUE(shrouded->attributes());
    EXPECT_TRUE(shrouded->attributes()->findLocalKeyId());
    EXPECT_EQ(pfxtest::derHex(*contents),
              pfxtest::hexOf(dynamic_cast<const CTvDEROctetString&>(*keys->content()).bytes()));
}

// Files openssl writes without encryption or MAC, for an RSA and an EC key: the key bag holds the
// PKCS#8 key, the certificate bag the certificate, and the safe contents, the authenticated safe
// and the PFX are written back exactly as openssl wrote them.
TEST(PfxOpenssl, PlainFilesRoundTrip)
{
    const testsupport::TempDir dir;
    const struct
    {
        const char* name;
        const char* keyType;
        const char* keyOid;
    } rows[] = {
        {"RSA", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "1.2.840.113549.1.1.1"},
        {"EC", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "1.2.840.10045.2.1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const CTvByteArray der = makeWithOpenssl(dir, r.keyType, "-keypbe NONE -certpbe NONE -nomac");
        ASSERT_GT(der.length(), 0u);
        const auto pfx = readPfx(der);
        EXPECT_FALSE(pfx->macData());
        EXPECT_EQ(pfxtest::hexOf(encodeDER(*pfx)), pfxtest::hexOf(der));

        const auto safe = CTvAuthentificatedSafe::getInstanceSPtr(pfx->authSafe().get());
        int keys = 0;
        int certs = 0;
        for (const auto& info : safe->contentInfos()) {
            ASSERT_TRUE(info->contentType().equals(&id_data));
            const auto contents = decodeSafeContents(info->content().get());
            EXPECT_EQ(pfxtest::derHex(*contents),
                      pfxtest::hexOf(dynamic_cast<const CTvDEROctetString&>(*info->content()).bytes()));
            for (const auto& bag : contents->bags()) {
                if (const auto* k = dynamic_cast<const CTvPKCS12KeyBag*>(bag.get())) {
                    ++keys;
                    EXPECT_EQ(k->privateKeyInfo()->getAlgorithm()->algorithmOID().toText(), r.keyOid);
                    EXPECT_FALSE(k->privateKeyInfo()->getPublicKey());
                } else if (const auto* c = dynamic_cast<const CTvPKCS12CertBag*>(bag.get())) {
                    ++certs;
                    ASSERT_TRUE(c->certificate());
                    EXPECT_EQ(c->certificate()->tbsCertificate().subject()->names().size(), 1u);
                }
            }
        }
        EXPECT_EQ(keys, 1);
        EXPECT_EQ(certs, 1);
    }
}
