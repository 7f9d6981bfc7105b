// File forms of the ASN.1 values: DER written by the openssl command line read and written back
// byte for byte, what openssl reads of our files, PEM under a class's label, and bad files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <baselib/TCString.h>
#include <pkicore/objects/asn1/TCASN1BitString.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <testsupport/temp_dir.h>

#include "objects_impl.h"

namespace {

std::string fixture(const char* name)
{
    return std::string(KVO_TEST_DATA) + "/asn1/" + name;
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so the tests
// assert the read or write before they compare bytes.
std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take each byte as it is, without skipping whitespace as formatted
    // input would.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What `openssl asn1parse` prints for a file: the line of its one value.
std::string opensslParse(const std::string& path, const char* form)
{
    // The quotes keep a path with spaces in one piece. Error output is merged in, so a missing
    // openssl command or a rejected file gives text without the expected line, and the test fails
    // instead of being skipped.
    const std::string cmd = std::string("openssl asn1parse -inform ") + form + " -in '" + path + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return "(no openssl)";
    }
    std::string out;
    char buf[256];
    // A line longer than the buffer arrives in pieces of up to 255 characters and is joined again
    // in out.
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        out += buf;
    }
    ::pclose(p);
    return out;
}

// An INTEGER with a PEM file form of its own, as the PKI objects have.
class PemInteger : public TCASN1Integer
{
public:
    PemInteger() { setPemLabel("KVO TEST INTEGER"); }
};

} // namespace

TEST(Asn1Files, OpensslDerReadsAndWritesBackTheSameBytes)
{
    testsupport::TempDir dir;
    TCASN1Integer i256, neg, u64, wide;
    TCASN1OctetString os3, os20;
    TCASN1BitString bits;
    TCASN1Time utc, gen;
    const struct
    {
        const char* file;
        TCASN1String* object;
        const char* text; // a text of the value read, checked below
    } rows[] = {
        {"int_256.der", &i256, "0100"},
        {"int_neg5.der", &neg, "-05"},
        {"int_u64.der", &u64, "0102030405060708"},
        {"int_80bit.der", &wide, "0102030405060708090A"},
        {"octet_010203.der", &os3, "010203"},
        {"octet_20.der", &os20, "000102030405060708090A0B0C0D0E0F10111213"},
        {"bits_0_31.der", &bits, "80000001"},
        {"utc_2049.der", &utc, "491231235959Z"},
        {"gen_2024.der", &gen, "20240605103000Z"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        // Fatal on purpose: the value checks after the loop need every object to have been read.
        ASSERT_TRUE(r.object->read(TCString(fixture(r.file).c_str())));
        const std::string out = dir.file(r.file);
        // The second argument selects the form: false writes DER, true PEM.
        ASSERT_TRUE(r.object->write(TCString(out.c_str()), false));
        EXPECT_EQ(fileBytes(out), fileBytes(fixture(r.file)));
    }
    EXPECT_STREQ(i256.toHex().c_str(), "0100");
    EXPECT_STREQ(neg.toHex().c_str(), "-05");
    EXPECT_EQ(u64.asI64(), 0x0102030405060708ull);
    // The value takes ten bytes and does not fit in 64 bits; the expected answer is 0, not the low
    // eight bytes.
    EXPECT_EQ(wide.asI64(), 0u);
    // Octets count from the least significant end, unlike the INTEGER above: 01 02 03 gives 0x01 +
    // 0x0200 + 0x030000 = 0x030201.
    EXPECT_EQ(os3.asI64(), 0x030201u);
    EXPECT_STREQ(os20.toHex(false).c_str(), "000102030405060708090A0B0C0D0E0F10111213");
    // Bits 0 and 31 are set: 0x1 + 0x80000000.
    EXPECT_EQ(bits.getLong(), 0x80000001ul);
    // In certificates 2049 is the last year a UTCTime can express, as a two-digit year of 50 or
    // more means 19xx. The type must survive the reading.
    EXPECT_EQ(ASN1_STRING_type(utc.value()), V_ASN1_UTCTIME);
    EXPECT_STREQ(utc.toPlain(false).c_str(), "491231235959Z");
    EXPECT_STREQ(gen.toPlain(false).c_str(), "20240605103000Z");
}

TEST(Asn1Files, OpensslReadsWhatIsWritten)
{
    testsupport::TempDir dir;
    TCASN1Time t;
    // 2051 lies beyond the range of UTCTime, so a GeneralizedTime with a four-digit year is
    // expected.
    ASSERT_TRUE(t.set(2051, 3, 4, 5, 6, 7));
    const std::string timeFile = dir.file("time.der");
    ASSERT_TRUE(t.write(TCString(timeFile.c_str()), false));
    EXPECT_NE(opensslParse(timeFile, "DER").find("GENERALIZEDTIME   :20510304050607Z"), std::string::npos);

    // The length is passed explicitly. The bytes are not printable, which makes asn1parse show a
    // hex dump instead of text.
    TCASN1OctetString os("\x01\xFE", 2);
    const std::string osFile = dir.file("octet.der");
    ASSERT_TRUE(os.write(TCString(osFile.c_str()), false));
    EXPECT_NE(opensslParse(osFile, "DER").find("OCTET STRING      [HEX DUMP]:01FE"), std::string::npos);

    PemInteger i;
    // 300 is 0x012C (1 * 256 + 44), and openssl prints a negative INTEGER as a minus sign before
    // the magnitude, hence -012C.
    i.setLong(-300);
    const std::string pemFile = dir.file("int.pem");
    ASSERT_TRUE(i.write(TCString(pemFile.c_str()), true));
    EXPECT_NE(opensslParse(pemFile, "PEM").find("INTEGER           :-012C"), std::string::npos);
    // A second object reads the file, so the value must come from the file and not from the object
    // that wrote it.
    PemInteger back;
    ASSERT_TRUE(back.read(TCString(pemFile.c_str())));
    EXPECT_EQ(back.getLong(), -300);
}

TEST(Asn1Files, PemUnderTheClassLabelOnly)
{
    testsupport::TempDir dir;
    PemInteger i;
    // The same read call takes DER elsewhere and PEM here; no argument says which form the file
    // has.
    ASSERT_TRUE(i.read(TCString(fixture("int_256.pem").c_str())));
    EXPECT_EQ(i.getLong(), 256);
    // Written back, the armour matches the one made with openssl base64.
    const std::string out = dir.file("int_256.pem");
    ASSERT_TRUE(i.write(TCString(out.c_str()), true));
    EXPECT_EQ(fileBytes(out), fileBytes(fixture("int_256.pem")));

    // A class without a label reads no PEM and writes none, creating no file.
    TCASN1Integer plain(5L);
    EXPECT_FALSE(plain.read(TCString(fixture("int_256.pem").c_str())));
    const std::string none = dir.file("none.pem");
    EXPECT_FALSE(plain.write(TCString(none.c_str()), true));
    // The refusal must come before the file is opened for writing, or an empty file would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(Asn1Files, BadFilesFailClearly)
{
    const char* bad[] = {
        "empty.der",        "int_truncated.der", "int_256_wrong_label.pem", "int_256_bad_base64.pem",
        "no_such_file.der",
    };
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        // A labelled class is used so that the two bad PEM files are not refused merely for want
        // of a label.
        PemInteger i;
        EXPECT_FALSE(i.read(TCString(fixture(name).c_str())));
        // A failed read must leave the object without a value.
        EXPECT_TRUE(i.empty());
        TCASN1OctetString os;
        EXPECT_FALSE(os.read(TCString(fixture(name).c_str())));
        TCASN1Time t;
        EXPECT_FALSE(t.read(TCString(fixture(name).c_str())));
    }
    // A value of another type is no INTEGER.
    PemInteger i;
    EXPECT_FALSE(i.read(TCString(fixture("octet_010203.der").c_str())));
    EXPECT_FALSE(i.read(TCString("")));
}

TEST(Asn1Files, NothingToWriteLeavesTheOldFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("keep.der");
    // Puts a good file in place first, so that there is something to lose.
    ASSERT_TRUE(TCASN1Integer(7L).write(TCString(path.c_str()), false));
    const std::vector<char> before = fileBytes(path);
    TCASN1Integer none;
    // These bytes are an empty OCTET STRING (tag 04, length 0), which cannot be decoded as an
    // INTEGER, so none has no value to write.
    unsigned char junk[] = {0x04, 0x00};
    none.d2i(junk, sizeof junk);
    EXPECT_FALSE(none.write(TCString(path.c_str()), false));
    // Equal bytes show that the failed write did not truncate or replace the old file.
    EXPECT_EQ(fileBytes(path), before);
}

TEST(PemCodec, Statuses)
{
    using kvo_objects::PemStatus;
    // The statuses separate three stages. Text that does not start with the armour is noPem, even
    // if a block follows later; a BEGIN line with another label is wrongLabel; whatever goes wrong
    // after a matching BEGIN line is badBody, a different label on the END line included.
    const struct
    {
        const char* name;
        std::string text;
        PemStatus want;
    } rows[] = {
        {"good", "-----BEGIN X-----\nAgIBAA==\n-----END X-----\n", PemStatus::ok},
        {"other label", "-----BEGIN Y-----\nAgIBAA==\n-----END Y-----\n", PemStatus::wrongLabel},
        {"broken base64", "-----BEGIN X-----\nAg*BAA==\n-----END X-----\n", PemStatus::badBody},
        {"no end line", "-----BEGIN X-----\nAgIBAA==\n", PemStatus::badBody},
        {"mismatched end", "-----BEGIN X-----\nAgIBAA==\n-----END Y-----\n", PemStatus::badBody},
        {"encrypted",
         "-----BEGIN X-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: "
         "DES-CBC,0001020304050607\n\nAgIBAA==\n-----END X-----\n",
         PemStatus::badBody},
        {"no content", "-----BEGIN X-----\n-----END X-----\n", PemStatus::badBody},
        {"text before", "junk\n-----BEGIN X-----\nAgIBAA==\n-----END X-----\n", PemStatus::noPem},
        {"empty", "", PemStatus::noPem},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts with a stray byte, so the checks below prove that pemToDer replaces old content
        // on success and clears it on failure.
        std::vector<unsigned char> der{9};
        EXPECT_EQ(kvo_objects::pemToDer(r.text.data(), r.text.size(), "X", der), r.want);
        if (r.want == PemStatus::ok) {
            // AgIBAA== decodes to 02 02 01 00, an INTEGER of two bytes with the value 256.
            EXPECT_EQ(der, (std::vector<unsigned char>{0x02, 0x02, 0x01, 0x00}));
        } else {
            EXPECT_TRUE(der.empty());
        }
    }
}
