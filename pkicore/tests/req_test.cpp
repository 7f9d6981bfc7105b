// PKCS#10 requests: file forms and hostile input, identifiers, challenge passwords, the hash text,
// signature checks, extension edits and the view, over requests made by the crypto library and by
// the openssl command line.
#include <pkicore/objects/requests/TKvo509Req.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/code_page.h>
#include <testsupport/temp_dir.h>

#include "objects_fixture.h"
#include "req_fixture.h"

namespace {

using reqfx::PkeyPtr;
using reqfx::ReqPtr;

class Request : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_NE(0, Kvo_OSSLInit()); }
};

std::string text(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path)
{
    const std::vector<std::uint8_t> b = testsupport::readBytes(path);
    return std::string(b.begin(), b.end());
}

// An OCTET STRING extension of a system object number, as the own identifiers are written.
X509_EXTENSION* octetExt(int kvoNid, const std::vector<unsigned char>& value)
{
    std::vector<unsigned char> der{0x04, static_cast<unsigned char>(value.size())};
    der.insert(der.end(), value.begin(), value.end());
    ASN1_OCTET_STRING* v = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(v, der.data(), static_cast<int>(der.size()));
    X509_EXTENSION* e = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(kvoNid), 0, v);
    ASN1_OCTET_STRING_free(v);
    return e;
}

STACK_OF(X509_EXTENSION) * stackOf(std::initializer_list<X509_EXTENSION*> exts)
{
    STACK_OF(X509_EXTENSION)* s = sk_X509_EXTENSION_new_null();
    for (X509_EXTENSION* e : exts) {
        sk_X509_EXTENSION_push(s, e);
    }
    return s;
}

// A request written here opens in the openssl command line in both forms, and a file made there
// (PEM) reads through the second attempt; DER written is DER, not PEM.
TEST_F(Request, FilesRoundTripAndOpenInTheCommandLine)
{
    testsupport::TempDir dir;
    const std::string key = dir.file("rsa.key");
    const std::string cli = dir.file("cli.p10");
    ASSERT_TRUE(reqfx::openssl("req -new -newkey rsa:2048 -nodes -keyout " + key + " -out " + cli +
                               " -subj /CN=cli/emailAddress=cli@example.org"));
    TKvo509Req fromCli{TCString(cli.c_str())};
    ASSERT_FALSE(fromCli.empty());
    EXPECT_EQ(0, fromCli.verify(nullptr));
    EXPECT_EQ("cli", text(fromCli.commonName()));
    EXPECT_EQ(6, fromCli.algID_nid());

    for (const bool pem : {false, true}) {
        SCOPED_TRACE(pem ? "PEM" : "DER");
        const std::string out = dir.file(pem ? "out.pem" : "out.der");
        ASSERT_TRUE(fromCli.write(TCString(out.c_str()), pem));
        const std::string bytes = readFile(out);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(pem, bytes.rfind("-----BEGIN CERTIFICATE REQUEST-----", 0) == 0);
        EXPECT_EQ(pem, bytes[0] != 0x30);
        std::string shown;
        EXPECT_TRUE(reqfx::openssl(
            "req -noout -verify -inform " + std::string(pem ? "PEM" : "DER") + " -in " + out, &shown))
            << shown;
        TKvo509Req back{TCString(out.c_str())};
        EXPECT_EQ(reqfx::reqDer(fromCli.get(false)), reqfx::reqDer(back.get(false)));
    }
}

// Input that is not a request leaves an empty object and a failed read, never a half-read one.
TEST_F(Request, BadInputIsRefused)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(reqfx::openssl("req -x509 -newkey rsa:2048 -nodes -keyout " + dir.file("k.pem") + " -out " +
                               dir.file("cert.pem") + " -subj /CN=cert -days 2"));
    ASSERT_TRUE(
        reqfx::openssl("x509 -in " + dir.file("cert.pem") + " -outform DER -out " + dir.file("cert.der")));
    PkeyPtr key = reqfx::dstuKey();
    ReqPtr req = reqfx::signedReq(key.get(), "good");
    const std::vector<unsigned char> der = reqfx::reqDer(req.get());
    std::string pemReq = readFile(dir.file("cert.pem"));

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const std::string good(der.begin(), der.end());
    std::string wrongLabel;
    {
        TKvo509Req r(req.get());
        ASSERT_TRUE(r.write(TCString(dir.file("good.pem").c_str()), true));
        wrongLabel = readFile(dir.file("good.pem"));
        for (const char* from : {"BEGIN CERTIFICATE REQUEST", "END CERTIFICATE REQUEST"}) {
            const std::string to = std::string(from).substr(0, std::string(from).size() - 8);
            wrongLabel.replace(wrongLabel.find(from), std::string(from).size(), to + " REQUESTX");
        }
    }
    const Case cases[] = {
        {"truncated DER", good.substr(0, good.size() - 10)},
        {"DER cut inside the header", good.substr(0, 3)},
        {"certificate DER", readFile(dir.file("cert.der"))},
        {"certificate PEM", pemReq},
        {"PEM under another label", wrongLabel},
        {"garbage", std::string(200, '\x5a')},
        {"empty file", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.bin");
        writeFile(path, c.bytes);
        TKvo509Req r;
        EXPECT_FALSE(r.read(TCString(path.c_str())));
        EXPECT_TRUE(r.empty());
        TKvo509Req fromFile{TCString(path.c_str())};
        EXPECT_TRUE(fromFile.empty());
        std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
        TKvo509Req fromDer(bytes.data(), static_cast<unsigned>(bytes.size()));
        EXPECT_TRUE(fromDer.empty());
        // Nothing decoded answers null, not the position given.
        TKvo509Req decoded;
        EXPECT_EQ(nullptr, decoded.d2i(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_NE(0, fromDer.verify(nullptr));
        EXPECT_TRUE(text(fromDer.getHeshStr()).empty());
    }
    TKvo509Req missing;
    EXPECT_FALSE(missing.read(TCString(dir.file("absent.p10").c_str())));
    EXPECT_FALSE(missing.read(TCString()));
}

// Writing an object with nothing to write reports failure and leaves the file that was there.
TEST_F(Request, WriteOfAnEmptyObjectKeepsTheExistingFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("kept.p10");
    writeFile(path, "previous content");
    TKvo509Req fresh;
    TKvo509Req undecodable(nullptr, 0);
    for (TKvo509Req* r : {&fresh, &undecodable}) {
        for (const bool pem : {false, true}) {
            EXPECT_FALSE(r->write(TCString(path.c_str()), pem));
            EXPECT_EQ("previous content", readFile(path));
        }
    }
    PkeyPtr key = reqfx::dstuKey();
    ReqPtr req = reqfx::signedReq(key.get(), "x");
    TKvo509Req good(req.get());
    EXPECT_FALSE(good.write(TCString(), false));
    EXPECT_FALSE(good.write(TCString(dir.file("no/such/folder/r.p10").c_str()), false));
}

// A DSTU 4145 request made through the engine verifies, and fails after one flipped byte of the
// signed part or of the signature; its hash text is 64 uppercase digits that follow the bytes.
TEST_F(Request, DstuSignatureAndHashText)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        PkeyPtr key = reqfx::dstuKey(little);
        ASSERT_TRUE(key);
        ReqPtr req = reqfx::signedReq(key.get(), "dstu");
        ASSERT_TRUE(req);
        std::vector<unsigned char> der = reqfx::reqDer(req.get());
        TKvo509Req r(der.data(), static_cast<unsigned>(der.size()));
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(0, r.verify(nullptr));
        EXPECT_EQ(0, r.x509verify(nullptr));
        const std::string hash = text(r.getHeshStr());
        ASSERT_EQ(64u, hash.size());
        for (const char c : hash) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << hash;
        }
        EXPECT_EQ(hash, text(r.getHeshStr()));

        for (const std::size_t at : {std::size_t{20}, der.size() - 3}) {
            std::vector<unsigned char> bad = der;
            bad[at] ^= 0x01;
            TKvo509Req t(bad.data(), static_cast<unsigned>(bad.size()));
            if (t.empty()) {
                continue;
            }
            EXPECT_EQ(static_cast<int>(0xC0800021u), t.verify(nullptr)) << at;
            EXPECT_NE(hash, text(t.getHeshStr()));
        }
        // Checked with another key, the signature fails.
        PkeyPtr other = reqfx::dstuKey(little);
        TVmEvpKey holder(other.release());
        EXPECT_EQ(static_cast<int>(0xC0800021u), r.verify(&holder));
    }
    testsupport::TempDir dir;
    ASSERT_TRUE(reqfx::openssl("req -new -newkey rsa:2048 -nodes -keyout " + dir.file("k") + " -out " +
                               dir.file("r.p10") + " -subj /CN=rsa"));
    TKvo509Req rsa{TCString(dir.file("r.p10").c_str())};
    ASSERT_FALSE(rsa.empty());
    EXPECT_TRUE(text(rsa.getHeshStr()).empty());
}

// Key ID: the subjectKeyIdentifier when present, else the key's 8-byte identifier; the issuer's
// key ID and name are the request's own. User ID: velmarUID, else a hexadecimal subject serial.
TEST_F(Request, IdentifiersAndNames)
{
    PkeyPtr key = reqfx::dstuKey();
    const std::vector<unsigned char> ski{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<unsigned char> uid{0xA1, 0xB2, 0xC3};
    ReqPtr withIds = reqfx::signedReq(key.get(), "ids",
                                      stackOf({octetExt(82, ski), octetExt(KVO_NID_velmarUID, uid)}), "0A0B");
    TKvo509Req a(withIds.get());
    const TCASN1OctetString kid = a.getKeyID();
    EXPECT_EQ(ski, std::vector<unsigned char>(kid.getData(), kid.getData() + kid.getLength()));
    EXPECT_EQ(0, a.getIssuerKeyID().compare(kid));
    const TCASN1OctetString u = a.getUserID();
    EXPECT_EQ(uid, std::vector<unsigned char>(u.getData(), u.getData() + u.getLength()));
    EXPECT_TRUE(a.getIssuer() == *a.getSubject());
    EXPECT_EQ("ids", text(a.commonName()));

    ReqPtr plain = reqfx::signedReq(key.get(), "plain", nullptr, "0A0B");
    TKvo509Req b(plain.get());
    EXPECT_EQ(8, b.getKeyID().getLength());
    EXPECT_EQ(0, b.getKeyID().compare(b.getPubKeyHesh(true)));
    const TCASN1OctetString fromSerial = b.getUserID();
    EXPECT_EQ(
        (std::vector<unsigned char>{0x0A, 0x0B}),
        std::vector<unsigned char>(fromSerial.getData(), fromSerial.getData() + fromSerial.getLength()));

    TKvo509Req none;
    EXPECT_EQ(0, none.getKeyID().getLength());
    TKvo509Req nothing(nullptr, 0);
    EXPECT_EQ(0, nothing.getKeyID().getLength());
    EXPECT_EQ(0, nothing.getUserID().getLength());
    EXPECT_EQ(nullptr, nothing.getX509_PUBKEY());
}

// The challenge password: stored first, added as a UTF8String attribute on every call, read back
// from UTF8String, PrintableString and NumericString values, and nothing from other types.
TEST_F(Request, ChallengePassword)
{
    KVO_NEEDS_CP1251_LITERALS();
    PkeyPtr key = reqfx::dstuKey();
    ReqPtr req = reqfx::signedReq(key.get(), "pw");
    TKvo509Req r(req.get());
    EXPECT_TRUE(text(r.getChallengePassword()).empty());
    r.assignChallengePassword("Пароль 1");
    EXPECT_EQ(-1, X509_REQ_get_attr_by_NID(r.get(false), NID_pkcs9_challengePassword, -1));
    r.addChallengePasswordAttr();
    // A second call adds no second attribute: the type is single-valued.
    r.assignChallengePassword("other");
    r.addChallengePasswordAttr();
    EXPECT_EQ(1, X509_REQ_get_attr_count(r.get(false)));
    const int at = X509_REQ_get_attr_by_NID(r.get(false), NID_pkcs9_challengePassword, -1);
    ASSERT_GE(at, 0);
    const ASN1_TYPE* v = X509_ATTRIBUTE_get0_type(X509_REQ_get_attr(r.get(false), at), 0);
    ASSERT_EQ(V_ASN1_UTF8STRING, v->type);
    EXPECT_EQ("\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C 1",
              std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v->value.utf8string)),
                          ASN1_STRING_length(v->value.utf8string)));
    // Read back from the encoded request into a fresh object: the lock password comes from it.
    std::vector<unsigned char> der = reqfx::reqDer(r.get(false));
    TKvo509Req back(der.data(), static_cast<unsigned>(der.size()));
    EXPECT_EQ("Пароль 1", text(back.getChallengePassword()));
    EXPECT_EQ("Пароль 1", text(*back.getLockPassword()));

    struct Case
    {
        const char* name;
        int type;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"PrintableString", V_ASN1_PRINTABLESTRING, "secret 2", "secret 2"},
        {"NumericString", V_ASN1_NUMERICSTRING, "1234", "1234"},
        {"BMPString", V_ASN1_BMPSTRING, "\0p\0w", ""},
        {"IA5String", V_ASN1_IA5STRING, "ia5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReqPtr q = reqfx::signedReq(key.get(), "pw");
        ASN1_STRING* value = ASN1_STRING_type_new(c.type);
        ASN1_STRING_set(value, c.value, c.type == V_ASN1_BMPSTRING ? 4 : -1);
        ASSERT_EQ(1, X509_REQ_add1_attr_by_NID(q.get(), NID_pkcs9_challengePassword, c.type,
                                               reinterpret_cast<const unsigned char*>(value), -1));
        ASN1_STRING_free(value);
        TKvo509Req t(q.get());
        EXPECT_EQ(c.expected, text(t.getChallengePassword()));
    }
}

// Removing the temporary-certificate purpose keeps the other purposes in the working list and
// leaves the request's own attribute; a new subject serial is encoded into the request.
TEST_F(Request, ExtensionAndSubjectEdits)
{
    PkeyPtr key = reqfx::dstuKey();
    const std::string eku = "clientAuth, " + oidOf(KVO_NID_tempCertificate);
    ReqPtr req =
        reqfx::signedReq(key.get(), "temp", stackOf({reqfx::confExt(NID_ext_key_usage, eku.c_str())}));
    ASSERT_TRUE(req);
    TKvo509Req r(req.get());
    ASSERT_TRUE(r.extensions()->haseEKUTempFlag());
    r.delTemporary();
    EXPECT_FALSE(r.extensions()->haseEKUTempFlag());
    auto* left = static_cast<EXTENDED_KEY_USAGE*>(r.extensions()->d2iExt(NID_ext_key_usage));
    ASSERT_NE(nullptr, left);
    ASSERT_EQ(1, sk_ASN1_OBJECT_num(left));
    EXPECT_EQ(NID_client_auth, OBJ_obj2nid(sk_ASN1_OBJECT_value(left, 0)));
    EXTENDED_KEY_USAGE_free(left);
    STACK_OF(X509_EXTENSION)* attr = X509_REQ_get_extensions(r.get(false));
    TX509v3ExtList fromAttr(attr);
    sk_X509_EXTENSION_pop_free(attr, X509_EXTENSION_free);
    EXPECT_TRUE(fromAttr.haseEKUTempFlag());

    r.assignNewSubjectSerial("00FF");
    std::vector<unsigned char> der = reqfx::reqDer(r.get(false));
    TKvo509Req back(der.data(), static_cast<unsigned>(der.size()));
    EXPECT_EQ("00FF", text(back.getSubjectSerialNumber()));
    EXPECT_EQ("00FF", text(r.getSubjectSerialNumber()));
}

// The view names the owner, the key, the extensions and the signature; objects without a request
// say so.
TEST_F(Request, View)
{
    PkeyPtr key = reqfx::dstuKey();
    ReqPtr req =
        reqfx::signedReq(key.get(), "Ivan <b>", stackOf({reqfx::confExt(NID_key_usage, "digitalSignature")}));
    TKvo509Req r(req.get());
    TCString html;
    r.getView(html, false);
    const std::string v = text(html);
    for (const char* part : {"Информация о запросе на сертификат", "Владелец", "Открытый ключ", "Расширения",
                             "Цифровая подпись", "Ivan &lt;b&gt;"}) {
        EXPECT_NE(std::string::npos, v.find(part)) << part;
    }
    EXPECT_EQ(std::string::npos, v.find("Ivan <b>"));
    EXPECT_EQ(std::string::npos, v.find("Открытый ключ связи"));

    TKvo509Req empty;
    TCString e;
    EXPECT_EQ("<<Запрос отсутствует>>", text(empty.getView(e, true)));
    TKvo509Req none(nullptr, 0);
    TCString n;
    EXPECT_EQ("????", text(none.getView(n, true)));
}

} // namespace
