// Certificate state: status by validity, start and revocation; expiry warnings; role flags and
// rights; the same issuing CA; fingerprints; the key-agreement key; user identifiers; the view.
#include <pkicore/objects/x509/TKvo509.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/udate.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/tz_scope.h>

#include "cert_fixture.h"

namespace {

constexpr long kDay = 86400;

class CertificateState : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

std::string text(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

long now()
{
    return static_cast<long>(std::time(nullptr));
}

// An unsigned certificate valid from `from` to `to` (offsets from now in seconds).
void timed(TKvo509& cert, long from, long to)
{
    cert.setSubject(testName({{"CN", "Timed"}}));
    cert.setNotBefore(TCASN1Time(now() + from));
    cert.setNotAfter(TCASN1Time(now() + to));
}

// Status by validity, refined for start and revoked certificates; the database form keeps the
// validity status and marks a hold with bit 0x100; the date rule agrees.
TEST_F(CertificateState, StatusTable)
{
    struct Row
    {
        const char* name;
        long from;
        long to;
        bool start;
        int reason;
        long status;
        long dbStatus;
    };
    const Row rows[] = {
        {"valid", -kDay, kDay, false, -1, 0x2002, 0x2002},
        {"not yet valid", kDay, 2 * kDay, false, -1, 0x2001, 0x2001},
        {"expired", -2 * kDay, -kDay, false, -1, 0x2006, 0x2006},
        {"valid start", -kDay, kDay, true, -1, 0x2008, 0x2002},
        {"valid start on hold", -kDay, kDay, true, 6, 0x2004, 0x2102},
        {"valid revoked", -kDay, kDay, false, 1, 0x2005, 0x2005},
        {"expired revoked", -2 * kDay, -kDay, false, 1, 0x2006, 0x2005},
        {"expired on hold", -2 * kDay, -kDay, false, 6, 0x2006, 0x2106},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvo509 cert;
        timed(cert, r.from, r.to);
        if (r.start) {
            cert.setTemporary();
        }
        cert.setRevoked(r.reason, 1000);
        EXPECT_EQ(r.status, cert.getStatus());
        EXPECT_EQ(r.status, *cert.status());
        EXPECT_EQ(r.dbStatus, cert.getDBStatus());
        EXPECT_EQ(cert.getDefStatus(), certStateByDate(&cert));
        EXPECT_FALSE(cert.getStatusText(false).isEmpty());
    }
    EXPECT_EQ(0, certStateByDate(nullptr));
    TKvo509 fresh;
    EXPECT_EQ("Не определенный статус", text(fresh.getStatusText(false)));
}

// Revocation: reason 8 or a negative reason clears, the current reason changes nothing (not even
// the date), a zero date means the start of today.
TEST_F(CertificateState, RevocationState)
{
    TKvo509 cert;
    EXPECT_FALSE(cert.isRevoked());
    cert.setRevoked(1, 5000);
    EXPECT_TRUE(cert.isRevoked());
    EXPECT_EQ(5000, cert.getRevokedDate().toTime_t(false));
    cert.setRevoked(1, 9000);
    EXPECT_EQ(5000, cert.getRevokedDate().toTime_t(false));
    cert.setRevoked(6, 0);
    EXPECT_EQ(6, cert.getRevokedReason());
    EXPECT_EQ(today(false), cert.getRevokedDate().toTime_t(false));
    cert.setRevoked(8, 7000);
    EXPECT_FALSE(cert.isRevoked());
    cert.setRevoked(3, 7000);
    cert.setRevoked(-5, 0);
    EXPECT_FALSE(cert.isRevoked());
}

// Expiry warnings count whole local days: a certificate ending later today is not yet expired,
// one that ended before today's midnight is; -1 takes the profile's period (14 days without a
// profile). The journalled forms differ by code and word.
TEST_F(CertificateState, ExpiryWarnings)
{
    const TzScope tz("Europe/Kyiv");
    const long midnight = today(false);
    struct Row
    {
        const char* name;
        long notAfter;
        int days;
        bool expired;
    };
    const Row rows[] = {
        {"ends later today", midnight + kDay - 60, 0, false},
        {"ended before today's midnight", midnight - 60, 0, true},
        {"ten days left, default period", midnight + 10 * kDay, -1, true},
        {"twenty days left, default period", midnight + 20 * kDay, -1, false},
        {"ten days left, five-day period", midnight + 10 * kDay, 5, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvo509 cert;
        cert.setNotBefore(TCASN1Time(midnight - 30 * kDay));
        cert.setNotAfter(TCASN1Time(r.notAfter));
        EXPECT_EQ(r.expired, cert.isExpired(r.days));
    }
    TKvo509 ended;
    ended.setSubject(testName({{"CN", "Ended"}}));
    ended.setNotAfter(TCASN1Time(midnight - kDay));
    {
        JournalRecord journal;
        EXPECT_TRUE(ended.isExpired_l(0));
        ASSERT_EQ(1u, JournalRecord::lines().size());
        EXPECT_EQ(0xC080001Fu, JournalRecord::lines()[0].first);
        EXPECT_NE(std::string::npos, JournalRecord::lines()[0].second.find("окончил"));
    }
    {
        JournalRecord journal;
        EXPECT_TRUE(ended.isExpired_l(30));
        ASSERT_EQ(1u, JournalRecord::lines().size());
        EXPECT_EQ(0x80800002u, JournalRecord::lines()[0].first);
        EXPECT_NE(std::string::npos, JournalRecord::lines()[0].second.find("окончит"));
    }
    TKvo509 fine;
    fine.setNotAfter(TCASN1Time(midnight + 100 * kDay));
    JournalRecord journal;
    EXPECT_FALSE(fine.isExpired_l(0));
    EXPECT_TRUE(JournalRecord::lines().empty());
}

// Role flags and rights of the openssl fixtures: the root is a CA, root and CRL issuer; the leaf
// signs, agrees keys and stamps time; a certificate without key usage gets no usage rights (the
// crypto library would report every bit).
TEST_F(CertificateState, FlagsAndRightsOfFixtures)
{
    TKvo509 ca{TCString(certData("cert_rsa_ca.pem").c_str())};
    TKvo509 leaf{TCString(certData("cert_rsa_leaf.der").c_str())};
    TKvo509 bare{TCString(certData("cert_ec_noski.pem").c_str())};

    const unsigned caFlags = ca.getFlags();
    EXPECT_EQ(0x3000001u, caFlags & 0x3000001u);
    EXPECT_NE(0u, caFlags & kvoRfRoot);
    EXPECT_NE(0u, caFlags & kvoRfIssueCrls);
    EXPECT_TRUE(ca.isCA());
    EXPECT_TRUE(ca.canSign(true));
    EXPECT_TRUE(ca.isRootCA());
    EXPECT_TRUE(ca.issueStartCerts());

    const unsigned leafFlags = leaf.getFlags();
    EXPECT_EQ(0u, leafFlags & (kvoRfIssueCerts | kvoRfRoot | kvoRfIssueCrls));
    EXPECT_NE(0u, leafFlags & kvoRfTimeStamps);
    EXPECT_NE(0u, leafFlags & kvoRfSign);
    EXPECT_NE(0u, leafFlags & kvoRfKeyAgreement);
    EXPECT_FALSE(leaf.isCA());
    EXPECT_FALSE(leaf.canSign(false));
    EXPECT_TRUE(leaf.isActiveEncodeKey());
    EXPECT_TRUE(leaf.getKindDescirption(false).isEmpty());

    EXPECT_EQ(0u, bare.getOSSLKeyUsage());
    EXPECT_EQ(0u, bare.getOSSLExtKeyUsage());
    EXPECT_EQ(0u, bare.getFlags() & (kvoRfSign | kvoRfKeyAgreement | kvoRfIssueCrls));
    EXPECT_FALSE(bare.canSign(true));
    EXPECT_TRUE(bare.isSelfSigned());
    EXPECT_FALSE(bare.isRootCA());

    TKvo509 none{TCString(certData("missing.crt").c_str())};
    EXPECT_EQ(0u, none.getFlags());
    EXPECT_FALSE(none.isCA());
    EXPECT_FALSE(none.canSign(false));
}

// The same CA: equal issuer key identifiers (two empty ones too), else the same CA code in the
// issuers' serialNumber after "UA-" and before the next '-'.
TEST_F(CertificateState, IssuedBySameCA)
{
    struct Row
    {
        const char* name;
        const char* aki1;
        const char* serial1;
        const char* aki2;
        const char* serial2;
        bool same;
    };
    const Row rows[] = {
        {"equal key identifiers", "0A0B", "UA-1-1", "0A0B", "UA-2-1", true},
        {"no key identifiers, no serials", nullptr, nullptr, nullptr, nullptr, true},
        {"same code, other branch", "01", "UA-12345678-01", "02", "ua-12345678-02", true},
        {"other code", "01", "UA-111-01", "02", "UA-222-01", false},
        {"code without prefix", "01", "12345678-01", "02", "UA-12345678", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvo509 a;
        TKvo509 b;
        for (auto [cert, aki, serial] :
             {std::tuple{&a, r.aki1, r.serial1}, std::tuple{&b, r.aki2, r.serial2}}) {
            if (serial != nullptr) {
                cert->setIssuer(testName({{"CN", "CA"}, {"serialNumber", serial}}));
            }
            if (aki != nullptr) {
                AUTHORITY_KEYID* id = AUTHORITY_KEYID_new();
                id->keyid = ASN1_OCTET_STRING_new();
                TCASN1OctetString bytes;
                bytes.fromHex(TCString(aki));
                ASN1_OCTET_STRING_set(id->keyid, bytes.getData(), bytes.getLength());
                cert->addV3ext(x509v3ext(NID_authority_key_identifier, id, false), true);
                AUTHORITY_KEYID_free(id);
            }
        }
        EXPECT_EQ(r.same, a.issuedBySameCA(&b));
        EXPECT_EQ(r.same, b.issuedBySameCA(&a));
    }
}

// The fingerprint is the GOST 34.311 hash of the public-key bits as 32 groups of a blank and two
// upper-case digits, whatever digest is passed; it matches the object base's public-key hash.
TEST_F(CertificateState, Fingerprint)
{
    TKvo509 ca{TCString(certData("cert_rsa_ca.pem").c_str())};
    const std::string fp = text(ca.fingerprint(EVP_sha1()));
    ASSERT_EQ(96u, fp.size());
    for (size_t i = 0; i < fp.size(); i += 3) {
        EXPECT_EQ(' ', fp[i]);
        for (size_t k = 1; k <= 2; ++k) {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(fp[i + k])) != 0 &&
                        !std::islower(fp[i + k]));
        }
    }
    EXPECT_EQ(fp, text(ca.fingerprint(nullptr)));
    unsigned char raw[32];
    ASSERT_TRUE(ca.gTumbprint(raw));
    const TCASN1OctetString hash = ca.getPubKeyHesh(false);
    ASSERT_EQ(32, hash.getLength());
    EXPECT_EQ(0, std::memcmp(raw, hash.getData(), 32));
    TKvo509 none{TCString(certData("missing.crt").c_str())};
    EXPECT_TRUE(none.fingerprint(nullptr).isEmpty());
}

// The key-agreement key of the ENCODE_key extension: its bytes with the needed length, false and
// the needed length when the room is too small, false without the extension.
TEST_F(CertificateState, KeyAgreementKey)
{
    TKvo509 cert{TCString(certData("cert_ec_noski.pem").c_str())};
    unsigned len = 64;
    unsigned char buf[64];
    EXPECT_FALSE(cert.getDHPubKey(buf, len));
    EXPECT_EQ(nullptr, cert.getDHPubKey());

    const unsigned char value[] = {0x04, 0x05, 0x11, 0x22, 0x33, 0x44, 0x55};
    X509_PUBKEY* pub = X509_PUBKEY_new();
    unsigned char* bits = static_cast<unsigned char*>(OPENSSL_memdup(value, sizeof value));
    ASSERT_EQ(1, X509_PUBKEY_set0_param(pub, OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_UNDEF, nullptr,
                                        bits, sizeof value));
    cert.addV3ext(x509v3ext(KVO_NID_ENCODE_key, pub, false), true);
    X509_PUBKEY_free(pub);
    ASSERT_NE(nullptr, cert.getDHPubKey());
    len = 3;
    EXPECT_FALSE(cert.getDHPubKey(buf, len));
    EXPECT_EQ(5u, len);
    len = sizeof buf;
    ASSERT_TRUE(cert.getDHPubKey(buf, len));
    ASSERT_EQ(5u, len);
    EXPECT_EQ(0, std::memcmp(buf, value + 2, 5));
}

// The user identifier: the own extension when present, else the base's, and setupUserSerial
// keeps the identifier it wrote into the subject.
TEST_F(CertificateState, UserIdentifiers)
{
    TKvo509 cert;
    cert.setSubject(testName({{"CN", "Owner"}}));
    const TCString base = cert.getUserID().toHex(false);
    EXPECT_FALSE(base.isEmpty());
    TCASN1OctetString own;
    own.fromHex(TCString("A1B2C3D4"));
    cert.setUserSerial(own);
    EXPECT_EQ("A1B2C3D4", text(cert.getUserID().toHex(false)));
    ASSERT_TRUE(cert.setupUserSerial());
    EXPECT_EQ("A1B2C3D4", text(cert.getSubjectSerial()));
    TKvo509 none{TCString(certData("missing.crt").c_str())};
    EXPECT_EQ(0, none.getUserID().getLength());
}

// The view: owner, issuer, validity, key, extensions and signature sections; texts from the
// certificate are escaped; an object without a certificate says so and nothing else.
TEST_F(CertificateState, HtmlView)
{
    TKvo509 leaf{TCString(certData("cert_rsa_leaf.der").c_str())};
    TCString html;
    leaf.getView(html, false);
    const std::string v = text(html);
    for (const char* part : {"<body rigthmargin=\"10\">", "Информация о сертификате ", "Владелец", "Издан",
                             "Серийный № сертификата :", "4B56500B", "Действует с :", "Открытый ключ",
                             "Расширения", "Цифровая подпись", "</body>"}) {
        EXPECT_NE(std::string::npos, v.find(part)) << part;
    }
    EXPECT_EQ(std::string::npos, v.find("Серийный № владельца"));

    TKvo509 hostile;
    TestPkey key = generateRsaKey(1024);
    prepareCert(hostile, "<b>bold</b>", key.get(), false);
    TCString h;
    hostile.getView(h, true);
    EXPECT_EQ(std::string::npos, text(h).find("<b>bold"));
    EXPECT_NE(std::string::npos, text(h).find("&lt;b&gt;bold"));

    TKvo509 none{TCString(certData("missing.crt").c_str())};
    TCString empty("x");
    none.getView(empty, true);
    EXPECT_EQ("x<<Сертификат отсутствует>>", text(empty));
}

} // namespace
