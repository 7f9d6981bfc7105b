// Client set-up and the request parameter maker: the built-in profiles, captions and parameter
// table, the default profile, parameter texts and their setters, purposes, custom extensions,
// set-valued templates, the renumbered default profile and the check of a request's required
// attributes.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <baselib/journal.h>
#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/code_page.h>
#include <testsupport/journal_recorder.h>

#include "TCXSetGenReqValue.h"
#include "maker_request.h"
#include "req_params_impl.h"

namespace {

using testsupport::JournalRecorder;

// Takes the length from the string itself, so a zero byte inside a value would not cut the copy
// short, and the checks compare and print plain std::string values.
std::string s(const TCString& t)
{
    return std::string(t.c_str(), t.length());
}

// The value of the request extension of the object's dotted identifier (DER); empty when none.
std::vector<unsigned char> extValueOf(TCBaseRequestParamMaker& m, const char* oid)
{
    // Number 0 means the identifier is not known as an object. It then gives the same empty result
    // as a known object with no extension in the maker's list, so an empty vector does not tell
    // the two apart.
    const int nid = Kvo_OBJ_txt2nid(oid);
    x509v3ext* ext = nid != 0 ? m.x509Extensions().byNid(nid) : nullptr;
    const ASN1_OCTET_STRING* v = ext != nullptr ? X509_EXTENSION_get_data(ext->get(false)) : nullptr;
    if (v == nullptr) {
        return {};
    }
    const unsigned char* p = ASN1_STRING_get0_data(v);
    // The data pointer belongs to the extension, so the bytes are copied out and the result stays
    // valid whatever later happens to the maker.
    return std::vector<unsigned char>(p, p + ASN1_STRING_length(v));
}

// Gives each test its own maker, already set to profile 0. The helpers read that maker's lists
// directly: subject() the name entries, edited() the members of extensions that are edited one by
// one, eku() the extended key usage template. Tests that need a maker without a profile construct
// one locally.
class RequestParams : public ::testing::Test
{
protected:
    // Runs once, before the first test of this fixture. The objects it registers are process-wide,
    // so they outlive each test's maker. The ProfileNames and RequestFlags tests use no fixture
    // and do not run it themselves.
    static void SetUpTestSuite()
    {
        // Kvo_OSSLInit answers an object number and not a status, so success here is one
        // particular number, while Kvo_Initalize on the next line answers 0.
        ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
        ASSERT_EQ(0u, Kvo_Initalize());
    }
    void SetUp() override { ASSERT_EQ(0, maker.setProfileID(0)); }

    // The value of a subject entry or an edited-extension member, by path.
    std::string subject(const char* path) { return s(maker.nameList().findByPath(path)->Value()); }
    // A path joins extension and member with a backslash, as in subjectAltName\email. Like
    // subject(), this dereferences the found entry at once, so the path must exist in the current
    // profile's lists.
    std::string edited(const char* path) { return s(maker.editExtensions().findByPath(path)->Value()); }
    // A missing template and one with an empty value both read as empty text here. A test that has
    // to tell them apart calls findEntry itself.
    std::string eku()
    {
        TCX509ExtEntry* e = maker.fullExtensions().findEntry("extendedKeyUsage");
        return e != nullptr ? s(e->getValue()) : std::string();
    }

    TCBaseRequestParamMaker maker;
};

} // namespace

// Object numbers are handed out one after another. One probe is registered before the repeated
// set-up and one after it, so with the first at N the second must be N + 1; anything registered in
// between would widen the gap.
TEST_F(RequestParams, InitializeRegistersOnceAndKeepsTheTable)
{
    const int first = Kvo_RegisterOID("1.3.6.1.4.1.99999.77.1", "rpProbeA", "rpProbeA");
    ASSERT_NE(0, first);
    // SetUpTestSuite has already made the first call, so this is the repeated one.
    ASSERT_EQ(0u, Kvo_Initalize());
    const int second = Kvo_RegisterOID("1.3.6.1.4.1.99999.77.2", "rpProbeB", "rpProbeB");
    EXPECT_EQ(first + 1, second) << "a second set-up must register no object";
    EXPECT_EQ(first, Kvo_RegisterOID("1.3.6.1.4.1.99999.77.1", "x", "y"))
        << "a known identifier keeps its number";
    // A null identifier and a text that is no identifier both give 0, the value that also stands
    // for "no object", so callers need a single test for failure.
    EXPECT_EQ(0, Kvo_RegisterOID(nullptr, "x", "y"));
    EXPECT_EQ(0, Kvo_RegisterOID("not.an.oid", "rpProbeC", "rpProbeC"));

    const TCStringList& table = kvo::pkiapi::genReqValues();
    // The positions checked below are the first, one in the middle and the last, so an entry
    // inserted, dropped or moved across them shows up. The assertion on the count also keeps index
    // 26 within the table.
    ASSERT_EQ(27, table.count());
    EXPECT_EQ("COMMON_NAME", s(*table.at(0)));
    EXPECT_EQ("POSTAL_CODE", s(*table.at(11)));
    EXPECT_EQ("CHALLENGE_PASSWORD", s(*table.at(26)));
    // Lower case here and MAIL in the Setters rows lead to the same path, so letter case does not
    // matter for this name.
    const TCXSetGenReqValue* mail = kvo::pkiapi::findGenReqValue("mail");
    ASSERT_NE(nullptr, mail);
    EXPECT_EQ("subjectAltName\\email", s(mail->path()));

    const int nid = Kvo_OBJ_txt2nid("1.3.6.1.4.1.7845.2.1.12.111");
    ASSERT_NE(0, nid);
    EXPECT_STREQ("pf_OPR id", Kvo_OBJ_nid2sn(nid));
    EXPECT_STREQ("Оператор регистрации", Kvo_OBJ_nid2ln(nid));
}

TEST_F(RequestParams, DefaultProfile)
{
    const TCXProfileDescriptor* def = getXProfileInt(0);
    ASSERT_NE(nullptr, def);
    EXPECT_EQ("pf_csDefault", s(*def));
    EXPECT_EQ("По умолчанию", s(def->caption));
    EXPECT_EQ(365, def->lifeDays);
    EXPECT_EQ("default_e", s(def->templateName));
    EXPECT_EQ("1.3.6.1.4.1.7845.2.1.12.0", s(def->profileOID));
    EXPECT_NE(std::string::npos, s(def->printFooter).find("Администратор регистрации:"));
    EXPECT_NE(std::string::npos, s(def->printFooter).find("Дата"));
    EXPECT_TRUE(def->printHeader.isEmpty());
    // Asking again for the default profile succeeds without building a new one. The next check
    // compares pointers, because a rebuilt profile with equal fields would pass the text checks
    // above.
    EXPECT_TRUE(kvo::pkiapi::initDefaultProfile());
    EXPECT_EQ(def, getXProfileInt(0)) << "an existing default profile is kept";

    // The maker's lists come from it.
    EXPECT_EQ("UA", subject("C"));
    EXPECT_EQ("emailProtection", eku());
    EXPECT_NE(nullptr, maker.editExtensions().findByPath("subjectDirectoryAttributes\\telephoneNumber"));
    EXPECT_EQ(std::string("Генерация ключей ") + s(def->genitiveCaption), s(maker.title()));
}

// These names are separate from the captions of the profile descriptors: number 0 has a hyphen
// here and none in DefaultProfile. Numbers without a name, such as 999 and -1, share one fallback
// text, so the result can be used without a null check.
TEST(ProfileNames, Table)
{
    struct Row
    {
        int id;
        const char* caption;
    };
    const Row rows[] = {
        {0, "По-умолчанию"}, {1, "Центр сертификации"},   {110, "Администратор регистрации"},
        {4, "Организация"},  {999, "Неивестный профиль"}, {-1, "Неивестный профиль"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_STREQ(r.caption, Kvo_GetProfileName(r.id));
    }
}

// Each row sets one parameter on a fresh profile 0 and then looks where the value should have
// gone. The row's path picks the place: the words eku, password and policies are special, a path
// with a backslash is an edited member, and anything else is a subject entry.
TEST_F(RequestParams, Setters)
{
    struct Row
    {
        const char* name;
        const char* value;
        KvoStatus status;
        const char* path; // subject entry, edited member, "eku", "password", "policies" or null
        const char* expected;
    };
    const Row rows[] = {
        {"COMMON_NAME", "Іван", 0, "CN", "Іван"},
        {"common_name", "lower-case name", 0, "CN", "lower-case name"},
        {"STREET_ADDRESS", "Хрещатик 1", 0, "street", "Хрещатик 1"},
        {"MAIL", "a@b.ua", 0, "subjectAltName\\email", "a@b.ua"},
        {"DRFOU", "1234567890", 0, "subjectDirectoryAttributes\\DRFOU_Code", "1234567890"},
        {"EXTERNAL_USER_ID", "ext-7", 0, "subjectDirectoryAttributes\\velmarExtUserID", "ext-7"},
        {"HIDDEN", "TRUE", 0, "eku", "emailProtection,hiddenCert"},
        {"HIDDEN", "2", 0, "eku", "emailProtection"},
        {"DIGITAL_STAMP", "Yes", 0, "eku", "emailProtection,UAExtKeyUsage_Stamp"},
        {"DIGITAL_STAMP", "01", 0, "eku", "emailProtection"},
        {"ENFORSED", "1", 0, "policies", "1.2.804.2.1.1.1.2.2"},
        {"CHALLENGE_PASSWORD", "  pass word  ", 0, "password", "pass word"},
        {"LOCK_PASSWORD", "lock", 0, "password", "lock"},
        // The default profile has no serial number in its subject: the setter refuses.
        {"SERIAL", "42", KVO_E_PARSE, nullptr, nullptr},
        {"NO_SUCH_NAME", "x", KVO_E_PARSE, nullptr, nullptr},
        {"CUSTOM_EXT", "no colon", KVO_E_PARSE, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + "=" + r.value);
        // Setting the profile again restores its lists, so a purpose added by one row, such as
        // hiddenCert, is gone before the next row is checked.
        ASSERT_EQ(0, maker.setProfileID(0));
        // The password is cleared explicitly, so a password row sees just what its own setter
        // stored.
        maker.assignChallengePassword("");
        // A flag value that does not mean yes is no error: HIDDEN=2 and DIGITAL_STAMP=01 answer 0
        // and add no purpose, while TRUE, Yes and 1 switch a flag on. The challenge password loses
        // its outer blanks and keeps the inner one, so "  pass word  " is stored as "pass word".
        EXPECT_EQ(r.status, maker.setParameter(r.name, r.value));
        // Refused rows have no place to look at, so their status is the whole check.
        if (r.path == nullptr) {
            continue;
        }
        const std::string path = r.path;
        if (path == "eku") {
            EXPECT_EQ(r.expected, eku());
        } else if (path == "password") {
            EXPECT_EQ(r.expected, s(maker.challengePassword()));
        } else if (path == "policies") {
            TCX509ExtEntry* p = maker.fullExtensions().findEntry("certificatePolicies");
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(r.expected, s(p->getValue()));
        } else if (path.find('\\') != std::string::npos) {
            EXPECT_EQ(r.expected, edited(r.path));
        } else {
            EXPECT_EQ(r.expected, subject(r.path));
        }
    }
}

// Lines end at a semicolon or a line feed and are applied in order until one fails; what earlier
// lines set stays. A line without a name, a value or "=" is KVO_E_BAD_STRUCTURE, an unknown name
// is KVO_E_PARSE. The region depends on the first locality in the whole text: with Lviv, then
// Kyiv, region X stays because Lviv decides, although Kyiv is the locality stored.
TEST_F(RequestParams, ParameterTexts)
{
    KVO_NEEDS_CP1251_LITERALS();
    struct Row
    {
        const char* name;
        const char* text;
        KvoStatus status;
        // The four subject values expected afterwards. An empty text means the entry is still in
        // the list without a value, which subject() relies on.
        const char* cn;
        const char* org;
        const char* state;
        const char* locality;
    };
    const Row rows[] = {
        {"separators only", ";;\n;\n\n", 0, "", "", "", ""},
        {"null text", nullptr, 0, "", "", "", ""},
        {"two lines", "COMMON_NAME=A\nORGANIZATION_NAME=B", 0, "A", "B", "", ""},
        {"line without =, earlier lines kept", "COMMON_NAME=A;BROKEN;ORGANIZATION_NAME=B",
         KVO_E_BAD_STRUCTURE, "A", "", "", ""},
        {"empty value", "COMMON_NAME=A;ORGANIZATION_NAME=", KVO_E_BAD_STRUCTURE, "A", "", "", ""},
        {"empty name", "=A", KVO_E_BAD_STRUCTURE, "", "", "", ""},
        {"unknown name stops", "COMMON_NAME=A;NOPE=1;ORGANIZATION_NAME=B", KVO_E_PARSE, "A", "", "", ""},
        {"capital drops the region even before it", "STATE_OR_PROVINCE_NAME=Київська;LOCALITY_NAME= Київ", 0,
         "", "", "", "Київ"},
        {"other city keeps the region", "STATE_OR_PROVINCE_NAME=Львівська;LOCALITY_NAME=Львів", 0, "", "",
         "Львівська", "Львів"},
        {"only the first locality decides", "LOCALITY_NAME=Lviv;LOCALITY_NAME=Kyiv;STATE_OR_PROVINCE_NAME=X",
         0, "", "", "X", "Kyiv"},
        // A carriage return before a line feed ends the line with it: it went into the subject
        // ("Ivan\r"), and an empty line between two was a line without "=".
        {"CR LF line ends", "COMMON_NAME=Ivan\r\n\r\nORGANIZATION_NAME=Org\r\nLOCALITY_NAME=Київ\r\n", 0,
         "Ivan", "Org", "", "Київ"},
        {"CR LF after the last value", "COMMON_NAME=Ivan\r\n", 0, "Ivan", "", "", ""},
        {"lone carriage return stays in the value", "COMMON_NAME=Iv\ran;ORGANIZATION_NAME=Org\r", 0, "Iv\ran",
         "Org\r", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(0, maker.setProfileID(0));
        // Counted after the profile is set and before the text is applied, so the last check of
        // the loop shows that these parameters add or remove no extension template, even when the
        // text fails halfway.
        const int templates = maker.fullExtensions().count();
        EXPECT_EQ(r.status, maker.setReqParams(r.text));
        EXPECT_EQ(r.cn, subject("CN"));
        EXPECT_EQ(r.org, subject("O"));
        EXPECT_EQ(r.state, subject("ST"));
        EXPECT_EQ(r.locality, subject("L"));
        // The country comes from the profile. No row sets it, so it must survive both good and
        // failing texts.
        EXPECT_EQ("UA", subject("C"));
        EXPECT_EQ(templates, maker.fullExtensions().count());
    }
}

TEST_F(RequestParams, FailedLineIsJournalledWithItsText)
{
    // The recorder has to exist before the call whose journal line it is to catch.
    JournalRecorder journal;
    // A name holding conversions must come out as text, not be read as the line's format.
    EXPECT_EQ(KVO_E_PARSE, maker.setReqParams("COMMON_NAME=A;;%s%n%s=1"));
    EXPECT_EQ("Строка 2. Обработка параметра \"%s%n%s\". Ошибка разбора данных", journal.text(KVO_E_PARSE));
}

// The purposes are held back until the other lines have been applied, and a later CUSTOM_RIGTHS
// replaces an earlier one. They are then added one by one with no rollback: in the "empty item"
// row clientAuth is already in the template when the empty second item fails, and it stays there.
TEST_F(RequestParams, CustomRights)
{
    struct Row
    {
        const char* name;
        const char* text;
        KvoStatus status;
        const char* eku;
    };
    const Row rows[] = {
        {"last value wins, added after the other lines",
         "CUSTOM_RIGTHS=1.3.6.1.5.5.7.3.4;COMMON_NAME=A;custom_rigths=1.3.6.1.5.5.7.3.2, 1.3.6.1.5.5.7.3.1",
         0, "emailProtection,clientAuth,serverAuth"},
        {"a later failing line adds none", "CUSTOM_RIGTHS=1.3.6.1.5.5.7.3.2;NOPE=1", KVO_E_PARSE,
         "emailProtection"},
        {"known name", "CUSTOM_RIGTHS=codeSigning", 0, "emailProtection,codeSigning"},
        {"unknown identifier is registered", "CUSTOM_RIGTHS=1.3.6.1.4.1.99999.78.1", 0,
         "emailProtection,sn13614199999781"},
        {"not an identifier", "CUSTOM_RIGTHS=no such purpose", KVO_E_PARSE, "emailProtection"},
        {"empty item", "CUSTOM_RIGTHS=1.3.6.1.5.5.7.3.2,,1.3.6.1.5.5.7.3.1", KVO_E_PARSE,
         "emailProtection,clientAuth"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(0, maker.setProfileID(0));
        EXPECT_EQ(r.status, maker.setReqParams(r.text));
        EXPECT_EQ(r.eku, eku());
    }
    // The short name given to an unknown identifier is "sn" followed by its digits without the
    // dots, so 1.3.6.1.4.1.99999.78.1 becomes sn13614199999781. The registration is still there
    // after the loop because it belongs to the process and not to the maker.
    EXPECT_STREQ("sn13614199999781", Kvo_OBJ_nid2sn(Kvo_OBJ_txt2nid("1.3.6.1.4.1.99999.78.1")));
}

// Presence is tested by containment in the template's text, so "email" is found inside
// emailProtection and nothing is appended. Adding a listed purpose still answers true; the answer
// therefore means "present now" and not "newly added".
TEST_F(RequestParams, ExtendedKeyUsagePurposes)
{
    EXPECT_TRUE(maker.addEKUFlag("email"));
    EXPECT_EQ("emailProtection", eku()) << "a purpose contained in a listed one counts as present";
    EXPECT_TRUE(maker.addEKUFlag("clientAuth"));
    EXPECT_TRUE(maker.addEKUFlag("clientAuth"));
    EXPECT_EQ("emailProtection,clientAuth", eku());

    // A maker without a profile starts with no templates, so the first purpose has to create the
    // extended key usage template instead of extending one.
    TCBaseRequestParamMaker bare;
    EXPECT_TRUE(bare.addEKUFlag("timeStamping"));
    TCX509ExtEntry* e = bare.fullExtensions().findEntry("extendedKeyUsage");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ("timeStamping", s(e->getValue()));
}

// The text is an optional "!" for a critical extension, an identifier, a colon and the value in
// hexadecimal. The rows share one maker on purpose: later rows for the same identifier show
// replacement, and the last one shows that a refused value leaves the stored one alone.
TEST_F(RequestParams, CustomExtensions)
{
    struct Row
    {
        const char* text;
        bool ok;
        const char* name;
        bool critical;
    };
    const Row rows[] = {
        {"", false, nullptr, false},
        {"!", false, nullptr, false},
        {"1.3.6.1.4.1.99999.79.1", false, nullptr, false},
        {"1.3.6.1.4.1.99999.79.1:", false, nullptr, false},
        {":0102", false, nullptr, false},
        {"!:0102", false, nullptr, false},
        {"not an oid:0102", false, nullptr, false},
        {"keyUsage:0102", false, nullptr, false}, // an existing set-valued template
        {"!1.3.6.1.4.1.99999.79.2:0A0B", true, "sn13614199999792", true},
        {"1.3.6.1.4.1.99999.79.3:0C", true, "sn13614199999793", false},
        {"1.3.6.1.4.1.99999.79.3:0D 0E", true, "sn13614199999793", false},
        // A value that makes no extension: it was taken, and the extension left out of the request
        // (an odd count lost its last digit instead). The value runs past further colons.
        {"1.3.6.1.4.1.99999.79.4:0G", false, nullptr, false},
        {"1.3.6.1.4.1.99999.79.4:ABC", false, nullptr, false},
        {"1.3.6.1.4.1.99999.79.4:A BC", false, nullptr, false},
        {"1.3.6.1.4.1.99999.79.4:0D:0E", false, nullptr, false},
        {"1.3.6.1.4.1.99999.79.3:0G", false, nullptr, false}, // an existing template keeps its value
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // A refused text must leave the number of templates unchanged. Accepted rows skip this
        // check, since a new identifier adds a template while a repeated one replaces the value in
        // place.
        const int before = maker.fullExtensions().count();
        EXPECT_EQ(r.ok, maker.addCustomExt(r.text));
        if (!r.ok) {
            EXPECT_EQ(before, maker.fullExtensions().count());
            continue;
        }
        TCX509ExtEntry* e = maker.fullExtensions().findEntry(r.name);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(r.critical, e->isCritical());
    }
    // The stored text keeps its blank, as blanks between pairs are dropped only when the bytes are
    // built. The refused "0G" for the same identifier came after this value and did not displace
    // it.
    EXPECT_EQ("0D 0E", s(maker.fullExtensions().findEntry("sn13614199999793")->getValue()))
        << "a second text replaces the value";

    // The request carries the bytes given, each extension with its own.
    ASSERT_EQ(0, maker.prepareParams(TCFlags<unsigned long>()));
    const struct
    {
        const char* oid;
        // The whole extension value as it stands in the request: the given bytes wrapped as a DER
        // octet string, with tag and length in front. For 0A0B that is two bytes, hence 04 02 0A
        // 0B.
        std::vector<unsigned char> der;
    } built[] = {
        {"1.3.6.1.4.1.99999.79.2", {0x04, 0x02, 0x0A, 0x0B}},
        {"1.3.6.1.4.1.99999.79.3", {0x04, 0x02, 0x0D, 0x0E}},
    };
    for (const auto& b : built) {
        SCOPED_TRACE(b.oid);
        EXPECT_EQ(b.der, extValueOf(maker, b.oid));
    }
}

// A custom extension whose value makes no extension is refused as a bad parameter, with the
// journal line naming its line; the extension was left out of the request while the text was
// answered 0. A good value still gives its bytes.
TEST_F(RequestParams, CustomExtensionValuesThatMakeNoExtensionAreRefused)
{
    const char* const own = "1.3.6.1.4.1.99999.81.1";
    const char* const eku = "2.5.29.37"; // known to the crypto library
    struct Row
    {
        const char* name;
        const char* oid;
        const char* value;
    };
    const Row rows[] = {
        {"no hexadecimal digit", own, "0G"},
        {"odd digit count", own, "ABC"},
        {"blank inside a pair", own, "0 A0B"},
        {"colons between pairs", own, "0A:0B"},
        {"no value", own, ""},
        {"only blanks", own, "   "},
        // An extension the crypto library knows is built from its configuration text, not hex.
        {"known extension as bare hex", eku, "300A06082B06010505070302"},
        {"known extension, bad text", eku, "no such purpose"},
    };
    // This profile brings no extension templates, so a count of 0 after a refused text proves that
    // the custom extension left nothing behind.
    TCXProfileDescriptor bare("bareProfile", "Без розширень", "без розширень", 0, "CN=Owner");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string text = std::string("COMMON_NAME=A;CUSTOM_EXT=") + r.oid + ":" + r.value;
        // A new maker for each row keeps the values and templates of one row out of the next.
        TCBaseRequestParamMaker m(&bare, nullptr);
        const JournalRecorder journal;
        EXPECT_EQ(KVO_E_PARSE, m.setReqParams(text.c_str()));
        EXPECT_EQ("Строка 1. Обработка параметра \"CUSTOM_EXT\". Ошибка разбора данных",
                  journal.text(KVO_E_PARSE));
        EXPECT_EQ(0, m.fullExtensions().count());
    }

    TCBaseRequestParamMaker good(&bare, nullptr);
    // Blanks before the value and between pairs are allowed, and the digits may be in either case.
    // The three pairs give the bytes 00 FF 7F, with the octet string header 04 03 in front.
    ASSERT_EQ(0, good.setReqParams("CUSTOM_EXT=1.3.6.1.4.1.99999.81.2: 00 ff 7F"));
    ASSERT_EQ(0, good.prepareParams(TCFlags<unsigned long>()));
    EXPECT_EQ((std::vector<unsigned char>{0x04, 0x03, 0x00, 0xFF, 0x7F}),
              extValueOf(good, "1.3.6.1.4.1.99999.81.2"));
}

// A custom extended key usage given as encoded bytes takes no purpose appended to its text: the
// purposes of "CUSTOM_RIGTHS" and of the stamp and hidden flags turned it into text that builds
// nothing, and the extension went missing from the request while the text was answered 0. Such a
// purpose is refused as a bad parameter and the extension stays as given; one given by names takes
// the purpose.
TEST_F(RequestParams, PurposesThatWouldUnmakeACustomKeyUsageAreRefused)
{
    // The value contains colons of its own, so just the first colon after the identifier separates
    // the two. It must hold no semicolon, which would end the line.
    const std::string encoded = "CUSTOM_EXT=2.5.29.37:DER:30:0A:06:08:2B:06:01:05:05:07:03:02";
    struct Row
    {
        const char* name;
        std::string text;
        KvoStatus status;
        const char* line; // the journal line, or null
        const char* eku;  // the template's value afterwards
    };
    const Row rows[] = {
        {"purpose list", encoded + ";CUSTOM_RIGTHS=1.3.6.1.5.5.7.3.4", KVO_E_PARSE,
         "Строка 1. Обработка параметра \"CUSTOM_RIGTHS\". Ошибка разбора данных",
         "DER:30:0A:06:08:2B:06:01:05:05:07:03:02"},
        {"purpose list written first", "custom_rigths=1.3.6.1.5.5.7.3.4;" + encoded, KVO_E_PARSE,
         "Строка 0. Обработка параметра \"custom_rigths\". Ошибка разбора данных",
         "DER:30:0A:06:08:2B:06:01:05:05:07:03:02"},
        {"stamp flag", encoded + ";DIGITAL_STAMP=yes", KVO_E_PARSE,
         "Строка 1. Обработка параметра \"DIGITAL_STAMP\". Ошибка разбора данных",
         "DER:30:0A:06:08:2B:06:01:05:05:07:03:02"},
        {"hidden flag", encoded + ";HIDDEN=1", KVO_E_PARSE,
         "Строка 1. Обработка параметра \"HIDDEN\". Ошибка разбора данных",
         "DER:30:0A:06:08:2B:06:01:05:05:07:03:02"},
        {"usage by name", "CUSTOM_EXT=2.5.29.37:clientAuth;CUSTOM_RIGTHS=1.3.6.1.5.5.7.3.4", 0, nullptr,
         "clientAuth,emailProtection"},
    };
    TCXProfileDescriptor bare("bareProfile", "Без розширень", "без розширень", 0, "CN=Owner");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCBaseRequestParamMaker m(&bare, nullptr);
        const JournalRecorder journal;
        EXPECT_EQ(r.status, m.setReqParams(r.text.c_str()));
        if (r.line != nullptr) {
            EXPECT_EQ(r.line, journal.text(r.status));
        }
        TCX509ExtEntry* e = m.fullExtensions().findEntry("extendedKeyUsage");
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(r.eku, s(e->getValue()));
        // The request is prepared even after a refused text, because an unchanged template text
        // alone would not show that the extension can still be built.
        ASSERT_EQ(0, m.prepareParams(TCFlags<unsigned long>()));
        EXPECT_NE(nullptr, m.x509Extensions().byNid(NID_ext_key_usage)) << "the extension is in the request";
    }
}

TEST(RequestFlags, SetFlagsValue)
{
    struct Row
    {
        const char* name;
        // A template line has the form name?kind:value, where the kind "set" marks a
        // comma-separated list of members.
        const char* start; // the list's template line, or null
        const char* member;
        int word;
        // The member counts as on when the word holds all bits of the mask. With word 0x10 and
        // mask 0x30 one bit is missing, so keyAgreement is off and is not added; word 0x30 with
        // mask 0x10 turns it on, since extra bits do not matter.
        int mask;
        // Decides what happens when the last member is removed: true takes the template out of the
        // list, false leaves it there with an empty value.
        bool dropEmpty;
        const char* value; // the template's value afterwards, or null when absent
    };
    const Row rows[] = {
        {"on adds a member", "keyUsage?set:digitalSignature", "keyAgreement", 0x30, 0x10, true,
         "digitalSignature,keyAgreement"},
        {"on needs every mask bit", "keyUsage?set:digitalSignature", "keyAgreement", 0x10, 0x30, false,
         "digitalSignature"},
        {"off removes a member", "keyUsage?set:digitalSignature,keyAgreement", "keyAgreement", 0, 0x10, true,
         "digitalSignature"},
        {"last member off drops the template", "keyUsage?set:digitalSignature", "digitalSignature", 0, 1,
         true, nullptr},
        {"last member off kept without drop", "keyUsage?set:digitalSignature", "digitalSignature", 0, 1,
         false, ""},
        {"absent and on adds the template", nullptr, "keyAgreement", 1, 1, true, "keyAgreement"},
        {"absent and off adds nothing", nullptr, "keyAgreement", 0, 1, true, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCXExtList list;
        if (r.start != nullptr) {
            ASSERT_NE(nullptr, list.addEntry(r.start));
        }
        setFlagsValue(&list, "keyUsage", r.member, r.word, r.mask, "set", r.dropEmpty);
        TCX509ExtEntry* e = list.findEntry("keyUsage");
        // Null and an empty text are different results here: null means the template is gone and
        // the list is empty, while "" means the template remains without members.
        if (r.value == nullptr) {
            EXPECT_EQ(nullptr, e);
            EXPECT_EQ(0, list.count());
        } else {
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(r.value, s(e->getValue()));
        }
    }
}

// A number with no registered profile is refused by setProfileID, while useProfileOrDefault gives
// the maker a private copy of the default. In that copy the number becomes 555 and the last part
// of the identifier changes from 0 to 555.
TEST_F(RequestParams, UnregisteredProfileUsesAnOwnCopyOfTheDefault)
{
    TCXProfileDescriptor* registered = getXProfileInt(0);
    ASSERT_NE(nullptr, registered);
    EXPECT_EQ(KVO_E_BAD_PROFILE, maker.setProfileID(555));
    EXPECT_EQ(0, maker.useProfileOrDefault(555));
    ASSERT_NE(nullptr, maker.profile());
    EXPECT_NE(registered, maker.profile());
    EXPECT_EQ(555, maker.profile()->number);
    EXPECT_EQ("1.3.6.1.4.1.7845.2.1.12.555", s(maker.profile()->profileOID));

    // The shared default must keep its address, number and identifier, and the copy must not be
    // registered. Otherwise one maker's choice of number would change the profile other makers
    // get.
    EXPECT_EQ(registered, getXProfileInt(0));
    EXPECT_EQ(0, registered->number);
    EXPECT_EQ("1.3.6.1.4.1.7845.2.1.12.0", s(registered->profileOID));
    EXPECT_EQ(nullptr, getXProfileInt(555));

    // The renumbered profile's object goes into the request.
    ASSERT_EQ(0, maker.prepareParams(TCFlags<unsigned long>()));
    std::string ids;
    for (int i = 0; i < maker.fullExtensions().count(); ++i) {
        // The semicolon closes each value, so the search for the identifier ending in ".0;"
        // matches just that ending and not a longer identifier that begins the same way.
        ids += s(maker.fullExtensions().at(i)->getValue()) + ";";
    }
    EXPECT_NE(std::string::npos, ids.find("1.3.6.1.4.1.7845.2.1.12.555"));
    EXPECT_EQ(std::string::npos, ids.find("1.3.6.1.4.1.7845.2.1.12.0;"));

    // A registered number is used as it is.
    EXPECT_EQ(0, maker.useProfileOrDefault(0));
    // Compared by pointer: for a registered number the maker goes back to the shared descriptor
    // and drops its renumbered copy.
    EXPECT_EQ(registered, maker.profile());
}

// Follows the identifier to the end: it is read back from the finished request and not from the
// maker, once for the registered default and once for a renumbered copy.
TEST_F(RequestParams, RequestOfTheRenumberedDefaultCarriesItsIdentifier)
{
    struct Row
    {
        int id;
        const char* oid;
    };
    const Row rows[] = {
        {0, "1.3.6.1.4.1.7845.2.1.12.0"},
        {556, "1.3.6.1.4.1.7845.2.1.12.556"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        TCBaseRequestParamMaker m;
        ASSERT_EQ(0, m.useProfileOrDefault(r.id));
        ASSERT_EQ(0, m.setReqParams("COMMON_NAME=Owner"));
        std::unique_ptr<TKvo509Req> req = makeRequest(m);
        EXPECT_EQ(r.oid, s(req->getProfileIDStr()));
    }
}

TEST_F(RequestParams, RequiredAttributesOfARequest)
{
    struct Row
    {
        const char* name;
        const char* country;
        KvoStatus status;
    };
    const Row rows[] = {
        {"country given", "UA", 0},
        {"country missing", "", KVO_E_MISSING_PARAM},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCBaseRequestParamMaker source;
        ASSERT_EQ(0, source.setProfileID(0));
        ASSERT_EQ(0, source.setReqParams("COMMON_NAME=Test Owner;MAIL=a@b.ua"));
        // The profile already supplies "UA", so the row's value replaces it; the empty text is
        // what makes the required country missing.
        ASSERT_TRUE(source.addSubjectParameter("C", r.country));
        std::unique_ptr<TKvo509Req> req = makeRequest(source);
        // The check depends on the request leading back to its profile. Without one it answers 0,
        // as the end of this test shows, and the "country given" row would then pass without
        // having checked anything.
        ASSERT_EQ(getXProfileInt(0), req->profile());

        // Created after the request is built, so journal lines from building it cannot upset the
        // check that a complete request logs nothing.
        JournalRecorder journal;
        // This maker is given no profile or parameters. The address found in it below can
        // therefore only have come from the request being checked.
        TCBaseRequestParamMaker checker;
        EXPECT_EQ(r.status, checker.checkReqObligatoryPars(req.get(), false));
        EXPECT_EQ("a@b.ua", s(checker.editExtensions().findByPath("subjectAltName\\email")->Value()));
        if (r.status != 0) {
            // The line names the owner by the request's common name and the missing field by its
            // caption, not by the entry name C.
            EXPECT_EQ("Контроль заполнения полей атрибутов в запросе на сертификат ключей владельца \"Test "
                      "Owner\". "
                      "Не заполнены поля: \"Страна\"",
                      journal.text(KVO_E_MISSING_PARAM));
        } else {
            EXPECT_TRUE(journal.lines().empty());
        }
    }

    // A request without a profile is not checked.
    TCBaseRequestParamMaker bare;
    bare.nameList().addEntry("CN=No Profile");
    std::unique_ptr<TKvo509Req> plain = makeRequest(bare);
    EXPECT_EQ(nullptr, plain->profile());
    EXPECT_EQ(0, bare.checkReqObligatoryPars(plain.get(), false));
    EXPECT_EQ(0, bare.checkProfileExtsInReq(plain.get()));
}

// The extended key usage is taken out of a finished request, and a maker that starts empty must
// put it back using the profile the request names.
TEST_F(RequestParams, ProfileExtensionsAddedToARequest)
{
    TCBaseRequestParamMaker source;
    ASSERT_EQ(0, source.setProfileID(0));
    ASSERT_EQ(0, source.setReqParams("COMMON_NAME=Owner"));
    std::unique_ptr<TKvo509Req> req = makeRequest(source);
    TX509v3ExtList* exts = req->getExtList();
    ASSERT_NE(nullptr, exts);
    const int ekuNid = Kvo_OBJ_sn2nid("extendedKeyUsage");
    // Removal is asserted first, otherwise the final lookup would succeed on the extension the
    // request already had.
    ASSERT_TRUE(exts->delByNid(ekuNid));
    ASSERT_EQ(nullptr, exts->byNid(ekuNid));

    TCBaseRequestParamMaker checker;
    EXPECT_EQ(checker.fullExtensions().count(), 0);
    // The answer is the number of templates the checker has taken from the profile, so the two
    // counts must agree and be above 0.
    const int templates = checker.checkProfileExtsInReq(req.get());
    EXPECT_EQ(checker.fullExtensions().count(), templates);
    EXPECT_GT(templates, 0);
    // Uses the list pointer obtained before the check, so the extension has to be added to the
    // request's own list in place.
    EXPECT_NE(nullptr, exts->byNid(ekuNid));
}
