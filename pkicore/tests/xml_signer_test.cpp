// Signed XML: a document with Cyrillic text, "&" and a Cyrillic signer signed into a file and
// checked after reading it back; any change inside the signed elements fails the check; foreign
// signers go through the callback; broken structures and received directives are refused.
#include <pkicore/keys/TVmXMLSigner.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/code_page.h>
#include <testsupport/temp_dir.h>

#include "cert_fixture.h"

using testsupport::TempDir;

namespace {

// "Петренко Іван" in UTF-8, as a certificate carries it.
const char* const kSignerUtf8 =
    "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xB5\xD0\xBD\xD0\xBA\xD0\xBE \xD0\x86\xD0\xB2"
    "\xD0\xB0\xD0\xBD";

// A self-issued DSTU 4145 certificate for a fresh key, and the signer's key container with both
// saved to a native file under a password (a second file holds the key alone).
struct Identity
{
    explicit Identity(const char* cn) : ctx(generateDstuKey())
    {
        prepareCert(cert, cn, ctx.key(), false);
        const long now = static_cast<long>(std::time(nullptr));
        status = cert.mkSelfIssued(ctx, now - 86400, now + 365 * 86400);
        TestCsp keyOnly(nullptr);
        cspfx::addKey(*keyOnly.get()->container(), ctx.key(), KVO_LIST_KEYS);
        ctx.setSelf(&cert);
        if (status == 0) {
            status = ctx.get()->container()->save(path.c_str(), kPassword);
        }
        if (status == 0) {
            status = keyOnly.get()->container()->save(keyOnlyPath.c_str(), kPassword);
        }
    }
    /// The context of xml opens the signer's container.
    KvoStatus open(TKvo509Csp& xml) const { return xml.load(path.c_str(), kPassword); }

    static constexpr const char* kPassword = "secret";
    TempDir dir;
    std::string path = dir.file("signer.nctx");
    std::string keyOnlyPath = dir.file("key-only.nctx");
    TestCsp ctx;
    TKvo509 cert;
    KvoStatus status = 0;
};

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// The document is written in code page 1251, as the system's files are.
const char* const kDocument = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                              "<Платіж id=\"17\" b=\"друге\" a=\"перше\">\n"
                              "  <Призначення>Оплата за товари &amp; послуги</Призначення>\n"
                              "  <Сума валюта=\"UAH\">100.00</Сума>\n"
                              "  <Порожній/>\n"
                              "</Платіж>\n";

struct CertLookup
{
    const TKvo509* cert = nullptr;
    int calls = 0;
    TCASN1OctetString asked;
    KvoStatus answer = 0;

    static int find(TKvo509* out, void* user, const TCASN1OctetString& keyId)
    {
        auto* self = static_cast<CertLookup*>(user);
        ++self->calls;
        self->asked = keyId;
        if (self->answer != 0) {
            return static_cast<int>(self->answer);
        }
        *out = *self->cert;
        return 0;
    }
};

class XmlSigner : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    void SetUp() override
    {
        ASSERT_EQ(0u, signer.status);
        source = dir.file("doc.xml");
        writeText(source, kDocument);
    }

    // Signs the document with the signer's container: the file doc.xmlsxml.
    std::string signDocument()
    {
        TVmXMLSigner s;
        EXPECT_EQ(0u, signer.open(s.csp()));
        EXPECT_EQ(0u, s.signXMLFile(source.c_str(), nullptr));
        return source + "sxml";
    }

    Identity signer{kSignerUtf8};
    TempDir dir;
    std::string source;
};

} // namespace

// Signed without a target name into "doc.xmlsxml", the document verifies after it is read back by
// the signer's own context and through the callback by anyone else; the signer's Cyrillic name
// survives the file.
TEST_F(XmlSigner, SignedFileVerifiesAfterReadingBack)
{
    KVO_NEEDS_CP1251_LITERALS();
    const std::string signedFile = signDocument();
    const std::string text = readText(signedFile);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(0u, text.find("<CSignature>"));
    EXPECT_NE(std::string::npos, text.find("    <SignatureMethod Algorithm=\"DSTU 4145-2002\" />"));

    TVmXMLSigner own;
    ASSERT_EQ(0u, signer.open(own.csp()));
    EXPECT_EQ(0u, own.verifyXMLFile(signedFile.c_str()));
    EXPECT_STREQ(signer.cert.getKeyIDStr().c_str(), own.getSignerIDStr().c_str());
    EXPECT_STREQ("Петренко Іван", own.signer().commonName().c_str());
    TCXMLNode* object = own.getObject(false);
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(1, object->nodesCount());
    EXPECT_STREQ("перше", object->at(0)->getStringAttr("a", "").c_str());

    // Anyone else finds the signer's certificate through the callback, asked with the identifier
    // from the structure; without a callback there is no certificate.
    CertLookup lookup;
    lookup.cert = &signer.cert;
    TVmXMLSigner other(CertLookup::find, &lookup);
    EXPECT_EQ(0u, other.verifyXMLFile(signedFile.c_str()));
    EXPECT_EQ(1, lookup.calls);
    EXPECT_STREQ(signer.cert.getKeyIDStr().c_str(), lookup.asked.toHex(false).c_str());
    lookup.answer = 0xC080002Bu;
    EXPECT_EQ(0xC080002Bu, other.verifyXMLFile(signedFile.c_str()));
    TVmXMLSigner noLookup;
    EXPECT_EQ(0xC080002Au, noLookup.verifyXMLFile(signedFile.c_str()));

    // A certificate of another key does not verify the signature.
    Identity stranger("Stranger");
    ASSERT_EQ(0u, stranger.status);
    lookup.answer = 0;
    lookup.cert = &stranger.cert;
    EXPECT_EQ(0xC0800021u, other.verifyXMLFile(signedFile.c_str()));
}

// Every change inside "SignedInfo" or "SignedObject" fails the check (the method name in other
// letter case is taken as the method, but its text is signed); attribute order does not matter.
TEST_F(XmlSigner, ChangesInsideTheSignedElementsFail)
{
    KVO_NEEDS_CP1251_LITERALS();
    const std::string signedFile = signDocument();
    const std::string text = readText(signedFile);
    const struct
    {
        const char* name;
        const char* from;
        const char* to;
        KvoStatus expected;
    } rows[] = {
        {"unchanged", "", "", 0},
        {"element text", "100.00", "900.00", 0xC0800021u},
        {"text with the ampersand", "Оплата за", "Оплата на", 0xC0800021u},
        {"attribute value", "валюта=\"UAH\"", "валюта=\"USD\"", 0xC0800021u},
        {"attribute added", "<Порожній />", "<Порожній x=\"1\" />", 0xC0800021u},
        {"element renamed", "<Порожній />", "<Порожня />", 0xC0800021u},
        {"element added", "<Порожній />", "<Порожній />\n<Ще />", 0xC0800021u},
        {"signer name", "Петренко", "Петрenko", 0xC0800021u},
        {"attributes reordered", "a=\"перше\" b=\"друге\"", "b=\"друге\" a=\"перше\"", 0},
        // Accepted as the method (not 0xC0800017), but the name is signed text.
        {"method in other letter case", "DSTU 4145-2002", "dstu 4145-2002", 0xC0800021u},
        {"other method", "DSTU 4145-2002", "GOST 34.310", 0xC0800017u},
        {"signature not base64", "<SignatureValue>", "<SignatureValue>=", 0xC0800049u},
        {"no signed object", "SignedObject", "Other", 0xC0800049u},
        {"no key identifier", "X509SKI", "X509Key", 0xC0800049u},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::string changed = text;
        if (*r.from != '\0') {
            size_t at = changed.find(r.from);
            ASSERT_NE(std::string::npos, at);
            while (at != std::string::npos) {
                changed.replace(at, std::strlen(r.from), r.to);
                at = changed.find(r.from, at + std::strlen(r.to));
            }
        }
        const std::string path = dir.file("changed.xmlsxml");
        writeText(path, changed);
        TVmXMLSigner check;
        ASSERT_EQ(0u, signer.open(check.csp()));
        EXPECT_EQ(r.expected, check.verifyXMLFile(path.c_str()));
    }
}

// Signing twice leaves one signature value, which verifies; the opened container describes its
// certificate in a fresh structure; a signed file without an own certificate is refused.
TEST_F(XmlSigner, SigningAgainReplacesTheValue)
{
    KVO_NEEDS_CP1251_LITERALS();
    TVmXMLSigner s;
    EXPECT_EQ(0u, s.openCsp(signer.path.c_str(), Identity::kPassword));
    TCXMLNode* doc = new TCXMLNode("doc", nullptr);
    // Element text is held as UTF-8 ("Текст").
    doc->setValue("\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82");
    s.setObject(doc, false);
    ASSERT_EQ(0u, s.sign());
    const TCString first = s.getSignRoot(false)->findNode("SignatureValue")->getValue();
    ASSERT_EQ(0u, s.sign());
    const TCString second = s.getSignRoot(false)->findNode("SignatureValue")->getValue();
    EXPECT_EQ(first.length(), second.length());
    EXPECT_EQ(1, s.getSignRoot(false)->findNode("SignatureValue")->getLevel());
    EXPECT_EQ(0u, s.verify());
    ASSERT_EQ(0u, s.saveToFile(dir.file("twice.xml").c_str()));
    TVmXMLSigner check;
    ASSERT_EQ(0u, signer.open(check.csp()));
    EXPECT_EQ(0u, check.verifyXMLFile(dir.file("twice.xml").c_str()));

    // A failed open builds nothing.
    TVmXMLSigner failed;
    EXPECT_EQ(0xC0800018u, failed.openCsp(signer.path.c_str(), "wrong"));
    EXPECT_EQ(nullptr, failed.getSignRoot(false));
    EXPECT_EQ(0xC0800007u, failed.saveToFile(dir.file("none.xml").c_str()));

    // A container without a certificate cannot describe its signer.
    TVmXMLSigner noCert;
    EXPECT_EQ(0u, noCert.openCsp(signer.keyOnlyPath.c_str(), Identity::kPassword));
    EXPECT_EQ(0xC080002Au, noCert.signXMLFile(source.c_str(), dir.file("out.xml").c_str()));
}

// Adopting a structure from the signer's own tree used freed memory: the old tree went before the
// node in it was copied or taken. The inner signature of a counter-signed document and the
// signer's own root are adopted with and without a copy, as is a structure inside another tree.
TEST_F(XmlSigner, SignRootIsTakenFromTheOwnTreeOrAnother)
{
    enum class From { innerSignature, ownRoot, otherTree };
    const struct
    {
        const char* name;
        From from;
        bool copy;
        const char* object; // the signed object of the adopted structure
    } rows[] = {
        {"inner signature, copied", From::innerSignature, true, "doc"},
        {"inner signature, taken", From::innerSignature, false, "doc"},
        {"own root, copied", From::ownRoot, true, "CSignature"},
        {"own root, taken", From::ownRoot, false, "CSignature"},
        {"another tree, copied", From::otherTree, true, "doc"},
        {"another tree, taken", From::otherTree, false, "doc"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TVmXMLSigner inner;
        ASSERT_EQ(0u, inner.openCsp(signer.path.c_str(), Identity::kPassword));
        inner.setObject(new TCXMLNode("doc", nullptr), false);
        ASSERT_EQ(0u, inner.sign());
        TVmXMLSigner outer;
        ASSERT_EQ(0u, outer.openCsp(signer.path.c_str(), Identity::kPassword));
        outer.setObject(inner.getSignRoot(true), false);
        ASSERT_EQ(0u, outer.sign());

        std::unique_ptr<TCXMLNode> other;
        TCXMLNode* node = nullptr;
        switch (r.from) {
        case From::innerSignature:
            node = outer.getObject(false);
            break;
        case From::ownRoot:
            node = outer.getSignRoot(false);
            break;
        case From::otherTree:
            other = std::make_unique<TCXMLNode>("envelope", nullptr);
            other->insert(inner.getSignRoot(true));
            node = other.get();
            break;
        }
        ASSERT_EQ(0u, outer.setSignRoot(node, r.copy));
        EXPECT_EQ(0u, outer.verify());
        ASSERT_NE(nullptr, outer.getObject(false));
        ASSERT_EQ(1, outer.getObject(false)->nodesCount());
        EXPECT_STREQ(r.object, outer.getObject(false)->at(0)->c_str());
        if (other) {
            EXPECT_EQ(r.copy ? 1 : 0, other->nodesCount());
        }
        // The adopted structure is the signer's own: it signs again and is written whole.
        ASSERT_EQ(0u, outer.sign());
        EXPECT_EQ(0u, outer.verify());
        const std::string path = dir.file("adopted.xml");
        ASSERT_EQ(0u, outer.saveToFile(path.c_str()));
        TVmXMLSigner check;
        ASSERT_EQ(0u, signer.open(check.csp()));
        EXPECT_EQ(0u, check.verifyXMLFile(path.c_str()));
    }

    // A node without a structure is refused before anything goes: the old one stays.
    TVmXMLSigner s;
    ASSERT_EQ(0u, s.openCsp(signer.path.c_str(), Identity::kPassword));
    s.setObject(new TCXMLNode("doc", nullptr), false);
    ASSERT_EQ(0u, s.sign());
    TCXMLNode plain("plain", nullptr);
    EXPECT_EQ(0xC0800049u, s.setSignRoot(&plain, false));
    EXPECT_EQ(0u, s.verify());
}

// Setting the signed object from the signer's own tree: the document already under "SignedObject"
// was freed with the element's old children and then inserted, and the structure's own root or
// "SignedObject" itself was inserted below itself. The document stays, the structure is signed as
// a copy (a counter-signature), and a document of another tree leaves that tree.
TEST_F(XmlSigner, ObjectIsTakenFromTheOwnTreeOrAnother)
{
    enum class From { currentObject, ownRoot, signedObject, otherTree };
    const struct
    {
        const char* name;
        From from;
        const char* object; // the element then under "SignedObject"
    } rows[] = {
        {"the current document", From::currentObject, "doc"},
        {"the structure's root", From::ownRoot, "CSignature"},
        {"the signed object element", From::signedObject, "SignedObject"},
        {"a document of another tree", From::otherTree, "other"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TVmXMLSigner s;
        ASSERT_EQ(0u, s.openCsp(signer.path.c_str(), Identity::kPassword));
        s.setObject(new TCXMLNode("doc", nullptr), false);
        ASSERT_EQ(0u, s.sign());
        TCXMLNode tree("tree", nullptr);
        TCXMLNode* document = nullptr;
        switch (r.from) {
        case From::currentObject:
            document = s.getObject(false)->at(0);
            break;
        case From::ownRoot:
            document = s.getSignRoot(false);
            break;
        case From::signedObject:
            document = s.getObject(false);
            break;
        case From::otherTree:
            document = tree.addChild(nullptr, "other");
            break;
        }
        s.setObject(document, false);
        ASSERT_EQ(1, s.getObject(false)->nodesCount());
        EXPECT_STREQ(r.object, s.getObject(false)->at(0)->c_str());
        EXPECT_EQ(0, tree.nodesCount());
        ASSERT_EQ(0u, s.sign());
        EXPECT_EQ(0u, s.verify());
    }
}

// Received files: one without a root element, one that is not XML, a missing file, one holding a NUL
// byte; directives in a received document stay plain elements, nothing is included.
TEST_F(XmlSigner, ReceivedFilesAreReadPlainly)
{
    KVO_NEEDS_CP1251_LITERALS();
    TVmXMLSigner s;
    const std::string empty = dir.file("empty.xml");
    writeText(empty, "<?xml version=\"1.0\"?>\n");
    EXPECT_EQ(0xC0800049u, s.verifyXMLFile(empty.c_str()));
    writeText(empty, "<a><b></a>");
    EXPECT_EQ(0xC0800049u, s.verifyXMLFile(empty.c_str()));
    EXPECT_EQ(0xC0800002u, s.verifyXMLFile(dir.file("missing.xml").c_str()));
    writeText(empty, "<doc><SignedInfo/></doc>");
    EXPECT_EQ(0xC0800049u, s.verifyXMLFile(empty.c_str()));

    const std::string secret = dir.file("secret.xml");
    writeText(secret, "<secret>local data</secret>");
    const std::string signedFile = signDocument();
    std::string text = readText(signedFile);
    const size_t at = text.find("<Порожній />");
    ASSERT_NE(std::string::npos, at);
    text.replace(at, std::strlen("<Порожній />"), "<__include href=\"secret.xml\" />");
    const std::string received = dir.file("received.xmlsxml");
    writeText(received, text);
    TVmXMLSigner check;
    ASSERT_EQ(0u, signer.open(check.csp()));
    EXPECT_EQ(0xC0800021u, check.verifyXMLFile(received.c_str()));
    TCXMLNode* object = check.getObject(false);
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(1, object->nodesCount());
    EXPECT_NE(nullptr, object->at(0)->findNode("__include"));
    EXPECT_EQ(nullptr, object->at(0)->findNode("secret"));

    // A NUL byte is no XML: a signed file with one was checked as the part before it and
    // verified, whatever followed; a source with one was signed as that part.
    const std::string nul(1, '\0');
    writeText(received, readText(signedFile) + nul + "<unsigned/>");
    EXPECT_EQ(0u, check.verifyXMLFile(signedFile.c_str()));
    EXPECT_EQ(0xC0800049u, check.verifyXMLFile(received.c_str()));
    writeText(source, std::string(kDocument) + nul + "<unsigned/>");
    TVmXMLSigner sourceSigner;
    ASSERT_EQ(0u, signer.open(sourceSigner.csp()));
    EXPECT_EQ(0xC0800049u, sourceSigner.signXMLFile(source.c_str(), dir.file("nul.xml").c_str()));
    EXPECT_FALSE(std::ifstream(dir.file("nul.xml")).good());
}

// Names and attribute values are held in code page 1251. A value that names a character outside it
// was held as '?': a document signed with "?" there still verified after the value was changed to
// such a character, and a tree with such a name was signed and written as '?'. These are refused.
TEST_F(XmlSigner, CharactersOutsideTheCodePageAreRefused)
{
    writeText(source, "<Платіж знак=\"?\">текст</Платіж>\n");
    const std::string signedFile = signDocument();
    TVmXMLSigner check;
    ASSERT_EQ(0u, signer.open(check.csp()));
    ASSERT_EQ(0u, check.verifyXMLFile(signedFile.c_str()));
    std::string text = readText(signedFile);
    const size_t at = text.find("знак=\"?\"");
    ASSERT_NE(std::string::npos, at);
    text.replace(at, std::strlen("знак=\"?\""), "знак=\"&#x4E00;\"");
    const std::string changed = dir.file("changed.xmlsxml");
    writeText(changed, text);
    EXPECT_EQ(0xC0800049u, check.verifyXMLFile(changed.c_str()));

    // Such a document is not signed either; nothing is written.
    writeText(source, "<Платіж знак=\"&#x4E00;\">текст</Платіж>\n");
    TVmXMLSigner s;
    ASSERT_EQ(0u, signer.open(s.csp()));
    EXPECT_EQ(0xC0800049u, s.signXMLFile(source.c_str(), dir.file("refused.xml").c_str()));
    EXPECT_FALSE(std::ifstream(dir.file("refused.xml")).good());

    // A tree made in code with a name outside the code page (held as UTF-8) is neither signed nor
    // verified.
    TVmXMLSigner code;
    ASSERT_EQ(0u, code.openCsp(signer.path.c_str(), Identity::kPassword));
    code.setObject(new TCXMLNode("\xE4\xB8\x80", nullptr), false);
    EXPECT_EQ(0xC0800049u, code.sign());
    EXPECT_EQ(0xC0800049u, code.verify());
}

// The signer's certificate, as the lookup answers it, may hold a key of any kind: the own DSTU 4145
// certificate verifies; the structure names DSTU 4145 as its method, so an RSA or EC certificate
// (a CA of another system, a key the caller confused) is refused with 0xC080001B, as a key no
// digest context serves (Ed25519) is: checked with such a key, a PKCS#1 or ECDSA signature put
// under that method would pass. None of them ends the process.
TEST_F(XmlSigner, SignerCertificatesOfEveryKeyKindAreAnswered)
{
    KVO_NEEDS_CP1251_LITERALS();
    const std::string signedFile = signDocument();
    struct Row
    {
        const char* name;
        TestPkey key;
        KvoStatus expected;
    };
    Row rows[] = {
        {"DSTU 4145 of the signer", nullptr, 0},
        {"RSA 2048", generateRsaKey(2048), 0xC080001Bu},
        {"EC P-256", generateEcKey(), 0xC080001Bu},
        {"Ed25519", TestPkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")), 0xC080001Bu},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        TKvo509 other;
        CertLookup lookup;
        lookup.cert = &signer.cert;
        if (row.key) {
            prepareCert(other, row.name, row.key.get(), false);
            lookup.cert = &other;
        }
        TVmXMLSigner check(CertLookup::find, &lookup);
        EXPECT_EQ(row.expected, check.verifyXMLFile(signedFile.c_str()));
        EXPECT_EQ(1, lookup.calls);
    }
    ERR_clear_error();
}

// A container whose signing key is RSA once signed: the structure then named DSTU 4145 as the
// method over a PKCS#1 signature. Such a key is refused with 0xC080001B and the signature element
// stays empty; a DSTU 4145 key in the same kind of container signs.
TEST_F(XmlSigner, SigningKeysOtherThanDstuAreRefused)
{
    struct Row
    {
        const char* name;
        TestPkey key;
        KvoStatus expected;
    };
    Row rows[] = {
        {"RSA 2048", generateRsaKey(2048), 0xC080001Bu},
        {"DSTU 4145", generateDstuKey(), 0},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.key);
        TVmXMLSigner s;
        s.csp().setContainer(new TCBaseUserKeysContext(true));
        ASSERT_TRUE(cspfx::addKey(*s.csp().container(), row.key.get(), KVO_LIST_KEYS));
        ASSERT_EQ(0u, s.initSignStructure());
        s.setObject(new TCXMLNode("Document", nullptr), false);
        EXPECT_EQ(row.expected, s.sign());
        TCXMLNode* root = s.getSignRoot(false);
        ASSERT_NE(nullptr, root);
        TCXMLNode* value = root->findNode("SignatureValue");
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(row.expected == 0, !value->getValue().isEmpty());
    }
    ERR_clear_error();
}
