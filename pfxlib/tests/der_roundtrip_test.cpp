// DER written by an independent tool reads through both readers and writes back byte for byte.
#include "pfx_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace tev::asn1;

tev::CTvByteArray fixture(const std::string& name)
{
    std::ifstream f(std::string(KVO_TEST_DATA) + "/" + name, std::ios::binary);
    // EXPECT is used because ASSERT needs a function returning void. A file that cannot be opened
    // gives an empty array, which the round-trip test catches by its length check.
    EXPECT_TRUE(f.good()) << name;
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration. istreambuf_iterator takes raw bytes and skips no white space.
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return pfxtest::bytes(b);
}

// Every value inside the tree, depth first, so that nested values are checked too.
void walk(const CASN1Object* obj, const std::function<void(const CASN1Object*)>& visit)
{
    // The parent is visited before its children. A null inner object is passed on as well: the
    // casts below then give null and the walk ends, so a visitor has to accept null.
    visit(obj);
    if (const auto* vec = dynamic_cast<const CTvDEREncodableVector*>(obj)) {
        for (std::uint32_t i = 0; i < vec->count(); ++i) {
            walk(vec->elementAt(i), visit);
        }
    } else if (const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(obj)) {
        // Only the object tree is followed. DER packed inside an octet string is left to the
        // visitor, which decodes it itself.
        walk(tagged->getObject(), visit);
    }
}

TEST(DerRoundTrip, FixturesWriteBackExactly)
{
    for (const char* name : {"values.der", "long_lengths.der", "certificate.der", "container.p12"}) {
        SCOPED_TRACE(name);
        const tev::CTvByteArray der = fixture(name);
        ASSERT_GT(der.length(), 0u);
        const auto fromStream = pfxtest::readStream(der);
        const auto fromMemory = pfxtest::readMemory(der);
        EXPECT_EQ(pfxtest::hexOf(encodeDER(*fromStream)), pfxtest::hexOf(der));
        EXPECT_EQ(pfxtest::hexOf(encodeDER(*fromMemory)), pfxtest::hexOf(der));
        // Equal bytes alone would not show that the trees have the same classes, so the objects
        // are compared too.
        EXPECT_TRUE(fromStream->equals(fromMemory.get())) << "both readers build equal trees";
        const std::unique_ptr<CASN1Object> copy(fromStream->clone());
        EXPECT_TRUE(copy->equals(fromStream.get()));
        EXPECT_EQ(pfxtest::hexOf(encodeDER(*copy)), pfxtest::hexOf(der));

        // Encapsulated DER (certificate extensions, PKCS#12 contents) round-trips as well.
        walk(fromStream.get(), [](const CASN1Object* o) {
            const auto* os = dynamic_cast<const CTvDEROctetString*>(o);
            // Only content whose first byte has the constructed bit 0x20 is tried: 30 for a
            // sequence passes, 04 does not. The length test comes first, so byteAt(0) is not
            // called on empty content.
            if (os == nullptr || os->bytes().length() < 2 || (os->bytes().byteAt(0) & 0x20) == 0) {
                return;
            }
            TvASN1ObjectPtr inner;
            const std::string err = pfxtest::thrown<tev::CTvException>([&] { inner = os->decodeContent(); });
            // Ordinary octets may happen to have that bit set, so a refusal to decode them is no
            // failure here.
            if (err == "<none>" && inner) {
                const tev::CTvByteArray again = encodeDER(*inner);
                // Content that was not minimal DER, such as a length written 8104, comes back
                // shorter; only an encoding of equal length is compared.
                if (again.length() == os->bytes().length()) {
                    EXPECT_EQ(pfxtest::hexOf(again), pfxtest::hexOf(os->bytes()));
                }
            }
        });
    }
}

TEST(DerRoundTrip, ValueClassesOfTheFixture)
{
    // The fixture holds every class once, in this order.
    const char* const classes[] = {
        "CTvDERBoolean",          "CTvDERBoolean",         "CTvDERNull",
        "CTvDERInteger",          "CTvDERInteger",         "CTvDERInteger",
        "CTvDERInteger",          "CTvDEREnumerated",      "CTvDERObjectIdentifier",
        "CTvDERObjectIdentifier", "CTvDEROctetString",     "CTvDERBitString",
        "CTvDERUTF8String",       "CTvDERPrintableString", "CTvDERIA5String",
        "CTvDERT61String",        "CTvDERVisibleString",   "CTvDERNumericString",
        "CTvDERGeneralString",    "CTvDERBMPString",       "CTvDERUniversalString",
        "CTvDERUTCTime",          "CTvDERGeneralizedTime", "CTvDERSet",
        "CTvDERTaggedObject",     "CTvDERTaggedObject",    "CTvDERTaggedObject",
        "CTvDERSequence",         "CTvDERSequence"};
    const auto top = pfxtest::readStream(fixture("values.der"));
    const auto* seq = dynamic_cast<const CTvDERSequence*>(top.get());
    ASSERT_NE(seq, nullptr);
    // Has to stop the test on a mismatch, because the loop indexes classes with the count of the
    // sequence.
    ASSERT_EQ(seq->count(), std::size(classes));
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        EXPECT_EQ(seq->elementAt(i)->className(), classes[i]) << "element " << i;
    }
    // Elements 12, 19 and 20 are stored with one, two and four bytes for each of these characters;
    // getText() gives plain 8-bit text for all of them.
    EXPECT_EQ(static_cast<const CTvDERString*>(seq->elementAt(12))->getText(), "Kyiv");
    EXPECT_EQ(static_cast<const CTvDERString*>(seq->elementAt(19))->getText(), "AB");
    EXPECT_EQ(static_cast<const CTvDERString*>(seq->elementAt(20))->getText(), "AB");
    // 2524607999 is 2049-12-31 23:59:59 UTC, held once with a two-digit and once with a four-digit
    // year.
    EXPECT_EQ(static_cast<const CTvDERTime*>(seq->elementAt(21))->getTime(), 2524607999);
    EXPECT_EQ(static_cast<const CTvDERTime*>(seq->elementAt(22))->getTime(), 2524607999);
    const auto* implicit2 = static_cast<const CTvDERTaggedObject*>(seq->elementAt(26));
    // An implicit tag hides the inner type, so a constructed value with several elements is read
    // as a sequence.
    EXPECT_FALSE(implicit2->isExplicit());
    EXPECT_EQ(implicit2->tagNumber(), 2u);
    EXPECT_EQ(implicit2->getObject()->className(), "CTvDERSequence");
}

TEST(DerRoundTrip, OpensslReadsWhatWeWrite)
{
    // Values built here, not read, are DER that the openssl command line parses the same way.
    CTvDERSequence seq;
    // The content is FF7F, two bytes because 7F alone would be positive. openssl prints the
    // magnitude in hex, so -129 appears as -81.
    seq.add(new CTvDERInteger(-129));
    seq.add(new CTvDERObjectIdentifier("1.3.6.1.4.1.7845.2.1.16"));
    seq.add(new CTvDERTaggedObject(false, 1, new CTvDEROctetString(pfxtest::hexBytes("ABCD"))));
    seq.add(new CTvDERGeneralizedTime(2524607999));
    // 70000 is above 65535, so the length takes three bytes: 83 01 11 70.
    seq.add(new CTvDEROctetString(tev::CTvByteArray(std::vector<std::uint8_t>(70000, 0x33).data(), 70000)));
    const tev::CTvByteArray der = encodeDER(seq);
    const std::string path = std::string(::testing::TempDir()) + "pfxlib_written.der";
    {
        // The inner block closes the file, and so flushes it, before openssl opens it.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(der.data()), der.length());
    }
    // Needs the openssl tool on the search path. Error output goes to the same file as the
    // listing, so it is there to look at when the command fails.
    const std::string cmd = "openssl asn1parse -inform DER -in " + path + " > " + path + ".txt 2>&1";
    // A failure here leaves both temporary files in place; they are removed only at the end of the
    // test.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl refused the DER";
    std::ifstream t(path + ".txt");
    const std::string text((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("INTEGER           :-81"), std::string::npos) << text;
    EXPECT_NE(text.find(":1.3.6.1.4.1.7845.2.1.16"), std::string::npos) << text;
    EXPECT_NE(text.find("cont [ 1 ]"), std::string::npos) << text;
    EXPECT_NE(text.find("GENERALIZEDTIME   :20491231235959Z"), std::string::npos) << text;
    EXPECT_NE(text.find("l=70000 prim: OCTET STRING"), std::string::npos) << text;
    std::remove(path.c_str());
    std::remove((path + ".txt").c_str());
}

} // namespace
