// Algorithm identifiers: the factory and which class takes which identifier, the DER each class
// writes back, the refusals of the factory and of each class, the hash code, and the DSTU public
// keys' byte order.
#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDSTUAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvSubjectPublicKeyInfo.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

using namespace tev::asn1;
using pfxtest::tlv;

// Feeds algorithm identifiers, written as DER in hex, to the factory and checks the class, bytes,
// equality, hash code or error text that comes out. The helpers nest tag-length-value pieces into
// hex strings, and readId parses such a string and passes the object on, so input and expected
// output share one notation. The table of accepted forms and the table of refusals complement each
// other: several refusals are an accepted form with an element dropped, added or of the wrong
// type. The last test goes one level up, to public keys whose byte order depends on the identifier
// they hold.
std::string oidHex(const CTvDERObjectIdentifier& oid)
{
    return pfxtest::derHex(oid);
}

// Goes through the library's own INTEGER writer, so negative values such as -1 get their proper
// DER form without hand-written bytes.
std::string intHex(std::int64_t v)
{
    return pfxtest::derHex(CTvDERInteger(v));
}

// Works on a copy, because appendArc changes the object it is called on and the arcs passed in are
// shared constants.
CTvDERObjectIdentifier below(const CTvDERObjectIdentifier& arc, std::uint64_t n)
{
    CTvDERObjectIdentifier oid = arc;
    oid.appendArc(n);
    return oid;
}

// The parsed object dies when this function returns, while the tests go on using the identifier.
// Whatever the identifier keeps from it must therefore be copied or shared, not merely pointed to.
TvAlgorithmIdentifierPtr readId(const std::string& hex)
{
    const auto obj = pfxtest::readMemory(pfxtest::hexBytes(hex.c_str()));
    return TvAlgorithmIdentifierFactory(obj.get());
}

// An S-block in its packed form of 64 bytes, two 4-bit entries to a byte. The high half counts up
// and the low half counts down: byte 0 is 0F, byte 1 is 1E, byte 15 is F0, and the pattern repeats
// four times. The Equality test relies on it differing from the default S-block.
std::string packedSblock()
{
    std::string s;
    for (int i = 0; i < 64; ++i) {
        s += testsupport::toHex({static_cast<std::uint8_t>(0x10 * (i % 16) + (15 - i % 16))});
    }
    return s;
}

// The function element that ends a full PBKDF2 parameter list: a nested identifier with a NULL
// parameter.
std::string prfHex()
{
    return tlv(0x30, oidHex(id_hmacWithDstu34311) + "0500");
}

// Returns the whole identifier, not just the parameters: inner is the content of the parameter
// SEQUENCE, so a row can leave out, add or replace elements there.
std::string pbkdf2Params(const std::string& inner)
{
    return tlv(0x30, oidHex(id_PBKDF2) + tlv(0x30, inner));
}

// The complete cipher form, with an 8-byte IV followed by an explicit S-block. It serves as a
// valid building block in the PBES2 rows too, where a refusal must come from some other part.
std::string cfbScheme()
{
    return tlv(0x30, oidHex(id_dstu28147_cfb) +
                         tlv(0x30, tlv(0x04, "0102030405060708") + tlv(0x04, packedSblock())));
}

// Each form is read into the class that knows its algorithm and written back byte for byte.
TEST(AlgorithmId, ClassesAndExactRoundTrip)
{
    // The 64 characters are hex digits, so the salt is 32 bytes of 0x55.
    const std::string salt = tlv(0x04, std::string(64, '5'));
    struct Row
    {
        const char* name;
        std::string hex;
        // A reference is enough here, since the object typeid yields lives until the program ends.
        const std::type_info& type;
    };
    // The hash, cipher and DSTU identifiers appear in several spellings because each must come
    // back as it was read: a NULL parameter may be neither dropped nor added. Key wrapping, the
    // HMAC and the unknown identifier share the generic class, which still has to keep their
    // parameters. PBKDF2 is accepted with two, three or four elements.
    const Row rows[] = {
        {"hash without parameters", tlv(0x30, oidHex(id_dstu34311)), typeid(CTvGOST34311AlgorithmIdentifier)},
        {"hash with NULL", tlv(0x30, oidHex(id_dstu34311) + "0500"), typeid(CTvGOST34311AlgorithmIdentifier)},
        {"hash with S-block", tlv(0x30, oidHex(id_dstu34311) + tlv(0x04, packedSblock())),
         typeid(CTvGOST34311AlgorithmIdentifier)},
        {"cipher with IV and S-block", cfbScheme(), typeid(CTvGost28147AlgorithmIdentifier)},
        {"cipher arc 0 with NULL", tlv(0x30, oidHex(below(id_dstu28147, 0)) + "0500"),
         typeid(CTvGost28147AlgorithmIdentifier)},
        {"key wrapping stays generic", tlv(0x30, oidHex(id_dstu28147_wrap) + tlv(0x04, "AABB")),
         typeid(CTvAlgorithmIdentifierGeneric)},
        {"unknown with NULL",
         tlv(0x30, "06032A0304"
                   "0500"),
         typeid(CTvAlgorithmIdentifierGeneric)},
        {"unknown alone", tlv(0x30, "06032A0304"), typeid(CTvAlgorithmIdentifierGeneric)},
        {"hmac is generic", prfHex(), typeid(CTvAlgorithmIdentifierGeneric)},
        {"DSTU 4145 alone", tlv(0x30, oidHex(id_dstu4145)), typeid(CTvDSTU4145AlgorithmIdentifier)},
        {"DSTU 4145 NULL", tlv(0x30, oidHex(id_dstu4145) + "0500"), typeid(CTvDSTU4145AlgorithmIdentifier)},
        {"DSTU 4145 named curve",
         tlv(0x30, oidHex(id_dstu4145_be) + tlv(0x30, oidHex(below(id_dstu4145_curves, 2)))),
         typeid(CTvDSTU4145AlgorithmIdentifier)},
        {"standard-curve identifier alone", tlv(0x30, oidHex(below(id_dstu4145_curves, 6))),
         typeid(CTvDSTU4145AlgorithmIdentifier)},
        {"key agreement with curve",
         tlv(0x30, oidHex(id_dstuDH) + tlv(0x30, oidHex(below(id_dstuDH_curves, 9)))),
         typeid(CTvDSTUDHAlgorithmIdentifier)},
        {"key-agreement curve NULL", tlv(0x30, oidHex(below(id_dstuDH_curves, 0)) + "0500"),
         typeid(CTvDSTUDHAlgorithmIdentifier)},
        {"PBKDF2 with key length", pbkdf2Params(salt + intHex(10000) + intHex(32) + prfHex()),
         typeid(CTvPBKDF2AlgorithmIdentifier)},
        // Writers that take the standard's default function leave it out; nothing is added back.
        {"PBKDF2 without function", pbkdf2Params(salt + intHex(10000)), typeid(CTvPBKDF2AlgorithmIdentifier)},
        {"PBKDF2 with key length, without function", pbkdf2Params(salt + intHex(10000) + intHex(32)),
         typeid(CTvPBKDF2AlgorithmIdentifier)},
        {"PBES2",
         tlv(0x30, oidHex(id_PBES2) + tlv(0x30, pbkdf2Params(salt + intHex(10000) + prfHex()) + cfbScheme())),
         typeid(CTvPBES2AlgorithmIdentifier)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TvAlgorithmIdentifierPtr id = readId(r.hex);
        const CTvAlgorithmIdentifier& read = *id;
        // Applied to a reference to a polymorphic class, typeid gives the type of the object
        // itself, so this sees the class the factory chose and not the base.
        EXPECT_EQ(typeid(read), r.type);
        EXPECT_EQ(pfxtest::derHex(*id), r.hex);
        // clone hands over a raw pointer that the caller owns.
        const std::unique_ptr<CASN1Object> copy(id->clone());
        EXPECT_TRUE(copy->equals(id.get()));
        // The bytes are compared as well because equals disregards a NULL parameter; a copy that
        // lost it would pass the check above.
        EXPECT_EQ(pfxtest::derHex(*copy), r.hex);
    }
}

// The hash code is the CRC-32 of the identifier's DER, computed here bit by bit.
TEST(AlgorithmId, HashCodeIsCrcOfDer)
{
    // The identifier is read from the same text whose bytes are summed below, so the hash code has
    // to agree with the DER form and not with some internal layout.
    const TvAlgorithmIdentifierPtr id = readId(cfbScheme());
    const tev::CTvByteArray der = pfxtest::hexBytes(cfbScheme().c_str());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint32_t i = 0; i < der.length(); ++i) {
        // The byte enters at the low end, as the reflected form of CRC-32 requires. The first one
        // is the SEQUENCE tag 0x30, which turns the start value 0xFFFFFFFF into 0xFFFFFFCF.
        crc ^= der.data()[i];
        for (int k = 0; k < 8; ++k) {
            // The subtraction makes a mask without a branch: a low bit of 1 gives 0xFFFFFFFF and
            // applies the polynomial, a low bit of 0 gives 0 and leaves just the shift.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    // CRC-32 ends with an inversion, hence the complement.
    EXPECT_EQ(id->hashCode(), ~crc);
    // clone returns the ASN.1 base type, which is cast back to reach hashCode. The copy must
    // report the same value as its source.
    const std::unique_ptr<CTvAlgorithmIdentifier> copy(static_cast<CTvAlgorithmIdentifier*>(id->clone()));
    EXPECT_EQ(copy->hashCode(), ~crc);
}

TEST(AlgorithmId, Equality)
{
    const auto plain = readId(tlv(0x30, oidHex(id_dstu34311)));
    const auto withNull = readId(tlv(0x30, oidHex(id_dstu34311) + "0500"));
    const auto explicitSblock = readId(tlv(0x30, oidHex(id_dstu34311) + tlv(0x04, packedSblock())));
    EXPECT_TRUE(plain->equals(withNull.get())) << "the NULL flag is not compared";
    // An S-block that is written out counts as a difference, unlike the NULL.
    EXPECT_FALSE(plain->equals(explicitSblock.get()));
    // An identifier made in code without arguments corresponds to the form without parameters; the
    // argument true in the check after it adds the NULL to the output.
    const CTvGOST34311AlgorithmIdentifier made;
    EXPECT_TRUE(made.equals(plain.get()));
    EXPECT_EQ(pfxtest::derHex(CTvGOST34311AlgorithmIdentifier(true)),
              tlv(0x30, oidHex(id_dstu34311) + "0500"));

    // Neither of these two has parameters, so the algorithm identifier alone must keep them apart.
    const auto le = readId(tlv(0x30, oidHex(id_dstu4145)));
    const auto be = readId(tlv(0x30, oidHex(id_dstu4145_be)));
    EXPECT_FALSE(le->equals(be.get()));
    EXPECT_FALSE(le->equals(readId(tlv(0x30, "06032A0304")).get()));

    // NULL in the place of the S-block means the default one: the object built here with a
    // default-constructed S-block must equal the one read from an IV and a NULL.
    const CTvGost28147AlgorithmIdentifier built(id_dstu28147_cfb, pfxtest::hexBytes("0102030405060708"),
                                                std::make_shared<tev::crypto::CTvG28147Sblock>());
    EXPECT_TRUE(built.equals(
        CTvGost28147AlgorithmIdentifier::getInstanceSPtr(
            id_dstu28147_cfb,
            pfxtest::readMemory(pfxtest::hexBytes(tlv(0x30, tlv(0x04, "0102030405060708") + "0500").c_str()))
                .get())
            .get()));
}

TEST(AlgorithmId, Refusals)
{
    // Refusals that concern other elements need a salt that is itself acceptable, so a plain
    // two-byte one is enough.
    const std::string salt = tlv(0x04, "0102");
    struct Row
    {
        const char* name;
        std::string hex;
        // A string and not a literal, because some texts include an identifier that is turned into
        // text at run time.
        std::string error;
    };
    // The rows run from the factory's own checks to those of the single classes. Sizes are tried
    // on both sides of the allowed one, such as an IV of 7 and of 9 bytes where 8 is right. The
    // curve identifiers refused here with parameters belong to arcs that are accepted without
    // them. The count 1000001 is one above the bound, while the five-byte count 0100000000 is
    // 4294967296, too large for 32 bits, and is reported as an invalid value like a negative one.
    // PBES2 errors carry the inner reason after their own text.
    const Row rows[] = {
        {"not a sequence", "0500",
         "E:TvAlgorithmIdentifierFactory: неподдерживаемый объект в фабрике: CTvDERNull."},
        {"three elements",
         tlv(0x30, "06032A0304"
                   "0500"
                   "0500"),
         "E:TvAlgorithmIdentifierFactory: недопустимый размер SEQUENCE: 3"},
        {"empty", tlv(0x30, ""), "E:TvAlgorithmIdentifierFactory: недопустимый размер SEQUENCE: 0"},
        {"no identifier first", tlv(0x30, "0500"),
         "E:TvAlgorithmIdentifierFactory: ожидается OID алгоритма, найден: CTvDERNull."},
        {"cipher without parameters", tlv(0x30, oidHex(id_dstu28147_cfb)),
         "E:CTvGost28147AlgorithmIdentifier: отсутствуют параметры алгоритма."},
        {"cipher IV of 7",
         tlv(0x30, oidHex(id_dstu28147_cfb) + tlv(0x30, tlv(0x04, "01020304050607") + "0500")),
         "E:CTvGost28147AlgorithmIdentifier: недопустимый размер 'iv': 7."},
        {"cipher IV of 9",
         tlv(0x30, oidHex(id_dstu28147_cfb) + tlv(0x30, tlv(0x04, "010203040506070809") + "0500")),
         "E:CTvGost28147AlgorithmIdentifier: недопустимый размер 'iv': 9."},
        {"cipher IV not octets",
         tlv(0x30, oidHex(id_dstu28147_cfb) + tlv(0x30, "0500"
                                                        "0500")),
         "E:CTvGost28147AlgorithmIdentifier: недопустимый тип 'iv': CTvDERNull."},
        {"cipher of one element", tlv(0x30, oidHex(id_dstu28147_cfb) + tlv(0x30, "0500")),
         "E:CTvGost28147AlgorithmIdentifier: недопустимый размер SEQUENCE: 1"},
        {"cipher S-block of 3",
         tlv(0x30, oidHex(id_dstu28147_cfb) + tlv(0x30, tlv(0x04, "0102030405060708") + "0403010203")),
         "E:CTvGost28147AlgorithmIdentifier: недопустимый формат 'sbox' Причина: CTvG28147Sblock: "
         "недопустимая длина "
         "S-блока. Должна равняться 64."},
        {"cipher INTEGER", tlv(0x30, oidHex(id_dstu28147_cfb) + intHex(1)),
         "E:CTvGost28147AlgorithmIdentifier: неподдерживаемый объект в фабрике: CTvDERInteger"},
        {"hash S-block of 3", tlv(0x30, oidHex(id_dstu34311) + "0403010203"),
         "E:GOST34311AlgorithmIdentifier: CTvG28147Sblock: недопустимая длина S-блока - должна равняться "
         "64."},
        {"curve identifier with parameters",
         tlv(0x30, oidHex(below(id_dstu4145_curves, 6)) + tlv(0x30, oidHex(below(id_dstu4145_curves, 6)))),
         "E:TvDSTU4145AlgorithmIdentifier: неизвестный идентификатор алгоритма: " +
             below(id_dstu4145_curves, 6).toText()},
        {"DSTU 4145 INTEGER", tlv(0x30, oidHex(id_dstu4145) + intHex(1)),
         "E:TvDSTU4145AlgorithmIdentifier: неподдерживаемый объект в фабрике: CTvDERInteger"},
        {"DSTU 4145 of three",
         tlv(0x30, oidHex(id_dstu4145) + tlv(0x30, "0500"
                                                   "0500"
                                                   "0500")),
         "E:CTvDSTU4145AlgorithmIdentifier: недопустимый размер SEQUENCE: 3"},
        {"key-agreement curve with parameters",
         tlv(0x30, oidHex(below(id_dstuDH_curves, 1)) + tlv(0x30, oidHex(below(id_dstuDH_curves, 1)))),
         "E:TvDSTUDHAlgorithmIdentifier: неизвестный идентификатор алгоритма: " +
             below(id_dstuDH_curves, 1).toText()},
        {"PBKDF2 without parameters", tlv(0x30, oidHex(id_PBKDF2)),
         "E:CTvPBKDF2AlgorithmIdentifier: неподдерживаемый объект в фабрике: ** неизвестный тип объекта **"},
        {"PBKDF2 of one", pbkdf2Params(salt), "E:CTvPBKDF2ParameterSpec: недопустимая длина SEQUENCE: 1."},
        {"PBKDF2 of five", pbkdf2Params(salt + intHex(1) + intHex(32) + prfHex() + "0500"),
         "E:CTvPBKDF2ParameterSpec: недопустимая длина SEQUENCE: 5."},
        {"PBKDF2 count NULL", pbkdf2Params(salt + "0500" + prfHex()),
         "E:CTvPBKDF2ParameterSpec: недопустимый тип 'iteration_count': CTvDERNull"},
        {"PBKDF2 salt source", pbkdf2Params(prfHex() + intHex(1) + prfHex()),
         "E:CTvPBKDF2ParameterSpec: недопустимый тип 'salt': CTvDERSequence"},
        {"PBKDF2 function no identifier", pbkdf2Params(salt + intHex(1) + "0500"),
         "E:TvAlgorithmIdentifierFactory: неподдерживаемый объект в фабрике: CTvDERNull."},
        {"PBKDF2 negative count", pbkdf2Params(salt + intHex(-1) + prfHex()),
         "E:CTvPBKDF2ParameterSpec: недопустимое значение 'iteration_count'."},
        // Counts come from files: one above the bound would hold the reader for a long time.
        {"PBKDF2 count above bound", pbkdf2Params(salt + intHex(1000001) + prfHex()),
         "E:CTvPBKDF2ParameterSpec: число итераций 1000001 больше допустимого (1000000)."},
        {"PBKDF2 count of 5 bytes", pbkdf2Params(salt + tlv(0x02, "0100000000") + prfHex()),
         "E:CTvPBKDF2ParameterSpec: недопустимое значение 'iteration_count'."},
        {"PBES2 with other derivation",
         tlv(0x30, oidHex(id_PBES2) + tlv(0x30, tlv(0x30, oidHex(id_dstu34311)) + cfbScheme())),
         "E:PBESAlgorithmIdentifier: недопустимый формат параметров алгоритма. Причина: PBES2ParameterSpec: "
         "алгоритм "
         "генерации ключа должен быть id-pbkdf2, обнаружен " +
             id_dstu34311.toText() + "."},
        {"PBES2 of one", tlv(0x30, oidHex(id_PBES2) + tlv(0x30, cfbScheme())),
         "E:PBESAlgorithmIdentifier: недопустимый формат параметров алгоритма. Причина: PBES2ParameterSpec: "
         "должна "
         "состоять из 2-х объектов, но содержит 1."},
        {"PBES2 without parameters", tlv(0x30, oidHex(id_PBES2)),
         "E:PBESAlgorithmIdentifier: недопустимый формат параметров алгоритма. Причина: PBES2ParameterSpec: "
         "неподдерживаемый объект в фабрике: ** неизвестный тип объекта **"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The texts are compared in full, so changing a message in the library means changing its
        // row here.
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { readId(r.hex); }), r.error);
    }
}

// With three elements the last may be the key length or the function, so the reader has to tell
// them apart by type. Here it is the function, and the key length must come out as absent.
TEST(AlgorithmId, Pbkdf2KeyLengthIsOptional)
{
    const std::string salt = tlv(0x04, "A1A2A3");
    const auto four = readId(pbkdf2Params(salt + intHex(10000) + intHex(32) + prfHex()));
    const auto three = readId(pbkdf2Params(salt + intHex(10000) + prfHex()));
    // The cast to a reference throws when the factory chose another class, which fails the test at
    // once. The identifiers four and three stay in scope, keeping the parameters behind these
    // references alive.
    const auto& s4 = *dynamic_cast<const CTvPBKDF2AlgorithmIdentifier&>(*four).typedParameters();
    const auto& s3 = *dynamic_cast<const CTvPBKDF2AlgorithmIdentifier&>(*three).typedParameters();
    EXPECT_EQ(s4.keyLength(), 32u);
    // Zero is how a missing key length is reported.
    EXPECT_EQ(s3.keyLength(), 0u);
    EXPECT_EQ(s4.iterationCount(), 10000u);
    EXPECT_EQ(pfxtest::hexOf(s3.salt()), "A1A2A3");
    // Salt, count and function are the same in both, so the key length alone has to make them
    // unequal.
    EXPECT_FALSE(s4.equals(&s3));
}

// Only the parameter forms of the two signature identifiers select a byte order; the domain
// record and S-block are reached through the identifier, and their absence is an error.
TEST(AlgorithmId, DstuParametersThroughTheIdentifier)
{
    // The parameters name a curve by number and contain no S-block.
    const auto id = readId(tlv(0x30, oidHex(id_dstu4145) + tlv(0x30, oidHex(below(id_dstu4145_curves, 0)))));
    const auto& dstu = dynamic_cast<const CTvDSTU4145AlgorithmIdentifier&>(*id);
    // The value 163 shows that the domain record was looked up from curve number 0, as the input
    // holds no such figure.
    EXPECT_EQ(dstu.dstuDomainParams()->m[0], 163);
    // A missing S-block next to a given curve is no error: the default one is returned.
    EXPECT_TRUE(dstu.dstuSBlock().isDefault());
    const auto bare = readId(tlv(0x30, oidHex(id_dstu4145)));
    const auto& none = dynamic_cast<const CTvDSTU4145AlgorithmIdentifier&>(*bare);
    // Reading an identifier without parameters succeeds; the failure comes when they are asked
    // for, and as a CTvCryptoException, not the CASN1Exception that the reader throws.
    EXPECT_EQ(pfxtest::thrown<tev::crypto::CTvCryptoException>([&] { none.dstuDomainParams(); }),
              "E:TvDSTU4145AlgorithmIdentifier: попытка получить отсутствующие параметры алгоритма.");
    EXPECT_EQ(pfxtest::thrown<tev::crypto::CTvCryptoException>([&] { none.dstuSBlock(); }),
              "E:TvDSTU4145AlgorithmIdentifier: попытка получить ДКЕ при незаданных параматрах алгоритма.");
}

// Little-endian identifiers carry the key reversed; the big-endian one and key agreement as kept.
TEST(AlgorithmId, PublicKeyByteOrder)
{
    const tev::CTvByteArray key = pfxtest::hexBytes("010203");
    // The expected encoding: a BIT STRING whose leading 00 says that no bits are unused, wrapped
    // around an OCTET STRING with the key.
    const std::string bits = tlv(0x03, "00" + tlv(0x04, "010203"));
    // Builds the same bit string as an object; here the unused-bit count is the first argument and
    // not part of the content.
    const auto bitString = [&] { return CTvDERBitString(0, pfxtest::hexBytes(tlv(0x04, "010203").c_str())); };
    struct Row
    {
        const char* name;
        std::string algorithm;
        // The key as key() must return it, given 010203 in the encoding.
        const char* kept;
    };
    const Row rows[] = {
        {"little-endian", tlv(0x30, oidHex(id_dstu4145)), "030201"},
        {"standard curve", tlv(0x30, oidHex(below(id_dstu4145_curves, 3))), "030201"},
        {"big-endian", tlv(0x30, oidHex(id_dstu4145_be)), "010203"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto alg = readId(r.algorithm);
        const CTvDSTU4145PublicKey fromBits(alg, bitString());
        // The plain bytes are passed in the order of the encoding as well, so both constructors
        // must arrive at equal keys.
        const CTvDSTU4145PublicKey fromBytes(alg, key);
        EXPECT_EQ(pfxtest::hexOf(fromBits.key()), r.kept);
        EXPECT_TRUE(fromBits.equals(&fromBytes));
        // Writing has to undo the reversal: a key held as 030201 goes out as 010203 again, behind
        // the identifier it was read with.
        EXPECT_EQ(pfxtest::derHex(fromBits), tlv(0x30, r.algorithm + bits));
    }
    const auto dhAlg = readId(tlv(0x30, oidHex(id_dstuDH)));
    // Key agreement does not reverse, although its identifier is also written without parameters
    // like the first row above.
    const CTvDSTUDHPublicKey dh(dhAlg, bitString());
    EXPECT_EQ(pfxtest::hexOf(dh.key()), "010203");
    EXPECT_EQ(pfxtest::derHex(dh), tlv(0x30, tlv(0x30, oidHex(id_dstuDH)) + bits));

    // The key classes check the class of the identifier they are given: a generic one is refused
    // here, and the key-agreement key below refuses a signature identifier.
    const auto generic = readId(tlv(0x30, "06032A0304"));
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { CTvDSTU4145PublicKey(generic, key); }),
              "E:TvDSTU4145PublicKey: недопустимый алгоритм открытого ключа.");
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>(
                  [&] { CTvDSTUDHPublicKey(readId(tlv(0x30, oidHex(id_dstu4145))), key); }),
              "E:TvDSTUDHPublicKey: недопустимый алгоритм открытого ключа.");
    // Three ways in which the content is no OCTET STRING: an INTEGER tag, nothing at all, and a
    // declared length of 4 with just 3 bytes following. Both key classes must refuse them with one
    // and the same kind of message, differing in the class name.
    for (const char* content : {"0203010203", "", "0404010203"}) {
        SCOPED_TRACE(content);
        const CTvDERBitString bad(0, pfxtest::hexBytes(content));
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>(
                      [&] { CTvDSTU4145PublicKey(readId(tlv(0x30, oidHex(id_dstu4145))), bad); }),
                  "E:TvDSTU4145PublicKey: недопустимый формат TvDEROctetString, инкапсулированной в "
                  "TvDERBitString.");
        EXPECT_EQ(
            pfxtest::thrown<CASN1Exception>([&] { CTvDSTUDHPublicKey(dhAlg, bad); }),
            "E:TvDSTUDHPublicKey: недопустимый формат TvDEROctetString, инкапсулированной в TvDERBitString.");
    }
}

} // namespace
