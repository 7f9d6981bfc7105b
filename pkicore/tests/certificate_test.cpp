// Certificates: files made by the openssl command line read, show their names, identifiers and
// keys and verify; writes replace a file whole or leave it alone; changes of a decoded certificate
// reach its encoding; bad input leaves an object without a certificate.
#include <pkicore/objects/x509/TKvo509.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "cert_fixture.h"

namespace {

class Certificate : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string text(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

// The openssl command line's own view of one field of a fixture.
std::string opensslField(const std::string& path, const char* inform, const char* option)
{
    std::string out;
    testsupport::runShell("openssl x509 -in " + path + " -inform " + inform + " -noout " + option, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

struct FixtureCase
{
    const char* name;
    const char* file;
    const char* inform;
    const char* commonName;
    int keyNid;
    bool hasKeyId;
};

constexpr FixtureCase kFixtures[] = {
    {"RSA root, PEM", "cert_rsa_ca.pem", "PEM", "Test RSA Root", 6, true},
    {"RSA leaf, DER", "cert_rsa_leaf.der", "DER", "Test Leaf", 6, true},
    {"EC without key identifiers, PEM", "cert_ec_noski.pem", "PEM", "Test EC Self", 408, false},
};

// Each fixture reads (DER directly, PEM on the second attempt) and gives the names, serial, key
// type and key identifier the openssl command line shows; without a subject key identifier the
// key ID is the serial number's octets.
TEST_F(Certificate, OpensslFixturesReadWithTheirFields)
{
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        const std::string path = certData(c.file);
        TKvo509 cert{TCString(path.c_str())};
        ASSERT_FALSE(cert.empty());
        EXPECT_EQ(2, cert.getClass());
        EXPECT_EQ(c.commonName, text(cert.commonName()));
        EXPECT_EQ(c.keyNid, cert.algID_nid());
        EXPECT_EQ("serial=" + text(cert.getSerial().toHex()), opensslField(path, c.inform, "-serial"));
        const std::string ski = opensslField(path, c.inform, "-ext subjectKeyIdentifier");
        if (c.hasKeyId) {
            std::string hex;
            for (const char ch : ski.substr(ski.find('\n') + 1)) {
                if (std::isxdigit(static_cast<unsigned char>(ch)) != 0) {
                    hex += ch;
                }
            }
            EXPECT_EQ(hex, text(cert.getKeyID().toHex(false)));
        } else {
            EXPECT_EQ(nullptr, cert.getSubjectKeyID());
            EXPECT_EQ(text(cert.getSerial().toHex()), text(cert.getKeyID().toHex(false)));
            EXPECT_EQ(0, cert.getIssuerKeyID().getLength());
        }
        EXPECT_FALSE(cert.getPubKey()->empty());
        EXPECT_EQ(c.keyNid, cert.getPubKey()->nid());
    }
}

// The leaf names its issuer's key, carries its e-mail addresses and distribution point, and
// verifies against its issuer; the root verifies against itself. A certificate offered as its
// own issuer, or a wrong issuer, is refused by name; a flipped signature byte fails the check.
TEST_F(Certificate, LeafVerifiesAgainstItsIssuer)
{
    TKvo509 ca{TCString(certData("cert_rsa_ca.pem").c_str())};
    TKvo509 leaf{TCString(certData("cert_rsa_leaf.der").c_str())};
    ASSERT_FALSE(ca.empty());
    ASSERT_FALSE(leaf.empty());

    EXPECT_EQ(text(ca.getKeyID().toHex(false)), text(leaf.getIssuerKeyID().toHex(false)));
    EXPECT_TRUE(leaf.getIssuer().isEquivalent(*ca.getSubject()));
    const TCStringList mails = leaf.getEmails();
    ASSERT_EQ(2, mails.count());
    EXPECT_EQ("owner@example.org", text(leaf.getEmail(0)));
    EXPECT_EQ("leaf@example.org", text(leaf.getEmail(1)));
    EXPECT_TRUE(leaf.getEmail(2).isEmpty());
    TCStringList points;
    EXPECT_EQ(1, leaf.getCDP(points, TCFlags<unsigned>(2)));
    EXPECT_FALSE(leaf.getSigAlg().isEmpty());
    EXPECT_EQ(EVP_sha256(), leaf.getDigest());

    EXPECT_EQ(0, leaf.x509verify(&ca));
    EXPECT_EQ(0, ca.x509verify(&ca));
    EXPECT_TRUE(ca.isSelfIssued());
    EXPECT_FALSE(leaf.isSelfIssued());
    EXPECT_FALSE(leaf.cmpIssuerAndSerial(&leaf));
    EXPECT_TRUE(leaf.cmpIssuerAndSerial(&ca));

    {
        JournalRecord journal;
        EXPECT_EQ(0xC0800023, static_cast<unsigned>(ca.x509verify(&leaf)));
        EXPECT_TRUE(journal.has(0xC0800023u));
    }
    EXPECT_EQ(0xC0800005, static_cast<unsigned>(leaf.x509verify(nullptr)));
    EXPECT_EQ(0xC0800019, static_cast<unsigned>(leaf.verify(nullptr)));

    std::vector<unsigned char> der = derOf(leaf);
    der[der.size() - 5] ^= 0x01;
    TKvo509 broken(der.data(), static_cast<int>(der.size()));
    ASSERT_FALSE(broken.empty());
    EXPECT_EQ(0xC0800021, static_cast<unsigned>(broken.x509verify(&ca)));
}

// Bad input leaves a clear failure: an object built from it has no certificate, and a failed read
// of a loaded object keeps what it held.
TEST_F(Certificate, BadInputIsRefused)
{
    testsupport::TempDir dir;
    const std::string good = contentOf(certData("cert_rsa_leaf.der"));
    const std::string pem = contentOf(certData("cert_rsa_ca.pem"));
    std::string wrongLabel = pem;
    wrongLabel.replace(wrongLabel.find("CERTIFICATE"), 11, "X509 CRL");
    wrongLabel.replace(wrongLabel.rfind("CERTIFICATE"), 11, "X509 CRL");
    struct BadCase
    {
        const char* name;
        std::string bytes;
    };
    const BadCase cases[] = {
        {"empty file", ""},
        {"truncated DER", good.substr(0, good.size() / 2)},
        {"garbage", std::string(300, '\x5A')},
        {"PEM under another label", wrongLabel},
        {"PEM with a broken body", pem.substr(0, pem.size() / 2) + "-----END CERTIFICATE-----\n"},
    };
    TKvo509 held{TCString(certData("cert_rsa_ca.pem").c_str())};
    ASSERT_FALSE(held.empty());
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.crt");
        writeFile(path, c.bytes);
        TKvo509 fromFile{TCString(path.c_str())};
        EXPECT_TRUE(fromFile.empty());
        EXPECT_EQ(nullptr, fromFile.getCert());
        TKvo509 fromDer(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_TRUE(fromDer.empty());
        EXPECT_FALSE(held.read(TCString(path.c_str())));
        EXPECT_EQ("Test RSA Root", text(held.commonName()));
    }
    TKvo509 missing{TCString(dir.file("none.crt").c_str())};
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(nullptr, missing.d2i(nullptr, 10));
}

// DER and PEM files written here read back equal (PEM through the second attempt) and open in
// the openssl command line; an object that cannot be encoded or holds no certificate writes
// nothing and leaves the existing file as it was.
TEST_F(Certificate, WritesReplaceWholeOrNotAtAll)
{
    testsupport::TempDir dir;
    TKvo509 leaf{TCString(certData("cert_rsa_leaf.der").c_str())};
    const std::vector<unsigned char> der = derOf(leaf);
    for (const bool pem : {false, true}) {
        SCOPED_TRACE(pem ? "PEM" : "DER");
        const std::string path = dir.file(pem ? "out.pem" : "out.der");
        writeFile(path, "old content that is longer than nothing");
        ASSERT_TRUE(leaf.write(TCString(path.c_str()), pem));
        TKvo509 back{TCString(path.c_str())};
        EXPECT_EQ(der, derOf(back));
        std::string out;
        EXPECT_EQ(0, testsupport::runShell("openssl x509 -noout -subject -inform " +
                                               std::string(pem ? "PEM" : "DER") + " -in " + path,
                                           &out));
        EXPECT_NE(std::string::npos, out.find("Test Leaf")) << out;
    }

    const std::string kept = dir.file("kept.crt");
    writeFile(kept, "keep me");
    TKvo509 unsigned_;
    {
        JournalRecord journal;
        EXPECT_FALSE(unsigned_.write(TCString(kept.c_str()), false));
        EXPECT_TRUE(journal.has(0xC080000Cu));
    }
    TKvo509 none{TCString(dir.file("none.crt").c_str())};
    EXPECT_FALSE(none.write(TCString(kept.c_str()), true));
    EXPECT_EQ("keep me", contentOf(kept));
    EXPECT_FALSE(leaf.write(TCString(dir.file("no/such/folder.crt").c_str()), false));
}

// A changed field of a decoded certificate reaches its encoding (the crypto library would
// otherwise write the encoding it read), and the identifiers follow the change.
TEST_F(Certificate, ChangesOfADecodedCertificateAreEncoded)
{
    TKvo509 leaf{TCString(certData("cert_rsa_leaf.der").c_str())};
    const std::vector<unsigned char> before = derOf(leaf);
    leaf.setSerial(TCASN1Integer(static_cast<long>(0x77)));
    TKvo509 back(derOf(leaf).data(), static_cast<int>(derOf(leaf).size()));
    EXPECT_EQ("77", text(back.getSerial().toHex()));
    EXPECT_NE(before, derOf(leaf));

    leaf.setSubject(testName({{"CN", "Renamed"}}));
    EXPECT_EQ("Renamed", text(leaf.commonName()));
    TKvo509 renamed(derOf(leaf).data(), static_cast<int>(derOf(leaf).size()));
    EXPECT_EQ("Renamed", text(renamed.commonName()));

    TKvo509 noSki{TCString(certData("cert_ec_noski.pem").c_str())};
    addConfExt(noSki, NID_subject_key_identifier, "0102030405");
    EXPECT_EQ("0102030405", text(noSki.getKeyID().toHex(false)));
    const std::vector<unsigned char> d = derOf(noSki);
    TKvo509 reread(d.data(), static_cast<int>(d.size()));
    EXPECT_EQ("0102030405", text(reread.getKeyID().toHex(false)));
}

// Copies hold their own certificate and keep the revocation state, status and context; a
// replaced certificate takes its key holder with it, so the old key never verifies the new one.
TEST_F(Certificate, CopiesAndReplacedCertificates)
{
    TestCsp ctx(nullptr);
    TKvo509 ca{TCString(certData("cert_rsa_ca.pem").c_str())};
    ca.setCSP(ctx);
    ca.setRevoked(1, 1000);
    ca.setStatus(0x2005);
    TKvo509 copy(ca);
    EXPECT_NE(ca.getCert(), copy.getCert());
    EXPECT_EQ(derOf(ca), derOf(copy));
    EXPECT_EQ(ctx.get(), copy.getCSP());
    EXPECT_TRUE(copy.isRevoked());
    EXPECT_EQ(0x2005, *copy.status());
    std::unique_ptr<TKvo509Base> dup(ca.duplicate());
    ASSERT_NE(nullptr, dup);
    EXPECT_EQ(derOf(ca), derOf(*static_cast<TKvo509*>(dup.get())));

    TKvo509 leaf{TCString(certData("cert_rsa_leaf.der").c_str())};
    copy = leaf;
    EXPECT_FALSE(copy.isRevoked());
    EXPECT_EQ("Test Leaf", text(copy.commonName()));

    TKvo509 holder{TCString(certData("cert_rsa_ca.pem").c_str())};
    ASSERT_FALSE(holder.getPubKey()->empty());
    ASSERT_TRUE(holder.read(TCString(certData("cert_ec_noski.pem").c_str())));
    EXPECT_EQ(408, holder.getPubKey()->nid());
    EXPECT_EQ(0, holder.verify(holder.getPubKey()));

    TKvo509 prepared;
    TestPkey key = generateRsaKey();
    prepareCert(prepared, "Prepared", key.get(), false);
    TKvo509 preparedCopy(prepared);
    EXPECT_EQ("Prepared", text(preparedCopy.commonName()));
    EXPECT_EQ(text(prepared.getKeyID().toHex(false)), text(preparedCopy.getKeyID().toHex(false)));
}

} // namespace
