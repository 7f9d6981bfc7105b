// Attributes through the attribute factory, attribute sets and the subject directory attributes
// extension: values written back and the refusal texts.
#include "pfx_test_util.h"

#include <pfxlib/x509/CTvX509Attribute.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tev::asn1;

std::string tlv(unsigned tag, const std::string& content)
{
    return pfxtest::derTlv(tag, content);
}

std::string attr(const std::string& oidContent, const std::string& values)
{
    return tlv(0x30, tlv(0x06, oidContent) + tlv(0x31, values));
}

const std::string kDigest = "2A864886F70D010904", kContentType = "2A864886F70D010903",
                  kSigningTime = "2A864886F70D010905", kLocalKeyId = "2A864886F70D010915",
                  kFriendly = "2A864886F70D010914";
const std::string kUtc = tlv(0x17, "3236303130313030303030305A");

TEST(X509Attributes, FactoryReadsWritesBackAndRefuses)
{
    struct Row
    {
        const char* name;
        std::string input;
        std::string expected; // "ok:<class>" when written back as read
    };
    const Row rows[] = {
        {"message digest", attr(kDigest, tlv(0x04, "0102")), "ok:CTvMessageDigestAttr"},
        {"content type", attr(kContentType, tlv(0x06, "2A864886F70D010701")), "ok:CTvContentTypeAttr"},
        {"signing time", attr(kSigningTime, kUtc), "ok:CTvSigningTimeAttr"},
        {"local key id", attr(kLocalKeyId, tlv(0x04, "AABB")), "ok:CTvPKCS9LocalKeyId"},
        {"unknown type with a BMPString", attr(kFriendly, tlv(0x1E, "00410042")),
         "ok:CTvX509AttributeGeneric"},
        {"two digests", attr(kDigest, tlv(0x04, "01") + tlv(0x04, "02")),
         "E:CTvPKCS7AttrMessageDigest: размер SET OF должен быть равен 1."},
        {"no digest", attr(kDigest, ""), "E:CTvPKCS7AttrMessageDigest: размер SET OF должен быть равен 1."},
        {"two signing times", attr(kSigningTime, kUtc + kUtc),
         "E:PKCS7SigningTimeAttr: допускается только единичное значение аттрибута, обнаружено 2 значений."},
        {"local key id as an integer", attr(kLocalKeyId, "020101"),
         "E:PKCS9LocalKeyId: SET должен содержать в себе OCTET_STRING, но обнаружен объект : CTvDERInteger"},
        {"content type of two values", attr(kContentType, tlv(0x06, "2A03") + tlv(0x06, "2A03")),
         "E:ContentType: атрибут должен иметь только одно значение."},
        {"three elements", tlv(0x30, tlv(0x06, kDigest) + tlv(0x31, "") + "0500"),
         "E:AttributeFactory: SEQUENCE должна содержать ровно 2 объекта."},
        {"type not an OID", tlv(0x30, "0500" + tlv(0x31, "")),
         "E:AttributeFactory: недопустимый объект в структуре аттрибута. Ожидается OBJECT_IDENTIFIER, "
         "обнаружен:tev::asn1::CTvDERNull"},
        {"values not a SET", tlv(0x30, tlv(0x06, kDigest) + tlv(0x30, "")),
         "E:AttributeFactory: недопустимый объект в структуре аттрибута. Ожидается SET OF, "
         "обнаружен:tev::asn1::CTvDERSequence"},
        {"not a sequence", "0500", "E:AttributeFactory: недопустимый объект в фабрике:tev::asn1::CTvDERNull"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string got;
        const std::string thrown = pfxtest::thrown<CASN1Exception>([&] {
            const TvX509AttributePtr a = AttributeFactory(pfxtest::parseHex(row.input).get());
            got = pfxtest::derHex(*a) == row.input ? "ok:" + a->className() : pfxtest::derHex(*a);
        });
        EXPECT_EQ(thrown == "<none>" ? got : thrown, row.expected);
    }
}

TEST(X509Attributes, SetsAndSubjectDirectoryAttributes)
{
    const std::string keyId = attr(kLocalKeyId, tlv(0x04, "AABB"));
    const std::string set = tlv(0x31, attr(kFriendly, tlv(0x1E, "0041")) + keyId);
    const CTvX509AttributeSet attributes = CTvX509AttributeSet::getInstance(pfxtest::parseHex(set).get());
    EXPECT_EQ(pfxtest::derHex(attributes), set);
    ASSERT_TRUE(attributes.findLocalKeyId());
    EXPECT_EQ(pfxtest::hexOf(attributes.findLocalKeyId()->id().bytes()), "AABB");
    const CTvX509AttributeSet copy = CTvX509AttributeSet::getInstance(&attributes);
    EXPECT_TRUE(attributes.equals(&copy));

    const std::string sda = tlv(0x30, tlv(0x06, "551D09") + tlv(0x04, tlv(0x30, keyId)));
    const TvX509ExtensionPtr ext = X509ExtensionFactory(pfxtest::parseHex(sda).get());
    EXPECT_EQ(ext->className(), "CTvX509SubjectDirectoryAttributes");
    EXPECT_EQ(pfxtest::derHex(*ext), sda);

    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([] {
                  X509ExtensionFactory(
                      pfxtest::parseHex(tlv(0x30, tlv(0x06, "551D09") + tlv(0x04, "3000"))).get());
              }),
              "E:X509SubjectDirectoryAttributes: пустое множество Attribute не допустимо");
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] {
                  X509ExtensionFactory(pfxtest::parseHex(tlv(0x30, tlv(0x06, "551D09") + "0101FF" +
                                                                       tlv(0x04, tlv(0x30, keyId))))
                                           .get());
              }),
              "E:X509SubjectDirectoryAttributes: расширение НЕ ДОЛЖНО помечаться как критичное.");
}

} // namespace
