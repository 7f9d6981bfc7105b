// CRLs issued through a key-container context: the refusals before anything is changed, and (with
// certificates) lists numbered 1 then 2, a delta after its base, all checked by OpenSSL.
#include <pkicore/objects/crl/TKvoCrl.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <baselib/status_codes.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "cert_fixture.h"
#include "test_csp.h"

TEST(CrlIssue, RefusalsLeaveTheListAsItWas)
{
    TKvoCrl crl;
    crl.addRev(TKvo509Rev(TCASN1Integer(5L), TCASN1Time(1735689600L)));
    crl.setModified(false);
    EXPECT_EQ(crl.issue(nullptr, 0, 0), static_cast<int>(0xC0800025u));

    TestCsp noCert(generateEcKey());
    EXPECT_EQ(crl.issue(noCert, 0, 0), static_cast<int>(0xC080002Bu));

    // An issuer certificate that has expired is refused.
    TestCsp expiredCtx(generateRsaKey(1024));
    TKvo509 plain;
    prepareCert(plain, "Expired CA", expiredCtx.key(), true);
    const long now = static_cast<long>(std::time(nullptr));
    ASSERT_LT(plain.mkSelfIssued(expiredCtx, now - 20 * 86400, now - 10 * 86400), bxl::kSeverityError);
    expiredCtx.setSelf(&plain);
    EXPECT_EQ(crl.issue(expiredCtx, 0, 0), static_cast<int>(0xC080002Du));
    EXPECT_FALSE(crl.modified());
    EXPECT_TRUE(crl.crlNumber().empty());
    EXPECT_EQ(crl.x509Sign(nullptr), static_cast<int>(0xC0800005u));
    // The context bound the certificate to itself; a certificate without context has none to use.
    EXPECT_EQ(plain.getCSP(), expiredCtx.get());
    EXPECT_EQ(crl.x509Sign(&plain), static_cast<int>(0xC080002Du));
    TKvo509 unbound;
    EXPECT_EQ(crl.x509Sign(&unbound), static_cast<int>(0xC0800025u));

    TestCsp noKey(nullptr);
    EXPECT_EQ(crl.sign(noKey), static_cast<int>(0xC0800020u));
    EXPECT_EQ(crl.sign(nullptr), static_cast<int>(0xC0800025u));
}

namespace {

constexpr long kYear = 365L * 86400;

std::string crlData(const char* name)
{
    return std::string(KVO_TEST_DATA) + "/crl/" + name;
}

// openssl's own check of the file's signature against the CA certificate file.
void expectOpensslVerifies(const std::string& path, const std::string& caFile)
{
    std::string out;
    EXPECT_EQ(testsupport::runShell(
                  "openssl crl -noout -inform DER -in '" + path + "' -CAfile '" + caFile + "'", &out),
              0)
        << out;
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
}

long crlNumberOf(const std::string& path)
{
    std::string out;
    testsupport::runShell("openssl crl -noout -crlnumber -inform DER -in '" + path + "'", &out);
    const auto eq = out.find('=');
    return eq == std::string::npos ? -1 : std::stol(out.substr(eq + 1), nullptr, 16);
}

} // namespace

TEST(CrlIssue, BaseThenDeltaVerifyThroughOpenssl)
{
    // The issuer: an RSA CA in its own container (the openssl command checks RSA signatures).
    testsupport::TempDir dir;
    TestCsp csp(generateRsaKey());
    ASSERT_NE(csp.key(), nullptr);
    TKvo509 ca;
    prepareCert(ca, "CRL CA", csp.key(), true);
    ASSERT_LT(ca.mkSelfIssued(csp, static_cast<long>(std::time(nullptr)) - 86400,
                              static_cast<long>(std::time(nullptr)) + kYear),
              bxl::kSeverityError);
    csp.setSelf(&ca);
    const std::string caFile = dir.file("ca.pem");
    ASSERT_TRUE(ca.write(TCString(caFile.c_str()), true));

    TKvoCrl base;
    base.addRev(TKvo509Rev(TCASN1Integer(0x1001L), TCASN1Time(1735689600L)));
    const long now = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(base.issue(csp, now + kYear, now), 0);
    ASSERT_NE(base.getIssuerCrt(), nullptr);
    EXPECT_EQ(base.getIssuerCrt()->getKeyID(), ca.getKeyID());
    EXPECT_EQ(base.longNumber(), 1);
    EXPECT_EQ(base.getKeyID(), ca.getKeyID());
    const std::string first = dir.file("first.crl");
    ASSERT_TRUE(base.write(first.c_str(), false));
    expectOpensslVerifies(first, caFile);
    EXPECT_EQ(crlNumberOf(first), 1);
    EXPECT_EQ(base.x509verify(&ca), 0);

    ASSERT_EQ(base.issue(csp, 0, 0), 0);
    EXPECT_EQ(base.longNumber(), 2);
    EXPECT_FALSE(base.isOrdered());
    const std::string second = dir.file("second.crl");
    ASSERT_TRUE(base.write(second.c_str(), false));
    expectOpensslVerifies(second, caFile);
    EXPECT_EQ(crlNumberOf(second), 2);

    // The delta issued after its base: numbered above it and naming it.
    TKvoCrl delta;
    ASSERT_TRUE(base.assignDeltaCrl(&delta));
    TKvo509Rev hold(TCASN1Integer(0x2002L), TCASN1Time(now));
    hold.setReason(6);
    delta.addRev(hold);
    ASSERT_EQ(delta.issue(csp, now + 3600, now), 0);
    EXPECT_EQ(delta.longNumber(), 3);
    EXPECT_EQ(delta.getBaseCrlNumber().getLong(), 2);
    EXPECT_EQ(delta.getDBIDStr(), base.getDBIDStr());
    const std::string deltaFile = dir.file("delta.crl");
    ASSERT_TRUE(delta.write(deltaFile.c_str(), false));
    expectOpensslVerifies(deltaFile, caFile);
    std::string out;
    testsupport::runShell("openssl crl -noout -text -inform DER -in '" + deltaFile + "'", &out);
    EXPECT_NE(out.find("Delta CRL Indicator: critical"), std::string::npos) << out;
    EXPECT_EQ(base.getCurrentReason(TCASN1Integer(0x2002L), nullptr), 6);

    // The base's next issue goes above the delta and moves the delta's base number with it.
    ASSERT_EQ(base.issue(csp, 0, 0), 0);
    EXPECT_EQ(base.longNumber(), 4);
    EXPECT_EQ(delta.getBaseCrlNumber().getLong(), 4);
}

TEST(CrlIssue, CheckAgainstACertificate)
{
    TKvoCrl crl(TCString(crlData("gencrl.der").c_str()));
    TKvo509 ca(TCString(crlData("ca_cert.pem").c_str()));
    EXPECT_EQ(crl.x509verify(&ca), 0);
    // Same name and key, but no right to sign CRLs.
    TKvo509 noRight(TCString(crlData("ca_no_crl_sign.pem").c_str()));
    ASSERT_FALSE(noRight.empty());
    EXPECT_EQ(crl.x509verify(&noRight), static_cast<int>(0xC0800023u));
    // A certificate of another subject did not issue it.
    TKvo509 other(TCString((std::string(KVO_TEST_DATA) + "/cert_ec_noski.pem").c_str()));
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(crl.x509verify(&other), static_cast<int>(0xC0800023u));
    EXPECT_EQ(crl.x509verify(nullptr), static_cast<int>(0xC0800005u));

    // An issuer whose certificate cannot sign CRLs is refused before anything changes.
    TestCsp csp(generateRsaKey(1024));
    TKvo509 noCrlSign;
    prepareCert(noCrlSign, "No CRL right", csp.key(), false);
    const long now = static_cast<long>(std::time(nullptr));
    ASSERT_LT(noCrlSign.mkSelfIssued(csp, now - 86400, now + 86400), bxl::kSeverityError);
    csp.setSelf(&noCrlSign);
    EXPECT_EQ(crl.issue(csp, 0, 0), static_cast<int>(0xC0800023u));
    EXPECT_EQ(crl.longNumber(), 7);
}

class CrlIssueDstu : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

TEST_F(CrlIssueDstu, SignedListVerifiesWithTheIssuerKey)
{
    TestPkey key = generateDstuKey();
    ASSERT_NE(key, nullptr);
    EVP_PKEY* pub = key.get();
    TestCsp csp(std::move(key));
    TKvo509 ca;
    prepareCert(ca, "DSTU CRL issuer", pub, true);
    const long now = static_cast<long>(std::time(nullptr));
    ASSERT_LT(ca.mkSelfIssued(csp, now, now + kYear), bxl::kSeverityError);
    csp.setSelf(&ca);

    TKvoCrl crl;
    crl.addRev(TKvo509Rev(TCASN1Integer(77L), TCASN1Time(now)));
    ASSERT_EQ(crl.issue(csp, now + 3600, now), 0);
    EXPECT_EQ(crl.x509verify(&ca), 0);
    // OpenSSL's own check with the issuer's public key, then one flipped signature bit.
    EXPECT_EQ(X509_CRL_verify(crl.get(false), ca.getPubKey()->get()), 1);
    X509_CRL* copy = crl.get(true);
    const ASN1_BIT_STRING* sig = nullptr;
    X509_CRL_get0_signature(copy, &sig, nullptr);
    const_cast<ASN1_BIT_STRING*>(sig)->data[5] ^= 0x01;
    EXPECT_NE(X509_CRL_verify(copy, ca.getPubKey()->get()), 1);
    X509_CRL_free(copy);
}
