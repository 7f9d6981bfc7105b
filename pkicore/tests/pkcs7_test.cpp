// PKCS#7 structures: certificate bundles kept in order through files, hostile input, and data and
// enciphered contents, over structures made by the openssl command line.
#include <pkicore/objects/envelopes/TKvoPkcs7.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <testsupport/temp_dir.h>

#include "req_fixture.h"

namespace {

using reqfx::PkeyPtr;
using reqfx::X509Ptr;

using kvo::ossl::BioPtr;

class Pkcs7 : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_NE(0, Kvo_OSSLInit()); }
};

std::vector<unsigned char> certDer(const X509* x)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509(x, &p);
    std::vector<unsigned char> out(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    return out;
}

X509Ptr loadPem(const std::string& path)
{
    BioPtr b(BIO_new_file(path.c_str(), "r"));
    return X509Ptr(b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::string readFile(const std::string& path)
{
    const std::vector<std::uint8_t> b = testsupport::readBytes(path);
    return std::string(b.begin(), b.end());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Two certificates made by the command line (RSA "first" and EC "second") with their keys, and a
// bundle of both in that order (bundle.pem).
void makeCerts(const testsupport::TempDir& dir)
{
    ASSERT_TRUE(reqfx::openssl("req -x509 -newkey rsa:2048 -nodes -keyout " + dir.file("rsa.key") + " -out " +
                               dir.file("rsa.pem") + " -subj /CN=first -days 2"));
    ASSERT_TRUE(reqfx::openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                               dir.file("ec.key") + " -out " + dir.file("ec.pem") +
                               " -subj /CN=second -days 2"));
    ASSERT_TRUE(reqfx::openssl("crl2pkcs7 -nocrl -certfile " + dir.file("rsa.pem") + " -certfile " +
                               dir.file("ec.pem") + " -out " + dir.file("bundle.pem")));
}

// The certificates' order in a listing of the command line: "first" before "second".
void expectListedInOrder(const std::string& path, bool pem)
{
    std::string listed;
    ASSERT_TRUE(reqfx::openssl(
        "pkcs7 -print_certs -noout -inform " + std::string(pem ? "PEM" : "DER") + " -in " + path, &listed))
        << listed;
    const std::size_t p1 = listed.find("CN = first");
    const std::size_t p2 = listed.find("CN = second");
    ASSERT_NE(std::string::npos, p1) << listed;
    ASSERT_NE(std::string::npos, p2) << listed;
    EXPECT_LT(p1, p2);
}

// A bundle made by the command line reads through the PEM attempt with both certificates in order,
// and written again as PEM or DER it reads back, here and there, in the same order.
TEST_F(Pkcs7, BundleKeepsCertificatesInOrder)
{
    testsupport::TempDir dir;
    makeCerts(dir);
    const X509Ptr first = loadPem(dir.file("rsa.pem"));
    const X509Ptr second = loadPem(dir.file("ec.pem"));
    ASSERT_TRUE(first && second);

    TKvoPkcs7 bundle{TCString(dir.file("bundle.pem").c_str())};
    ASSERT_EQ(NID_pkcs7_signed, bundle.getType());
    ASSERT_EQ(2, bundle.numCert());
    for (const bool pem : {true, false}) {
        SCOPED_TRACE(pem ? "PEM" : "DER");
        const std::string path = dir.file(pem ? "out.pem" : "out.der");
        ASSERT_TRUE(bundle.write(TCString(path.c_str()), pem));
        EXPECT_EQ(pem, readFile(path).rfind("-----BEGIN PKCS7-----", 0) == 0);
        TKvoPkcs7 back{TCString(path.c_str())};
        ASSERT_EQ(2, back.numCert());
        EXPECT_EQ(certDer(first.get()), certDer(sk_X509_value(back.getCertStack(), 0)));
        EXPECT_EQ(certDer(second.get()), certDer(sk_X509_value(back.getCertStack(), 1)));
        expectListedInOrder(path, pem);
    }

    // A new object is an empty signedData bundle that the command line opens.
    TKvoPkcs7 fresh;
    EXPECT_EQ(NID_pkcs7_signed, fresh.getType());
    EXPECT_GT(fresh.derSize(), 0);
    ASSERT_TRUE(fresh.write(TCString(dir.file("empty.p7").c_str()), false));
    EXPECT_TRUE(reqfx::openssl("pkcs7 -inform DER -noout -in " + dir.file("empty.p7")));
    PKCS7* copy = fresh.get(true);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(fresh.get(false), copy);
    PKCS7_free(copy);
}

// Input that is not a PKCS#7 structure leaves an object without one; nothing is written from it
// and an existing file stays as it was.
TEST_F(Pkcs7, BadInputIsRefused)
{
    testsupport::TempDir dir;
    makeCerts(dir);
    ASSERT_TRUE(
        reqfx::openssl("pkcs7 -in " + dir.file("bundle.pem") + " -outform DER -out " + dir.file("b.der")));
    const std::string der = readFile(dir.file("b.der"));
    std::string relabelled = readFile(dir.file("bundle.pem"));
    for (std::size_t at; (at = relabelled.find("PKCS7")) != std::string::npos;) {
        relabelled.replace(at, 5, "CERTIFICATE");
    }
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated DER", der.substr(0, der.size() / 2)},
        {"bundle header with garbage", der.substr(0, 24) + std::string(64, '\x07')},
        {"bundle with trailing garbage in its certificate set",
         der.substr(0, der.size() - 40) + std::string(40, '\xff')},
        {"certificate PEM", readFile(dir.file("rsa.pem"))},
        {"PEM under another label", relabelled},
        {"garbage", std::string(300, '\x30')},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.p7");
        writeFile(path, c.bytes);
        TKvoPkcs7 p{TCString(path.c_str())};
        EXPECT_EQ(nullptr, p.get(false));
        EXPECT_EQ(0, p.getType());
        EXPECT_EQ(-1, p.numCert());
        int len = 0;
        EXPECT_EQ(static_cast<int>(0xC0800011u), p.getData(nullptr, len));
        TKvoPkcs7 q;
        EXPECT_FALSE(q.read(TCString(path.c_str())));
        EXPECT_EQ(nullptr, q.get(false));
        writeFile(dir.file("kept.p7"), "kept");
        EXPECT_FALSE(p.write(TCString(dir.file("kept.p7").c_str()), false));
        EXPECT_EQ("kept", readFile(dir.file("kept.p7")));
    }
}

// Data contents are set and read back with the buffer checks; a detached signature has no content
// octets; an enveloped structure gives its ciphertext.
TEST_F(Pkcs7, DataContents)
{
    testsupport::TempDir dir;
    makeCerts(dir);
    TKvoPkcs7 p;
    const std::string data = "payload bytes";
    ASSERT_EQ(1, p.setData(data.data(), static_cast<int>(data.size())));
    char buf[64] = {};
    int len = sizeof buf;
    ASSERT_EQ(0, p.getData(buf, len));
    EXPECT_EQ(data, std::string(buf, static_cast<std::size_t>(len)));
    len = 4;
    EXPECT_EQ(static_cast<int>(0xC0800006u), p.getData(buf, len));
    EXPECT_EQ(4, len);
    // A buffer with no room named is refused, not filled as if it were large enough (content
    // longer than the buffer ran past it); a null buffer asks for the length.
    const std::string marks(sizeof buf, '#');
    std::memcpy(buf, marks.data(), sizeof buf);
    len = 0;
    EXPECT_EQ(static_cast<int>(0xC0800006u), p.getData(buf, len));
    EXPECT_EQ(0, len);
    EXPECT_EQ(marks, std::string(buf, sizeof buf));
    ASSERT_EQ(0, p.getData(nullptr, len));
    EXPECT_EQ(static_cast<int>(data.size()), len);
    TKvoPkcs7 empty;
    ASSERT_EQ(1, empty.setData("", 0));
    len = 0;
    EXPECT_EQ(0, empty.getData(buf, len)) << "empty content fits a room of 0";
    EXPECT_EQ(0, len);

    writeFile(dir.file("data.txt"), data);
    ASSERT_TRUE(reqfx::openssl("smime -sign -binary -in " + dir.file("data.txt") + " -signer " +
                               dir.file("rsa.pem") + " -inkey " + dir.file("rsa.key") +
                               " -outform DER -out " + dir.file("detached.p7")));
    TKvoPkcs7 detached{TCString(dir.file("detached.p7").c_str())};
    ASSERT_EQ(NID_pkcs7_signed, detached.getType());
    len = 0;
    EXPECT_EQ(static_cast<int>(0xC0800011u), detached.getData(buf, len));

    ASSERT_TRUE(reqfx::openssl("smime -sign -nodetach -binary -in " + dir.file("data.txt") + " -signer " +
                               dir.file("rsa.pem") + " -inkey " + dir.file("rsa.key") +
                               " -outform DER -out " + dir.file("attached.p7")));
    TKvoPkcs7 attached{TCString(dir.file("attached.p7").c_str())};
    len = sizeof buf;
    ASSERT_EQ(0, attached.getData(buf, len));
    EXPECT_EQ(data, std::string(buf, static_cast<std::size_t>(len)));

    ASSERT_TRUE(reqfx::openssl("smime -encrypt -binary -des3 -in " + dir.file("data.txt") +
                               " -outform DER -out " + dir.file("env.p7") + " " + dir.file("rsa.pem")));
    TKvoPkcs7 env{TCString(dir.file("env.p7").c_str())};
    EXPECT_EQ(NID_pkcs7_enveloped, env.getType());
    EXPECT_EQ(-1, env.numCert());
    len = sizeof buf;
    ASSERT_EQ(0, env.getData(buf, len));
    EXPECT_EQ(16, len); // 13 bytes padded to two triple-DES blocks
}

// Certificates added as copies or shared go out in the order they were added, through files read
// here and by the command line; the same certificate added twice stays twice; objects without a
// certificate add nothing.
TEST_F(Pkcs7, AddedCertificatesRoundTripInOrder)
{
    testsupport::TempDir dir;
    makeCerts(dir);
    const X509Ptr first = loadPem(dir.file("rsa.pem"));
    const X509Ptr second = loadPem(dir.file("ec.pem"));
    TKvo509 a(X509_dup(first.get()));
    TKvo509 b(X509_dup(second.get()));
    TKvoPkcs7 bundle;
    ASSERT_EQ(1, bundle.addCert(&a, true));
    ASSERT_EQ(1, bundle.addCert(&b, false));
    ASSERT_TRUE(bundle.write(TCString(dir.file("two.pem").c_str()), true));
    TKvoPkcs7 back{TCString(dir.file("two.pem").c_str())};
    ASSERT_EQ(2, back.numCert());
    const std::unique_ptr<TKvo509> c0(back.getCert(0));
    const std::unique_ptr<TKvo509> c1(back.getCert(1));
    ASSERT_TRUE(c0 && c1);
    EXPECT_EQ(certDer(first.get()), certDer(c0->getCert()));
    EXPECT_EQ(certDer(second.get()), certDer(c1->getCert()));
    EXPECT_EQ(nullptr, back.getCert(2));
    EXPECT_EQ(nullptr, back.getCert(-1));
    expectListedInOrder(dir.file("two.pem"), true);

    ASSERT_EQ(1, bundle.addCert(&a, true));
    EXPECT_EQ(3, bundle.numCert());
    TKvo509 none(static_cast<X509*>(nullptr));
    EXPECT_EQ(0, bundle.addCert(&none, true));
    EXPECT_EQ(0, bundle.addCert(nullptr, true));
    EXPECT_EQ(3, bundle.numCert());

    // A DSTU 4145 certificate goes in and out as well.
    PkeyPtr key = reqfx::dstuKey();
    TKvo509 dstu(reqfx::selfSigned(key.get(), "dstu").release());
    ASSERT_EQ(1, bundle.addCert(&dstu, true));
    const std::unique_ptr<TKvo509> c3(bundle.getCert(3));
    ASSERT_TRUE(c3);
    EXPECT_EQ(certDer(dstu.getCert()), certDer(c3->getCert()));
}

// A file enciphered for a certificate's owner is an enveloped structure whose content is the
// ciphertext, and the command line opens it with the owner's key; without a certificate or a
// readable file the object is left as it was.
TEST_F(Pkcs7, EncipheredFileOpensWithTheOwnersKey)
{
    testsupport::TempDir dir;
    makeCerts(dir);
    std::string content(5000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 31);
    }
    writeFile(dir.file("plain.bin"), content);
    TKvo509 recipient(loadPem(dir.file("rsa.pem")).release());
    TKvoPkcs7 env;
    env.encryptFile(&recipient, TCString(dir.file("plain.bin").c_str()));
    ASSERT_EQ(NID_pkcs7_enveloped, env.getType());
    ASSERT_TRUE(env.write(TCString(dir.file("env.der").c_str()), false));
    std::vector<char> cipher(content.size() + 64);
    int len = static_cast<int>(cipher.size());
    ASSERT_EQ(0, env.getData(cipher.data(), len));
    EXPECT_GE(len, static_cast<int>(content.size()));
    EXPECT_NE(content, std::string(cipher.data(), content.size()));
    std::string shown;
    ASSERT_TRUE(reqfx::openssl("smime -decrypt -binary -inform DER -in " + dir.file("env.der") + " -inkey " +
                                   dir.file("rsa.key") + " -out " + dir.file("opened.bin"),
                               &shown))
        << shown;
    EXPECT_EQ(content, readFile(dir.file("opened.bin")));

    TKvoPkcs7 untouched;
    untouched.encryptFile(nullptr, TCString(dir.file("plain.bin").c_str()));
    EXPECT_EQ(NID_pkcs7_signed, untouched.getType());
    untouched.encryptFile(&recipient, TCString(dir.file("absent.bin").c_str()));
    EXPECT_EQ(NID_pkcs7_signed, untouched.getType());
}

} // namespace
