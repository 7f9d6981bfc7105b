// The MAC key derivation and MAC against answers of an independent model, the two password forms,
// and the parameters every written PBES2 identifier carries.
#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/pki/pfx_integrity.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tev::pki;
using tev::CTvByteArray;
using tev::asn1::CTvGOST34311AlgorithmIdentifier;

const std::string kVectors = std::string(KVO_TEST_DATA) + "/pfx_mac.vec";

std::u16string fromBmp(const CTvByteArray& bmp)
{
    std::u16string out;
    for (std::uint32_t i = 0; i + 3 < bmp.length() + 1; i += 2) {
        out.push_back(static_cast<char16_t>((bmp.data()[i] << 8) | bmp.data()[i + 1]));
    }
    return out;
}

// Key and MAC agree with the model for salts of 0, 8, 20, 32 and 64 bytes, the empty password and a
// Cyrillic one; a fault in filling salt or password to whole blocks changes every answer.
TEST(PfxMac, AgreesWithTheModel)
{
    const auto cases = testsupport::readVectors(kVectors);
    ASSERT_FALSE(cases.empty());
    const CTvGOST34311AlgorithmIdentifier digest(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const CTvByteArray bmp = pfxtest::bytes(c.bytes("Password"));
        const CTvByteArray salt = pfxtest::bytes(c.bytes("Salt"));
        const auto iterations = static_cast<std::uint32_t>(std::stoul(c.text("Iterations")));
        const std::u16string password = fromBmp(bmp);
        EXPECT_EQ(pfxtest::hexOf(passwordToBmp(password)), pfxtest::hexOf(bmp));
        EXPECT_EQ(pfxtest::hexOf(PfxDeriveMacKey(iterations, bmp, salt)), testsupport::toHex(c.bytes("Key")));
        EXPECT_EQ(pfxtest::hexOf(
                      PfxComputeMac(password, pfxtest::bytes(c.bytes("Data")), digest, salt, iterations)),
                  testsupport::toHex(c.bytes("Mac")));
    }
}

// Iteration counts 0 and 1 hash once; 2 hashes again.
TEST(PfxMac, IterationsZeroAndOneAgree)
{
    const CTvByteArray bmp = passwordToBmp(u"pw");
    const CTvByteArray salt = pfxtest::hexBytes("0102030405");
    EXPECT_EQ(pfxtest::hexOf(PfxDeriveMacKey(0, bmp, salt)), pfxtest::hexOf(PfxDeriveMacKey(1, bmp, salt)));
    EXPECT_NE(pfxtest::hexOf(PfxDeriveMacKey(2, bmp, salt)), pfxtest::hexOf(PfxDeriveMacKey(1, bmp, salt)));
}

// A digest other than GOST 34.311 is refused with its dotted OID instead of a MAC under a hash the
// reader cannot repeat.
TEST(PfxMac, OtherDigestIsRefused)
{
    const tev::asn1::CTvAlgorithmIdentifierGeneric sha1(tev::asn1::CTvDERObjectIdentifier("1.3.14.3.2.26"),
                                                        nullptr, true);
    EXPECT_EQ(pfxtest::thrown<tev::crypto::CTvCryptoException>(
                  [&] { PfxComputeMac(u"pw", CTvByteArray(), sha1, CTvByteArray(), 1); }),
              "E:Pfx: неподдерживаемый алгоритм HMAC: 1.3.14.3.2.26.");
}

TEST(PfxPasswordForms, TextAndBmp)
{
    struct Row
    {
        const char* name;
        std::u16string password;
        const char* utf8;
        const char* bmp;
    };
    const Row rows[] = {
        {"empty", u"", "", "0000"},
        {"ascii", u"ab", "6162", "006100620000"},
        {"Cyrillic", u"Пё", "D09FD191", "041F04510000"},
        {"surrogate pair", u"\U0001F600", "F09F9880", "D83DDE000000"},
        // Three bytes a unit, the most the text form's one block is sized for.
        {"three-byte characters", u"\u4E2D\u6587", "E4B8ADE69687", "4E2D65870000"},
        {"lone surrogate", std::u16string{u'\xD800', u'a'}, "EFBFBD61", "D80000610000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pfxtest::hexOf(passwordToUtf8(r.password)), r.utf8);
        EXPECT_EQ(pfxtest::hexOf(passwordToBmp(r.password)), r.bmp);
    }
}

// Written identifiers carry the fixed choices, and two identifiers never share a salt or an IV.
TEST(PfxPbes2Identifier, FixedChoicesAndFreshRandom)
{
    const auto sblock = std::make_shared<tev::crypto::CTvG28147Sblock>();
    const auto a = PfxMakePbes2Identifier(sblock);
    const auto b = PfxMakePbes2Identifier(sblock);
    const auto& kdf = a->typedParameters()->keyDerivation();
    EXPECT_EQ(kdf->iterationCount(), 10000u);
    EXPECT_EQ(kdf->keyLength(), 0u);
    EXPECT_EQ(kdf->salt().length(), 32u);
    EXPECT_TRUE(kdf->prf()->algorithmOID().equals(&tev::asn1::id_hmacWithDstu34311));
    EXPECT_TRUE(kdf->prf()->hasNullParameters());
    const auto* scheme = dynamic_cast<const tev::asn1::CTvGost28147AlgorithmIdentifier*>(
        a->typedParameters()->encryptionScheme().get());
    ASSERT_NE(scheme, nullptr);
    EXPECT_TRUE(scheme->algorithmOID().equals(&tev::asn1::id_dstu28147_cfb));
    EXPECT_TRUE(scheme->typedParameters()->sblock()->isDefault());
    EXPECT_NE(pfxtest::hexOf(kdf->salt()), pfxtest::hexOf(b->typedParameters()->keyDerivation()->salt()));
    EXPECT_NE(pfxtest::derHex(*a), pfxtest::derHex(*b));
    // What is written encrypts and decrypts under the same password.
    const CTvByteArray plain = pfxtest::hexBytes("300301020304050607080910");
    const CTvByteArray pw = passwordToUtf8(u"пароль");
    EXPECT_EQ(pfxtest::hexOf(a->decrypt(a->encrypt(plain, pw), pw)), pfxtest::hexOf(plain));
}

} // namespace
