// The built-in attribute getters over certificates, requests and CRLs, with the expected values
// read from the fixtures by the crypto library directly.
#include <gtest/gtest.h>

#include <string>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/code_page.h>
#include <testsupport/vectors.h>

#include "cert_fixture.h"
#include "objects_fixture.h"
#include "req_fixture.h"

namespace {

// A null string, as the get0 calls return for an absent extension, becomes an empty text, which is
// also what the getters give for a missing value.
std::string hexOf(const ASN1_STRING* s)
{
    return s != nullptr
               ? testsupport::toHex(ASN1_STRING_get0_data(s), static_cast<size_t>(ASN1_STRING_length(s)))
               : std::string();
}

std::string derHexOf(const TKvo509& c)
{
    const std::vector<unsigned char> der = derOf(c);
    return testsupport::toHex(der.data(), der.size());
}

std::string decimalSerial(const X509* x)
{
    // The converted number and its decimal text are separate allocations: the text is copied into
    // the result first, then each is released with its own function.
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr);
    char* text = BN_bn2dec(bn);
    std::string out(text);
    OPENSSL_free(text);
    BN_free(bn);
    return out;
}

std::string keyAlgorithmOid(X509_PUBKEY* pub)
{
    ASN1_OBJECT* alg = nullptr;
    // The object identifier belongs to pub and must not be freed here.
    X509_PUBKEY_get0_param(&alg, nullptr, nullptr, nullptr, pub);
    char text[128] = {};
    // The last argument 1 asks for the dotted form, such as 1.2.840.10045.2.1, even when the
    // library knows a name for the identifier.
    OBJ_obj2txt(text, sizeof text, alg, 1);
    return text;
}

// Takes the common base type, so the same call serves certificates, requests, CRLs and the test
// object.
std::string par(const char* name, const TKvo509Base& obj)
{
    return str(getX509Par(TCString(name), &obj));
}

// Each test gets newly loaded objects, but the getter registry lives outside the fixture. It is
// therefore reset before and after each test, so that a getter replaced in one test does not reach
// the next.
class DefaultGetters : public ::testing::Test
{
protected:
    void SetUp() override { initDefXAttrGetters(); }
    void TearDown() override { initDefXAttrGetters(); }

    TKvo509 ca{TCString(certData("cert_rsa_ca.pem").c_str())};
    TKvo509 leaf{TCString(certData("cert_rsa_leaf.der").c_str())};
    TKvo509 own{TCString(certData("own_ext_cert.pem").c_str())};
    TKvoCrl crl{TCString(certData("crl/gencrl.pem").c_str())};
};

} // namespace

TEST_F(DefaultGetters, CertificateAttributes)
{
    // The constructors report no failure to the test, so a fixture that did not load has to be
    // caught before its values are compared.
    ASSERT_FALSE(ca.empty());
    ASSERT_FALSE(leaf.empty());
    ASSERT_FALSE(own.empty());
    X509* x = leaf.getCert();
    // Expected under two names: the row for x509authorityCertSerialNumber wants the key identifier
    // too, not a serial.
    const std::string aki = "103187823560905D484456BC0E8899F1DC2F991B";
    struct Row
    {
        const char* name;
        const TKvo509* obj;
        std::string expected;
    };
    // Names come out with the last part first, so C=UA closes the text. An empty expected value
    // means that the object lacks the attribute or that the name has no getter and no matching
    // subject entry.
    const Row rows[] = {
        {"x509serialNumber", &leaf, decimalSerial(x)},
        {"x509subjectKeyIdentifier", &leaf, hexOf(X509_get0_subject_key_id(x))},
        {"velmarX509ActiveKeyID", &leaf, hexOf(X509_get0_subject_key_id(x))},
        {"xcrt", &leaf, hexOf(X509_get0_subject_key_id(x))},
        {"x509authorityKeyIdentifier", &leaf, aki},
        {"x509authorityCertSerialNumber", &leaf, aki},
        {"x509authorityKeyIdentifier", &ca, ""},
        {"x509validityNotBefore", &leaf,
         reinterpret_cast<const char*>(ASN1_STRING_get0_data(X509_get0_notBefore(x)))},
        {"x509validityNotAfter", &leaf,
         reinterpret_cast<const char*>(ASN1_STRING_get0_data(X509_get0_notAfter(x)))},
        {"x509subject", &leaf, "emailAddress=owner@example.org,CN=Test Leaf,O=Test Org,C=UA"},
        {"x509issuer", &leaf, "serialNumber=UA-12345678-01,CN=Test RSA Root,O=Test Org,C=UA"},
        {"email", &leaf, "owner@example.org"},
        {"email", &ca, ""},
        {"subjSerial", &ca, "UA-12345678-01"},
        {"subjSerial", &leaf, ""},
        {"userCertificate", &leaf, derHexOf(leaf)},
        {"caCertificate;binary", &ca, derHexOf(ca)},
        {"x509subjectPublicKeyInfoAlgo", &leaf, keyAlgorithmOid(X509_get_X509_PUBKEY(x))},
        {"x509subjectPublicKeyInfoAlgo", &own, "1.2.840.10045.2.1"},
        {"velmar509EncodeAlgorithm", &leaf, ""},
        {"DRFOUCode", &own, "1234567890"},
        {"DRFOUCode", &leaf, ""},
        {"unzr", &own, "Іван"},
        {"EDRPOUCode+DRFOUCode", &ca, ""},
        {"x509FullcRLDistributionPointURI", &leaf, ""},
        // Names of no getter, and registered names without one, give the subject entry.
        {"CN", &leaf, "Test Leaf"},
        {"x509policyInformationIdentifier", &leaf, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows whose expected text is not the same in every build are left out instead of being
        // compared in a wrong encoding.
        if (!testsupport::sameInEveryBuild(row.expected)) {
            continue;
        }
        EXPECT_EQ(row.expected, str(getX509Arg(TCString(row.name), row.obj)));
    }
    TestObject person;
    // A bare object with one extension holding three attributes: 1032 feeds EDRPOUCode, 1033
    // DRFOUCode and 1039 velmarExternalUserID.
    addRawExt(person.exts, 769, attributesDer({{1032, "12345678"}, {1033, "1234567890"}, {1039, "ext-7"}}));
    // Spaces around the plus are ignored. The values follow the order of the names: 12345678, then
    // 1234567890.
    EXPECT_EQ("123456781234567890", str(getX509Arg("EDRPOUCode + DRFOUCode", &person)))
        << "composed names join their values without a separator";
    EXPECT_EQ("ext-7", par("velmarExternalUserID", person));
    // The extension is there but has no attribute for this name, which gives an empty text and not
    // another attribute's value.
    EXPECT_EQ("", par("unzr", person));
}

TEST_F(DefaultGetters, SmallSerialAndValuesThatNeedEscaping)
{
    TKvo509 c;
    c.setSubject(testName({{"C", "UA"}, {"O", "Roga, Kopyta"}, {"CN", "A=B"}}));
    c.setSerial(TCASN1Integer(255L));
    c.setNotBefore(TCASN1Time(1735732800L)); // 2025-01-01 12:00:00 UTC, stored as a UTCTime
    EXPECT_EQ("255", par("x509serialNumber", c));
    // The parts were set as C, O, CN and are read back in reverse. The comma and the equals sign
    // inside values get a backslash, so they cannot be taken for separators.
    EXPECT_EQ("CN=A\\=B,O=Roga\\, Kopyta,C=UA", par("x509subject", c));
    EXPECT_EQ("250101120000Z", par("x509validityNotBefore", c));
    // The mode is a global switch that changes only the ending here, from Z to .0Z. It must go
    // back to 0, or later tests would read times in the other form; the EXPECT above it does not
    // leave the test, so the reset is reached.
    setADTimeMode(1);
    EXPECT_EQ("250101120000.0Z", par("x509validityNotBefore", c));
    setADTimeMode(0);
}

TEST_F(DefaultGetters, RequestAndCrlAttributes)
{
    const reqfx::PkeyPtr key = reqfx::dstuKey();
    ASSERT_NE(nullptr, key);
    const reqfx::ReqPtr x = reqfx::signedReq(key.get(), "Request CN", nullptr, "REQ-77");
    ASSERT_NE(nullptr, x);
    TKvo509Req req(x.get());
    const std::vector<unsigned char> der = reqfx::reqDer(x.get());

    EXPECT_EQ("serialNumber=REQ-77,CN=Request CN", par("x509subject", req));
    EXPECT_EQ("REQ-77", par("subjSerial", req));
    EXPECT_EQ(keyAlgorithmOid(X509_REQ_get_X509_PUBKEY(x.get())), par("x509subjectPublicKeyInfoAlgo", req));
    EXPECT_EQ(testsupport::toHex(der.data(), der.size()), par("userCertificate", req));
    EXPECT_EQ(str(req.getKeyID().toHex(false)), par("x509subjectKeyIdentifier", req));
    // Without this, the comparison above would also pass if both sides were empty.
    EXPECT_FALSE(par("x509subjectKeyIdentifier", req).empty());
    EXPECT_EQ("", par("x509validityNotBefore", req)) << "validity is read of certificates only";
    EXPECT_EQ("", par("velmar509EncodeAlgorithm", req));

    // A request object that holds nothing must give empty texts, not fail.
    TKvo509Req empty;
    EXPECT_EQ("", par("x509subjectPublicKeyInfoAlgo", empty));
    EXPECT_EQ("", par("userCertificate", empty));

    ASSERT_FALSE(crl.empty());
    EXPECT_EQ("O=KVO Test,CN=KVO Test CRL Issuer", par("x509issuer", crl));
    // For a CRL the serial number attribute gives the CRL number, 7.
    EXPECT_EQ("7", par("x509serialNumber", crl));
    EXPECT_EQ(str(crl.getIssuerKeyID().toHex(false)), par("x509authorityKeyIdentifier", crl));
    EXPECT_FALSE(par("x509authorityKeyIdentifier", crl).empty());
    EXPECT_EQ("", par("x509validityNotAfter", crl));
    // The list was loaded from PEM, so this match shows that the getter returns the DER bytes in
    // hex and not the text of the file.
    EXPECT_EQ(testsupport::toHex(testsupport::readBytes(certData("crl/gencrl.der"))),
              par("userCertificate", crl))
        << "the fixture's DER form, written by the openssl command line";
}

TEST_F(DefaultGetters, RegistryKeepsOneFunctionPerNameAndRestoresDefaults)
{
    // Kept so that the function found after the reset can be compared with the one found before.
    const XAttrGetter builtIn = findXGetter("email");
    ASSERT_NE(nullptr, builtIn);
    // The lambda captures nothing, so it converts to a plain function pointer, which the lookup
    // result can be compared with.
    const XAttrGetter mine = [](const char*, TCString& out, const TKvo509Base*) {
        out = "mine";
        return true;
    };
    addXAttrGetter("EMAIL", mine);
    EXPECT_EQ(mine, findXGetter("email")) << "a name differing in case replaces the registered one";
    EXPECT_EQ("mine", par("email", leaf));
    initDefXAttrGetters();
    EXPECT_EQ(builtIn, findXGetter("email"));
    // A null result does not prove a name unknown: this one is registered and still has no
    // function to call.
    EXPECT_EQ(nullptr, findXGetter("x509FullcRLDistributionPointURI")) << "registered without a function";
}

TEST_F(DefaultGetters, KeyAgreementKeyAlgorithm)
{
    const reqfx::PkeyPtr dh = reqfx::dstuKey();
    ASSERT_NE(nullptr, dh);
    X509_PUBKEY* pub = nullptr;
    // Allocates a new structure, which this test owns and frees once the expected algorithm has
    // been read from it.
    ASSERT_EQ(1, X509_PUBKEY_set(&pub, dh.get()));
    TKvo509 withKey{TCString(certData("cert_ec_noski.pem").c_str())};
    withKey.addV3ext(x509v3ext(KVO_NID_ENCODE_key, pub, false), true);
    EXPECT_EQ(keyAlgorithmOid(pub), par("velmar509EncodeAlgorithm", withKey));
    // Guards the comparison above against two empty texts.
    EXPECT_NE("", par("velmar509EncodeAlgorithm", withKey));
    X509_PUBKEY_free(pub);

    // A key the crypto library cannot decode has no algorithm to report.
    const unsigned char value[] = {0x04, 0x05, 0x11, 0x22, 0x33, 0x44, 0x55};
    X509_PUBKEY* bad = X509_PUBKEY_new();
    // The key structure takes over the buffer and frees it later, so it needs a copy from the
    // library's allocator; the local array could not be handed over.
    auto* bits = static_cast<unsigned char*>(OPENSSL_memdup(value, sizeof value));
    // V_ASN1_UNDEF leaves the parameters out. Without them an EC key names no curve, so it cannot
    // be decoded although the structure itself is well formed.
    ASSERT_EQ(1, X509_PUBKEY_set0_param(bad, OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_UNDEF, nullptr,
                                        bits, sizeof value));
    TKvo509 withBadKey{TCString(certData("cert_ec_noski.pem").c_str())};
    withBadKey.addV3ext(x509v3ext(KVO_NID_ENCODE_key, bad, false), true);
    // Freed before the getter runs: the certificate must answer from its extension, not from this
    // structure.
    X509_PUBKEY_free(bad);
    // The failed decoding may leave entries in the thread's error queue. The mark lets the pop
    // below remove just those, so that later code does not find them.
    ERR_set_mark();
    EXPECT_EQ("", par("velmar509EncodeAlgorithm", withBadKey));
    ERR_pop_to_mark();
}
