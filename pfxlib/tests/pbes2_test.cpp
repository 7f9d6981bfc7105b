// PBES2 encryption and decryption against answers of an independent model, the parameters it
// refuses when asked to run, and the hash objects chosen by algorithm identifier.
#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvDSTUAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/crypto/CTvHash.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tev::asn1;
using pfxtest::tlv;
using tev::CTvByteArray;
using tev::crypto::CTvCryptoException;

const std::string kVectors = std::string(KVO_TEST_DATA) + "/pbes2.vec";

std::string oidHex(const CTvDERObjectIdentifier& oid)
{
    return pfxtest::derHex(oid);
}

std::string intHex(std::int64_t v)
{
    return pfxtest::derHex(CTvDERInteger(v));
}

std::string hmacGost()
{
    return tlv(0x30, oidHex(id_hmacWithDstu34311) + "0500");
}

std::string pbes2(const std::string& kdfInner, const std::string& scheme)
{
    return tlv(0x30,
               oidHex(id_PBES2) + tlv(0x30, tlv(0x30, oidHex(id_PBKDF2) + tlv(0x30, kdfInner)) + scheme));
}

std::string cfb(const std::string& ivHex, const std::string& sblockHex)
{
    return tlv(0x30, oidHex(id_dstu28147_cfb) + tlv(0x30, tlv(0x04, ivHex) + tlv(0x04, sblockHex)));
}

std::shared_ptr<const CTvPBES2AlgorithmIdentifier> readPbes2(const std::string& hex)
{
    const auto obj = pfxtest::readMemory(pfxtest::hexBytes(hex.c_str()));
    const TvAlgorithmIdentifierPtr id = TvAlgorithmIdentifierFactory(obj.get());
    return std::dynamic_pointer_cast<const CTvPBES2AlgorithmIdentifier>(id.shared());
}

// Both directions agree with the model for every case, with and without the key length field.
TEST(Pbes2, AgreesWithTheModel)
{
    const auto cases = testsupport::readVectors(kVectors);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const std::string salt = tlv(0x04, c.text("Salt"));
        const std::string count = intHex(std::stol(c.text("Iterations")));
        const std::string length = c.has("KeyLength") ? intHex(std::stol(c.text("KeyLength"))) : "";
        const std::string scheme = cfb(c.text("IV"), c.text("Sblock"));
        const auto id = readPbes2(pbes2(salt + count + length + hmacGost(), scheme));
        ASSERT_NE(id, nullptr);
        const CTvByteArray password = pfxtest::bytes(c.bytes("Password"));
        const CTvByteArray plain = pfxtest::bytes(c.bytes("Plain"));
        const CTvByteArray cipher = pfxtest::bytes(c.bytes("Cipher"));
        EXPECT_EQ(pfxtest::hexOf(id->encrypt(plain, password)), pfxtest::hexOf(cipher));
        EXPECT_EQ(pfxtest::hexOf(id->decrypt(cipher, password)), pfxtest::hexOf(plain));
        // The same parameters with the other key-length form give the same result.
        const std::string other = c.has("KeyLength") ? "" : intHex(32);
        const auto twin = readPbes2(pbes2(salt + count + other + hmacGost(), scheme));
        EXPECT_EQ(pfxtest::hexOf(twin->decrypt(cipher, password)), pfxtest::hexOf(plain));
        // The key is derived with HMAC-GOST 34.311 whatever function the parameters name, or when
        // they name none; a decryption that refused these, or derived under what they name, would
        // not give the model's answer.
        const struct
        {
            const char* name;
            std::string prf;
        } prfs[] = {
            {"no function", ""},
            {"HMAC with SHA-256", tlv(0x30, oidHex(id_hmacWithSHA256) + "0500")},
            {"HMAC-GOST 34.311 with parameters", tlv(0x30, oidHex(id_hmacWithDstu34311) + intHex(1))},
        };
        for (const auto& prf : prfs) {
            SCOPED_TRACE(prf.name);
            const auto named = readPbes2(pbes2(salt + count + length + prf.prf, scheme));
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(pfxtest::hexOf(named->decrypt(cipher, password)), pfxtest::hexOf(plain));
            EXPECT_EQ(pfxtest::hexOf(named->encrypt(plain, password)), pfxtest::hexOf(cipher));
        }
    }
}

// Parameters that read fine but cannot be run are refused when used, with nothing derived at a
// wrong length or thrown away under an IV nobody keeps.
TEST(Pbes2, RefusalsWhenRun)
{
    const std::string salt = tlv(0x04, "0102030405060708");
    const std::string iv = "1122334455667788";
    const std::string sblock = std::string(128, '3');
    struct Row
    {
        const char* name;
        std::string hex;
        std::string error;
    };
    const Row rows[] = {
        {"key length 16", pbes2(salt + intHex(1) + intHex(16) + hmacGost(), cfb(iv, sblock)),
         "E:PBES2: недопустимая длина ключа в параметрах PBKDF2: 16"},
        {"triple DES scheme",
         pbes2(salt + intHex(1) + hmacGost(), tlv(0x30, oidHex(des_EDE3_CBC) + tlv(0x04, iv))),
         "E:PBES2: неподдерживаемый алгоритм шифрования: " + des_EDE3_CBC.toText() + "\n"},
        {"cipher without IV",
         pbes2(salt + intHex(1) + hmacGost(), tlv(0x30, oidHex(id_dstu28147_cfb) + "0500")),
         "E:PBES2: в параметрах алгоритма шифрования отсутствует синхропосылка."},
    };
    const CTvByteArray data = pfxtest::hexBytes("000102030405060708");
    const CTvByteArray password = pfxtest::hexBytes("70617373");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto id = readPbes2(r.hex);
        ASSERT_NE(id, nullptr) << "accepted when read";
        EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { id->decrypt(data, password); }), r.error);
        EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { id->encrypt(data, password); }), r.error);
    }
}

// The hash follows the S-block its identifier names: an explicit S-block changes the digest, a
// DSTU 4145 identifier lends its parameters' S-block, and the hash reports the identifier it runs.
TEST(HashForIdentifier, FollowsTheSblock)
{
    const CTvByteArray message = pfxtest::hexBytes("616263");
    const auto digest = [&](const tev::crypto::TvHashPtr& h) {
        CTvByteArray out;
        h->begin();
        h->update(message.data(), message.length());
        h->finalize(out);
        return pfxtest::hexOf(out);
    };
    const std::string testRows = "4A92D80E6B1C7F53EB4C6DFA23810759581DA342EFC7609B7DA1089FE46CB253"
                                 "6C715FD84A9E03B24BA0721D36859CFEDB413F590AE7682C1FD057A4923E6B8C";
    const auto read = [](const std::string& hex) {
        const auto obj = pfxtest::readMemory(pfxtest::hexBytes(hex.c_str()));
        return TvAlgorithmIdentifierFactory(obj.get());
    };
    const auto plain = read(tlv(0x30, oidHex(id_dstu34311)));
    const auto withTest = read(tlv(0x30, oidHex(id_dstu34311) + tlv(0x04, testRows)));
    CTvDERObjectIdentifier curve0 = id_dstu4145_curves;
    curve0.appendArc(0);
    const auto dstuTest =
        read(tlv(0x30, oidHex(id_dstu4145) + tlv(0x30, oidHex(curve0) + tlv(0x04, testRows))));
    const auto dstuDefault = read(tlv(0x30, oidHex(id_dstu4145_be) + tlv(0x30, oidHex(curve0))));

    // The hash standard's published answer for "abc" under its test S-block.
    const std::string abcTest = "F3134348C44FB1B2A277729E2285EBB5CB5E0F29C975BC753B70497C06A4D51D";
    EXPECT_EQ(digest(tev::crypto::hashForAlgorithmIdentifier(*withTest)), abcTest);
    EXPECT_EQ(digest(tev::crypto::hashForAlgorithmIdentifier(*dstuTest)), abcTest);
    const std::string abcDefault = digest(std::make_shared<tev::crypto::CTvG34311Hash>());
    EXPECT_NE(abcDefault, abcTest);
    EXPECT_EQ(digest(tev::crypto::hashForAlgorithmIdentifier(*plain)), abcDefault);
    EXPECT_EQ(digest(tev::crypto::hashForAlgorithmIdentifier(*dstuDefault)), abcDefault);
    EXPECT_EQ(
        digest(tev::crypto::hashForAlgorithmIdentifier(CTvAlgorithmIdentifierGeneric(id_dstu4145, nullptr))),
        abcDefault);

    EXPECT_EQ(pfxtest::derHex(*tev::crypto::hashForAlgorithmIdentifier(*withTest)->getAlgorithmIdentifier()),
              pfxtest::derHex(*withTest));
    EXPECT_EQ(pfxtest::derHex(*tev::crypto::CTvG34311Hash().getAlgorithmIdentifier()),
              tlv(0x30, oidHex(id_dstu34311)));

    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>(
                  [&] { tev::crypto::hashForAlgorithmIdentifier(*read(tlv(0x30, oidHex(id_dstu4145)))); }),
              "E:TvDSTU4145AlgorithmIdentifier: попытка получить ДКЕ при незаданных параматрах алгоритма.");
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] {
                  tev::crypto::hashForAlgorithmIdentifier(
                      *read(tlv(0x30, oidHex(id_dstu28147_wrap) + "0500")));
              }),
              "E:Неподдерживаемый алгоритм хеширования: " + id_dstu28147_wrap.toText());
}

} // namespace
