// Names, general names, issuer-serials, times and revoked entries: what each reads, writes back
// and compares, and the refusal texts.
#include "pfx_test_util.h"

#include <pfxlib/x509/CTvASN1Time.h>
#include <pfxlib/x509/CTvGeneralName.h>
#include <pfxlib/x509/CTvX509CRLEntry.h>
#include <pfxlib/x509/CTvX509Name.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tev::asn1;
// Content and result are both hex text, so calls nest and sibling elements join with a plain +.
// For example tlv(0x06, "550403") gives 0603550403: tag, length 3, then the three bytes.
std::string tlv(unsigned tag, const std::string& content)
{
    return pfxtest::derTlv(tag, content);
}

const std::string kCn = tlv(0x30, tlv(0x06, "550403") + tlv(0x0C, "4A6F686E")); // CN=John (UTF8String)
const std::string kOrg = tlv(0x30, tlv(0x06, "55040A") + tlv(0x13, "4B766F"));  // O=Kvo (PrintableString)
// Two RDNs, each a SET of its own with one attribute, O before CN. Tests that expect two names or
// a fixed byte order depend on this layout.
const std::string kName = tlv(0x30, tlv(0x31, kOrg) + tlv(0x31, kCn));
const std::string kUtc = tlv(0x17, "3236303130313030303030305A"); // 260101000000Z

std::string seq(const std::string& content)
{
    return tlv(0x30, content);
}

// DER would sort the members of a SET OF by their encoding. kOrg encodes as 300A... and kCn as
// 300B..., so the CN-first input is out of sorted order, and a writer that sorted would turn it
// into the other one and fail the byte comparison.
TEST(X509Names, RdnKeepsItsOrderAndAnyValueClass)
{
    const auto cnO = pfxtest::parseHex(tlv(0x31, kCn + kOrg));
    const auto oCn = pfxtest::parseHex(tlv(0x31, kOrg + kCn));
    const CTvRelativeDistinguishedName a = CTvRelativeDistinguishedName::getInstance(cnO.get());
    const CTvRelativeDistinguishedName b = CTvRelativeDistinguishedName::getInstance(oCn.get());
    // Equality goes by position: the same two attributes in another order make a different RDN.
    // The self comparison that follows shows that the difference comes from the order and not from
    // equals turning everything down.
    EXPECT_FALSE(a.equals(&b));
    EXPECT_TRUE(a.equals(&a));
    EXPECT_EQ(pfxtest::derHex(a), tlv(0x31, kCn + kOrg));
    EXPECT_EQ(pfxtest::derHex(b), tlv(0x31, kOrg + kCn));

    // Values that are no strings stay as read.
    for (const char* value : {"0101FF", "02020100"}) {
        // The values are BOOLEAN TRUE and INTEGER 256, placed where a name normally has a string
        // type. Both must come back with their own tag and bytes.
        const std::string hex = seq(tlv(0x06, "550403") + value);
        const auto in = pfxtest::parseHex(hex);
        EXPECT_EQ(pfxtest::derHex(CTvAttributeTypeAndValue::getInstance(in.get())), hex);
    }

    // The parsed tree is a temporary that is gone after this statement, so the decoded name has to
    // stand on its own in the checks below.
    const TvX509NamePtr name = decodeX509Name(pfxtest::parseHex(kName).get());
    ASSERT_EQ(name->names().size(), 2u);
    EXPECT_EQ(pfxtest::derHex(*name), kName);
    // The same factory also takes an already decoded name, not just a raw SEQUENCE, and the result
    // must equal its source.
    EXPECT_TRUE(name->equals(decodeX509Name(name.get()).get()));
}

TEST(X509Names, Refusals)
{
    struct Row
    {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    // The inner lambda captures hex by value. The argument is a temporary that no longer exists
    // when the table loop finally runs the call, so a captured reference would dangle.
    const auto atv = [](const std::string& hex) {
        return [hex] { CTvAttributeTypeAndValue::getInstance(pfxtest::parseHex(hex).get()); };
    };
    const auto rdn = [](const std::string& hex) {
        return [hex] { CTvRelativeDistinguishedName::getInstance(pfxtest::parseHex(hex).get()); };
    };
    // Texts are compared whole, so spacing and the form of the class name matter: some factories
    // print the name with its namespace, others without. The RDN row with a bad second attribute
    // expects the attribute's own message, which shows that the set's factory lets it through
    // unchanged.
    const Row rows[] = {
        {"attribute of one element", atv(seq(tlv(0x06, "550403"))),
         "E:AttributeTypeAndValue: неверное кол-во объектов в SEQUENCE"},
        {"attribute of three elements", atv(seq(tlv(0x06, "550403") + "0500" + "0500")),
         "E:AttributeTypeAndValue: неверное кол-во объектов в SEQUENCE"},
        {"attribute not a sequence", atv("0500"),
         "E:AttributeTypeAndValue: недопустимый объект в фабрике:tev::asn1::CTvDERNull"},
        {"RDN not a set", rdn(seq(kCn)),
         "E:RelativeDistinguishedName: неподдерживаемый объект в фабрике: CTvDERSequence"},
        {"RDN with a bad attribute", rdn(tlv(0x31, kCn + seq(tlv(0x06, "550403")))),
         "E:AttributeTypeAndValue: неверное кол-во объектов в SEQUENCE"},
        {"name not a sequence", [] { decodeX509Name(pfxtest::parseHex("0500").get()); },
         "E:TvX509Name: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"validity of three times",
         [] {
             std::unique_ptr<CTvX509Validity> v;
             decodeValidity(pfxtest::parseHex(seq(kUtc + kUtc + kUtc)).get(), v);
         },
         "E:CTvX509Validity: в SEQUENCE должно быть два элемента, а обнаружено 3"},
        {"time of another class", [] { decodeASN1Time(pfxtest::parseHex("0500").get()); },
         "E:ASN1Time: недопустимый объект в фабрике:tev::asn1::CTvDERNull"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>(row.call), row.expected);
    }
}

// Tag 0x17 is UTCTime, whose two-digit year stands for 1950 to 2049 in X.509; 0x18 is
// GeneralizedTime with four digits. The values sit one second either side of the upper limit and
// one second below the lower one, where an off-by-one in the choice would show.
TEST(X509Names, TimeFormByYear)
{
    EXPECT_EQ(CTvASN1Time().time()->tag(), 0x17);
    EXPECT_EQ(CTvASN1Time(2524608000).time()->tag(), 0x18); // 2050-01-01
    EXPECT_EQ(CTvASN1Time(2524607999).time()->tag(), 0x17); // last second of 2049
    EXPECT_EQ(CTvASN1Time(-631152001).time()->tag(), 0x18); // last second of 1949

    std::unique_ptr<CTvX509Validity> v, swapped;
    // The content spells 270101000000Z, one year after kUtc.
    const std::string later = tlv(0x17, "3237303130313030303030305A");
    decodeValidity(pfxtest::parseHex(seq(kUtc + later)).get(), v);
    // A validity that ends before it starts is still decoded; the order of the two times is not
    // checked here. It only has to differ from the proper one in equals.
    decodeValidity(pfxtest::parseHex(seq(later + kUtc)).get(), swapped);
    std::unique_ptr<CTvX509Validity> same;
    decodeValidity(v.get(), same);
    EXPECT_TRUE(v->equals(same.get()));
    EXPECT_FALSE(v->equals(swapped.get()));
    EXPECT_EQ(pfxtest::derHex(*v), seq(kUtc + later));
}

TEST(X509GeneralNames, ChoicesReadAndWriteBack)
{
    struct Row
    {
        const char* name;
        std::string input;
        std::string expected; // "ok" when written back as read
    };
    // The tag byte is 0x80 plus the choice number, plus 0x20 when constructed, so 0xA4 is choice 4
    // and 0x9E is 30. Choices 3 and 5 are refused as unsupported types, while 9 and 30 are refused
    // as unknown tags. Where the expected text is neither "ok" nor a refusal, it is the hex
    // written back: A7020400 holds an explicitly wrapped empty OCTET STRING and comes out in the
    // implicit form 8700.
    const Row rows[] = {
        {"directory name under an explicit tag", tlv(0xA4, kName), "ok"},
        {"DNS name", tlv(0x82, "6578616D706C65"), "ok"},
        {"email", tlv(0x81, "6140622E7561"), "ok"},
        {"IP address", tlv(0x87, "C0000207"), "ok"},
        {"registered id", tlv(0x88, "2A0304"), "ok"},
        // The reader gives an empty implicit tag as NULL; an empty name must still read back.
        {"empty DNS name", "8200", "ok"},
        {"empty IP address under an explicit tag", tlv(0xA7, "0400"), "8700"},
        {"other name", tlv(0xA0, tlv(0x06, "2B0601040182371402") + tlv(0xA0, tlv(0x0C, "61"))), "ok"},
        {"constructed email", tlv(0xA1, tlv(0x16, "61") + tlv(0x16, "62")),
         "E:IA5String: неподдерживаемый объект в фабрике: CTvDERSequence"},
        {"tag 9", tlv(0x89, "00"), "E:GeneralName: неизвестный тэг: 9"},
        {"tag 30", tlv(0x9E, "00"), "E:GeneralName: неизвестный тэг: 30"},
        {"x400 address", tlv(0xA3, seq("")),
         "E:GeneralName: неподдерживаемый тип объекта: tev::asn1::CTvDERTaggedObject"},
        {"edi party name", tlv(0xA5, seq("")),
         "E:GeneralName: неподдерживаемый тип объекта: tev::asn1::CTvDERTaggedObject"},
        {"untagged", tlv(0x16, "61"),
         "E:GeneralName: неподдерживаемый тип объекта: tev::asn1::CTvDERIA5String"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string got;
        const std::string thrown = pfxtest::thrown<CASN1Exception>([&] {
            const TvGeneralNamePtr name = CTvGeneralName::getInstanceSPtr(pfxtest::parseHex(row.input).get());
            // When the bytes differ, the actual output is kept instead of a bare failure, which
            // both serves the row that expects another form and shows the wrong bytes in a failed
            // check.
            got = pfxtest::derHex(*name) == row.input ? "ok" : pfxtest::derHex(*name);
        });
        EXPECT_EQ(thrown == "<none>" ? got : thrown, row.expected);
    }

    const TvGeneralNamePtr dns =
        CTvGeneralName::getInstanceSPtr(pfxtest::parseHex(tlv(0x82, "6578616D706C65")).get());
    // The number comes without the class bits: tag byte 0x82 gives 2.
    EXPECT_EQ(dns->tagNo(), 2u);
    EXPECT_EQ(dns->getIA5String()->getText(), "example");
    const TvGeneralNamePtr dir = CTvGeneralName::getInstanceSPtr(pfxtest::parseHex(tlv(0xA4, kName)).get());
    ASSERT_TRUE(dir->getDirectoryName());
    EXPECT_FALSE(dir->equals(dns.get()));

    // Building a name directly checks the number against the value's type. Choice 4 is a directory
    // name and cannot hold an IA5String; choice 1 is an email and cannot hold a NULL. Each message
    // names the type that was passed in.
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>(
                  [] { CTvGeneralName(4, std::make_shared<CTvDERIA5String>(std::string("x"))); }),
              "E:GeneralName: недопустимый тэг для типа IA5String.");
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([] { CTvGeneralName(1, std::make_shared<CTvDERNull>()); }),
              "E:GeneralName: недопустимый тэг для типа ASN1ObjectPtr.");
}

TEST(X509GeneralNames, IssuerSerial)
{
    const std::string names = seq(tlv(0xA4, kName));
    // The serial number is hex 1001, that is 4097, in two content bytes.
    const std::string hex = seq(names + "02021001");
    const auto is = CTvX509IssuerSerial::getInstanceSPtr(pfxtest::parseHex(hex).get());
    EXPECT_EQ(pfxtest::derHex(*is), hex);
    EXPECT_TRUE(is->equals(CTvX509IssuerSerial::getInstanceSPtr(is.get()).get()));
    // The issuer may also come as the DER of the names inside an OCTET STRING.
    const auto fromOctets =
        CTvX509IssuerSerial::getInstanceSPtr(pfxtest::parseHex(seq(tlv(0x04, names) + "02021001")).get());
    // The OCTET STRING wrapping leaves no trace in the comparison: the same names and serial are
    // equal whichever way the issuer arrived.
    EXPECT_TRUE(is->equals(fromOctets.get()));

    // The first of each pair is the element count the message must quote. Both pairs have to
    // deduce to the same type, or the braced list would not compile.
    for (const auto& row : {std::pair{1, seq(names)}, std::pair{3, seq(names + "020101" + "0500")}}) {
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>(
                      [&] { CTvX509IssuerSerial::getInstance(pfxtest::parseHex(row.second).get()); }),
                  "E:X509IssuerSerial: неверный размер SEQUENCE: " + std::to_string(row.first) + ".");
    }
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>(
                  [] { CTvX509IssuerSerial::getInstanceSPtr(pfxtest::parseHex("0500").get()); }),
              "E:X509IssuerSerial: неподдерживаемый объект в фабрике: CTvDERNull");
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([] {
                  // The two literals join into one string, a NULL followed by INTEGER 1. With two
                  // elements the size check passes, so the refusal comes from the names' factory
                  // instead.
                  CTvX509IssuerSerial::getInstance(pfxtest::parseHex(seq("0500"
                                                                         "020101"))
                                                       .get());
              }),
              "E:CTvGeneralNames: неподдерживаемый объект в фабрике: CTvDERNull");

    // An issuer given as an OCTET STRING whose DER is cut short is refused under the names'
    // factory, as any other content that is no SEQUENCE, not with the reader's bare end of data.
    const std::string octetsRefused =
        "E:CTvGeneralNames: неподдерживаемый объект в фабрике: CTvDEROctetString";
    // "308201" announces two length bytes and has one; "3005A403" claims five content bytes and
    // has two; dropping two hex digits from names removes one byte, so its outer length overruns.
    // "0500" is complete DER but no SEQUENCE, and must be refused with the same text.
    const struct
    {
        const char* name;
        std::string content;
    } cut[] = {
        {"tag only", "30"},          {"length bytes cut", "308201"},
        {"content cut", "3005A403"}, {"names cut inside", names.substr(0, names.size() - 2)},
        {"no SEQUENCE", "0500"},
    };
    for (const auto& row : cut) {
        SCOPED_TRACE(row.name);
        // The OCTET STRING itself is well formed, so this outer read succeeds and the damage is
        // met only when the factory decodes the octets. Reading outside the checked calls keeps
        // the two stages apart.
        const auto input = pfxtest::parseHex(seq(tlv(0x04, row.content) + "020101"));
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { CTvX509IssuerSerial::getInstance(input.get()); }),
                  octetsRefused);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { CTvX509IssuerSerial::getInstanceSPtr(input.get()); }),
                  octetsRefused);
    }
}

TEST(X509CrlEntries, EntriesAndLists)
{
    const std::string reason = seq(tlv(0x06, "551D15") + tlv(0x04, "0A0101"));
    const std::string two = seq("020101" + kUtc);
    const std::string withReason = seq("020102" + kUtc + seq(reason));

    const auto plain = CTvX509CRLEntry::getInstanceSPtr(pfxtest::parseHex(two).get());
    // -1 stands for "not present" in both getters, as this entry has no extensions at all.
    EXPECT_EQ(plain->reasonCode(), -1);
    EXPECT_EQ(plain->invalidityDate(), -1);
    EXPECT_EQ(pfxtest::derHex(*plain), two);
    // An empty extension list is accepted and not written back.
    EXPECT_EQ(pfxtest::derHex(
                  *CTvX509CRLEntry::getInstanceSPtr(pfxtest::parseHex(seq("020101" + kUtc + seq(""))).get())),
              two);

    const auto revoked = CTvX509CRLEntry::getInstanceSPtr(pfxtest::parseHex(withReason).get());
    EXPECT_EQ(revoked->reasonCode(), 1);
    EXPECT_EQ(pfxtest::derHex(*revoked), withReason);
    // Separately read, equal entries compare equal.
    EXPECT_TRUE(revoked->equals(CTvX509CRLEntry::getInstanceSPtr(pfxtest::parseHex(withReason).get()).get()));

    const auto list = CTvX509CRLEntryList::getInstanceSPtr(pfxtest::parseHex(seq(two + withReason)).get());
    const auto reversed =
        CTvX509CRLEntryList::getInstanceSPtr(pfxtest::parseHex(seq(withReason + two)).get());
    // Lists compare entry by entry in order, so the same two entries reversed are not equal.
    EXPECT_FALSE(list->equals(reversed.get()));
    EXPECT_TRUE(list->equals(CTvX509CRLEntryList::getInstanceSPtr(list.get()).get()));
    EXPECT_TRUE(CTvX509CRLEntryList::getInstanceSPtr(pfxtest::parseHex(seq("")).get())->entries().empty());

    // A reason code kept by a class of its own only: one of another class leaves -1.
    const CTvX509Extensions generic({std::make_shared<CTvX509ExtensionGeneric>(
        CTvDERObjectIdentifier("2.5.29.21"), std::make_shared<CTvDEROctetString>(pfxtest::hexBytes("0A0101")),
        false)});
    // The identifier and octets match those of the entry above that gave 1, so the result depends
    // on the extension's class. Code that builds an entry by hand must pass the reason code's own
    // class to get its value back.
    EXPECT_EQ(CTvX509CRLEntry(std::make_shared<CTvDERInteger>(std::int64_t{1}), CTvASN1Time(0), generic)
                  .reasonCode(),
              -1);

    struct Row
    {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The size bounds count the optional extension list, so two or three elements pass. In the
    // last row 0101FF between identifier and octets is the critical flag; the entry is refused
    // with the extension's own message.
    const Row rows[] = {
        {"one element", seq("020101"), "E:CRLEntry: неверный размер SEQUENCE (2<=size<=3)."},
        {"four elements", seq("020101" + kUtc + seq("") + "0500"),
         "E:CRLEntry: неверный размер SEQUENCE (2<=size<=3)."},
        {"not a sequence", "0500", "E:CRLEntry: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"critical reason code",
         seq("020101" + kUtc + seq(seq(tlv(0x06, "551D15") + "0101FF" + tlv(0x04, "0A0101")))),
         "E:Расширение id-ce-cRLReasonCode не должно быть помечено как критическое."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>(
                      [&] { CTvX509CRLEntry::getInstanceSPtr(pfxtest::parseHex(row.input).get()); }),
                  row.expected);
    }
    // The list factory refuses under its own name, CRLEntryList, which tells a bad list from a bad
    // entry.
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>(
                  [] { CTvX509CRLEntryList::getInstanceSPtr(pfxtest::parseHex("0500").get()); }),
              "E:CRLEntryList: неподдерживаемый объект в фабрике: CTvDERNull");
}

} // namespace
