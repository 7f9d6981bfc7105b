// The outer layers of a PFX: PFX, authenticated safe, content info, encrypted data and encrypted
// content info, MAC data and digest info; and the container's exception.
#include "pkcs12_fixture.h"

#include <pfxlib/asn1/CTvPKCS7EncryptedData.h>
#include <pfxlib/asn1/CTvPfx.h>
#include <pfxlib/pki/CPKCS12Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace tev;
using namespace tev::asn1;
using namespace pkcs12test;

using Reader = std::function<void(const CASN1Object*)>;

// Complete identifier encodings, tag and length included, so they can be spliced straight into a
// SEQUENCE as its first element. On its own, either one stands for a content info that lacks its
// content.
const std::string kData = oidHex(id_data);
const std::string kEncryptedData = oidHex(id_encryptedData);

// A hash algorithm identifier with explicit NULL parameters: the trailing 0500 is a DER NULL.
// Built objects are compared with this text byte for byte, so the NULL has to survive both reading
// and writing.
std::string gostHashHex()
{
    return tlv(0x30, oidHex(id_dstu34311) + "0500");
}

// The default digest has 16 bytes, half of what GOST 34.311 produces. The structures carry it
// unchanged, which shows that reading and writing a digest info puts no length check on it.
// BuiltObjects repeats these bytes literally, so change both together.
std::string digestInfoHex(const std::string& digest = "000102030405060708090A0B0C0D0E0F")
{
    return tlv(0x30, gostHashHex() + tlv(0x04, digest));
}

// The argument is an encoded INTEGER, not a number: 10000 is 0x2710 and arrives as 02022710. The
// salt and this count are repeated as plain values in BuiltObjects, which expects the same
// encoding from an object built in code.
std::string macDataHex(const std::string& iterations = intHex(10000))
{
    return tlv(0x30, digestInfoHex() + tlv(0x04, "A1A2A3A4A5A6A7A8") + iterations);
}

// Both arguments are complete encodings and go in unchecked, so a row can put an INTEGER where the
// identifier belongs. The tag A0 is a constructed [0], which wraps the content explicitly and
// keeps its own tag inside.
std::string contentInfoHex(const std::string& typeHex, const std::string& contentHex)
{
    return tlv(0x30, typeHex + tlv(0xA0, contentHex));
}

// A data content info holding an authenticated safe with one data content of an empty safe contents.
std::string authSafeInfoHex()
{
    // Built from the inside out: the empty safe contents are 3000, the OCTET STRING around them
    // 04023000, the explicit tag A00404023000. The content info around that becomes the only
    // element of the outer SEQUENCE.
    const std::string safe = tlv(0x30, contentInfoHex(kData, tlv(0x04, tlv(0x30, ""))));
    // The same wrapping a second time, now around the whole safe. A reader therefore has to open
    // two OCTET STRINGs before it reaches the empty safe contents.
    return contentInfoHex(kData, tlv(0x04, safe));
}

// The tail is appended as it stands: an empty one leaves the optional content out, and a longer
// one adds surplus elements. The default 8003C0C1C2 is an implicit primitive [0], so no OCTET
// STRING tag appears. Input and expected output often come from separate calls, so pbes2() has to
// yield the same bytes each time.
std::string eciHex(const std::string& tail = tlv(0x80, "C0C1C2"))
{
    return tlv(0x30, kData + pfxtest::derHex(*pbes2()) + tail);
}

// One malformed encoding with the reader that must refuse it and the complete text of the refusal.
struct RefusalRow
{
    const char* name;
    Reader read;
    // Must be well-formed at the outer level, because it is parsed before the reader under test
    // runs.
    std::string hex;
    // Compared whole, with the "E:" that the catching helper puts in front of the exception's
    // text. Rewording a message in the library means changing its row here.
    std::string error;
};

// These wrappers drop the object they read and keep only the chance of an exception. Their common
// signature lets readers of different classes share one table.
const Reader kPfx = [](const CASN1Object* o) { CTvPfx::getInstanceSPtr(o); };
// The rows hand this reader freshly parsed objects, so they exercise the bare SEQUENCE form. The
// form that unwraps a typed content info has its own test, AuthenticatedSafeFromContentInfo.
const Reader kSafe = [](const CASN1Object* o) { CTvAuthentificatedSafe::getInstanceSPtr(o); };
const Reader kInfo = [](const CASN1Object* o) { CTvPKCS7ContentInfo::getInstanceSPtr(o); };
const Reader kEnc = [](const CASN1Object* o) { CTvPKCS7EncryptedData::getInstanceSPtr(o); };
const Reader kEci = [](const CASN1Object* o) { CTvPKCS7EncryptedContentInfo::getInstanceSPtr(o); };
const Reader kMac = [](const CASN1Object* o) { CTvPKCS12MacData::getInstanceSPtr(o); };
const Reader kDigest = [](const CASN1Object* o) { CTvDigestInfo::getInstanceSPtr(o); };

} // namespace

// Every reader refuses other forms with a text that names the structure; refusals inside a member
// keep the member's refusal as the cause.
TEST(PfxStructures, Refusals)
{
    // The one version the PFX reader takes. Rows about later members start with it to get past the
    // version check, while 2 and 4 pin the refusal on both sides.
    const std::string v3 = intHex(3);
    // 0500, a DER NULL, serves as the wrong type in many rows. The PFX row of four elements also
    // has a NULL in the version's place: the size refusal it expects proves that the count is
    // checked first. Where a member fails, the expected text is the outer message, " Причина: "
    // and the member's own message. Two OCTET STRINGs under a constructed [0] are reported as a
    // CTvDERSequence, because the parser gathers several elements under one tag into a sequence.
    const RefusalRow rows[] = {
        {"PFX not a SEQUENCE", kPfx, "0500", "E:Pfx: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"PFX of four elements, refused before its version", kPfx,
         tlv(0x30, "0500" + authSafeInfoHex() + macDataHex() + "0500"),
         "E:Pfx: недопустимий розмір SEQUENCE: 4."},
        {"PFX version 2", kPfx, tlv(0x30, intHex(2) + authSafeInfoHex()), "E:Pfx: непідтримувана версія: 2."},
        {"PFX version 4", kPfx, tlv(0x30, intHex(4) + authSafeInfoHex()), "E:Pfx: непідтримувана версія: 4."},
        {"PFX version not a number", kPfx, tlv(0x30, "0500" + authSafeInfoHex()),
         "E:DERInteger: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"PFX with a bad content info", kPfx, tlv(0x30, v3 + tlv(0x30, kData)),
         "E:Pfx: помилка у форматі структури контейнера. Причина: PKCS7ContentInfo: недопустимое кол-во "
         "объектов (1) в SEQUENCE"},
        {"PFX with bad MAC data", kPfx, tlv(0x30, v3 + authSafeInfoHex() + tlv(0x30, digestInfoHex())),
         "E:Pfx: помилка у форматі структури контейнера. Причина: PKCS12MacData: недопустимый размер "
         "SEQUENCE: 1."},

        {"content info not a SEQUENCE", kInfo, "0500",
         "E:PKCS7ContentInfo: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"content info of its type only", kInfo, tlv(0x30, kData),
         "E:PKCS7ContentInfo: недопустимое кол-во объектов (1) в SEQUENCE"},
        {"content under [1]", kInfo, tlv(0x30, kData + tlv(0xA1, "0500")),
         "E:PKCS7ContentInfo: ожидается '[0] EXPLICIT', обнаружено: CTvDERTaggedObject"},
        {"content under a primitive [0]", kInfo, tlv(0x30, kData + tlv(0x80, "0102")),
         "E:PKCS7ContentInfo: ожидается '[0] EXPLICIT', обнаружено: CTvDERTaggedObject"},
        {"content under an empty [0]", kInfo, tlv(0x30, kData + tlv(0xA0, "")),
         "E:PKCS7ContentInfo: ожидается '[0] EXPLICIT', обнаружено: CTvDERTaggedObject"},
        {"content of two elements under [0]", kInfo, tlv(0x30, kData + tlv(0xA0, "05000500")),
         "E:PKCS7ContentInfo: ожидается '[0] EXPLICIT', обнаружено: CTvDERTaggedObject"},
        {"content not tagged", kInfo, tlv(0x30, kData + "0500"),
         "E:PKCS7ContentInfo: ожидается '[0] EXPLICIT', обнаружено: CTvDERNull"},
        {"content type not an identifier", kInfo, contentInfoHex(intHex(1), "0500"),
         "E:DERObjectIdentifier: недопустимый объект в фабрике:tev::asn1::CTvDERInteger"},

        {"safe not a content info or SEQUENCE", kSafe, "0500",
         "E:AuthentificatedSafe: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"safe with a bad element", kSafe, tlv(0x30, "0500"),
         "E:AuthenticatedSafe: недопустимый формат Причина: PKCS7ContentInfo: неподдерживаемый объект в "
         "фабрике: "
         "CTvDERNull"},

        {"encrypted data not a SEQUENCE", kEnc, "0500",
         "E:PKCS7EncryptedData: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"encrypted data of one element", kEnc, tlv(0x30, intHex(0)),
         "E:PKCS7EncryptedData: недопустимый размер SEQUENCE: 1."},
        {"encrypted data version 1", kEnc, tlv(0x30, intHex(1) + eciHex()),
         "E:PKCS7EncryptedData: неподдерживая версия структуры: 1."},
        {"encrypted data version 3", kEnc, tlv(0x30, intHex(3) + eciHex()),
         "E:PKCS7EncryptedData: неподдерживая версия структуры: 3."},
        {"encrypted data version not an INTEGER", kEnc, tlv(0x30, "0500" + eciHex()),
         "E:PKCS7EncryptedData: недопустимый тип 'CMSVersion': CTvDERNull."},
        {"version 0 with unprotected attributes", kEnc,
         tlv(0x30, intHex(0) + eciHex() + tlv(0xA1, localKeyIdHex("01"))),
         "E:PKCS7EncryptedData: unprotectedAttrs не поддерживаются для CMSVersion(0)."},
        {"unprotected attributes under [2]", kEnc,
         tlv(0x30, intHex(2) + eciHex() + tlv(0xA2, localKeyIdHex("01"))),
         "E:PKCS7EncryptedData: ошибка в формате 'unprotectedAttrs'. Причина: PKCS7EncryptedData: "
         "'unprotectedAttrs' "
         "должен иметь номер тэга 1, обнаружен: 2."},
        {"unprotected attributes not tagged", kEnc,
         tlv(0x30, intHex(2) + eciHex() + tlv(0x31, localKeyIdHex("01"))),
         "E:PKCS7EncryptedData: ошибка в формате 'unprotectedAttrs'. Причина: PKCS7EncryptedData: для "
         "'unprotectedAttrs' ожидается помеченный объект, но обнаружее: CTvDERSet."},
        {"bad encrypted content info", kEnc, tlv(0x30, intHex(0) + tlv(0x30, kData)),
         "E:PKCS7EncryptedData: ошибка в формате 'encrypted_content_info'. Причина: "
         "PKCS7EncryptedContentInfo: "
         "недопустимый размер SEQUENCE: 1."},

        {"encrypted content info not a SEQUENCE", kEci, "0500",
         "E:PKCS7EncryptedContentInfo: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"encrypted content info of four elements", kEci, eciHex(tlv(0x80, "00") + "0500"),
         "E:PKCS7EncryptedContentInfo: недопустимый размер SEQUENCE: 4."},
        {"content type not an identifier", kEci, tlv(0x30, intHex(1) + pfxtest::derHex(*pbes2())),
         "E:PKCS7EncryptedContentInfo: недопустимый тип 'content_type': CTvDERInteger"},
        {"algorithm not an identifier", kEci, tlv(0x30, kData + intHex(1)),
         "E:PKCS7EncryptedContentInfo: ошибка в формате content_encryption_algorithm. Причина: "
         "TvAlgorithmIdentifierFactory: неподдерживаемый объект в фабрике: CTvDERInteger."},
        {"encrypted content under [1]", kEci, eciHex(tlv(0x81, "00")),
         "E:PKCS7EncryptedContentInfo: недопустимый номер тэга 'encrypted_content': 1."},
        {"encrypted content not tagged", kEci, eciHex(tlv(0x04, "00")),
         "E:PKCS7EncryptedContentInfo: недопустимый тип 'encrypted_content': CTvDEROctetString"},
        {"encrypted content of several values", kEci, eciHex(tlv(0xA0, tlv(0x04, "00") + tlv(0x04, "01"))),
         "E:PKCS7EncryptedContentInfo: недопустимый тип 'encrypted_content': CTvDERSequence"},

        {"MAC data not a SEQUENCE", kMac, "0500",
         "E:PKCS12MacData: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"MAC data of four elements", kMac,
         tlv(0x30, digestInfoHex() + tlv(0x04, "00") + intHex(1) + intHex(1)),
         "E:PKCS12MacData: недопустимый размер SEQUENCE: 4."},
        {"MAC not a digest info", kMac, tlv(0x30, "0500" + tlv(0x04, "00")),
         "E:PKCS12MacData: ошибка в формате 'mac'. Причина: DigestInfo: неподдерживаемый объект в фабрике: "
         "CTvDERNull"},
        {"salt not an OCTET STRING", kMac, tlv(0x30, digestInfoHex() + intHex(1)),
         "E:PKCS12MacData: недопустимый тип 'mac_salt': tev::asn1::CTvDERInteger."},
        {"iterations not an INTEGER", kMac, tlv(0x30, digestInfoHex() + tlv(0x04, "00") + tlv(0x04, "01")),
         "E:PKCS12MacData: недопустимый тип 'iterations': tev::asn1::CTvDEROctetString."},

        {"digest info of three elements", kDigest, tlv(0x30, gostHashHex() + tlv(0x04, "00") + "0500"),
         "E:DigestInfo: недопустимый размер SEQUENCE: 3."},
        {"digest algorithm not an identifier", kDigest, tlv(0x30, intHex(1) + tlv(0x04, "00")),
         "E:DigestInfo: ошибка в формате 'digestAlgorithm'. Причина: TvAlgorithmIdentifierFactory: "
         "неподдерживаемый объект в фабрике: CTvDERInteger."},
        {"digest not an OCTET STRING", kDigest, tlv(0x30, gostHashHex() + intHex(1)),
         "E:DigestInfo: ошибка в формате 'digest'. Причина: DEROctetString: неподдерживаемый объект в "
         "фабрике: "
         "CTvDERInteger"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Parsed outside the lambda, so a decoder failure cannot pass for the reader's refusal.
        // The local also keeps the object alive while the reader works on a raw pointer to it.
        const auto obj = parse(r.hex);
        // An accepted input fails here too, since no expected text would come back. EXPECT rather
        // than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { r.read(obj.get()); }), r.error);
    }
}

// The authenticated safe is read out of a data content info only; the OCTET STRING must hold the
// SEQUENCE, and what goes wrong inside it keeps its cause.
TEST(PfxStructures, AuthenticatedSafeFromContentInfo)
{
    // The content info is read before the exception is awaited, so each input must be a valid
    // content info. What is caught then comes from the step that extracts the safe.
    const auto fromInfo = [](const std::string& hex) {
        const auto info = CTvPKCS7ContentInfo::getInstanceSPtr(parse(hex).get());
        return pfxtest::thrown<CASN1Exception>([&] { CTvAuthentificatedSafe::getInstanceSPtr(info.get()); });
    };
    // The content, 04023000, would be a valid empty safe. Only the encrypted-data type is wrong,
    // so the refusal must rest on the type.
    EXPECT_EQ(fromInfo(contentInfoHex(kEncryptedData, tlv(0x04, tlv(0x30, "")))),
              "E:AuthenticatedSafe: неподдерживаемый тип данных в 'auth_safe': 1.2.840.113549.1.7.6.");
    // The type is right, but the SEQUENCE sits directly under [0] without the OCTET STRING around
    // it.
    EXPECT_EQ(fromInfo(contentInfoHex(kData, tlv(0x30, ""))),
              "E:AuthenticatedSafe: недопустимый тип данных в auth_safe, ожидается OCTET STRING.");
    // The OCTET STRING holds 020101, which decodes well but is an INTEGER. The cause is therefore
    // the safe reader's own refusal of the inner object, not a decoding error.
    EXPECT_EQ(
        fromInfo(contentInfoHex(kData, tlv(0x04, intHex(1)))),
        "E:AuthenticatedSafe: ошибка в формате вложенных данных 'auth_safe'. Причина: AuthentificatedSafe: "
        "неподдерживаемый объект в фабрике: CTvDERInteger");
    // 3005 announces five content bytes and none follow, so decoding itself fails. Only the outer
    // text is pinned: rfind with position 0 returns 0 just when the string starts with it, which
    // leaves the decoder's wording free to change.
    EXPECT_EQ(fromInfo(contentInfoHex(kData, tlv(0x04, "3005")))
                  .rfind("E:AuthenticatedSafe: ошибка в формате вложенных данных 'auth_safe'. Причина: ", 0),
              0u);

    const auto info = CTvPKCS7ContentInfo::getInstanceSPtr(parse(authSafeInfoHex()).get());
    const auto safe = CTvAuthentificatedSafe::getInstanceSPtr(info.get());
    ASSERT_EQ(safe->contentInfos().size(), 1u);
    // The re-encoded safe must equal the bytes inside the OCTET STRING. The cast to a reference
    // throws if the content is of another type, so a wrong class cannot slip through as a null
    // pointer.
    EXPECT_EQ(pfxtest::hexOf(encodeDER(*safe)),
              pfxtest::hexOf(dynamic_cast<const CTvDEROctetString&>(*info->content()).bytes()));
    // The reader also takes an object that is already an authenticated safe, and the result
    // encodes alike.
    EXPECT_EQ(pfxtest::derHex(*CTvAuthentificatedSafe::getInstanceSPtr(safe.get())), pfxtest::derHex(*safe));
    // A safe with no content infos is still written, as an empty SEQUENCE. The container relies on
    // such an encoding when it has no bags to store.
    EXPECT_EQ(pfxtest::derHex(CTvAuthentificatedSafe()), "3000");
}

// Each structure writes back what it read, in the forms the layouts allow, and the forms the
// library writes differently from what it accepts are the documented ones.
TEST(PfxStructures, RoundTrips)
{
    // One attribute without a SET around it. Under A1 the attributes follow directly, as the
    // implicit [1] takes the place of the SET tag.
    const std::string attrs = localKeyIdHex("01");
    const struct
    {
        const char* name;
        // Returns the common base pointer, so the loop can encode and clone any of the classes
        // without knowing which one it holds.
        std::function<TvASN1ObjectPtr(const CASN1Object*)> read;
        std::string in;
        // Empty means that the output must equal the input. It is filled in only where the library
        // accepts one form and writes another.
        std::string out;
    } rows[] = {
        {"PFX with MAC data",
         [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPfx::getInstanceSPtr(o); },
         tlv(0x30, intHex(3) + authSafeInfoHex() + macDataHex()), ""},
        {"PFX without MAC data",
         [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPfx::getInstanceSPtr(o); },
         tlv(0x30, intHex(3) + authSafeInfoHex()), ""},
        {"MAC data without iterations, written with 1",
         [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPKCS12MacData::getInstanceSPtr(o); },
         tlv(0x30, digestInfoHex() + tlv(0x04, "A1A2")),
         tlv(0x30, digestInfoHex() + tlv(0x04, "A1A2") + intHex(1))},
        {"encrypted data version 0",
         [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPKCS7EncryptedData::getInstanceSPtr(o); },
         tlv(0x30, intHex(0) + eciHex()), ""},
        {"encrypted data version 2 with attributes",
         [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPKCS7EncryptedData::getInstanceSPtr(o); },
         tlv(0x30, intHex(2) + eciHex() + tlv(0xA1, attrs + friendlyNameHex("0041"))), ""},
        {"encrypted data version 2 without attributes, written as 0",
         [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPKCS7EncryptedData::getInstanceSPtr(o); },
         tlv(0x30, intHex(2) + eciHex()), tlv(0x30, intHex(0) + eciHex())},
        {"encrypted content info without content",
         [](const CASN1Object* o) -> TvASN1ObjectPtr {
             // Absent content has to stay absent: the structure is written back with two elements,
             // not with an empty [0] added.
             return CTvPKCS7EncryptedContentInfo::getInstanceSPtr(o);
         },
         eciHex(""), ""},
        {"empty encrypted content",
         [](const CASN1Object* o) -> TvASN1ObjectPtr {
             // 8000 is content that is present with zero length. It must not collapse into the
             // absent form of the row before.
             return CTvPKCS7EncryptedContentInfo::getInstanceSPtr(o);
         },
         eciHex("8000"), ""},
        {"encrypted content as a constructed [0], written primitive",
         [](const CASN1Object* o) -> TvASN1ObjectPtr {
             // A constructed [0] around a single OCTET STRING is accepted: A0040402C0C1 comes in
             // and 8002C0C1 goes out. The inner tag is dropped and the value bytes stay.
             return CTvPKCS7EncryptedContentInfo::getInstanceSPtr(o);
         },
         eciHex(tlv(0xA0, tlv(0x04, "C0C1"))), eciHex(tlv(0x80, "C0C1"))},
        {"digest info",
         [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvDigestInfo::getInstanceSPtr(o); },
         digestInfoHex(), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The handle to the parsed input is released at the end of this statement, while the
        // result is used below. The result must therefore keep alive whatever it needs from the
        // input.
        const TvASN1ObjectPtr obj = r.read(parse(r.in).get());
        const std::string expected = r.out.empty() ? r.in : r.out;
        EXPECT_EQ(pfxtest::derHex(*obj), expected);
        // clone() hands back a raw pointer that the caller owns, hence the unique_ptr. The copy
        // must give the written form as well, including where that differs from the input.
        const std::unique_ptr<CASN1Object> copy(obj->clone());
        EXPECT_EQ(pfxtest::derHex(*copy), expected);
    }

    const auto mac =
        CTvPKCS12MacData::getInstanceSPtr(parse(tlv(0x30, digestInfoHex() + tlv(0x04, "A1A2"))).get());
    // Absent iterations read as 1, the value the round trip above then writes out explicitly.
    EXPECT_EQ(mac->iterations(), 1);
    const auto eci = CTvPKCS7EncryptedContentInfo::getInstanceSPtr(parse(eciHex("")).get());
    // Absence shows as a null pointer, so callers have to test it before asking for the bytes.
    EXPECT_FALSE(eci->encryptedContent());
    const auto v2 = CTvPKCS7EncryptedData::getInstanceSPtr(parse(tlv(0x30, intHex(2) + eciHex())).get());
    // Version 2 was read, but there are no attributes to justify it. The version written follows
    // from this null pointer, which is why the round trip yields version 0.
    EXPECT_FALSE(v2->unprotectedAttrs());
    const auto withAttrs = CTvPKCS7EncryptedData::getInstanceSPtr(
        parse(tlv(0x30, intHex(2) + eciHex() + tlv(0xA1, attrs))).get());
    // ASSERT stops the test here, as the next line dereferences the pointer.
    ASSERT_TRUE(withAttrs->unprotectedAttrs());
    EXPECT_EQ(withAttrs->unprotectedAttrs()->attributes().size(), 1u);
}

// Objects built in code write the layouts a reader expects; a content info compares by type and
// content, and refuses to be built without content.
TEST(PfxStructures, BuiltObjects)
{
    const auto safeContents = std::make_shared<CTvDEROctetString>(pfxtest::hexBytes("3000"));
    const auto info = std::make_shared<CTvPKCS7ContentInfo>(id_data, safeContents);
    EXPECT_EQ(pfxtest::derHex(*info), contentInfoHex(kData, tlv(0x04, "3000")));
    // Holds a separately allocated OCTET STRING with equal bytes, so equality has to compare
    // values and not pointers.
    const CTvPKCS7ContentInfo same(id_data, std::make_shared<CTvDEROctetString>(pfxtest::hexBytes("3000")));
    // Shares the very content object with info and differs in type alone; otherContent below
    // differs in a single content byte, 31 for 30. Between them they show that each half of the
    // comparison counts.
    const CTvPKCS7ContentInfo otherType(id_encryptedData, safeContents);
    const CTvPKCS7ContentInfo otherContent(id_data,
                                           std::make_shared<CTvDEROctetString>(pfxtest::hexBytes("3100")));
    EXPECT_TRUE(info->equals(&same));
    EXPECT_FALSE(info->equals(&otherType));
    EXPECT_FALSE(info->equals(&otherContent));
    // Content is mandatory for a built object just as for a read one, so the constructor throws at
    // once and no half-filled structure exists.
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([] { CTvPKCS7ContentInfo(id_data, nullptr); }),
              "E:PKCS7ContentInfo: недопустимо создание объекта с пустым содержимым");

    CTvAuthentificatedSafe safe;
    // Must come before the safe is encoded for the PFX below: encodeDER takes the bytes as they
    // are then, and a later add would not reach them.
    safe.add(info);
    // Digest, salt and count repeat the defaults of the hex helpers, because the finished PFX is
    // compared with text made by macDataHex().
    const auto digest = std::make_shared<CTvDigestInfo>(
        algorithm(gostHashHex()), pfxtest::hexBytes("000102030405060708090A0B0C0D0E0F"));
    const auto macData =
        std::make_shared<CTvPKCS12MacData>(digest, pfxtest::hexBytes("A1A2A3A4A5A6A7A8"), 10000);
    // No version is passed in; the writer supplies the 3 that the expected text begins with. The
    // MAC data is a sample and is not computed over this safe, as nothing here verifies it.
    const CTvPfx pfx(
        std::make_shared<CTvPKCS7ContentInfo>(id_data, std::make_shared<CTvDEROctetString>(encodeDER(safe))),
        macData);
    // The encoding of info may be reused here because it was checked against hand-built hex above.
    // The rest of the layout comes from the helpers.
    const std::string expected = tlv(
        0x30, intHex(3) + contentInfoHex(kData, tlv(0x04, tlv(0x30, pfxtest::derHex(*info)))) + macDataHex());
    EXPECT_EQ(pfxtest::derHex(pfx), expected);
    EXPECT_EQ(pfxtest::derHex(*CTvPfx::getInstanceSPtr(parse(expected).get())), expected);

    // The content goes in as an OCTET STRING and comes out under the implicit tag: 0403C0C1C2
    // becomes 8003C0C1C2.
    const auto eci = std::make_shared<CTvPKCS7EncryptedContentInfo>(
        id_data, pbes2(), std::make_shared<CTvDEROctetString>(pfxtest::hexBytes("C0C1C2")));
    EXPECT_EQ(pfxtest::derHex(*eci), eciHex());
    // A null attribute set gives version 0 and no [1] element.
    EXPECT_EQ(pfxtest::derHex(CTvPKCS7EncryptedData(eci, nullptr)), tlv(0x30, intHex(0) + eciHex()));
    // An attribute set that is present but empty still makes the structure version 2.
    EXPECT_EQ(pfxtest::derHex(CTvPKCS7EncryptedData(eci, std::make_shared<CTvX509AttributeSet>())),
              tlv(0x30, intHex(2) + eciHex()));
}

// The container's exception: the message alone, or the message and the cause's full text.
TEST(PfxStructures, ContainerException)
{
    // With a null cause the full text is the message with nothing appended, and the code is 0.
    const pki::CPKCS12Exception alone(nullptr,
                                      "Невірний пароль або порушено цілісність ключового контейнера.");
    EXPECT_EQ(alone.fullText(), "Невірний пароль або порушено цілісність ключового контейнера.");
    EXPECT_EQ(alone.code(), 0u);
    // The two texts are joined by " Причина: ", the same separator the structure readers use for
    // nested refusals.
    const pki::CPKCS12Exception wrapped(new CASN1Exception("AuthenticatedSafe: ошибка расшифрования."),
                                        "Помилка розшифрування ключового контейнера.");
    EXPECT_EQ(
        wrapped.fullText(),
        "Помилка розшифрування ключового контейнера. Причина: AuthenticatedSafe: ошибка расшифрования.");
    // The outer exception is given no code of its own; the one it reports is taken from its cause.
    const pki::CPKCS12Exception coded(new CTvException(nullptr, "inner", 0xCB000005u), "outer");
    EXPECT_EQ(coded.code(), 0xCB000005u);
    // Thrown as a pointer, which the helper has to catch in that form. The "E:" is the helper's
    // prefix, since fullText() above comes without it.
    EXPECT_EQ(pfxtest::thrown<pki::CPKCS12Exception>([] { throw new pki::CPKCS12Exception(nullptr, "x"); }),
              "E:x");
}
