// Values of the DER object model: integers and their minimal form, identifiers from text, sets
// in insertion order, string equality and text forms, tagged encodings, times, and the
// conversions that structure classes use to take typed values out of generic ones.
#include "pfx_test_util.h"

#include <gtest/gtest.h>
#include <testsupport/code_page.h>

#include <stdexcept>

namespace {

using namespace tev::asn1;
using pfxtest::derHex;
using pfxtest::hexBytes;
using pfxtest::thrown;

TEST(DerIntegers, EncodingsAndValues)
{
    struct Row
    {
        std::int64_t value;
        const char* der;
    };
    // Content is two's complement, most significant byte first, in the fewest bytes that keep the
    // sign. 128 needs a leading 00 because 80 alone means -128, and -129 needs FF7F because 7F
    // alone means 127.
    const Row rows[] = {{0, "020100"},
                        {127, "02017F"},
                        {128, "02020080"},
                        {-1, "0201FF"},
                        {-128, "020180"},
                        {-129, "0202FF7F"},
                        {256, "02020100"},
                        {INT64_MIN, "02088000000000000000"},
                        {INT64_MAX, "02087FFFFFFFFFFFFFFF"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(derHex(CTvDERInteger(r.value)), r.der);
    }
    // An enumerated value has the same content as an integer; only the tag differs, 0A for 02.
    EXPECT_EQ(derHex(CTvDEREnumerated(-129)), "0A02FF7F");
    EXPECT_EQ(derHex(CTvDEREnumerated(0)), "0A0100");

    struct Minimal
    {
        const char* in;
        const char* out;
    };
    // A leading 00 goes only if the next byte has its top bit clear, and a leading FF only if that
    // bit is set. So 00007F shrinks to 7F, but 0080 and FF7F stay, as a shorter form would change
    // the sign. The last byte is always kept, and empty input stays empty.
    const Minimal minimal[] = {{"00007F", "7F"}, {"0080", "0080"}, {"FFFF80", "80"}, {"FF7F", "FF7F"},
                               {"0000", "00"},   {"FFFF", "FF"},   {"", ""},         {"12", "12"}};
    for (const Minimal& m : minimal) {
        SCOPED_TRACE(m.in);
        EXPECT_EQ(pfxtest::hexOf(tevMinimalInteger(hexBytes(m.in))), m.out);
    }
    const auto bytes = testsupport::fromHex("00007F");
    // The two constructors differ on purpose: pointer and length give the minimal form, a byte
    // array is held unchanged. The second lets an integer that was read be written back byte for
    // byte.
    EXPECT_EQ(derHex(CTvDERInteger(bytes.data(), 3)), "02017F") << "a copied range is reduced";
    EXPECT_EQ(derHex(CTvDERInteger(hexBytes("00007F"))), "0203"
                                                         "00007F")
        << "shared bytes are kept as read";

    struct Int32Row
    {
        const char* content;
        std::int32_t value;
        int sign;
    };
    // Short content is extended by its sign: 800000 becomes FF800000, which is -8388608. Empty
    // content counts as 0 and has the sign 0.
    const Int32Row ints[] = {{"", 0, 0},           {"FF", -1, -1},
                             {"7FFF", 32767, 1},   {"800000", -8388608, -1},
                             {"FFFFFFFF", -1, -1}, {"7FFFFFFF", INT32_MAX, 1}};
    for (const Int32Row& r : ints) {
        SCOPED_TRACE(r.content);
        const CTvDERInteger i(hexBytes(r.content));
        EXPECT_EQ(i.toInt32(), r.value);
        EXPECT_EQ(i.sign(), r.sign);
    }
    // The length decides, not the value: five bytes are refused whatever they hold.
    const CTvDERInteger wide(hexBytes("00FFFFFFFF"));
    EXPECT_EQ(thrown<CASN1Exception>([&] { wide.toInt32(); }),
              "E:Попытка преобразовать число с длиной больше 32-х бит к 32-х битовому.");
    EXPECT_EQ(CTvDERInteger(hexBytes("FF00000000")).sign(), 1) << "more than 4 bytes count as positive";

    // The temporary unique_ptr lives to the end of the full expression, so the raw pointer taken
    // with &* stays valid during equals().
    EXPECT_TRUE(CTvDERInteger(5).equals(&*std::make_unique<CTvDERInteger>(hexBytes("05"))));
    EXPECT_FALSE(CTvDERInteger(5).equals(&*std::make_unique<CTvDERInteger>(hexBytes("0005"))))
        << "equality compares the bytes as held";
    // Same content, other class: equality also needs the class to match.
    EXPECT_FALSE(CTvDERInteger(5).equals(&*std::make_unique<CTvDEREnumerated>(5)));
}

TEST(DerObjectIdentifiers, TextArcsAndRefusals)
{
    const CTvDERObjectIdentifier ua("1.2.804.2.1.1.1");
    // The first two arcs share one number, 1 * 40 + 2 = 42, written 2A. 804 is 6 * 128 + 36, so it
    // takes two bytes: 86, with the continuation bit, and 24.
    EXPECT_EQ(derHex(ua), "06072A862402010101");
    EXPECT_EQ(ua.toText(), "1.2.804.2.1.1.1");
    EXPECT_EQ(ua.arc(0), 1u);
    EXPECT_EQ(ua.arc(2), 804u);
    // An index of -1 gives the last arc. Index 7 is one past the seven arcs here and gives the
    // marker kNoArc instead of an exception.
    EXPECT_EQ(ua.arc(-1), 1u);
    EXPECT_EQ(ua.arc(7), CTvDERObjectIdentifier::kNoArc);

    const CTvDERObjectIdentifier big("2.100.3");
    // Under root 2 the second arc may exceed 39: 2 * 40 + 100 = 180 is written 81 34. Reading it
    // back must subtract 80 and not divide by 40, which would give root 4.
    EXPECT_EQ(derHex(big), "0603813403");
    EXPECT_EQ(big.arc(0), 2u);
    EXPECT_EQ(big.arc(1), 100u);
    EXPECT_EQ(big.toText(), "2.100.3");
    EXPECT_EQ(CTvDERObjectIdentifier("0.39").toText(), "0.39");
    // The largest 64-bit number still parses; 99999999999999999999 in the table below does not fit
    // 64 bits and is a format error.
    EXPECT_EQ(CTvDERObjectIdentifier("1.2.18446744073709551615").toText(), "1.2") << "all ones ends the text";

    struct Bad
    {
        const char* text;
        const char* error;
    };
    // Empty parts are refused at the start, in the middle and at the end. The last row is well
    // formed but encodes to 17 bytes: 1 for 1.2, 2 for 840, 3 for 113549 and 11 for the ones.
    const Bad bad[] = {
        {"3.1", "E:Корневой элемент OID должен иметь значение 0, 1 или 2."},
        {"1.2.x", "E:Неверный формат OID"},
        {"1..2", "E:Неверный формат OID"},
        {"1.2.", "E:Неверный формат OID"},
        {"", "E:Неверный формат OID"},
        {"1.2.99999999999999999999", "E:Неверный формат OID"},
        {"1", "E:OID должен состоять как минимум из 2-х компонент"},
        {"1.2.840.113549.1.1.1.1.1.1.1.1.1.1.1", "E:Слишком длинный OID."},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERObjectIdentifier oid(b.text); }), b.error);
    }

    CTvDERObjectIdentifier grown("1.2");
    // Asking for the hash before appendArc() matters: without a value already cached, a stale
    // cache could not show up below.
    const std::uint32_t before = grown.hashCode();
    grown.appendArc(840);
    EXPECT_EQ(grown.toText(), "1.2.840");
    EXPECT_NE(grown.hashCode(), before) << "the cached hash follows the new arc";
    // The hash is the CRC-32 of the content bytes alone, without tag and length.
    EXPECT_EQ(grown.hashCode(), tev::tevCrc32(grown.content(), grown.contentLength()));
    // The first two arcs are packed together, so a single arc cannot start an empty identifier.
    EXPECT_EQ(thrown<CASN1Exception>([] { CTvDERObjectIdentifier().appendArc(1); }),
              "E:TvDERObjectIdentifier: добавление к пустому списку не допускается");
    CTvDERObjectIdentifier full("1.2.804.2.1.1.1.1.3.1.7845.1.1.2");
    // The identifier already has 15 content bytes. 200 takes two, 81 48, which makes 17, the
    // length also refused when parsing text.
    EXPECT_EQ(thrown<CASN1Exception>([&] { full.appendArc(200); }), "E:Слишком длинный OID.");

    EXPECT_TRUE(ua.isPrefixOf(CTvDERObjectIdentifier("1.2.804.2.1.1.1.1")));
    // An identifier is a prefix of itself, but a longer one is never a prefix of a shorter one.
    EXPECT_TRUE(ua.isPrefixOf(ua));
    EXPECT_FALSE(CTvDERObjectIdentifier("1.2.804.2.1.1.1.1").isPrefixOf(ua));
}

TEST(DerContainers, SetsKeepOrderAndCompareInOrder)
{
    CTvDERSet ba;
    // 2 goes in before 1 so that insertion order can be told from sorted order, which would put
    // 020101 first.
    ba.add(new CTvDERInteger(2));
    ba.add(new CTvDERInteger(1));
    EXPECT_EQ(derHex(ba), "3106020102020101") << "a set is written in the order it was built";
    CTvDERSet ab;
    ab.add(new CTvDERInteger(1));
    ab.add(new CTvDERInteger(2));
    // Equal members in another order make a different set, as comparison goes position by
    // position.
    EXPECT_FALSE(ba.equals(&ab));
    EXPECT_TRUE(ba.equals(&*std::unique_ptr<CASN1Object>(ba.clone())));

    CTvDERSequence seq;
    seq.add(new CTvDERInteger(2));
    seq.add(new CTvDERInteger(1));
    EXPECT_FALSE(seq.equals(&ba)) << "a sequence is no set";
    // Index 2 is one past the last element; it must raise an exception and not read beyond the
    // vector.
    EXPECT_EQ(std::string(thrown<tev::CTvException>([&] { seq.elementAt(2); })),
              "std:invalid vector<T> subscript");

    // A deep copy is independent of its source.
    CTvDERSequence copy(seq);
    // Clearing the source after the copy would empty the copy too if they shared their elements.
    seq.clear();
    EXPECT_EQ(copy.count(), 2u);
    EXPECT_EQ(derHex(copy), "3006020102020101");
}

TEST(DerStrings, EqualityAndText)
{
    // Printable strings compare without regard to case, IA5 strings with it. The third check has
    // the same text in two classes, which is enough to make them unequal.
    EXPECT_TRUE(CTvDERPrintableString(std::string("Kyiv"))
                    .equals(&*std::make_unique<CTvDERPrintableString>(std::string("KYIV"))));
    EXPECT_FALSE(CTvDERIA5String(std::string("Kyiv"))
                     .equals(&*std::make_unique<CTvDERIA5String>(std::string("KYIV"))));
    EXPECT_FALSE(CTvDERIA5String(std::string("Kyiv"))
                     .equals(&*std::make_unique<CTvDERVisibleString>(std::string("Kyiv"))));

    CTvDERBMPString bmp;
    bmp.setText(std::string("AB"));
    // Two bytes for each character, high byte first: A is 0041 and B is 0042.
    EXPECT_EQ(derHex(bmp), "1E0400410042");
    // The explicit length of 4 puts the zero unit and the x into the string; without it the
    // literal would end at the zero and nothing would be tested.
    bmp.setText(std::u16string(u"Ки\0x", 4));
    EXPECT_EQ(derHex(bmp), "1E04041A0438") << "UTF-16 text stops at the first zero unit";
    // From here on Cyrillic 8-bit literals are compared with text in code page 1251. The checks
    // above use only ASCII and UTF-16 literals and do not depend on it.
    KVO_NEEDS_CP1251_LITERALS();
    EXPECT_EQ(bmp.getText(), "Ки");

    CTvDERUniversalString univ;
    univ.setText(std::string("AБ"));
    // Four bytes for each character, high byte first. The second character is one byte in code
    // page 1251 and becomes U+0411.
    EXPECT_EQ(derHex(univ), "1C080000004100000411");
    EXPECT_EQ(univ.getText(), "AБ");
    EXPECT_EQ(CTvDERUniversalString(hexBytes("0001F600")).getText(), "?") << "beyond U+FFFF";

    CTvDERUTF8String utf8;
    utf8.setText(std::string("Тест"));
    // Four Cyrillic letters of two bytes each, hence the length 08.
    EXPECT_EQ(derHex(utf8), "0C08D0A2D0B5D181D182");
    EXPECT_EQ(utf8.getText(), "Тест");
    CTvDERIA5String ia5;
    ia5.setText(std::u16string(u"Ї"));
    // U+0407 is the single byte AF in code page 1251.
    EXPECT_EQ(derHex(ia5), "1601AF") << "UTF-16 text of an 8-bit string is converted to code page 1251";
}

TEST(DerTagged, ImplicitAndExplicitEncodings)
{
    // An implicit tag takes the place of the inner one: 02 01 05 becomes 81 01 05. An explicit tag
    // wraps the whole value and has the constructed bit, so 1 gives A1.
    EXPECT_EQ(derHex(CTvDERTaggedObject(false, 1, new CTvDERInteger(5))), "810105");
    EXPECT_EQ(derHex(CTvDERTaggedObject(true, 1, new CTvDERInteger(5))), "A103020105");
    auto* seq = new CTvDERSequence;
    seq->add(new CTvDERInteger(5));
    // The inner 30 has the constructed bit 0x20, which is carried over: 0x80 + 0x20 + 0 is A0.
    EXPECT_EQ(derHex(CTvDERTaggedObject(false, 0, seq)), "A003020105") << "constructed stays constructed";
    // With no inner object an implicit tag is empty, while an explicit one holds a NULL, 05 00.
    EXPECT_EQ(derHex(CTvDERTaggedObject(false, 2, nullptr)), "8200");
    // 30 is the largest number that fits the tag byte, 0xA0 + 0x1E = BE. With 31 all five low bits
    // would be set, which marks a tag number in further bytes.
    EXPECT_EQ(derHex(CTvDERTaggedObject(true, 30, nullptr)), "BE020500");
    EXPECT_EQ(thrown<CASN1Exception>([] { pfxtest::derHex(CTvDERTaggedObject(true, 31, nullptr)); }),
              "E:DERTaggedObject: неподдерживаемый номер тэга 31.");

    const CTvDERTaggedObject a(true, 3, new CTvDERInteger(7));
    // Differs from a in both the explicit flag and the inner class, so equality after assign()
    // shows that both were taken over.
    CTvDERTaggedObject b(false, 3, new CTvDERNull);
    EXPECT_FALSE(a.equals(&b));
    b.assign(a);
    EXPECT_TRUE(a.equals(&b));
    EXPECT_NE(a.getObject(), b.getObject()) << "assign clones the inner object";
}

TEST(DerTimes, ParseAndWrite)
{
    struct Row
    {
        const char* name;
        bool generalized;
        const char* text;
        std::int64_t time; // or the refusal when error is set
        const char* error;
    };
    // Two-digit years run from 1971 to 2070: 71 is 1971 and 70 is 2070. A fraction does not change
    // the time but stays in the text, so the value can be written back as read. The days are
    // checked against the month, as with 30 February, and the leap day of 2000 passes.
    const Row rows[] = {
        {"end of 2049", false, "491231235959Z", 2524607999, nullptr},
        {"year 71 is 1971", false, "710101000000Z", 31536000, nullptr},
        {"year 70 is 2070", false, "700101000000Z", 3155760000, nullptr},
        {"fraction kept in the text", false, "091231120000.5Z", 1262260800, nullptr},
        {"no seconds", false, "0912311200Z", 0, "E:Неверный формат UTCTime"},
        {"no Z", false, "091231120000", 0, "E:Неверный формат UTCTime (отсутствует символ Z)"},
        {"month 13", false, "091331120000Z", 0, "E:Неверный формат UTCTime"},
        {"30 February", false, "090230120000Z", 0, "E:Неверный формат UTCTime"},
        {"leap day", true, "20000229000000Z", 951782400, nullptr},
        {"generalized fraction", true, "20491231235959.123Z", 2524607999, nullptr},
        {"generalized short", true, "2049123123595Z", 0,
         "E:Неверный формат GeneralizedTime (короткая строка)"},
        {"generalized no Z", true, "20491231235959+", 0, "E:Неверный формат GeneralizedTime (Z)"},
        {"generalized bad day", true, "20490231235959Z", 0, "E:Недопустимое значение GeneralizedTime"},
        {"generalized letters", true, "2049AB31235959Z", 0, "E:Неверный формат GeneralizedTime"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string text = r.text;
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto n = static_cast<std::uint32_t>(text.size());
        std::unique_ptr<CTvDERTime> t;
        // Parsing happens in the constructor, so a refusal leaves t null.
        const std::string err = thrown<CASN1Exception>([&] {
            if (r.generalized) {
                t = std::make_unique<CTvDERGeneralizedTime>(p, n);
            } else {
                t = std::make_unique<CTvDERUTCTime>(p, n);
            }
        });
        if (r.error != nullptr) {
            EXPECT_EQ(err, r.error);
            // Rows with an error stop here, before t is used.
            continue;
        }
        // Has to stop the test, because t is null if the constructor threw.
        ASSERT_EQ(err, "<none>");
        EXPECT_EQ(t->getTime(), r.time);
        EXPECT_EQ(t->text(), text);
    }
    EXPECT_EQ(thrown<CASN1Exception>([] {
                  // 65 characters, one more than allowed. The temporary string lives until the
                  // constructor returns.
                  CTvDERUTCTime(reinterpret_cast<const std::uint8_t*>(std::string(65, '1').data()), 65);
              }),
              "E:Неверный формат UTCTime (строка больше 64-х символов)");

    // The content is ASCII: 13 characters with a two-digit year, and 15 below with a four-digit
    // one. Both end in 5A, the letter Z.
    EXPECT_EQ(derHex(CTvDERUTCTime(2524607999)), "170D3439313233313233353935395A");
    EXPECT_EQ(derHex(CTvDERGeneralizedTime(2524607999)), "180F32303439313233313233353935395A");
    // Times before 1970 are negative: one day back from the epoch is 31 December 1969.
    EXPECT_EQ(CTvDERGeneralizedTime(-86400).text(), "19691231000000Z");
    // So many seconds lie far beyond the year 9999 and cannot be written with four digits.
    EXPECT_EQ(thrown<CASN1Exception>([] { CTvDERGeneralizedTime t(INT64_MAX); }),
              "E:Неверное значение времени");
    // The same moment in two classes is not equal.
    EXPECT_FALSE(CTvDERUTCTime(0).equals(&*std::make_unique<CTvDERGeneralizedTime>(0)));
}

TEST(DerConversions, TypedValuesFromGenericOnes)
{
    const CTvDEROctetString octets(hexBytes("3003020105"));
    // The octets are decoded and the sequence found inside is returned, not a sequence made of the
    // octet string.
    EXPECT_EQ(derHex(CTvDERSequence::getInstance(&octets)), "3003020105") << "a sequence inside octets";
    const CTvDEROctetString notSeq(hexBytes("020105"));
    // The content here decodes well but is an integer, so the message names the inner class and
    // not the octet string.
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERSequence::getInstance(&notSeq); }),
              "E:DERSequence: недопустимый объект, инкапсулированный в OCTET_STRING: CTvDERInteger");
    const CTvDERNull null;
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERSequence::getInstance(&null); }),
              "E:DERSequence: неподдерживаемый объект в фабрике: CTvDERNull");
    // A null pointer is refused with an exception as well; the message has fixed text where the
    // class name would be.
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERSequence::getInstance(nullptr); }),
              "E:DERSequence: неподдерживаемый объект в фабрике: ** неизвестный тип объекта **");

    const CTvDERTaggedObject explicitTag(true, 0, new CTvDERInteger(5));
    // An explicit tag around a single integer gives a sequence with that integer as its only
    // element; for a set just the outer tag differs, 31 for 30.
    EXPECT_EQ(derHex(CTvDERSequence::fromTagged(explicitTag)), "3003020105");
    EXPECT_EQ(derHex(CTvDERSet::fromTagged(explicitTag)), "3103020105");
    const CTvDERTaggedObject implicitInt(false, 0, new CTvDERInteger(5));
    // Under an implicit tag the inner object would have to be the container itself, so a lone
    // integer is refused.
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERSequence::fromTagged(implicitInt); }),
              "E:DERSequence: неподдерживаемый объект с тэгом в фабрике: CTvDERInteger");
    auto* two = new CTvDERSequence;
    two->add(new CTvDERInteger(1));
    two->add(new CTvDERInteger(2));
    const CTvDERTaggedObject implicitSeq(false, 1, two);
    // The encoding of an implicit tag does not tell a set from a sequence, so the elements of the
    // sequence are taken over into a set in the same order.
    EXPECT_EQ(derHex(CTvDERSet::fromTagged(implicitSeq)), "3106020101020102");

    // Implicitly tagged primitives arrive as octets; the typed conversions take their bytes.
    const CTvDERTaggedObject implicitOctets(false, 0, new CTvDEROctetString(hexBytes("2A03")));
    EXPECT_EQ(derHex(CTvDERInteger::fromTagged(implicitOctets)), "02022A03");
    // 2A is 42, which splits into 1 and 2, and 03 is the third arc.
    EXPECT_EQ(CTvDERObjectIdentifier::fromTagged(implicitOctets).toText(), "1.2.3");
    EXPECT_EQ(derHex(CTvDERIA5String::fromTagged(implicitOctets)), "16022A03");
    EXPECT_EQ(derHex(CTvDEROctetString::fromTagged(implicitOctets)), "04022A03");
    const tev::CTvByteArray raw = hexBytes("0102");
    EXPECT_EQ(derHex(*CTvDERInteger::getInstanceSPtr(&raw)), "02020102") << "a byte array is accepted";

    // The identifier and the time put the namespace before the class name, the integer and the tag
    // below do not. The texts are compared whole, so the difference has to be kept.
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERObjectIdentifier::getInstance(&null); }),
              "E:DERObjectIdentifier: недопустимый объект в фабрике:tev::asn1::CTvDERNull");
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERGeneralizedTime::getInstance(&null); }),
              "E:DERGeneralizedTime: недопустимый объект в фабрике:tev::asn1::CTvDERNull");
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERInteger::getInstance(&null); }),
              "E:DERInteger: неподдерживаемый объект в фабрике: CTvDERNull");
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERTaggedObject::getInstance(&null); }),
              "E:DERTaggedObject: неподдерживаемый объект в фабрике: CTvDERNull");

    // The first byte of the octets is the number of unused bits, 6, and A5C0 are the bits. The DER
    // has the same three bytes behind 03 03.
    const CTvDEROctetString bitsInOctets(hexBytes("06A5C0"));
    const auto bits = CTvDERBitString::getInstanceSPtr(&bitsInOctets);
    EXPECT_EQ(derHex(*bits), "030306A5C0");
    const CTvDEROctetString empty(hexBytes(""));
    // Empty octets lack even the byte for the unused bits, so the read runs into the end of the
    // data; that exception carries no text.
    EXPECT_EQ(thrown<tev::CTvEndOfFileException>([&] { CTvDERBitString::getInstanceSPtr(&empty); }), "E:");
    EXPECT_EQ(thrown<CASN1Exception>([&] { CTvDERBitString::getInstanceSPtr(&null); }),
              "E:TvDERBitString: неподдерживаемый объект в фабрике: CTvDERNull");

    // Encapsulated values: a bit string that does not hold one DER value gives none.
    EXPECT_EQ(CTvDERBitString(0, hexBytes("0205")).decodeContent(), nullptr);
    EXPECT_EQ(derHex(*CTvDERBitString(0, hexBytes("020105")).decodeContent()), "020105");
    EXPECT_EQ(thrown<CASN1Exception>([] { CTvDEROctetString(hexBytes("0205")).decodeContent(); }),
              "E:Ошибка чтения объекта.");
}

} // namespace
