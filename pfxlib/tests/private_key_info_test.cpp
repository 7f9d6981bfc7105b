// PKCS#8 private-key information (general and DSTU 4145) and the encrypted form under PBES2.
#include "pkcs12_fixture.h"

#include <pfxlib/asn1/CTvEncryptedPrivateKeyInfo.h>
#include <pfxlib/crypto/CTvPrivateKeyInfo.h>

#include <algprov/csp_status.h>
#include <algprov/dstu4145.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace tev;
using namespace tev::asn1;
using namespace pkcs12test;
using tev::crypto::CTvCryptoException;
using tev::crypto::CTvDSTU4145PrivateKeyInfo;
using tev::crypto::CTvPrivateKeyInfo;

// d of 21 bytes below the order of the 163-bit standard curve, least significant byte first.
const char* const kKeyLe = "141312111009080706050403020100FFEEDDCCBB01";

std::string keyInfoHex(const std::string& algorithmHex, const std::string& keyHex,
                       const std::string& tail = "")
{
    return tlv(0x30, intHex(0) + algorithmHex + tlv(0x04, keyHex) + tail);
}

std::string reversedHex(const char* hex)
{
    CTvByteArray b = pfxtest::hexBytes(hex);
    b.reverse();
    return pfxtest::hexOf(b);
}

} // namespace

// Both readers refuse every other form with their own name; the texts say what was wrong.
TEST(PrivateKeyInfo, Refusals)
{
    const std::string alg = rsaAlgorithmHex();
    const std::string key = tlv(0x04, "0102");
    const struct
    {
        const char* name;
        std::string hex;
        std::string text; // after the reader's name
    } rows[] = {
        {"two elements", tlv(0x30, intHex(0) + alg), ": недопустимый размер SEQUENCE: 2."},
        {"five elements", tlv(0x30, intHex(0) + alg + key + tlv(0xA0, "") + "0500"),
         ": недопустимый размер SEQUENCE: 5."},
        {"version 1", tlv(0x30, intHex(1) + alg + key), ": неподдерживаемая версия структуры: 1."},
        {"version -1", tlv(0x30, intHex(-1) + alg + key), ": неподдерживаемая версия структуры: 4294967295."},
        {"version not an INTEGER", tlv(0x30, tlv(0x04, "00") + alg + key),
         ": неподдерживаемый объект в фабрике: CTvDEROctetString"},
        {"key not an OCTET STRING", tlv(0x30, intHex(0) + alg + tlv(0x03, "000102")),
         ": неподдерживаемый объект в фабрике: CTvDERBitString"},
        {"attributes under [1]", tlv(0x30, intHex(0) + alg + key + tlv(0xA1, localKeyIdHex("01"))),
         ": аттрибуты должны быть закодированы как [0] IMPLICIT."},
        {"attributes not tagged", tlv(0x30, intHex(0) + alg + key + tlv(0x31, localKeyIdHex("01"))),
         ": неподдерживаемый объект в фабрике: CTvDERSet"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto obj = parse(r.hex);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { tev::crypto::decodePrivateKeyInfo(obj.get()); }),
                  "E:TvPrivateKeyInfo" + r.text);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { tev::crypto::TvPrivateKeyInfoFactory(obj.get()); }),
                  "E:TvPrivateKeyInfoFactory" + r.text);
    }
    // A version longer than four bytes ends in the 32-bit conversion.
    const auto longVersion = parse(tlv(0x30, tlv(0x02, "0100000000") + alg + key));
    EXPECT_EQ(
        pfxtest::thrown<CASN1Exception>([&] { tev::crypto::TvPrivateKeyInfoFactory(longVersion.get()); }),
        "E:Попытка преобразовать число с длиной больше 32-х бит к 32-х битовому.");
    const CTvDERNull null;
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { tev::crypto::decodePrivateKeyInfo(&null); }),
              "E:TvPrivateKeyInfo: неподдерживаемый объект в фабрике: CTvDERNull");
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { tev::crypto::TvPrivateKeyInfoFactory(&null); }),
              "E:CTvPrivateKeyInfoFactory: неподдерживаемый объект в фабрике: CTvDERNull");
}

// A general key re-encodes to its input with attributes; an empty attribute set is dropped, so the
// key comes back as three elements; toDERSequence writes what encode writes; equality follows the
// members.
TEST(PrivateKeyInfo, GeneralKeyRoundTrip)
{
    const std::string attrs = tlv(0xA0, localKeyIdHex("A1A2A3") + friendlyNameHex("0041"));
    const std::string withAttrs = keyInfoHex(rsaAlgorithmHex(), "0102030405", attrs);
    const auto info = tev::crypto::TvPrivateKeyInfoFactory(parse(withAttrs).get());
    const auto& read = *info;
    EXPECT_EQ(typeid(read), typeid(CTvPrivateKeyInfo));
    ASSERT_TRUE(info->attributes());
    EXPECT_EQ(info->attributes()->attributes().size(), 2u);
    EXPECT_EQ(pfxtest::derHex(*info), withAttrs);
    EXPECT_EQ(pfxtest::derHex(*info->toDERSequence()), withAttrs);

    const std::string plain = keyInfoHex(rsaAlgorithmHex(), "0102030405");
    const auto emptySet =
        tev::crypto::decodePrivateKeyInfo(parse(keyInfoHex(rsaAlgorithmHex(), "0102030405", "A000")).get());
    ASSERT_TRUE(emptySet->attributes());
    EXPECT_EQ(pfxtest::derHex(*emptySet), plain);

    const auto noAttrs = tev::crypto::decodePrivateKeyInfo(parse(plain).get());
    EXPECT_TRUE(noAttrs->equals(emptySet.get()));
    EXPECT_FALSE(noAttrs->equals(info.get()));
    EXPECT_FALSE(noAttrs->equals(
        tev::crypto::decodePrivateKeyInfo(parse(keyInfoHex(rsaAlgorithmHex(), "0102030406")).get()).get()));
    const std::unique_ptr<CASN1Object> copy(info->clone());
    EXPECT_TRUE(copy->equals(info.get()));
    EXPECT_FALSE(info->getPublicKey());
}

// A DSTU 4145 key keeps d most significant byte first whichever byte order its identifier names,
// and writes it back least significant byte first, so the file's bytes come back unchanged.
TEST(PrivateKeyInfo, DstuKeyByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian identifier" : "little-endian identifier");
        const std::string hex =
            keyInfoHex(dstuAlgorithmHex(0, bigEndian), kKeyLe, tlv(0xA0, localKeyIdHex("01")));
        const auto info = tev::crypto::TvPrivateKeyInfoFactory(parse(hex).get());
        const auto* dstu = dynamic_cast<const CTvDSTU4145PrivateKeyInfo*>(info.get());
        ASSERT_NE(dstu, nullptr);
        EXPECT_EQ(pfxtest::hexOf(dstu->key()), reversedHex(kKeyLe));
        EXPECT_EQ(pfxtest::derHex(*dstu->getPrivateKey()), tlv(0x04, kKeyLe));
        EXPECT_EQ(pfxtest::derHex(*dstu), hex);
        EXPECT_EQ(pfxtest::derHex(*dstu->toDERSequenceNoAttributes()),
                  keyInfoHex(dstuAlgorithmHex(0, bigEndian), kKeyLe));
        const std::unique_ptr<CASN1Object> copy(dstu->clone());
        EXPECT_NE(dynamic_cast<const CTvDSTU4145PrivateKeyInfo*>(copy.get()), nullptr);
        EXPECT_TRUE(copy->equals(dstu));
        // The general reader leaves the key in the general class.
        const auto general = tev::crypto::decodePrivateKeyInfo(parse(hex).get());
        const auto& generalRef = *general;
        EXPECT_EQ(typeid(generalRef), typeid(CTvPrivateKeyInfo));
    }
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([] {
                  CTvDSTU4145PrivateKeyInfo(pfxtest::hexBytes("01"), nullptr, algorithm(rsaAlgorithmHex()));
              }),
              "E:CTvDSTU4145PrivateKeyInfo: ожидаются параметры ДСТУ 4145, но передан "
              "tev::asn1::CTvAlgorithmIdentifierGeneric");
}

// The public key is Q = d P on the identifier's curve as the provider computes it. Under both
// identifiers the key holds the same number; the little-endian identifier writes it reversed.
TEST(PrivateKeyInfo, DstuPublicKey)
{
    __Kvo_CDSTUDomainParams curve;
    // The provider numbers the standard curves from 1; the identifiers' arcs from 0.
    ASSERT_EQ(DSTUGetStdCurve(1, &curve), CSP_OK);
    CSPHandle ctx = 0;
    ASSERT_EQ(DSTUCreateCtx(&ctx, nullptr), CSP_OK);
    ASSERT_EQ(DSTUSetParams(ctx, &curve, 0), CSP_OK);
    __Kvo_CDSTUBigNum d{};
    const CTvByteArray dBe = pfxtest::hexBytes(reversedHex(kKeyLe).c_str());
    d.length = static_cast<std::uint8_t>(dBe.length());
    std::memcpy(d.value, dBe.data(), dBe.length());
    ASSERT_EQ(DSTUGenerateKeysDebug(ctx, &d), CSP_OK);
    __Kvo_CDSTUPoint q{};
    ASSERT_EQ(DSTUGetPublicKey(ctx, &q, 1), CSP_OK);
    DSTUDestroyCtx(ctx);
    const CTvByteArray expected(q.x.value, q.x.length);

    std::string written[2];
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian identifier" : "little-endian identifier");
        const auto info = tev::crypto::TvPrivateKeyInfoFactory(
            parse(keyInfoHex(dstuAlgorithmHex(0, bigEndian), kKeyLe)).get());
        const auto pub = std::dynamic_pointer_cast<CTvDSTU4145PublicKey>(info->getPublicKey());
        ASSERT_TRUE(pub);
        EXPECT_EQ(pfxtest::hexOf(pub->key()), pfxtest::hexOf(expected));
        EXPECT_TRUE(pub->algorithm()->equals(info->getAlgorithm().get()));
        written[bigEndian] = pfxtest::hexOf(pub->publicKeyBits()->bytes());
    }
    CTvByteArray reversed = expected;
    reversed.reverse();
    EXPECT_EQ(written[0], tlv(0x04, pfxtest::hexOf(reversed)));
    EXPECT_EQ(written[1], tlv(0x04, pfxtest::hexOf(expected)));
}

// Provider refusals and keys the number record cannot take end in CTvCryptoException with the
// provider's code; an identifier without parameters has no curve to compute on.
TEST(PrivateKeyInfo, DstuPublicKeyFailures)
{
    // A curve of degree 163 whose polynomial x^163 + x^9 + 1 and numbers the provider refuses.
    const std::string badCurve =
        tlv(0x30, oidHex(id_dstu4145) +
                      tlv(0x30, tlv(0x30, tlv(0x30, intHex(163) + intHex(9)) + intHex(1) + tlv(0x04, "0102") +
                                              tlv(0x02, "00FF") + tlv(0x04, "0A0B"))));
    const auto bad = tev::crypto::TvPrivateKeyInfoFactory(parse(keyInfoHex(badCurve, kKeyLe)).get());
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { bad->getPublicKey(); }),
              "E:DSTU4145: Ошибка установки криптопараметров. EC=-11007.");
    try {
        bad->getPublicKey();
        ADD_FAILURE() << "no exception";
    } catch (CTvException* e) {
        const TvExceptionHolder held(e);
        EXPECT_EQ(static_cast<std::int32_t>(e->code()), -11007);
    }

    const std::string noParams = tlv(0x30, oidHex(id_dstu4145));
    const auto bare = tev::crypto::TvPrivateKeyInfoFactory(parse(keyInfoHex(noParams, kKeyLe)).get());
    EXPECT_NE(pfxtest::thrown<CTvCryptoException>([&] { bare->getPublicKey(); }).rfind("E:", 0),
              std::string::npos);

    const auto empty =
        tev::crypto::TvPrivateKeyInfoFactory(parse(keyInfoHex(dstuAlgorithmHex(0, false), "")).get());
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { empty->getPublicKey(); }),
              "E:DSTU4145: недопустимая длина личного ключа: 0.");
    const std::string longKey(2 * 256, '1');
    const auto tooLong =
        tev::crypto::TvPrivateKeyInfoFactory(parse(keyInfoHex(dstuAlgorithmHex(0, false), longKey)).get());
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { tooLong->getPublicKey(); }),
              "E:DSTU4145: недопустимая длина личного ключа: 256.");
}

// The encrypted form reads and writes its two elements and refuses other forms.
TEST(EncryptedPrivateKeyInfo, ReadWriteAndRefusals)
{
    const std::string alg = pfxtest::derHex(*pbes2());
    const std::string good = tlv(0x30, alg + tlv(0x04, "A0A1A2A3"));
    const auto info = decodeEncryptedPrivateKeyInfo(parse(good).get());
    EXPECT_EQ(pfxtest::derHex(*info), good);
    EXPECT_EQ(pfxtest::hexOf(info->encryptedData()->bytes()), "A0A1A2A3");
    EXPECT_NE(dynamic_cast<const CTvPBES2AlgorithmIdentifier*>(info->encryptionAlgorithm().get()), nullptr);
    EXPECT_EQ(pfxtest::derHex(*decodeEncryptedPrivateKeyInfo(info.get())), good);

    const struct
    {
        const char* name;
        std::string hex;
        std::string error;
    } rows[] = {
        {"three elements", tlv(0x30, alg + tlv(0x04, "00") + "0500"),
         "E:EncryptedPrivateKeyInfo: SEQUENCE должна содержать два элемента: 3."},
        {"data not an OCTET STRING", tlv(0x30, alg + intHex(5)),
         "E:EncryptedPrivateKeyInfo: ожидается OCTET STRING, но обнаружен: CTvDERInteger"},
        {"not a SEQUENCE", "0500",
         "E:EncryptedPrivateKeyInfo: неподдерживаемый объект в фабрике: CTvDERNull"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto obj = parse(r.hex);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { decodeEncryptedPrivateKeyInfo(obj.get()); }),
                  r.error);
    }
}

// Encrypting and decrypting gives the key back in its own class with its attributes; a
// PBES1 identifier is refused both ways.
TEST(EncryptedPrivateKeyInfo, EncryptDecrypt)
{
    const CTvByteArray password = pfxtest::hexBytes("D0BFD0B0D180D0BED0BBD18C"); // "пароль" in UTF-8
    const std::string hex = keyInfoHex(dstuAlgorithmHex(0, false), kKeyLe,
                                       tlv(0xA0, localKeyIdHex("0102") + friendlyNameHex("0041")));
    const auto key = tev::crypto::TvPrivateKeyInfoFactory(parse(hex).get());
    const auto alg = pbes2();
    const auto encrypted = encryptPrivateKeyInfo(alg, *key, password);
    EXPECT_EQ(encrypted->encryptionAlgorithm().get(), alg.get());
    EXPECT_EQ(encrypted->encryptedData()->bytes().length(), hex.size() / 2);

    const auto back = encrypted->decrypt(password);
    EXPECT_NE(dynamic_cast<const CTvDSTU4145PrivateKeyInfo*>(back.get()), nullptr);
    EXPECT_TRUE(back->equals(key.get()));
    ASSERT_TRUE(back->attributes());
    EXPECT_EQ(back->attributes()->attributes().size(), 2u);
    EXPECT_EQ(pfxtest::derHex(*back), hex);

    const auto pbes1 =
        algorithm(tlv(0x30, oidHex("1.2.840.113549.1.5.3") + tlv(0x30, tlv(0x04, "0102") + intHex(1))));
    const std::string unsupported =
        "E:Неподдерживаемый алгоритм шифрования личного ключа: 1.2.840.113549.1.5.3\n";
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { encryptPrivateKeyInfo(pbes1, *key, password); }),
              unsupported);
    const CTvEncryptedPrivateKeyInfo underPbes1(pbes1, encrypted->encryptedData()->bytes());
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { underPbes1.decrypt(password); }), unsupported);
}

// A wrong password shows as the decryption text when the plaintext is no SEQUENCE, and as the
// format text with the reader's refusal as its cause when it happens to begin like one; an empty
// ciphertext is the end of the data.
TEST(EncryptedPrivateKeyInfo, WrongPassword)
{
    const CTvByteArray password = pfxtest::hexBytes("70617373");
    const auto key =
        tev::crypto::TvPrivateKeyInfoFactory(parse(keyInfoHex(rsaAlgorithmHex(), "0102030405")).get());
    const auto encrypted = encryptPrivateKeyInfo(pbes2(), *key, password);
    const auto& scheme = dynamic_cast<const CTvPBES2AlgorithmIdentifier&>(*encrypted->encryptionAlgorithm());

    // Wrong passwords tried in turn until one gives each kind of first byte.
    CTvByteArray noSequence;
    CTvByteArray looksLikeSequence;
    for (std::uint32_t i = 0; i < 5000 && (noSequence.length() == 0 || looksLikeSequence.length() == 0);
         ++i) {
        const std::uint8_t tryBytes[4] = {0x77, static_cast<std::uint8_t>(i >> 16),
                                          static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        const CTvByteArray wrong(tryBytes, 4);
        const bool sequence = scheme.decrypt(encrypted->encryptedData()->bytes(), wrong).byteAt(0) == 0x30;
        (sequence ? looksLikeSequence : noSequence) = wrong;
    }
    ASSERT_GT(noSequence.length(), 0u);
    ASSERT_GT(looksLikeSequence.length(), 0u);

    EXPECT_EQ(
        pfxtest::thrown<CTvCryptoException>([&] { encrypted->decrypt(noSequence); }),
        "E:Ошибка расшифрования личного ключа: возможно неверный пароль или нарушена целостность данных.");
    const std::string formatError =
        pfxtest::thrown<CTvCryptoException>([&] { encrypted->decrypt(looksLikeSequence); });
    EXPECT_EQ(
        formatError.rfind("E:Ошибка в формате личного ключа: возможно из-за неверного пароля или нарушения "
                          "целостности данных. Причина: ",
                          0),
        0u)
        << formatError;

    const CTvEncryptedPrivateKeyInfo empty(pbes2(), CTvByteArray());
    EXPECT_EQ(pfxtest::thrown<CTvEndOfFileException>([&] { empty.decrypt(password); }), "E:");
}

// Two encrypted keys are the same when algorithm and bytes are equal.
TEST(EncryptedPrivateKeyInfo, SameEncryptedKey)
{
    const CTvEncryptedPrivateKeyInfo a(pbes2(), pfxtest::hexBytes("0102"));
    const CTvEncryptedPrivateKeyInfo same(pbes2(), pfxtest::hexBytes("0102"));
    const CTvEncryptedPrivateKeyInfo otherBytes(pbes2(), pfxtest::hexBytes("0103"));
    const CTvEncryptedPrivateKeyInfo otherSalt(pbes2("0102030405060709"), pfxtest::hexBytes("0102"));
    const CTvDEROctetString notAKey(pfxtest::hexBytes("0102"));
    EXPECT_TRUE(sameEncryptedKey(&a, &a));
    EXPECT_TRUE(sameEncryptedKey(&a, &same));
    EXPECT_FALSE(sameEncryptedKey(&a, &otherBytes));
    EXPECT_FALSE(sameEncryptedKey(&a, &otherSalt));
    EXPECT_FALSE(sameEncryptedKey(&a, &notAKey));
    EXPECT_FALSE(a.equals(&same)) << "the object's own equals is identity";
}
