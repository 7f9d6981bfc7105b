// Extension templates: format lines, configuration texts, extensions built by the crypto library
// and by value type (read by the openssl command line), values read back, text views, template
// lists and the registered formats.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/code_page.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>
#include <testsupport/tz_scope.h>

#include "xml_test_util.h"

namespace {

std::string s(const TCString& t)
{
    return std::string(t.c_str(), t.length());
}

// A system object without an extension method of the crypto library, for own-value extensions. Its
// identifier is this file's own: objects stay registered for the life of the process, whichever
// test made them.
int ownNid()
{
    // The static initializer runs once and looks the name up before creating the object, since the
    // name may already be registered in this process. A result of 0 means that there is no object,
    // which the tests using it rule out first.
    static const int nid = [] {
        const int known = Kvo_OBJ_sn2nid("kvoTestOwnExt");
        return known != 0 ? known
                          : Kvo_OBJ_create("1.3.6.1.4.1.7845.96.1", "kvoTestOwnExt", "Test own extension");
    }();
    return nid;
}

// Returns the bytes inside the extension's octet string, so the expected values in the tests start
// with the inner tag. The pointer from get(false) is not freed here, and the bytes are copied out.
std::vector<unsigned char> valueDer(const x509v3ext* ext)
{
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(ext->get(false));
    const unsigned char* p = ASN1_STRING_get0_data(v);
    return {p, p + ASN1_STRING_length(v)};
}

// A null result means either that the line did not parse or that the template built no extension;
// a test that expects null cannot tell the two apart.
std::unique_ptr<x509v3ext> build(const char* line)
{
    TCX509ExtEntry t;
    if (!t.parse(line)) {
        return nullptr;
    }
    return std::unique_ptr<x509v3ext>(t.createV3Ext());
}

// An extension of the own object holding der.
x509v3ext* rawExt(int nid, const std::vector<unsigned char>& der, bool critical = false)
{
    ASN1_OCTET_STRING* v = ASN1_OCTET_STRING_new();
    // The bytes are stored without a check, so tests can pass encodings that do not match a
    // template's type or do not decode at all.
    ASN1_OCTET_STRING_set(v, der.data(), static_cast<int>(der.size()));
    X509_EXTENSION* e = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), critical ? 1 : 0, v);
    ASN1_OCTET_STRING_free(v);
    return new x509v3ext(e, false);
}

// Each name ends with a semicolon, and a name of another kind leaves a bare one, so a surplus name
// still shows in the text. The caller keeps ownership of gens.
std::string names(const GENERAL_NAMES* gens)
{
    std::string out;
    for (int i = 0; i < sk_GENERAL_NAME_num(gens); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(gens, i);
        if (g->type == GEN_EMAIL || g->type == GEN_DNS) {
            out += (g->type == GEN_EMAIL ? "email:" : "DNS:");
            out += reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.ia5));
        } else if (g->type == GEN_DIRNAME) {
            char buf[256];
            X509_NAME_oneline(g->d.directoryName, buf, sizeof buf);
            out += std::string("dir:") + buf;
        }
        out += ";";
    }
    return out;
}

} // namespace

TEST(ExtTemplates, FormatLines)
{
    TCX509ExtEntry own;
    // Read from left to right, ! marks the template critical, xyz is the name, bin the value type
    // and Own the caption. Nothing follows the colon, so there are no parameters and the template
    // is simple. No object is called xyz, so the identifier is 0 and no extension can be built.
    ASSERT_TRUE(own.parse("!xyz?bin|Own:"));
    EXPECT_TRUE(own.isCritical());
    EXPECT_EQ("xyz", s(own));
    EXPECT_EQ(xvtBin, own.getValueType());
    EXPECT_EQ("Own", s(own.getCaption()));
    EXPECT_EQ(0, own.getNid());
    EXPECT_TRUE(own.isSimple());
    EXPECT_EQ(nullptr, std::unique_ptr<x509v3ext>(own.createV3Ext())) << "no object, no extension";

    TCX509ExtEntry none;
    EXPECT_FALSE(none.parse("basicConstraints")) << "a line without ':' is no format line";

    TCX509ExtEntry bc;
    // Blanks around a parameter name are dropped and the empty items after the last name are
    // ignored, which leaves CA and pathlen.
    ASSERT_TRUE(bc.parse("basicConstraints|Основные ограничения: CA|Центр, pathlen , ,"));
    EXPECT_FALSE(bc.isCritical());
    EXPECT_EQ(87, bc.getNid());
    ASSERT_EQ(2, bc.paramCount());
    EXPECT_EQ(xvtNone, bc.getValueType()) << "a composite template has no value type of its own";
    EXPECT_EQ("Центр", s(bc.at(0)->longName()));
    EXPECT_EQ("pathlen", s(bc.at(1)->longName())) << "the caption defaults to the name";
    EXPECT_EQ(bc.at(1), bc.byName("PATHLEN")) << "second chance: the long name ignoring case";
    EXPECT_EQ(bc.at(0), bc.byName("CA"));

    // The copy must have separate parameter objects of the same derived class, captions included.
    // Sharing them would tie the clear() below to the original template.
    TCX509ExtEntry copy(bc);
    ASSERT_EQ(2, copy.paramCount());
    EXPECT_NE(bc.at(0), copy.at(0));
    EXPECT_NE(nullptr, dynamic_cast<TCX509ExtPrameter*>(copy.at(0)));
    EXPECT_EQ("Центр", s(copy.at(0)->longName()));
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(0, copy.paramCount());
}

TEST(ExtTemplates, ParamStrings)
{
    struct Row
    {
        const char* name;
        const char* line;
        const char* ca;
        const char* pathlen;
        const char* expected;
    };
    // Parameters without a value are left out, so a critical template with none gives just
    // "critical,". The others are joined as name:value, while a simple template gives its value as
    // it stands and a set gives its members without blanks. In the last two rows ca and pathlen
    // are null, which tells the loop to set nothing.
    const Row rows[] = {
        {"critical with values", "!basicConstraints:CA,pathlen", "TRUE", "0", "critical,CA:TRUE, pathlen:0"},
        {"critical without values", "!basicConstraints:CA,pathlen", "", "", "critical,"},
        {"plain without values", "basicConstraints:CA,pathlen", "", "", ""},
        {"one value", "basicConstraints:CA,pathlen", "", "3", "pathlen:3"},
        {"simple", "keyUsage=digitalSignature,keyCertSign:", nullptr, nullptr,
         "digitalSignature,keyCertSign"},
        {"set", "!certificatePolicies?set:1.2.3, 1.2.4", nullptr, nullptr, "critical,1.2.3,1.2.4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCX509ExtEntry t;
        ASSERT_TRUE(t.parse(r.line));
        if (r.ca != nullptr) {
            t.byName("CA")->setValue(r.ca);
            t.byName("pathlen")->setValue(r.pathlen);
        }
        EXPECT_EQ(r.expected, s(t.paramString()));
    }
    EXPECT_EQ(nullptr, build("basicConstraints:CA,pathlen")) << "an empty value builds nothing";
}

TEST(ExtTemplates, OwnValueExtensions)
{
    ASSERT_NE(0, ownNid());
    struct Row
    {
        const char* name;
        const char* type;
        const char* value;
        std::vector<unsigned char> der; // empty: no extension
    };
    // The expected bytes are tag, length and contents: 01 for a boolean, 02 for an integer, 04 for
    // an octet string and 17 for a UTC time. The text 26 reads as decimal and 1A as hexadecimal,
    // and both give the byte 1A. The largest 64-bit value needs a leading zero byte, since its top
    // bit would otherwise make it negative, hence nine bytes.
    const Row rows[] = {
        {"bool yes (Cyrillic)", "bool", "да", {0x01, 0x01, 0xFF}},
        {"bool TRUE", "bool", "true", {0x01, 0x01, 0xFF}},
        {"bool other word", "bool", "yes", {0x01, 0x01, 0x00}},
        {"int decimal", "int", "26", {0x02, 0x01, 0x1A}},
        {"int hexadecimal", "int", "1A", {0x02, 0x01, 0x1A}},
        {"int signed", "int", "-5", {0x02, 0x01, 0xFB}},
        {"int largest",
         "int",
         "18446744073709551615",
         {0x02, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int not a number", "int", "x", {}},
        {"int trailing text", "int", "12 apples", {}},
        {"bin", "bin", "0A 0B", {0x04, 0x02, 0x0A, 0x0B}},
        // Blanks between the pairs are passed over wherever they stand; a value whose blanks made
        // its length other than twice its bytes was refused.
        {"bin blanks between pairs", "bin", " 0a 0B  0C ", {0x04, 0x03, 0x0A, 0x0B, 0x0C}},
        {"bin bad digits", "bin", "0G", {}},
        // A digit without its partner lost its last digit ("ABC" gave AB) or changed a byte
        // ("A BC" gave 0A BC).
        {"bin odd digit count", "bin", "ABC", {}},
        {"bin blank inside a pair", "bin", "A BCD", {}},
        {"bin lone digit at the end", "bin", "0A 0", {}},
        {"bin other separator", "bin", "0A:0B", {}},
        {"str as UTF-8", "str", "Київ", {0x04, 0x08, 0xD0, 0x9A, 0xD0, 0xB8, 0xD1, 0x97, 0xD0, 0xB2}},
        {"date",
         "date",
         "20250102030405Z",
         {0x17, 0x0D, '2', '5', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', 'Z'}},
        {"date unreadable", "date", "tomorrow", {}},
        {"type without encoding", "set", "a", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!testsupport::sameInEveryBuild(r.value)) {
            continue;
        }
        const std::string line = std::string("!kvoTestOwnExt?") + r.type + "=" + r.value + ":";
        TCX509ExtEntry t;
        ASSERT_TRUE(t.parse(line.c_str()));
        std::unique_ptr<x509v3ext> ext(t.createV3Ext());
        // An empty expected value stands for a refusal. The line itself still parses, and the bad
        // value shows only when the extension is built.
        if (r.der.empty()) {
            EXPECT_EQ(nullptr, ext);
            continue;
        }
        ASSERT_NE(nullptr, ext);
        EXPECT_EQ(ownNid(), ext->nid());
        EXPECT_TRUE(ext->getCritical());
        EXPECT_EQ(r.der, valueDer(ext.get()));
    }

    // An object without an identifier names no extension: refused with the crypto library's error,
    // as a configuration string naming it is, instead of an extension that said it was valid and
    // could not be written.
    ERR_clear_error();
    TCX509ExtEntry unnamed;
    ASSERT_TRUE(unnamed.parse("dstu28147-ofb?str|Own=text:"));
    ASSERT_EQ(1012, unnamed.getNid());
    std::unique_ptr<x509v3ext> ext(unnamed.createV3Ext());
    EXPECT_EQ(nullptr, ext) << "DER size " << (ext ? i2d_X509_EXTENSION(ext->get(false), nullptr) : 0);
    // The error queue was cleared before this template was built, so the last error comes from
    // this attempt. It is cleared again below so that later code does not find it.
    EXPECT_EQ(ERR_LIB_X509V3, ERR_GET_LIB(ERR_peek_last_error()));
    ERR_clear_error();
}

// The date editors write local clock time without a zone ("YYYYMMDDhhmmss"); such a value is the
// instant of that clock time. The crypto library refuses a time without its zone, so no extension
// was built from an editor's value.
TEST(ExtTemplates, EditorDatesAreInstantsOfLocalTime)
{
    ASSERT_NE(0, ownNid());
    // The expected instants depend on this zone, which is two hours ahead of UTC in winter and
    // three in summer. It has to be in force before an extension is built from a local time.
    const TzScope zone("Europe/Kyiv");
    struct Row
    {
        const char* name;
        const char* type;
        const char* value;
        const char* utc; // null: no extension
    };
    // 03:04:05 becomes 01:04:05Z in January and 00:04:05Z in July, and midnight on 2 January
    // becomes 22:00 on 1 January. A value that already ends in Z is not shifted. UTC time has a
    // two-digit year covering 1950 to 2049, so 2060 gives no extension.
    const Row rows[] = {
        {"date and time in winter", "datetime", "20250102030405", "250102010405Z"},
        {"date and time in summer", "datetime", "20250702030405", "250702000405Z"},
        {"date at local midnight", "date", "20250102000000", "250101220000Z"},
        {"zone given", "datetime", "20250102030405Z", "250102030405Z"},
        {"beyond UTCTime", "datetime", "20600101000000", nullptr},
        {"one digit short", "datetime", "2025010203040", nullptr},
        {"month 13", "datetime", "20251302030405", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string line = std::string("kvoTestOwnExt?") + r.type + "=" + r.value + ":";
        TCX509ExtEntry t;
        ASSERT_TRUE(t.parse(line.c_str()));
        std::unique_ptr<x509v3ext> ext(t.createV3Ext());
        if (r.utc == nullptr) {
            EXPECT_EQ(nullptr, ext);
            continue;
        }
        ASSERT_NE(nullptr, ext);
        // These are the tag and length of a UTC time. Its text has 13 characters (0D), so exactly
        // 13 are copied, without the NUL.
        std::vector<unsigned char> der = {0x17, 0x0D};
        der.insert(der.end(), r.utc, r.utc + 13);
        EXPECT_EQ(der, valueDer(ext.get()));
    }

    // What an editor writes for an instant builds the extension of that instant.
    TCX509ExtEntry edited;
    ASSERT_TRUE(edited.parse("kvoTestOwnExt?datetime:"));
    // In this zone the instant is 03:00 local time on 2 July, so the round trip goes through the
    // editor's local form and has to come back to 00:00:00Z.
    ASSERT_TRUE(edited.setUxDateTime(1751414400)); // 2025-07-02 00:00:00 UTC
    std::unique_ptr<x509v3ext> ext(edited.createV3Ext());
    ASSERT_NE(nullptr, ext);
    const std::vector<unsigned char> der = {0x17, 0x0D, '2', '5', '0', '7', '0', '2',
                                            '0',  '0',  '0', '0', '0', '0', 'Z'};
    EXPECT_EQ(der, valueDer(ext.get()));
}

// In the configuration text a comma starts the next item: a parameter value holding one added
// items of its own (a path length of "0, CA:FALSE" made the certificate no CA). Such a template
// builds nothing; the lists of simple templates keep their commas.
TEST(ExtTemplates, CommasInParameterValuesBuildNothing)
{
    struct Row
    {
        const char* name;
        const char* ca;
        const char* pathlen;
        bool builds;
    };
    // For the second row the configuration text would read CA:TRUE, pathlen:0, CA:FALSE, and the
    // added item would change the CA flag. A comma at the end is refused as well, although no item
    // follows it, so the rule is about the comma and not about what comes after.
    const Row rows[] = {
        {"plain values", "TRUE", "0", true},
        {"item in the path length", "TRUE", "0, CA:FALSE", false},
        {"item in the CA flag", "TRUE,pathlen:5", "", false},
        {"trailing comma", "TRUE,", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCX509ExtEntry t;
        ASSERT_TRUE(t.parse("!basicConstraints:CA,pathlen"));
        t.byName("CA")->setValue(r.ca);
        t.byName("pathlen")->setValue(r.pathlen);
        std::unique_ptr<x509v3ext> ext(t.createV3Ext());
        EXPECT_EQ(r.builds, ext != nullptr);
        if (ext != nullptr) {
            auto* bc = static_cast<BASIC_CONSTRAINTS*>(ext->d2i());
            ASSERT_NE(nullptr, bc);
            EXPECT_NE(0, bc->ca);
            BASIC_CONSTRAINTS_free(bc);
        }
    }
    EXPECT_NE(nullptr, build("keyUsage=digitalSignature, keyCertSign:"));
}

TEST(ExtTemplates, BinaryFiles)
{
    ASSERT_NE(0, ownNid());
    testsupport::TempDir dir;
    {
        // Each stream is a temporary destroyed at the end of its statement, so the files are
        // closed and complete before a template reads them.
        std::ofstream(dir.file("small.bin"), std::ios::binary) << "\x01\x02\x03";
        std::ofstream(dir.file("big.bin"), std::ios::binary) << std::string(64 * 1024 + 1, 'x');
        std::ofstream(dir.file("limit.bin"), std::ios::binary) << std::string(64 * 1024, 'y');
    }
    xmltest::JournalRecorder journal;
    struct Row
    {
        const char* name;
        std::string file;
        int size; // -1: no extension
    };
    // The limit is inclusive: 65536 bytes are accepted and 65537 refused. Reading /dev/zero never
    // reaches an end, so the reader must refuse a device or stop at a bound; waiting for the end
    // of the file would hang the test.
    const Row rows[] = {
        {"small file", dir.file("small.bin"), 3},
        {"at the limit", dir.file("limit.bin"), 64 * 1024},
        {"over the limit", dir.file("big.bin"), -1},
        {"a folder", dir.path().string(), -1},
        {"missing", dir.file("none.bin"), -1},
        {"a device", "/dev/zero", -1},
        {"empty name", "", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The journal collects lines over all rows, so the count is taken anew for each one: a
        // refusal must add exactly one line, naming the file in quotes, and a success must add
        // none.
        const size_t before = journal.lines().size();
        TCX509ExtEntry t;
        ASSERT_TRUE(t.parse(("kvoTestOwnExt?binFile=" + r.file + ":").c_str()));
        std::unique_ptr<x509v3ext> ext(t.createV3Ext());
        if (r.size < 0) {
            EXPECT_EQ(nullptr, ext);
            ASSERT_EQ(before + 1, journal.lines().size());
            EXPECT_TRUE(journal.has(0xC0800026u, "\"" + r.file + "\""));
            continue;
        }
        ASSERT_NE(nullptr, ext);
        int len = 0;
        ext->valueBytes(len);
        // The file's bytes are the extension value itself, with no octet string header added: 3
        // bytes in the file give a length of 3, whereas the bin type wraps 0A 0B as 04 02 0A 0B.
        EXPECT_EQ(r.size, len);
        EXPECT_EQ(before, journal.lines().size());
    }
}

TEST(ExtTemplates, SubjectAltNameSections)
{
    TCX509ExtEntry t;
    // email and DNS become alternative names of their own, while CN and O belong to one directory
    // name. O and URI get no value here and add nothing, not even an empty name.
    ASSERT_TRUE(t.parse("!subjectAltName:email,DNS,CN,O,URI"));
    t.byName("email")->setValue("box");
    t.byName("DNS")->setValue("h");
    t.byName("CN")->setValue("N");
    std::unique_ptr<x509v3ext> ext(t.createV3Ext());
    ASSERT_NE(nullptr, ext);
    EXPECT_TRUE(ext->getCritical());
    auto* gens = static_cast<GENERAL_NAMES*>(ext->d2i());
    ASSERT_NE(nullptr, gens);
    EXPECT_EQ("email:box;DNS:h;dir:/CN=N;", names(gens));
    GENERAL_NAMES_free(gens);

    // Values reach the configuration text escaped: they read back as themselves and never expand
    // a variable; a line break (which could start a section or a directive) builds nothing.
    TCX509ExtEntry odd;
    ASSERT_TRUE(odd.parse("subjectAltName:email,O"));
    // These characters mean something in a configuration text: $ starts a variable, # a comment
    // and the backslash an escape, and quotes group text. The expected result is the same string,
    // so they must lose that meaning on the way in.
    odd.byName("email")->setValue("$ENV::HOME#x\\y\"q'");
    odd.byName("O")->setValue("A$B");
    ext.reset(odd.createV3Ext());
    ASSERT_NE(nullptr, ext);
    EXPECT_FALSE(ext->getCritical());
    gens = static_cast<GENERAL_NAMES*>(ext->d2i());
    ASSERT_NE(nullptr, gens);
    EXPECT_EQ("email:$ENV::HOME#x\\y\"q';dir:/O=A$B;", names(gens));
    GENERAL_NAMES_free(gens);

    // A line feed, a carriage return and a tab each make the whole template build nothing, instead
    // of just dropping the parameter. The basicConstraints case after the loop shows that line
    // breaks are refused outside alternative names too.
    const char* bad[] = {"box\n[dsc]\nCN=evil", "box\r.include /etc/passwd", "a\tb"};
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        odd.byName("email")->setValue(value);
        EXPECT_EQ(nullptr, std::unique_ptr<x509v3ext>(odd.createV3Ext()));
    }
    TCX509ExtEntry bc;
    ASSERT_TRUE(bc.parse("basicConstraints:CA,pathlen"));
    bc.byName("CA")->setValue("TRUE\npathlen:9");
    EXPECT_EQ(nullptr, std::unique_ptr<x509v3ext>(bc.createV3Ext()));
}

// A directory name is built as a name: code page 1251 values become UTF-8 entries that read back
// as the same text, and the openssl command line sees the Cyrillic text.
TEST(ExtTemplates, SubjectAltNameCyrillicDirectoryName)
{
    const char* const cyrCp1251 = "\xD2\xE5\xF1\xF2 \xB2\xB3"; // "Тест Іі"
    const std::string cyrUtf8 = "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 \xD0\x86\xD1\x96";
    TCX509ExtEntry t;
    // The number before OU is a prefix that sets the parameter apart from others of the same
    // attribute; the entry made from it is a plain OU.
    ASSERT_TRUE(t.parse("subjectAltName:email,CN,O,2.OU"));
    t.byName("email")->setValue("box@example.org");
    t.byName("CN")->setValue(cyrCp1251);
    t.byName("O")->setValue("Org");
    t.byName("2.OU")->setValue("Unit");
    std::unique_ptr<x509v3ext> ext(t.createV3Ext());
    ASSERT_NE(nullptr, ext);
    EXPECT_FALSE(ext->getCritical());
    auto* gens = static_cast<GENERAL_NAMES*>(ext->d2i());
    ASSERT_NE(nullptr, gens);
    // Four parameters give two names: the e-mail address and one directory name with three
    // entries, in the order of the template.
    ASSERT_EQ(2, sk_GENERAL_NAME_num(gens));
    EXPECT_EQ(GEN_EMAIL, sk_GENERAL_NAME_value(gens, 0)->type);
    const GENERAL_NAME* dir = sk_GENERAL_NAME_value(gens, 1);
    ASSERT_EQ(GEN_DIRNAME, dir->type);
    const X509_NAME* dn = dir->d.directoryName;
    ASSERT_EQ(3, X509_NAME_entry_count(dn));
    const ASN1_STRING* cn = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(dn, 0));
    EXPECT_EQ(V_ASN1_UTF8STRING, ASN1_STRING_type(cn));
    EXPECT_EQ(cyrUtf8, std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(cn)),
                                   static_cast<size_t>(ASN1_STRING_length(cn))));
    // TKvo509Name turns the UTF-8 entries back into code page 1251, so the comparison covers both
    // directions of the conversion. dir, dn and cn all point into gens, so gens must not be freed
    // before they are done with.
    const TKvo509Name back(dn);
    EXPECT_EQ(cyrCp1251, s(back.getEntryByNid(NID_commonName)));
    EXPECT_EQ("Org", s(back.getEntryByNid(NID_organizationName)));
    EXPECT_EQ("Unit", s(back.getEntryByNid(NID_organizationalUnitName)));

    // The openssl command line reads the value's UTF-8 text.
    testsupport::TempDir tmp;
    int len = 0;
    const unsigned char* value = ext->valueBytes(len);
    ASSERT_NE(nullptr, value);
    {
        std::ofstream out(tmp.file("san.der"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(value), len);
    }
    std::string text;
    ASSERT_EQ(0,
              testsupport::runShell("openssl asn1parse -inform DER -in '" + tmp.file("san.der") + "'", &text))
        << text;
    EXPECT_NE(std::string::npos, text.find("UTF8STRING        :" + cyrUtf8)) << text;
    GENERAL_NAMES_free(gens);

    // A directory name alone, critical; an attribute no object names builds nothing.
    TCX509ExtEntry only;
    // A parameter name that matches no object is ignored while its value is empty. Once zzz has a
    // value, the whole template is refused, not just that entry.
    ASSERT_TRUE(only.parse("!subjectAltName:CN,zzz"));
    only.byName("CN")->setValue(cyrCp1251);
    ext.reset(only.createV3Ext());
    ASSERT_NE(nullptr, ext);
    EXPECT_TRUE(ext->getCritical());
    gens = static_cast<GENERAL_NAMES*>(ext->d2i());
    ASSERT_NE(nullptr, gens);
    ASSERT_EQ(1, sk_GENERAL_NAME_num(gens));
    EXPECT_EQ(GEN_DIRNAME, sk_GENERAL_NAME_value(gens, 0)->type);
    GENERAL_NAMES_free(gens);
    only.byName("zzz")->setValue("x");
    EXPECT_EQ(nullptr, std::unique_ptr<x509v3ext>(only.createV3Ext()));
}

// Extensions built from templates go into a certificate that the openssl command line reads, and
// give their values back through the templates.
TEST(ExtTemplates, ReadByOpensslAndBack)
{
    TCXExtList list;
    // Template lines may be separated by a backslash or by a line break, and both occur here.
    list.parse(
        "!basicConstraints:CA,pathlen\\!keyUsage=digitalSignature,keyCertSign:\nsubjectAltName:email,CN,O");
    ASSERT_EQ(3, list.count());
    list.at(0)->byName("CA")->setValue("TRUE");
    list.at(0)->byName("pathlen")->setValue("0");
    list.at(2)->byName("email")->setValue("box@example.org");
    list.at(2)->byName("CN")->setValue("Dir");
    list.at(2)->byName("O")->setValue("Org");

    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(nullptr, key);
    X509* cert = X509_new();
    // Version numbers are stored from zero, so 2 stands for a version 3 certificate, the one that
    // may carry extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("T"), -1, -1,
                               0);
    // Both setters copy the name, so it can be freed right after them. The same name as subject
    // and issuer goes with signing by the certificate's own key.
    X509_set_subject_name(cert, name);
    X509_set_issuer_name(cert, name);
    X509_NAME_free(name);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    for (int i = 0; i < list.count(); ++i) {
        std::unique_ptr<x509v3ext> ext(list.at(i)->createV3Ext());
        ASSERT_NE(nullptr, ext) << list.at(i)->c_str();
        // X509_add_ext puts a copy into the certificate, so the wrapper may go at the end of each
        // pass. The extensions must be added before X509_sign, because the signature covers them.
        X509_add_ext(cert, ext->get(false), -1);
    }
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("cert.pem");
    BIO* out = BIO_new_file(path.c_str(), "w");
    PEM_write_bio_X509(out, cert);
    BIO_free(out);

    std::string text;
    ASSERT_EQ(0, testsupport::runShell("openssl x509 -noout -text -in '" + path + "'", &text)) << text;
    EXPECT_NE(std::string::npos, text.find("X509v3 Basic Constraints: critical")) << text;
    EXPECT_NE(std::string::npos, text.find("CA:TRUE, pathlen:0")) << text;
    EXPECT_NE(std::string::npos, text.find("X509v3 Key Usage: critical")) << text;
    EXPECT_NE(std::string::npos, text.find("Digital Signature, Certificate Sign")) << text;
    const size_t san = text.find("email:box@example.org, DirName:");
    ASSERT_NE(std::string::npos, san) << text;
    // The line with the directory name is cut out and searched for its parts, so the test does not
    // depend on how the tool punctuates the name.
    const std::string dirName = text.substr(san, text.find('\n', san) - san);
    EXPECT_NE(std::string::npos, dirName.find("CN")) << dirName;
    EXPECT_NE(std::string::npos, dirName.find("Dir")) << dirName;
    EXPECT_NE(std::string::npos, dirName.find("Org")) << dirName;

    TX509v3ExtList exts(X509_get0_extensions(cert));
    TCXExtList back;
    // These lines have no !, so a critical flag found afterwards comes from the certificate. Three
    // of the four templates find their extension, and getExtValues returns that number.
    back.parse(
        "basicConstraints:CA,pathlen\\keyUsage:\\subjectAltName:email,CN,O\\crlDistributionPoints:URI");
    EXPECT_EQ(3, back.getExtValues(&exts)) << "the absent distribution points fill nothing";
    EXPECT_TRUE(back.at(0)->isCritical());
    EXPECT_EQ("TRUE", s(back.at(0)->byName("CA")->Value()));
    EXPECT_EQ("0", s(back.at(0)->byName("pathlen")->Value()));
    EXPECT_TRUE(back.at(1)->isCritical());
    EXPECT_EQ(s(exts.byNid(83)->getValue(false)), s(back.at(1)->Value()))
        << "a simple template takes the whole text";
    EXPECT_FALSE(back.at(2)->isCritical());
    EXPECT_EQ("box@example.org", s(back.at(2)->byName("email")->Value()));

    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST(ExtTemplates, ParseExtValue)
{
    TCX509ExtEntry bc;
    ASSERT_TRUE(bc.parse("basicConstraints:CA|Центр,pathlen|Длина пути"));
    // The text splits at the semicolon into parts of a name and a value, and a parameter accepts
    // its long name as well as its short one.
    EXPECT_TRUE(bc.parseExtValue(TCString("Центр: да; Длина пути: 2")));
    EXPECT_EQ("да", s(bc.byName("CA")->Value())) << "found by its long name";
    EXPECT_EQ("2", s(bc.byName("pathlen")->Value()));
    // A false result does not mean that nothing changed: CA takes its new value even though
    // pathlen finds no part.
    EXPECT_FALSE(bc.parseExtValue(TCString("CA:FALSE"))) << "pathlen found no part";
    EXPECT_EQ("FALSE", s(bc.byName("CA")->Value()));
    EXPECT_EQ("2", s(bc.byName("pathlen")->Value())) << "a parameter without a part keeps its value";

    TCX509ExtEntry pol;
    ASSERT_TRUE(pol.parse("certificatePolicies?set:1.2.3"));
    // The members found replace the earlier 1.2.3 instead of joining it. A part counts only if the
    // whole of it names an object, so anyPolicy behind its label is not taken.
    EXPECT_TRUE(pol.parseExtValue(TCString("Policy: anyPolicy\nnot an object, emailAddress")));
    EXPECT_EQ("emailAddress", s(pol.getValue())) << "only parts that name objects become members";

    TCXExtList list;
    list.parse("basicConstraints:CA");
    // The template is found by the extension's identifier, and both its criticality and its value
    // are set. Identifier 83 has no template in this list, so that call returns false.
    EXPECT_TRUE(list.setValueTo(87, true, "CA:TRUE"));
    EXPECT_TRUE(list.at(0)->isCritical());
    EXPECT_EQ("TRUE", s(list.at(0)->byName("CA")->Value()));
    EXPECT_FALSE(list.setValueTo(83, false, "x"));
}

TEST(ExtTemplates, TextViewsByType)
{
    ASSERT_NE(0, ownNid());
    struct Row
    {
        const char* name;
        const char* type;
        std::vector<unsigned char> der;
        const char* view; // null: no view
    };
    // The stored encoding must match the template's type: an integer under str or an octet string
    // under int gives no view. The integer bytes 01 00 read as 256. In the last row the header
    // announces five bytes with one present, so nothing can be decoded.
    const Row rows[] = {
        {"str", "str", {0x04, 0x04, 0xD0, 0x9A, 0x2D, 0x31}, "К-1"},
        {"str of another encoding", "str", {0x02, 0x01, 0x01}, nullptr},
        {"bin", "bin", {0x04, 0x02, 0x0A, 0xFF}, "0A:FF"},
        {"bool true", "bool", {0x01, 0x01, 0xFF}, "Да"},
        {"bool false", "bool", {0x01, 0x01, 0x00}, "Нет"},
        {"int", "int", {0x02, 0x02, 0x01, 0x00}, "256"},
        {"int of another encoding", "int", {0x04, 0x00}, nullptr},
        {"obj has no view", "obj", {0x06, 0x01, 0x2A}, nullptr},
        {"undecodable", "bin", {0x04, 0x05, 0x01}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCX509ExtEntry t;
        ASSERT_TRUE(t.parse((std::string("kvoTestOwnExt?") + r.type + ":").c_str()));
        std::unique_ptr<x509v3ext> ext(rawExt(ownNid(), r.der));
        TCString out;
        EXPECT_EQ(r.view != nullptr, t.getExtensionTextView(ext.get(), out));
        if (r.view != nullptr && testsupport::sameInEveryBuild(r.view)) {
            EXPECT_EQ(r.view, s(out));
        }
    }
    // Sixteen bytes a line.
    std::vector<unsigned char> long_{0x04, 17};
    // Seventeen content bytes, 0 to 16, are one more than a line holds, so the last one goes on a
    // second line as hexadecimal 10.
    for (int i = 0; i < 17; ++i) {
        long_.push_back(static_cast<unsigned char>(i));
    }
    TCX509ExtEntry bin;
    ASSERT_TRUE(bin.parse("kvoTestOwnExt?bin:"));
    std::unique_ptr<x509v3ext> ext(rawExt(ownNid(), long_));
    TCString out;
    ASSERT_TRUE(bin.getExtensionTextView(ext.get(), out));
    EXPECT_EQ("00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F\n10", s(out));
}

// A template of its own value takes an extension's value from its bytes by the template's type,
// in the form the template builds the same bytes from; the text views (the crypto library's dump,
// a display form) were taken instead, and a binary template then built nothing from them. A value
// the template cannot build again is not taken: the template keeps its value and type.
TEST(ExtTemplates, OwnValuesTakenFromAnExtensionsBytes)
{
    ASSERT_NE(0, ownNid());
    const TzScope zone("Europe/Kyiv");
    struct Row
    {
        const char* name;
        const char* type;
        std::vector<unsigned char> der;
        const char* value; // null: not taken
    };
    // Times follow the zone set above: for datetime 01:04:05Z becomes 03:04:05 local time. For
    // date, 22:00Z is local midnight and gives the local form, while 01:04:05Z is not midnight and
    // keeps its zone, so the time of day is not lost. The template would write some refused values
    // differently: a true boolean gets FF and not 01, and a time in 2025 becomes a UTC time.
    const Row rows[] = {
        {"bin", "bin", {0x04, 0x03, 0x00, 0xFF, 0x7F}, "00 FF 7F"},
        {"bin of no bytes", "bin", {0x04, 0x00}, ""},
        {"binary file: the bytes, not a file name", "binFile", {0x04, 0x02, 0x0A, 0x0B}, "0A 0B"},
        {"str", "str", {0x04, 0x04, 0xD0, 0x9A, 0x2D, 0x31}, "К-1"},
        {"int", "int", {0x02, 0x02, 0x01, 0x00}, "256"},
        {"int negative", "int", {0x02, 0x01, 0xFB}, "-5"},
        {"int largest unsigned",
         "int",
         {0x02, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "18446744073709551615"},
        {"bool true", "bool", {0x01, 0x01, 0xFF}, "TRUE"},
        {"bool false", "bool", {0x01, 0x01, 0x00}, "FALSE"},
        {"date and time: the editor's local form",
         "datetime",
         {0x17, 0x0D, '2', '5', '0', '1', '0', '2', '0', '1', '0', '4', '0', '5', 'Z'},
         "20250102030405"},
        {"date at local midnight",
         "date",
         {0x17, 0x0D, '2', '5', '0', '1', '0', '1', '2', '2', '0', '0', '0', '0', 'Z'},
         "20250102000000"},
        {"date with a time of day: the time with its zone",
         "date",
         {0x17, 0x0D, '2', '5', '0', '1', '0', '2', '0', '1', '0', '4', '0', '5', 'Z'},
         "20250102010405Z"},
        {"time",
         "time",
         {0x17, 0x0D, '2', '5', '0', '1', '0', '2', '0', '1', '0', '4', '0', '5', 'Z'},
         "20250102010405Z"},
        {"bin of another encoding", "bin", {0x02, 0x01, 0x05}, nullptr},
        {"str beyond the code page", "str", {0x04, 0x03, 0xE4, 0xB8, 0xAD}, nullptr},
        {"str holding a NUL", "str", {0x04, 0x03, 'a', 0x00, 'b'}, nullptr},
        {"str not UTF-8", "str", {0x04, 0x02, 0xC3, 0x28}, nullptr},
        {"int beyond 64 bits", "int", {0x02, 0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"bool not in its one encoding", "bool", {0x01, 0x01, 0x01}, nullptr},
        {"time as a generalized time",
         "datetime",
         {0x18, 0x0F, '2', '0', '2', '5', '0', '1', '0', '2', '0', '1', '0', '4', '0', '5', 'Z'},
         nullptr},
        {"bytes after the value", "bin", {0x04, 0x01, 0x0A, 0x00}, nullptr},
        {"type without encoding", "enum", {0x0A, 0x01, 0x01}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCX509ExtEntry t;
        // The starting value "kept" is what a refused row must still hold afterwards, along with
        // the value type saved below.
        ASSERT_TRUE(t.parse((std::string("kvoTestOwnExt?") + r.type + "=kept:").c_str()));
        const TCEditsEntryType type = t.getValueType();
        std::unique_ptr<x509v3ext> ext(rawExt(ownNid(), r.der));
        ASSERT_TRUE(t.takesOwnValue());
        EXPECT_EQ(r.value != nullptr, t.getValueFromExt(ext.get()));
        if (r.value == nullptr) {
            EXPECT_EQ("kept", s(t.Value()));
            EXPECT_EQ(type, t.getValueType());
            continue;
        }
        if (testsupport::sameInEveryBuild(r.value)) {
            EXPECT_EQ(r.value, s(t.Value()));
        }
        // The value taken must rebuild the same bytes. The binFile row can pass only if the
        // template no longer reads its value as a file name, since the test makes no file called
        // 0A 0B.
        std::unique_ptr<x509v3ext> again(t.createV3Ext());
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(r.der, valueDer(again.get())) << "the template builds the bytes it took";
    }

    // The criticality comes with the value; a template of an extension the crypto library knows
    // reads its text view as before.
    TCX509ExtEntry own;
    ASSERT_TRUE(own.parse("kvoTestOwnExt?bin:"));
    std::unique_ptr<x509v3ext> critical(rawExt(ownNid(), {0x04, 0x01, 0x0A}, true));
    EXPECT_TRUE(own.getValueFromExt(critical.get()));
    EXPECT_TRUE(own.isCritical());
    TCX509ExtEntry known;
    ASSERT_TRUE(known.parse("keyUsage:"));
    EXPECT_FALSE(known.takesOwnValue());
    const x509v3ext usage(NID_key_usage, TCString("critical, keyCertSign"), nullptr);
    EXPECT_TRUE(known.getValueFromExt(const_cast<x509v3ext*>(&usage)));
    EXPECT_EQ(s(usage.getValue(false)), s(known.Value()));
}

TEST(ExtTemplates, ListsAndRegisteredFormats)
{
    TCXExtList a;
    // The last line has no colon and is dropped, while the two before it are kept. Unlike a
    // parameter's long name, a template's name is looked up with regard to case.
    a.parse("basicConstraints:CA\\keyUsage=x:\\no colon here");
    ASSERT_EQ(2, a.count()) << "a line that does not read is dropped";
    EXPECT_EQ(a.at(1), a.findEntry(TCString("keyUsage")));
    EXPECT_EQ(nullptr, a.findEntry(TCString("keyusage")));

    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        TCXExtList target;
        target.parse("keyUsage=old:\\basicConstraints:CA");
        TCXExtList incoming;
        incoming.parse("extendedKeyUsage=a:\\keyUsage=new:");
        // Incoming templates leave their list in both modes, even the keyUsage that loses against
        // the existing one. The total is 3 either way: two old names and one new.
        target.moveFrom(&incoming, replace);
        EXPECT_EQ(0, incoming.count());
        ASSERT_EQ(3, target.count());
        EXPECT_EQ(replace ? "new" : "old", s(target.findEntry(TCString("keyUsage"))->Value()))
            << "the last incoming template is handled like the others";
        EXPECT_NE(nullptr, target.findEntry(TCString("extendedKeyUsage")));
    }

    // Many incoming templates at once end as when taken one by one: each replaces the first
    // template of its name, which leaves its place, and is appended; the others keep their order.
    {
        TCXExtList target;
        target.parse("a=1:\\b=1:\\c=1:\\b=2:");
        TCXExtList incoming;
        incoming.parse("b=new:\\d=1:\\b=newer:\\a=new:");
        // Step by step: b=new takes out b=1 and goes to the end, d=1 is appended, b=newer takes
        // out b=2, which is then the first b, and a=new takes out a=1. That leaves c=1 b=new d=1
        // b=newer a=new.
        target.moveFrom(&incoming, true);
        std::string order;
        for (int i = 0; i < target.count(); ++i) {
            order += s(*target.at(i)) + "=" + s(target.at(i)->Value()) + " ";
        }
        EXPECT_EQ("c=1 b=new d=1 b=newer a=new ", order);
    }

    ASSERT_NE(0, ownNid());
    std::unique_ptr<x509v3ext> intExt(rawExt(ownNid(), {0x02, 0x01, 0x1A}));
    std::unique_ptr<x509v3ext> octExt(rawExt(ownNid(), {0x04, 0x02, 0x0A, 0x0B}));
    TCString out;
    // This relies on the shared list of formats being empty. The test frees the formats it
    // registered at its end, so they do not stay behind for other tests.
    EXPECT_FALSE(getExtensionTextView(octExt.get(), out)) << "no formats loaded";
    registerExtensionFormat("kvoTestOtherExt?str:");
    // With a format registered for some other object, an extension without one of its own gets a
    // dump of its contents, without the octet string header 04 02.
    EXPECT_TRUE(getExtensionTextView(octExt.get(), out));
    EXPECT_EQ("0A:0B", s(out)) << "no registered format for the object: a hexadecimal dump";
    EXPECT_EQ("0A:0B", s(octExt->getValue(false))) << "the extension's own text view uses the formats";

    registerExtensionFormat("kvoTestOwnExt?int|Number:");
    EXPECT_TRUE(getExtensionTextView(intExt.get(), out));
    EXPECT_EQ("26", s(out));
    // The new format takes over from the int one for the same object: the octet string is now read
    // as bin, and the integer, which does not match that type, has no view.
    registerExtensionFormat("kvoTestOwnExt?bin:");
    EXPECT_TRUE(getExtensionTextView(octExt.get(), out));
    EXPECT_EQ("0A:0B", s(out)) << "a format registered again replaces the earlier one";
    EXPECT_FALSE(getExtensionTextView(intExt.get(), out));

    x509v3ext empty;
    EXPECT_FALSE(getExtensionTextView(&empty, out));
    // Takes the shared list away and keeps it for putting back. The later swap returns null, so
    // registering a format while there was no list did not create one.
    TCXExtList* previous = setRegisteredExtList(nullptr);
    EXPECT_FALSE(getExtensionTextView(octExt.get(), out)) << "no registered list";
    registerExtensionFormat("kvoTestOwnExt?str:");
    EXPECT_EQ(nullptr, setRegisteredExtList(previous));
    getRegisteredExtList()->freeAll();
}

TEST(ExtTemplates, FreeFunctions)
{
    // A short name leads to the same long name as the identifier does, and a name that no object
    // has comes back unchanged, so a caller gets a text either way.
    EXPECT_EQ(s(TCString(Kvo_OBJ_nid2ln(87))), s(OBJ_sn2ln("basicConstraints")));
    EXPECT_EQ("noSuchName", s(OBJ_sn2ln("noSuchName")));
    EXPECT_EQ(xvtStr, valueTypeByNID(87));
    EXPECT_EQ(xvtStr, valueTypeBy_SN("keyUsage", true));
}
