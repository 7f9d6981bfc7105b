// Distinguished names: entries and their string types, one-line and DN texts, equivalence, the
// text file form, and Cyrillic names made by the openssl command line.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/temp_dir.h>
#include <testsupport/vectors.h>

namespace {

using kvo::ossl::X509Ptr;

X509Ptr loadCert(const char* name)
{
    const std::string path = std::string(KVO_TEST_DATA) + "/" + name;
    BIO* in = BIO_new_file(path.c_str(), "r");
    X509* cert = in != nullptr ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    return X509Ptr(cert);
}

// A code page 1251 text from UTF-8, whatever the compiler does with literals.
TCString cp(const char8_t* utf8)
{
    TCString s;
    s.fromUtf8(reinterpret_cast<const char*>(utf8));
    return s;
}

int entryType(const TKvo509Name& name, int i)
{
    return ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name.get(false), i)));
}

std::string text(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

} // namespace

TEST(X509Name, OneLineRoundTripAndTexts)
{
    TKvo509Name name;
    name.fromOneLine("/C=UA/O=Bank/CN=Ivan");
    ASSERT_EQ(3, name.entryCount());
    EXPECT_EQ(14, name.nid(0));
    EXPECT_EQ(17, name.nid(1));
    EXPECT_EQ(13, name.nid(2));
    EXPECT_EQ("C=UA,O=Bank,CN=Ivan", text(name.asDn()));
    EXPECT_EQ("/C=UA/O=Bank/CN=Ivan", text(name.oneLine()));
    EXPECT_EQ("Ivan", text(name.commonName()));
    EXPECT_EQ("Bank", text(name.entryBySn("O")));
    EXPECT_EQ("Bank", text(name.entryBySn("2.5.4.10")));
    EXPECT_EQ("", text(name.entryBySn("noSuchName")));
    EXPECT_EQ("", text(name.getEntry(name.entryCount())));
    EXPECT_EQ("", text(name.getEntry(-1)));
    EXPECT_EQ(0, name.nid(3));

    const TCStringList row = name.entryList(1);
    ASSERT_EQ(3, row.count());
    EXPECT_EQ("O", text(*row.at(0)));
    EXPECT_EQ(text(TCString(Kvo_OBJ_nid2ln(17))), text(*row.at(1)));
    EXPECT_EQ("Bank", text(*row.at(2)));

    // Unknown parts and the empty part before the leading "/" add nothing; blanks are trimmed.
    name.fromOneLine("/ C = UA /XX=1/garbage/CN= Ivan ");
    EXPECT_EQ("C=UA,CN=Ivan", text(name.asDn()));
    name.fromOneLine("");
    EXPECT_TRUE(name.empty());
    EXPECT_EQ("", text(name.asDn()));
}

TEST(X509Name, DisplayNameFallsBackToOrganisationThenUnit)
{
    TKvo509Name name;
    name.fromOneLine("/C=UA/OU=Unit");
    EXPECT_EQ("Unit", text(name.getCName()));
    name.addEntryByNid(17, "Org");
    EXPECT_EQ("Org", text(name.getCName()));
    name.addEntryByNid(13, "Person");
    EXPECT_EQ("Person", text(name.getCName()));
}

TEST(X509Name, StringTypeRules)
{
    struct Row
    {
        const char* label;
        int nid;
        TCString value;
        int type; // 0: refused
    };
    const Row rows[] = {
        {"printable", 17, "Bank Ltd", V_ASN1_PRINTABLESTRING},
        {"outside printable", 17, "a@b", V_ASN1_IA5STRING},
        {"common name with at sign", 13, "a@b", V_ASN1_T61STRING},
        {"plain common name", 13, "Ivan", V_ASN1_PRINTABLESTRING},
        {"challenge password", 54, "p@ss", V_ASN1_T61STRING},
        {"email always IA5", 48, "ivan", V_ASN1_IA5STRING},
        {"unstructured name", 49, "host", V_ASN1_IA5STRING},
        {"Cyrillic", 13, cp(u8"Іван"), V_ASN1_UTF8STRING},
        {"Cyrillic email", 48, cp(u8"пошта"), V_ASN1_UTF8STRING},
        {"empty", 13, "", 0},
        {"unknown number", 0, "x", 0},
        {"number without object", 100000, "x", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TKvo509Name name;
        EXPECT_EQ(r.type != 0, name.addEntryByNid(r.nid, r.value));
        if (r.type == 0) {
            EXPECT_EQ(0, name.entryCount());
            continue;
        }
        ASSERT_EQ(1, name.entryCount());
        EXPECT_EQ(r.type, entryType(name, 0));
        EXPECT_EQ(text(r.value), text(name.getEntry(0)));
    }
    TKvo509Name name;
    EXPECT_FALSE(name.addEntryByName("noSuchName", "x"));
    EXPECT_TRUE(name.addEntryByName("CN", "x"));
}

TEST(X509Name, DeletingEntries)
{
    TKvo509Name name;
    name.fromOneLine("/C=UA/O=A/O=B/CN=C");
    EXPECT_EQ(0, name.delEntryByNid(0));
    EXPECT_EQ(-1, name.delEntryByNid(18));
    EXPECT_EQ(0, name.delEntryBySN("noSuchName"));
    EXPECT_EQ(1, name.delEntryBySN("O"));
    EXPECT_EQ("C=UA,O=B,CN=C", text(name.asDn()));
    EXPECT_EQ(0, name.delEntry(3));
    EXPECT_EQ(1, name.delEntry(0));
    EXPECT_EQ("O=B,CN=C", text(name.asDn()));
}

TEST(X509Name, Equivalence)
{
    TKvo509Name a;
    a.fromOneLine("/C=UA/O=Bank/CN=Ivan");
    TKvo509Name reordered;
    reordered.fromOneLine("/CN=Ivan/C=UA/O=Bank");
    TKvo509Name caseOnly;
    caseOnly.fromOneLine("/C=ua/O=BANK/CN=ivan");
    TKvo509Name otherValue;
    otherValue.fromOneLine("/C=UA/O=Bank/CN=Petro");
    TKvo509Name fewer;
    fewer.fromOneLine("/C=UA/O=Bank");
    TKvo509Name otherKind;
    otherKind.fromOneLine("/C=UA/OU=Bank/CN=Ivan");

    EXPECT_TRUE(a == reordered);
    EXPECT_TRUE(a.isEquivalent(caseOnly));
    EXPECT_FALSE(a == otherValue);
    EXPECT_FALSE(a == fewer);
    EXPECT_FALSE(fewer == a);
    EXPECT_FALSE(a == otherKind);
    EXPECT_FALSE(otherKind == a);
    // Same entries in another order differ as DER names.
    EXPECT_TRUE(a != reordered);
    EXPECT_FALSE(a != TKvo509Name(a));

    // Two empty names are equivalent.
    EXPECT_TRUE(TKvo509Name() == TKvo509Name());
}

// Names that repeat a type: each entry pairs with its own counterpart, not with the first entry of
// its type in the other name (which made a name with two units differ from its own copy, and made
// the comparison one-sided when the repeated values differ).
TEST(X509Name, RepeatedTypesPairOffOneToOne)
{
    const auto name = [](const char* line) {
        TKvo509Name n;
        n.fromOneLine(line);
        return n;
    };
    const TKvo509Name twoUnits = name("/C=UA/OU=Dept/OU=Sub/CN=Ivan");
    ASSERT_EQ(4, twoUnits.entryCount());
    struct Row
    {
        const char* label;
        TKvo509Name other;
        bool equivalent;
    };
    const Row rows[] = {
        {"its own copy", TKvo509Name(twoUnits), true},
        {"the units in the other order", name("/OU=Sub/C=UA/CN=Ivan/OU=Dept"), true},
        {"the units in another case", name("/C=UA/OU=SUB/OU=dept/CN=Ivan"), true},
        {"another second unit", name("/C=UA/OU=Dept/OU=Other/CN=Ivan"), false},
        {"the first unit twice", name("/C=UA/OU=Dept/OU=Dept/CN=Ivan"), false},
        {"the second unit twice", name("/C=UA/OU=Sub/OU=Sub/CN=Ivan"), false},
        {"a unit in place of the country", name("/OU=UA/OU=Dept/OU=Sub/CN=Ivan"), false},
        {"one unit only", name("/C=UA/OU=Dept/CN=Ivan"), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.equivalent, twoUnits.isEquivalent(r.other));
        EXPECT_EQ(r.equivalent, r.other.isEquivalent(twoUnits)) << "the comparison is symmetric";
        EXPECT_EQ(r.equivalent, twoUnits == r.other);
        EXPECT_TRUE(r.other == r.other);
    }

    // An entry with an empty value, as a decoded name may hold one, pairs with its own kind too.
    X509_NAME* raw = X509_NAME_new();
    X509_NAME_add_entry_by_txt(raw, "CN", V_ASN1_UTF8STRING, reinterpret_cast<const unsigned char*>(""), 0,
                               -1, 0);
    X509_NAME_add_entry_by_txt(raw, "OU", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("a"), -1, -1,
                               0);
    const TKvo509Name withEmpty(raw);
    X509_NAME_free(raw);
    ASSERT_EQ(2, withEmpty.entryCount());
    EXPECT_TRUE(withEmpty == TKvo509Name(withEmpty));
    EXPECT_FALSE(withEmpty == name("/CN=b/OU=a"));
}

TEST(X509Name, CopiesAndDer)
{
    TKvo509Name a;
    a.fromOneLine("/C=UA/O=Bank/CN=Ivan");
    TKvo509Name b(a);
    b.addEntryByNid(18, "Unit");
    EXPECT_EQ(3, a.entryCount());
    b = a;
    EXPECT_FALSE(b != a);
    b.clean();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(3, a.entryCount());

    unsigned size = 0;
    void* der = a.i2d(size, nullptr);
    ASSERT_NE(nullptr, der);
    EXPECT_EQ(static_cast<unsigned>(a.derSize()), size);
    TKvo509Name decoded;
    auto* in = static_cast<unsigned char*>(der);
    EXPECT_EQ(in + size, decoded.d2i(in, static_cast<int>(size)));
    EXPECT_FALSE(decoded != a);
    // A truncated encoding leaves an empty name and reports no progress.
    EXPECT_EQ(in, decoded.d2i(in, static_cast<int>(size) - 1));
    EXPECT_TRUE(decoded.empty());
    OPENSSL_free(der);

    X509_NAME* dup = a.get(true);
    ASSERT_NE(nullptr, dup);
    EXPECT_NE(a.get(false), dup);
    TKvo509Name fromDup(dup);
    EXPECT_FALSE(fromDup != a);
    X509_NAME_free(dup);
}

// A name read from BER is written in DER: written as read, an empty name with a long-form length
// ("30 81 00") did not read back at all, so a name saved and read again came back different.
// A name read in DER is written byte for byte as it came, its relative distinguished names kept.
TEST(X509Name, ReadNamesAreWrittenInDer)
{
    const std::string cn = "300906035504031302"
                           "4976";                  // CN = "Iv"
    const std::string o = "3009060355040a13024261"; // O = "Ba"
    struct Row
    {
        const char* name;
        std::string ber;
        std::string der;
    };
    const Row rows[] = {
        {"empty, long-form length", "308100", "3000"},
        {"empty, indefinite length", "30800000", "3000"},
        {"entry with long-form lengths",
         "3081"
         "10"
         "3181"
         "0d"
         "3081"
         "0a"
         "0603550403"
         "1381"
         "02"
         "4976",
         "300d310b" + cn},
        {"one set out of order",
         "3018"
         "3116" +
             o + cn,
         "3018"
         "3116" +
             cn + o},
        {"DER, two entries in one set",
         "3018"
         "3116" +
             cn + o,
         "3018"
         "3116" +
             cn + o},
        {"DER, two sets",
         "301a"
         "310b" +
             o + "310b" + cn,
         "301a"
         "310b" +
             o + "310b" + cn},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<unsigned char> ber = testsupport::fromHex(r.ber);
        ber.push_back(0x00); // a byte after the name: the reader needs one past a long-form length
        TKvo509Name name;
        ASSERT_NE(ber.data(), name.d2i(ber.data(), static_cast<int>(ber.size()))) << "the name reads";
        unsigned size = 0;
        void* der = name.i2d(size, nullptr);
        ASSERT_NE(nullptr, der);
        const auto* bytes = static_cast<const unsigned char*>(der);
        EXPECT_EQ(testsupport::toHex(bytes, size), testsupport::toHex(testsupport::fromHex(r.der)));
        TKvo509Name again;
        std::vector<unsigned char> copy(bytes, bytes + size);
        EXPECT_EQ(copy.data() + size, again.d2i(copy.data(), static_cast<int>(size)))
            << "what is written reads";
        EXPECT_FALSE(again != name);
        OPENSSL_free(der);
    }
}

TEST(X509Name, TextFileReadsBackEveryLine)
{
    testsupport::TempDir dir;
    TKvo509Name a;
    a.fromOneLine("/C=UA/O=Bank/CN=a=b");
    a.addEntryByNid(18, cp(u8"Відділ кадрів"));
    a.addEntryByNid(48, "ivan@example.ua");
    const std::string path = dir.file("name.txt");
    ASSERT_TRUE(a.write(path.c_str(), false));

    TKvo509Name b;
    ASSERT_TRUE(b.read(path.c_str()));
    EXPECT_EQ(text(a.asDn()), text(b.asDn()));
    EXPECT_TRUE(a == b);
    // No PEM form for names.
    EXPECT_FALSE(a.write(dir.file("name.pem").c_str(), true));
}

// A value holding a line break would be written as lines of its own and read back as another name
// ("CN=a" and "O=Injected"); a carriage return would come back cut. Such a name is refused before
// the file is touched, with the save status in the journal.
TEST(X509Name, TextFileRefusesValuesThatWouldReadBackAsAnotherName)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("name.txt");
    TKvo509Name old;
    old.fromOneLine("/C=UA/CN=Old");
    ASSERT_TRUE(old.write(path.c_str(), false));

    struct Row
    {
        const char* label;
        std::string value;
    };
    const Row rows[] = {
        {"line break", std::string("a\nO=Injected")},
        {"carriage return and line break", std::string("a\r\nO=Injected")},
        {"trailing carriage return", std::string("a\r")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        X509_NAME* raw = X509_NAME_new();
        X509_NAME_add_entry_by_txt(raw, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("UA"), -1,
                                   -1, 0);
        X509_NAME_add_entry_by_txt(raw, "CN", V_ASN1_T61STRING,
                                   reinterpret_cast<const unsigned char*>(r.value.data()),
                                   static_cast<int>(r.value.size()), -1, 0);
        TKvo509Name bad(raw);
        X509_NAME_free(raw);
        ASSERT_EQ(2, bad.entryCount());

        testsupport::JournalRecorder journal;
        EXPECT_FALSE(bad.write(path.c_str(), false));
        EXPECT_TRUE(journal.has(KVO_E_SAVE_OBJECT, "CN"));
        TKvo509Name back;
        ASSERT_TRUE(back.read(path.c_str()));
        EXPECT_EQ("C=UA,CN=Old", text(back.asDn())) << "the old file stays as it was";

        // Through the stream form as well: nothing is written.
        const std::string streamPath = dir.file("stream.txt");
        std::FILE* f = std::fopen(streamPath.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        EXPECT_FALSE(bad.write_fp(f));
        EXPECT_EQ(0L, std::ftell(f));
        std::fclose(f);
    }
}

TEST(X509Name, TextFileRefusesBadLinesWhole)
{
    testsupport::TempDir dir;
    struct Row
    {
        const char* label;
        const char* content;
        bool ok;
        const char* dn;
    };
    const Row rows[] = {
        {"crlf and blank lines", "C=UA\r\n\r\nCN=Ivan\r\n", true, "O=Old,C=UA,CN=Ivan"},
        {"no final line end", "C=UA\nCN=Ivan", true, "O=Old,C=UA,CN=Ivan"},
        {"empty file", "", true, "O=Old"},
        {"line without equals", "C=UA\nCN\n", false, "O=Old"},
        {"unknown short name", "C=UA\nXX=1\n", false, "O=Old"},
        {"empty value", "C=UA\nCN=\n", false, "O=Old"},
        {"long line", nullptr, true, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string path = dir.file("in.txt");
        std::string content = r.content != nullptr ? r.content : "CN=" + std::string(300, 'x') + "\n";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        TKvo509Name name;
        name.addEntryByNid(17, "Old");
        EXPECT_EQ(r.ok, name.read(path.c_str()));
        if (r.dn != nullptr) {
            EXPECT_EQ(r.dn, text(name.asDn()));
        } else {
            EXPECT_EQ(std::string(300, 'x'), text(name.commonName()));
        }
    }
}

TEST(X509Name, CyrillicSubjectFromTheCommandLine)
{
    X509Ptr cert = loadCert("name_cyrillic.pem");
    ASSERT_NE(nullptr, cert);
    TKvo509Name subject(X509_get_subject_name(cert.get()));
    ASSERT_EQ(5, subject.entryCount());
    EXPECT_EQ(V_ASN1_UTF8STRING, entryType(subject, 3));
    EXPECT_EQ(text(cp(u8"Іван Петренко")), text(subject.commonName()));
    EXPECT_EQ(text(cp(u8"Тест Банк")), text(subject.getEntryByNid(17)));
    const TCString oneLine = subject.oneLine();
    EXPECT_EQ(text(cp(u8"/C=UA/O=Тест Банк/OU=Відділ/CN=Іван Петренко/emailAddress=ivan@example.ua")),
              text(oneLine));

    // The one-line text reads back to an equivalent name with the same DER.
    TKvo509Name again;
    again.fromOneLine(oneLine);
    EXPECT_TRUE(again == subject);
    EXPECT_FALSE(again != subject);

    // A reordered copy, with letter case changed, is equivalent.
    TKvo509Name reordered;
    for (int i = subject.entryCount() - 1; i >= 0; --i) {
        ASSERT_TRUE(reordered.addEntryByNid(subject.nid(i), subject.getEntry(i).upper()));
    }
    EXPECT_TRUE(reordered == subject);
    EXPECT_TRUE(reordered != subject);
}

TEST(X509Name, BmpStringReadsAsCodePageText)
{
    X509Ptr cert = loadCert("name_bmp.pem");
    ASSERT_NE(nullptr, cert);
    TKvo509Name subject(X509_get_subject_name(cert.get()));
    ASSERT_EQ(2, subject.entryCount());
    EXPECT_EQ(V_ASN1_BMPSTRING, entryType(subject, 1));
    EXPECT_EQ(text(cp(u8"Іван Петренко")), text(subject.getEntry(1)));
    TKvo509Name utf8;
    utf8.fromOneLine(cp(u8"/C=UA/CN=Іван Петренко"));
    EXPECT_TRUE(utf8 == subject);
}

// Template lines: one per template entry in the template's order, "-" for what the name lacks,
// appended to what the caller already has.
TEST(X509Name, SubItemsFollowTheTemplate)
{
    TKvo509Name name;
    ASSERT_TRUE(name.addEntryByNid(18, "Unit"));
    ASSERT_TRUE(name.addEntryByNid(13, cp(u8"Іван")));

    struct Case
    {
        const char* names;
        std::string expected;
    };
    const std::string ivan = cp(u8"Іван").c_str();
    const Case cases[] = {
        {"CN,O,L", ivan + "\n-\n-\n"},
        {"O,OU,CN", "-\nUnit\n" + ivan + "\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TCString out("before\n");
        name.getX509NameSubItems(out, c.names);
        EXPECT_EQ("before\n" + c.expected, out.c_str()) << c.names;
    }

    TCX509NameList list("L,CN");
    TCString out;
    EXPECT_STREQ(("-\n" + ivan + "\n").c_str(), name.getX509NameSubItems(out, &list).c_str());
    EXPECT_STREQ("", name.getX509NameSubItems(out = "", static_cast<TCX509NameList*>(nullptr)).c_str());
}
