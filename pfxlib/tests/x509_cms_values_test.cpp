// Values of the CMS advanced-signature attributes: what each reads and writes back, how they
// compare, and the refusal texts.
#include "pfx_test_util.h"

#include <pfxlib/x509/CTvCmsSignatureValues.h>
#include <pfxlib/x509/CTvX509Certificate.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace tev::asn1;

// Takes and returns hex text, so elements are joined by plain string concatenation and nested by
// passing one result as the content of the next: tlv(0x30, "0500") gives 30020500.
std::string tlv(unsigned tag, const std::string& content)
{
    return pfxtest::derTlv(tag, content);
}

// An empty content is valid and gives 3000, which the rows below use for lists without members.
std::string seq(const std::string& content)
{
    return tlv(0x30, content);
}

// GOST 34.311 with no parameters, a 32-byte hash and an issuer-serial.
const std::string kGost = seq(tlv(0x06, "2A8624020101010102"
                                        "01"));
// 64 hex digits make 32 octets, each AA, which is the length of a GOST 34.311 hash.
const std::string kHash = tlv(0x04, std::string(64, 'A'));
// The inner SEQUENCE is the list of issuer names with one URI in it, and 020107 is the serial
// number, INTEGER 7.
const std::string kIssuerSerial = seq(seq(tlv(0x86, "687474703A2F2F782F")) + "020107");
// The algorithm, hash and issuer-serial lie side by side at one level. CTvOtherCertID nests the
// first two in a SEQUENCE of their own, so the two shapes can't be swapped.
const std::string kEssCertId = seq(kGost + kHash + kIssuerSerial);

TEST(X509CmsValues, ReadAndWriteBack)
{
    // Policy implied: NULL in, NULL out.
    const auto implied = CTvPKCS7SignaturePolicyIdentifier::getInstanceSPtr(pfxtest::parseHex("0500").get());
    // The implied form is told apart by a null policy id, so callers must test it before they
    // dereference it.
    EXPECT_FALSE(implied->policyId());
    EXPECT_EQ(pfxtest::derHex(*implied), "0500");

    struct Row
    {
        const char* name;
        std::string input;
        std::string written; // empty when written back as read
    };
    // Reads the hex and writes it again in one expression. The parsed object is a temporary that
    // lives until that expression ends, so the raw pointer passed on stays valid throughout the
    // call.
    const auto signingCert = [](const std::string& hex) {
        return pfxtest::derHex(*CTvPKCS7SigningCertificateV2::getInstanceSPtr(pfxtest::parseHex(hex).get()));
    };
    // The outermost SEQUENCE is the signing certificate, its first element the list of certificate
    // ids and its optional second the list of policies. An empty policy list counts as an absent
    // one: 3000 after the ids is read and then left out.
    const Row rows[] = {
        {"one certificate id", seq(seq(kEssCertId)), ""},
        {"empty certs", seq(seq("")), ""},
        {"empty policies are not written", seq(seq(kEssCertId) + seq("")), seq(seq(kEssCertId))},
        {"policies kept as read", seq(seq(kEssCertId) + seq(seq(tlv(0x06, "2A03")))), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(signingCert(row.input), row.written.empty() ? row.input : row.written);
    }

    // The algorithm and hash sit one level deeper than in kEssCertId, with the issuer-serial
    // beside their SEQUENCE.
    const std::string otherCertId = seq(seq(kGost + kHash) + kIssuerSerial);
    EXPECT_EQ(pfxtest::derHex(*CTvOtherCertID::getInstanceSPtr(pfxtest::parseHex(otherCertId).get())),
              otherCertId);
    // The issuer-serial is optional here: when missing it reads as null and adds nothing to the
    // output. CTvESSCertIDv2 refuses the same absence.
    const std::string hashOnly = seq(seq(kGost + kHash));
    const auto noIssuer = CTvOtherCertID::getInstanceSPtr(pfxtest::parseHex(hashOnly).get());
    EXPECT_FALSE(noIssuer->issuerSerial());
    EXPECT_EQ(pfxtest::derHex(*noIssuer), hashOnly);

    // Two separately read signing certificates with the same ids are equal.
    const auto a =
        CTvPKCS7SigningCertificateV2::getInstanceSPtr(pfxtest::parseHex(seq(seq(kEssCertId))).get());
    const auto b =
        CTvPKCS7SigningCertificateV2::getInstanceSPtr(pfxtest::parseHex(seq(seq(kEssCertId))).get());
    // The two come from separate parses and share no objects, so this passes only if the contents
    // are compared, not the pointers.
    EXPECT_TRUE(a->equals(b.get()));
}

TEST(X509CmsValues, PolicyIdWritesQualifiersOnlyAfterAHash)
{
    const CTvDERObjectIdentifier policy("1.2.804.2.1.1.1.2.3");
    // Each qualifier holds the same text "x", so the lists below differ only by the identifiers
    // and their order.
    const auto q = [](const char* oid) {
        return std::make_shared<CTvPKCS7SigPolicyQualifierInfo>(
            CTvDERObjectIdentifier(oid), std::make_shared<CTvDERIA5String>(std::string("x")));
    };
    const CTvPKCS7SigPolicyQualifiers ab({q("1.2.3"), q("1.2.4")});
    const CTvPKCS7SigPolicyQualifiers ab2({q("1.2.3"), q("1.2.4")});
    const CTvPKCS7SigPolicyQualifiers ba({q("1.2.4"), q("1.2.3")});
    EXPECT_TRUE(ab.equals(&ab2));
    // Order counts: the same two qualifiers the other way round make an unequal list.
    EXPECT_FALSE(ab.equals(&ba));

    // The list ab is given but no hash, and the output holds the policy identifier alone. The
    // qualifiers are dropped without an error, so a caller who needs them written must supply a
    // hash.
    const CTvPKCS7SignaturePolicyId noHash(policy, nullptr, ab);
    EXPECT_EQ(pfxtest::derHex(noHash), seq(pfxtest::derHex(policy)));
    const auto hash = std::make_shared<CTvPKCS7OtherHashAlgAndValue>(
        CTvPKCS7OtherHashAlgAndValue::getInstance(pfxtest::parseHex(seq(kGost + kHash)).get()));
    // With the hash present all three parts are written, in the order policy, hash, qualifiers.
    const CTvPKCS7SignaturePolicyId withHash(policy, hash, ab);
    EXPECT_EQ(pfxtest::derHex(withHash),
              seq(pfxtest::derHex(policy) + seq(kGost + kHash) + pfxtest::derHex(ab)));

    // The identifier adds no wrapper of its own: its bytes are those of the policy id it holds,
    // just as the implied form is a bare NULL.
    const CTvPKCS7SignaturePolicyIdentifier identifier(withHash);
    EXPECT_EQ(pfxtest::derHex(identifier), pfxtest::derHex(withHash));
    // The factory also takes an object that is already of its own class, not just parsed DER.
    EXPECT_TRUE(CTvPKCS7SignaturePolicyIdentifier::getInstanceSPtr(&identifier)->equals(&identifier));
}

TEST(X509CmsValues, Refusals)
{
    struct Row
    {
        const char* name;
        // The call is stored and not run here, so that its exception is raised inside
        // pfxtest::thrown in the loop below.
        std::function<void()> call;
        std::string expected;
    };
    // The shared pointer returned is a temporary that outlives the factory call made in the same
    // expression.
    const auto parsed = [](const std::string& hex) {
        return std::shared_ptr<CASN1Object>(pfxtest::parseHex(hex));
    };
    const tev::CTvByteArray hash = pfxtest::bytes(testsupport::fromHex(std::string(64, 'A')));
    // A valid algorithm, so that rows which leave out the issuer-serial can fail for that reason
    // alone.
    const TvAlgorithmIdentifierPtr gost = TvAlgorithmIdentifierFactory(parsed(kGost).get());
    // Left null to stand for a missing algorithm. The rows capture it and the values above by
    // reference, so these must stay declared before the table and in the same scope.
    const TvAlgorithmIdentifierPtr none;
    const auto issuerSerial = CTvX509IssuerSerial::getInstanceSPtr(parsed(kIssuerSerial).get());
    // The prefix of a text names the class that refused, which may be an inner one: an other
    // certificate id given a bare hash is refused as PKCS7OtherHashAlgAndValue.
    const Row rows[] = {
        {"policy identifier from a SEQUENCE",
         [&] { CTvPKCS7SignaturePolicyIdentifier::getInstanceSPtr(parsed(seq(tlv(0x06, "2A03"))).get()); },
         "E:PKCS7SignaturePolicyId: неподдерживаемый объект в фабрике:tev::asn1::CTvDERSequence"},
        {"other hash of three elements",
         [&] { CTvPKCS7OtherHashAlgAndValue::getInstance(parsed(seq(kGost + kHash + "0500")).get()); },
         "E:PKCS7OtherHashAlgAndValue: неверный размер SEQUENCE: 3."},
        {"other cert id with a bare hash", [&] { CTvOtherCertID::getInstanceSPtr(parsed(seq(kHash)).get()); },
         "E:PKCS7OtherHashAlgAndValue: неподдерживаемый объект в фабрике: CTvDEROctetString"},
        {"other cert id of three elements",
         [&] {
             // Both real members are well formed and a NULL is added, so only the count of three
             // can be the cause.
             CTvOtherCertID::getInstanceSPtr(parsed(seq(seq(kGost + kHash) + kIssuerSerial + "0500")).get());
         },
         "E:OtherCertID: неверный размер SEQUENCE."},
        {"ESS cert id without issuer-serial",
         [&] { CTvESSCertIDv2::getInstanceSPtr(parsed(seq(kGost + kHash)).get()); },
         "E:ESSCertIDv2: неверный размер SEQUENCE: 2."},
        {"signing certificate of three elements",
         [&] {
             // Empty SEQUENCEs are accepted in the first two places, so again the count alone is
             // refused.
             CTvPKCS7SigningCertificateV2::getInstanceSPtr(parsed(seq(seq("") + seq("") + seq(""))).get());
         },
         "E:PKCS7SigningCertificateV2: неверное кол-во объектов (3) в SEQUENCE"},
        {"signing certificate certs not a sequence",
         [&] { CTvPKCS7SigningCertificateV2::getInstanceSPtr(parsed(seq("0500")).get()); },
         "E:PKCS7SigningCertificateV2: Ожидается SEQUENCE OF ESSCertIDv2, обнаружено: tev::asn1::CTvDERNull"},
        {"signing certificate policies not a sequence",
         [&] { CTvPKCS7SigningCertificateV2::getInstanceSPtr(parsed(seq(seq("") + "0500")).get()); },
         "E:PKCS7SigningCertificateV2: Ожидается SEQUENCE OF PolicyInformation, обнаружено: "
         "tev::asn1::CTvDERNull"},
        // Values made in code without a required member are refused when written, not dereferenced;
        // so is a signing certificate or other certificate id that holds one.
        {"other hash without its algorithm",
         [&] { pfxtest::derHex(CTvPKCS7OtherHashAlgAndValue(none, CTvDEROctetString(hash))); },
         "E:PKCS7OtherHashAlgAndValue: отсутствует алгоритм хэширования."},
        {"other cert id holding a hash without its algorithm",
         [&] {
             // The outer id writes its hash as part of itself, so the inner class's text comes
             // through unchanged.
             pfxtest::derHex(
                 CTvOtherCertID(CTvPKCS7OtherHashAlgAndValue(none, CTvDEROctetString(hash)), issuerSerial));
         },
         "E:PKCS7OtherHashAlgAndValue: отсутствует алгоритм хэширования."},
        {"ESS cert id without its algorithm",
         [&] { pfxtest::derHex(CTvESSCertIDv2(none, issuerSerial, CTvDEROctetString(hash))); },
         "E:ESSCertIDv2: отсутствует алгоритм хэширования."},
        {"ESS cert id without its issuer-serial",
         [&] { pfxtest::derHex(CTvESSCertIDv2(gost, nullptr, CTvDEROctetString(hash))); },
         "E:ESSCertIDv2: отсутствует 'issuerSerial'."},
        {"signing certificate holding an ESS cert id without its issuer-serial",
         [&] {
             pfxtest::derHex(CTvPKCS7SigningCertificateV2(
                 {std::make_shared<CTvESSCertIDv2>(gost, nullptr, CTvDEROctetString(hash))}, {}));
         },
         "E:ESSCertIDv2: отсутствует 'issuerSerial'."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole text is compared, so rewording a message in the library means changing its row
        // here.
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>(row.call), row.expected);
    }

    // A certificate signed with an algorithm without a supported hash gives the hash factory's error.
    const auto cert = decodeCertificate(pfxtest::readMemory(pfxtest::readFixture("certificate.der")).get());
    // Given a certificate instead of DER, the factory has to work out the id itself and needs a
    // hash for that, so this refusal arrives as a crypto exception.
    const std::string thrown = pfxtest::thrown<tev::crypto::CTvCryptoException>(
        [&] { CTvESSCertIDv2::getInstanceSPtr(cert.get()); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the text is left free except for the algorithm identifier checked next.
    EXPECT_EQ(thrown.rfind("E:", 0), 0u) << thrown;
    EXPECT_NE(thrown.find("1.2.840.10045.4.3.2"), std::string::npos) << thrown;
}

} // namespace
