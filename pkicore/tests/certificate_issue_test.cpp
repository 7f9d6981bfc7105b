// Issuing certificates: DSTU 4145 certificates self-issued and issued here verify through the
// crypto library and fail after one flipped byte; authority refusals, start certificates,
// validity clamping and the issuer's extensions.
#include <pkicore/objects/x509/TKvo509.h>

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/status_codes.h>
#include <baselib/udate.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/tz_scope.h>

#include "cert_fixture.h"

namespace {

constexpr long kDay = 86400;

class CertificateIssue : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

std::string text(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

// The crypto library's own check of the certificate's signature with key, after a DER round trip
// (what a peer receives).
int opensslVerify(const std::vector<unsigned char>& der, EVP_PKEY* key)
{
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (x == nullptr) {
        return -2;
    }
    const int r = X509_verify(x, key);
    X509_free(x);
    return r;
}

// A self-issued DSTU 4145 CA in its own context (the context keeps what it stores).
struct DstuRoot
{
    explicit DstuRoot(const char* cn = "DSTU Root", bool withKeyId = true) : ctx(generateDstuKey())
    {
        prepareCert(cert, cn, ctx.key(), true, withKeyId);
        const long now = static_cast<long>(std::time(nullptr));
        status = cert.mkSelfIssued(ctx, now - 10 * kDay, now + 365 * kDay);
        cert.setCSP(ctx);
    }
    TestCsp ctx;
    TKvo509 cert;
    KvoStatus status = 0;
};

// A DSTU 4145 certificate self-issued here carries its own name as issuer and its key
// identifier as authority key, is stored in the context's container, and verifies through the
// crypto library with the engine; one flipped byte anywhere in the signed part or the signature
// makes that check fail.
TEST_F(CertificateIssue, SelfIssuedDstuCertificateVerifiesThroughTheCryptoLibrary)
{
    DstuRoot root;
    ASSERT_EQ(0u, root.status);
    ASSERT_EQ(1u, root.ctx.stored().size());
    EXPECT_TRUE(root.cert.isSelfIssued());
    EXPECT_TRUE(root.cert.isSelfSigned());
    EXPECT_TRUE(root.cert.isRootCA());
    EXPECT_EQ(text(root.cert.getKeyID().toHex(false)), text(root.cert.getIssuerKeyID().toHex(false)));
    EXPECT_EQ(0, root.cert.x509verify(&root.cert));

    const std::vector<unsigned char> der = derOf(root.cert);
    ASSERT_FALSE(der.empty());
    EXPECT_EQ(der, derOf(*static_cast<TKvo509*>(root.ctx.stored()[0].get())));
    EXPECT_EQ(1, opensslVerify(der, root.ctx.key()));
    for (const size_t at : {size_t{20}, der.size() / 2, der.size() - 3}) {
        SCOPED_TRACE(at);
        std::vector<unsigned char> flipped = der;
        flipped[at] ^= 0x04;
        EXPECT_NE(1, opensslVerify(flipped, root.ctx.key()));
    }
}

// A start time on today's date becomes the moment of issuing; an earlier day is kept. The times
// are instants in every zone: east of UTC a certificate must not start hours early, west of it a
// certificate issued now must not be not yet valid.
TEST_F(CertificateIssue, SelfIssuedStartTimeToday)
{
    TestCsp ctx(generateDstuKey());
    for (const char* zone : {"UTC", "Europe/Kyiv", "Etc/GMT+12", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        TzScope tz(zone);
        TKvo509 cert;
        prepareCert(cert, "Today", ctx.key(), false);
        const long before = static_cast<long>(std::time(nullptr));
        ASSERT_EQ(0u, cert.mkSelfIssued(ctx, today(false), before + 30 * kDay));
        EXPECT_GE(cert.getNotBefore_time(false), before);
        EXPECT_LE(cert.getNotBefore_time(false), static_cast<long>(std::time(nullptr)));
        EXPECT_EQ(0, cert.checkDate());

        TKvo509 earlier;
        prepareCert(earlier, "Earlier", ctx.key(), false);
        const long lastWeek = before - 7 * kDay;
        ASSERT_EQ(0u, earlier.mkSelfIssued(ctx, lastWeek, before + 30 * kDay));
        EXPECT_EQ(lastWeek, earlier.getNotBefore_time(false));
        EXPECT_EQ(before + 30 * kDay, earlier.getNotAfter_time(false));
    }
    const long before = static_cast<long>(std::time(nullptr));
    const long lastWeek = before - 7 * kDay;

    // Without a key to sign with, nothing is signed and nothing stored.
    TestCsp empty(nullptr);
    TKvo509 unsignedCert;
    prepareCert(unsignedCert, "No key", ctx.key(), false);
    EXPECT_EQ(0xC0800019u, unsignedCert.mkSelfIssued(empty, lastWeek, before + kDay));
    EXPECT_TRUE(empty.stored().empty());
    // A container that cannot keep the certificate gives its failure.
    ctx.failStores();
    TKvo509 refused;
    prepareCert(refused, "Refused", ctx.key(), false);
    EXPECT_GE(refused.mkSelfIssued(ctx, lastWeek, before + kDay), bxl::kSeverityError);
}

// A CA issues a prepared certificate: issuer name, authority key identifier, user identifier and
// subject serialNumber are set, the signature verifies through the crypto library and through
// x509verify, and fails after a flipped byte.
TEST_F(CertificateIssue, CaIssuesAPreparedCertificate)
{
    DstuRoot root;
    ASSERT_EQ(0u, root.status);
    TestPkey userKey = generateDstuKey(3);
    TKvo509 subject;
    prepareCert(subject, "Subject", userKey.get(), false);
    ASSERT_EQ(0u, root.cert.produseCertificate(&subject, 0, 30));

    EXPECT_TRUE(subject.getIssuer().isEquivalent(*root.cert.getSubject()));
    EXPECT_EQ(text(root.cert.getKeyID().toHex(false)), text(subject.getIssuerKeyID().toHex(false)));
    EXPECT_FALSE(subject.getSubjectSerial().isEmpty());
    EXPECT_EQ(text(subject.getUserID().toHex(false)), text(subject.getSubjectSerial()));
    EXPECT_EQ(0, subject.x509verify(&root.cert));
    EXPECT_EQ(0, subject.checkDate());
    EXPECT_FALSE(subject.isSelfIssued());

    const std::vector<unsigned char> der = derOf(subject);
    EXPECT_EQ(1, opensslVerify(der, root.ctx.key()));
    EXPECT_NE(1, opensslVerify(der, userKey.get()));
    std::vector<unsigned char> flipped = der;
    flipped[der.size() / 3] ^= 0x10;
    EXPECT_NE(1, opensslVerify(flipped, root.ctx.key()));
    TKvo509 reread(flipped.data(), static_cast<int>(flipped.size()));
    EXPECT_NE(0, reread.x509verify(&root.cert));

    // The context's own certificate issues for it.
    root.ctx.setSelf(&root.cert);
    TKvo509 second;
    prepareCert(second, "Second", userKey.get(), false);
    const long now = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(0u, root.ctx.get()->produceCertificate(&second, now - kDay, now + 10 * kDay));
    EXPECT_EQ(0, second.x509verify(&root.cert));
    TestCsp noSelf(nullptr);
    EXPECT_EQ(0xC0800019u, noSelf.get()->produceCertificate(&second, now, now + kDay));
}

// Validity beyond the issuer's is clamped to it and journalled: 1 for the end, 2 when the start
// is clamped as well; an issuer without a subject key identifier adds neither authority key
// identifier nor issuer alternative name.
TEST_F(CertificateIssue, ValidityIsClampedAndIssuerExtensionsNeedAKeyId)
{
    DstuRoot root;
    TestPkey key = generateDstuKey();
    TKvo509 endOnly;
    prepareCert(endOnly, "Long", key.get(), false);
    const long now = static_cast<long>(std::time(nullptr));
    endOnly.setNotBefore(TCASN1Time(now));
    endOnly.setNotAfter(TCASN1Time(now + 1000 * kDay));
    {
        JournalRecord journal;
        EXPECT_EQ(1, endOnly.resetTimes(&root.cert));
        EXPECT_TRUE(journal.has(0x40800020u));
    }
    EXPECT_EQ(root.cert.getNotAfter_time(false), endOnly.getNotAfter_time(false));

    TKvo509 both;
    prepareCert(both, "Both", key.get(), false);
    both.setNotBefore(TCASN1Time(now - 100 * kDay));
    both.setNotAfter(TCASN1Time(now + 1000 * kDay));
    EXPECT_EQ(2, both.resetTimes(&root.cert));
    EXPECT_EQ(root.cert.getNotBefore_time(false), both.getNotBefore_time(false));
    EXPECT_EQ(0, both.resetTimes(&root.cert));
    EXPECT_EQ(-1, both.resetTimes(nullptr));

    DstuRoot bare("Bare Root", false);
    ASSERT_EQ(0u, bare.status);
    EXPECT_FALSE(bare.cert.thisAuthKeyIdent().isValid());
    TKvo509 subject;
    prepareCert(subject, "Subject", key.get(), false);
    ASSERT_EQ(0u, bare.cert.produseCertificate(&subject, 0, 30));
    EXPECT_EQ(nullptr, subject.getIssuerSubjectKeyID());
    EXPECT_EQ(nullptr, subject.getExtList()->byNid(NID_issuer_alt_name));
    EXPECT_EQ(0, subject.x509verify(&bare.cert));
}

// Authority: a key without CA rights is refused (journalled), unless it may issue start
// certificates, and then the subject is marked temporary; a start certificate never issues; a
// start certificate checks only against an issuer that may issue one, while an ordinary one is
// checked by its signature even when the issuer lacks keyCertSign.
TEST_F(CertificateIssue, AuthorityAndStartCertificates)
{
    TestPkey key = generateDstuKey();
    const long now = static_cast<long>(std::time(nullptr));

    TestCsp userCtx(generateDstuKey());
    TKvo509 user;
    prepareCert(user, "Plain User", userCtx.key(), false);
    ASSERT_EQ(0u, user.mkSelfIssued(userCtx, now - kDay, now + 100 * kDay));
    user.setCSP(userCtx);
    TKvo509 refused;
    prepareCert(refused, "Refused", key.get(), false);
    {
        JournalRecord journal;
        EXPECT_EQ(0xC0800023u, user.produseCertificate(&refused, 0, 10));
        EXPECT_TRUE(journal.has(0xC0800023u));
    }

    TestCsp raCtx(generateDstuKey());
    TKvo509 ra;
    prepareCert(ra, "Start Issuer", raCtx.key(), false);
    ra.addEKUFlag(KVO_NID_velmarIssueStartCerts);
    ASSERT_EQ(0u, ra.mkSelfIssued(raCtx, now - kDay, now + 100 * kDay));
    ra.setCSP(raCtx);
    EXPECT_TRUE(ra.issueStartCerts());
    EXPECT_FALSE(ra.isCA());
    TKvo509 start;
    prepareCert(start, "Start", key.get(), false);
    ASSERT_EQ(0u, ra.produseCertificate(&start, 0, 10));
    EXPECT_TRUE(start.isStart());
    EXPECT_EQ(0, start.x509verify(&ra));
    {
        JournalRecord journal;
        EXPECT_TRUE(start.isStart_l());
        EXPECT_TRUE(journal.has(0x80800001u));
    }

    TestCsp startCtx(generateDstuKey());
    start.setCSP(startCtx);
    TKvo509 fromStart;
    prepareCert(fromStart, "From Start", key.get(), false);
    EXPECT_EQ(0xC0800023u, start.produseCertificate(&fromStart, 0, 10));

    // Signed directly by the plain user: a start certificate is refused, an ordinary one checked.
    TKvo509 forged;
    prepareCert(forged, "Forged Start", key.get(), false);
    forged.setTemporary();
    forged.setIssuer(*user.getSubject());
    ASSERT_EQ(0, forged.sign(userCtx));
    EXPECT_EQ(0xC0800023, static_cast<unsigned>(forged.x509verify(&user)));
    forged.delTemporary();
    EXPECT_FALSE(forged.isStart());
    ASSERT_EQ(0, forged.sign(userCtx));
    EXPECT_EQ(0, forged.x509verify(&user));
    EXPECT_EQ(0xC0800023, static_cast<unsigned>(forged.x509verify(&ra)));
}

// A CA whose name repeats a type (two units) and carries no key identifiers, so that its names
// decide: it is self-issued and self-signed, a chain ends at it, and a certificate whose issuer
// lists the units in another order is taken as its; one naming another second unit is not.
TEST_F(CertificateIssue, CaWhoseNameRepeatsATypeEndsItsChain)
{
    const TKvo509Name caName = testName({{"C", "UA"}, {"OU", "Dept"}, {"OU", "Sub"}, {"CN", "Two Units CA"}});
    TestCsp ctx(generateDstuKey());
    TKvo509 root;
    prepareCert(root, "Two Units CA", ctx.key(), true, false);
    root.setSubject(caName);
    const long now = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(0u, root.mkSelfIssued(ctx, now - 10 * kDay, now + 365 * kDay));
    root.setCSP(ctx);
    ASSERT_EQ(nullptr, root.getSubjectKeyID());
    EXPECT_TRUE(root.isSelfIssued());
    EXPECT_TRUE(root.isSelfSigned());
    EXPECT_TRUE(root.isRootCA());

    TestPkey userKey = generateDstuKey(3);
    TKvo509 leaf;
    prepareCert(leaf, "Leaf", userKey.get(), false, false);
    ASSERT_EQ(0u, root.produseCertificate(&leaf, 0, 30));
    const auto supplyRoot = [](TKvo509& issuer, void* user, ASN1_OCTET_STRING*, TKvo509*) -> KvoStatus {
        issuer = *static_cast<TKvo509*>(user);
        return 0;
    };
    TCXCertsChain chain;
    EXPECT_EQ(0u, chain.load(&leaf, supplyRoot, &root));
    ASSERT_EQ(2, chain.getCount());
    EXPECT_EQ(chain.at(1), chain.getRoot());
    int failed = -5;
    EXPECT_EQ(0u, chain.verify(&failed, nullptr, nullptr));
    EXPECT_EQ(1, failed);
    EXPECT_FALSE(chain.isBroken(nullptr));

    // Signed by the CA's key under its name written another way: the crypto library's own issuer
    // test fails on the bytes, the name comparison decides.
    struct Row
    {
        const char* label;
        TKvo509Name issuer;
        unsigned expected;
    };
    const Row rows[] = {
        {"units in the other order",
         testName({{"C", "UA"}, {"OU", "Sub"}, {"OU", "Dept"}, {"CN", "Two Units CA"}}), 0u},
        {"another second unit",
         testName({{"C", "UA"}, {"OU", "Dept"}, {"OU", "Other"}, {"CN", "Two Units CA"}}), 0xC0800023u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TKvo509 other;
        prepareCert(other, "Other Leaf", userKey.get(), false, false);
        other.setIssuer(r.issuer);
        ASSERT_EQ(0, other.sign(ctx));
        EXPECT_EQ(r.expected, static_cast<unsigned>(other.x509verify(&root)));
    }
}

} // namespace
