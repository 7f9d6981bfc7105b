// The parameter checker: descriptions read from JSON, the built-in description, the check of
// parameter texts, text delivery into caller buffers, and the C functions behind checker handles.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/journal.h>
#include <pkiapi/TCJSAPIParsChecker.h>
#include <pkiapi/TKvoP12APITemplate.h>
#include <pkiapi/kvo_pchk.h>
#include <pkicore/keys/TCNSBasicCSP.h>
#include <testsupport/code_page.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/softhsm.h>

namespace {

// The tests below count on what this template holds: profile 3 has five fields and a lifetime of
// 30 days, profile 7 a second field without a name, profile 9 no description, profile 11 a
// description without a caption. A change to the template changes the expected lists here.
const std::string kCheckerTemplate = KVO_TEST_DATA "/checker_template.pft";
// The key layer's template: profile 0 without a description, profile 5 with one that has no
// "fields", and three parameter entries.
const std::string kCoreTemplate = KVO_CRYPTO_TEMPLATE;

using testsupport::JournalRecorder;

// The string list's copy would hold plain strings, which at takes for parameters: refused.
static_assert(!std::is_copy_constructible_v<TCJSAPIParsChecker>);
static_assert(!std::is_copy_assignable_v<TCJSAPIParsChecker>);

// A checker made from a template file, destroyed with the test.
class Checker
{
public:
    // A constructor cannot use the ASSERT macros, which return from the function, so the status is
    // kept and a test asserts status() itself. A failed creation writes no handle, so handle_
    // stays 0 and the destructor has nothing to destroy.
    explicit Checker(const std::string& file) { status_ = Kvo_PCHK_CreateFromFile(&handle_, file.c_str()); }
    ~Checker()
    {
        if (handle_ != 0) {
            Kvo_PCHK_Destroy(handle_);
        }
    }
    // A copy would hold the same handle, and the second destructor would offer an already
    // destroyed one, which is answered with KVO_E_BAD_HANDLE.
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    uint32_t handle() const { return handle_; }
    KvoStatus status() const { return status_; }

    // what selects the fields: kRequired, kOptional, 3 for both in the order of the description, 0
    // for none. The call must succeed even when nothing is selected, so this helper does not suit
    // tests that expect a failure.
    std::string list(uint32_t what, char separator = ',') const
    {
        // Zeroed, so a call that writes nothing still yields a terminated, empty text rather than
        // stray bytes.
        char buf[1024] = {};
        uint32_t size = sizeof buf;
        EXPECT_EQ(Kvo_PCHK_GetParamList(handle_, buf, &size, what, separator), 0u);
        return buf;
    }
    // The status of a check and what the error buffer then holds.
    std::pair<KvoStatus, std::string> check(const char* text) const
    {
        char err[256] = {};
        const KvoStatus st = Kvo_PCHK_CheckParamString(handle_, text, err, sizeof err);
        // The pair takes err as a std::string, so the text is copied before the local buffer goes
        // out of scope.
        return {st, err};
    }

private:
    uint32_t handle_ = 0;
    KvoStatus status_ = 0;
};

// A buffer inside guard bytes: a write before or past the given room shows.
struct Guarded
{
    static constexpr std::size_t kGuard = 16;
    // The bytes are 16 guards, the room, then 16 guards again. For room 5 that makes 37 bytes: the
    // buffer starts at 16, the rear guard runs from 21 to 36.
    explicit Guarded(std::size_t room) : bytes(room + 2 * kGuard, '#') {}
    // Points into the vector for room 0 too, so "a buffer without room" can be told apart from "no
    // buffer", which the functions treat differently.
    char* buf() { return bytes.data() + kGuard; }
    // room must be the value given to the constructor, as it places the rear guard: for 5 the last
    // index read is 16 + 5 + 15 = 36, the end of the vector. A larger value would read past it. A
    // stray '#' written into a guard goes unnoticed.
    bool guardsIntact(std::size_t room) const
    {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (bytes[i] != '#' || bytes[kGuard + room + i] != '#') {
                return false;
            }
        }
        return true;
    }
    std::vector<char> bytes;
};

// Order matters, because the list is compared as one string. The short-buffer test also needs the
// first name to be COMMON_NAME: its 11 letters and a NUL fill a room of exactly 12.
const char* const kBuiltInNames = "COMMON_NAME,COUNTRY_NAME,GIVEN_NAME,LOCALITY_NAME,STATE_OR_PROVINCE_NAME,"
                                  "STREET_ADDRESS,POSTAL_ADDRESS,SURNAME,TITLE,ORGANIZATION_NAME,"
                                  "ORGANIZATIONAL_UNIT_NAME,POSTAL_CODE,DRFOU,EDRPOU,PASSPORT,MAIL,CARD_ID";

} // namespace

// ---- reading descriptions ------------------------------------------------------------------

TEST(ParamDescription, ReadsProfileAndFieldsInOrder)
{
    TCJSAPIParsChecker c;
    // "fields" sits deeper than the profile object's members; it is found depth first.
    const TCString json("{\"pf_X\":{\"caption\":\"Икс\",\"startKeysLifeDays\":30,\"id\":3,\"extra\":{"
                        "\"fields\":[{\"name\":\"A\",\"caption\":\"Первый\",\"default\":\"1\"},"
                        "{\"name\":\"B\",\"optional\":true}]}}}");
    ASSERT_EQ(c.setupParameterList(json), 0u);
    // The name is the key of the root object's member, not a value inside the profile; other tests
    // simply use "p".
    EXPECT_STREQ(c.name().c_str(), "pf_X");
    EXPECT_STREQ(c.caption().c_str(), "Икс");
    EXPECT_EQ(c.skLifeDays(), 30);
    ASSERT_EQ(c.count(), 2);
    EXPECT_STREQ(c.at(0)->c_str(), "A");
    EXPECT_STREQ(c.at(0)->caption().c_str(), "Первый");
    EXPECT_STREQ(c.at(0)->defValue().c_str(), "1");
    EXPECT_FALSE(c.at(0)->isOptional());
    EXPECT_STREQ(c.at(1)->c_str(), "B");
    EXPECT_TRUE(c.at(1)->isOptional());
    // A missing caption stays empty; the field's name is not put in its place.
    EXPECT_TRUE(c.at(1)->caption().isEmpty());
    // Names are looked up without regard to case; unknown names count as optional.
    EXPECT_EQ(c.byName(TCString("a")), c.at(0));
    // This is why a parameter text may hold names the description does not list: the check asks
    // only for fields known to be required, and "A" is one because it has no "optional" member.
    EXPECT_FALSE(c.isParamOptional(TCString("a")));
    EXPECT_TRUE(c.isParamOptional(TCString("NOT_LISTED")));
    // A profile without a lifetime gets 14 days.
    TCJSAPIParsChecker d;
    ASSERT_EQ(d.setupParameterList(TCString("{\"p\":{\"fields\":[{\"name\":\"A\"}]}}")), 0u);
    EXPECT_EQ(d.skLifeDays(), 14);
    EXPECT_TRUE(d.caption().isEmpty());
}

TEST(ParamDescription, OptionalFlagWords)
{
    // The value may be a JSON boolean or a string word, whose case does not matter in the words
    // tried here. The number 1 and the empty string do not count as true, so such a field stays
    // required, the stricter reading.
    const struct
    {
        const char* value;
        bool optional;
    } rows[] = {
        {"true", true},   {"\"TRUE\"", true}, {"\"t\"", true}, {"\"Y\"", true}, {"\"yes\"", true},
        {"false", false}, {"\"no\"", false},  {"1", false},    {"\"\"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        TCJSAPIParsChecker c;
        // value goes into the JSON as it stands, so the table carries its own quotes: the row
        // "true" gives the JSON literal, the row with inner quotes gives the string "TRUE".
        const std::string json =
            std::string("{\"p\":{\"fields\":[{\"name\":\"A\",\"optional\":") + row.value + "}]}}";
        ASSERT_EQ(c.setupParameterList(TCString(json.c_str())), 0u);
        EXPECT_EQ(c.at(0)->isOptional(), row.optional);
    }
}

TEST(ParamDescription, BadDescriptionsAreRefusedAndJournalled)
{
    // The brackets balance, 600 opened and 600 closed, so the text is well-formed JSON and only
    // its depth can be the reason for refusing it.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const struct
    {
        const char* name;
        std::string json;
        // Some rows give just a fragment of the message, so it is looked for inside the journalled
        // text. The spelling has to match the parser's message exactly.
        const char* journal;
        int kept; // parameters left in the list
    } rows[] = {
        {"not JSON", "profile", "Ошибка разбора описателя параметров профиля!", 0},
        {"unclosed object", "{\"p\":{\"fields\":[", "Ошибка разбора описателя параметров профиля!", 0},
        {"empty text", "", "Ошибка разбора описателя параметров профиля!", 0},
        {"root without member", "{}", "Ошибка разбора описателя параметров профиля!", 0},
        {"nested too deep", "{\"p\":" + deep + "}", "Ошибка разбора описателя параметров профиля!", 0},
        {"no fields", "{\"p\":{\"caption\":\"x\"}}", "отсутствует список полей \"fields\"!", 0},
        {"fields spelt otherwise", "{\"p\":{\"Fields\":[{\"name\":\"A\"}]}}", "отсутствует список полей", 0},
        {"element without name",
         "{\"p\":{\"fields\":[{\"name\":\"A\"},{\"caption\":\"c\"},{\"name\":\"B\"}]}}",
         "Ошибка разбора элемента масива параметров описателя профиля!", 1},
        {"element with an empty name", "{\"p\":{\"fields\":[{\"name\":\"\"}]}}", "элемента масива", 0},
        {"element not an object", "{\"p\":{\"fields\":[\"A\"]}}", "элемента масива", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new recorder for each row, so that a message journalled for one row cannot satisfy the
        // next.
        JournalRecorder journal;
        TCJSAPIParsChecker c;
        EXPECT_EQ(c.setupParameterList(TCString(row.json.c_str())), KVO_E_PARSE);
        EXPECT_TRUE(journal.has(KVO_E_PARSE, row.journal));
        // A failed read is not rolled back. In "element without name" A is already in the list
        // when the second element fails and B is not reached, so one parameter is left. Callers
        // must go by the status, not by the count.
        EXPECT_EQ(c.count(), row.kept);
    }
}

// ---- the built-in description --------------------------------------------------------------

TEST(ParamChecker, BuiltInDescriptionForAProfileWithoutOne)
{
    Checker c(kCoreTemplate);
    ASSERT_EQ(c.status(), 0u);
    // Profile 7 has no record in the template at all, profile 0 a record without a description.
    for (const int profile : {7, 0}) {
        SCOPED_TRACE(profile);
        // A warning, not a failure: the status is non-zero, yet the built-in description is loaded
        // and the getters below answer from it. Code that takes every non-zero status for an error
        // would wrongly stop here.
        ASSERT_EQ(Kvo_PCHK_SetProfileID(c.handle(), profile), KVO_W_DEFAULT_DESCR);
        int32_t days = 0;
        ASSERT_EQ(Kvo_PCHK_GetProfileStartKeysLifeDays(c.handle(), &days), 0u);
        EXPECT_EQ(days, 14);
        EXPECT_EQ(c.list(3), kBuiltInNames);
        EXPECT_EQ(c.list(TCJSAPIParsChecker::kRequired), "COUNTRY_NAME");
        char buf[64] = {};
        // COUNTRY_NAME is the one required field and has a default, but the check does not fill it
        // in: a text without the country is still refused, as the table of parameter texts shows.
        ASSERT_EQ(Kvo_PCHK_GetParamDefaultValue(c.handle(), "country_name", buf, sizeof buf), 0u);
        EXPECT_STREQ(buf, "ua");
        ASSERT_EQ(Kvo_PCHK_GetParamCaption(c.handle(), "COUNTRY_NAME", buf, sizeof buf), 0u);
        EXPECT_STREQ(buf, "Страна");
        ASSERT_EQ(Kvo_PCHK_GetParamCaption(c.handle(), "POSTAL_ADDRESS", buf, sizeof buf), 0u);
        // Both spaces between the words belong to the expected caption; reducing them to one
        // breaks the comparison.
        EXPECT_STREQ(buf, "Почовый  адрес");
    }
    // Asking again for the loaded profile changes nothing and is no longer a warning.
    EXPECT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 0), 0u);
}

TEST(ParamChecker, OwnDescriptionsOfTheTemplate)
{
    Checker c(kCheckerTemplate);
    ASSERT_EQ(c.status(), 0u);
    ASSERT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 3), 0u);
    int32_t days = 0;
    ASSERT_EQ(Kvo_PCHK_GetProfileStartKeysLifeDays(c.handle(), &days), 0u);
    EXPECT_EQ(days, 30);
    EXPECT_EQ(c.list(TCJSAPIParsChecker::kRequired), "COMMON_NAME,STATE_OR_PROVINCE_NAME");
    EXPECT_EQ(c.list(TCJSAPIParsChecker::kOptional, ';'), "LOCALITY_NAME;EDRPOU;MAIL");
    // Selecting nothing is no error: list() expects status 0 and the text is empty.
    EXPECT_EQ(c.list(0), "");
    char buf[64] = {};
    ASSERT_EQ(Kvo_PCHK_GetParamDefaultValue(c.handle(), "EDRPOU", buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "00032129");

    // Profile 7's second field has no name: the load fails, no profile counts as loaded, the
    // field read before it stays.
    {
        JournalRecorder journal;
        EXPECT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 7), KVO_E_PARSE);
        EXPECT_TRUE(journal.has(KVO_E_PARSE, "элемента масива"));
    }
    // The getters go on answering after the failed load, with what was read before the bad field.
    // A checker that has never loaded a profile answers KVO_E_NOT_INITIALIZED instead.
    EXPECT_EQ(c.list(3), "TITLE");
    EXPECT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 7), KVO_E_PARSE); // tried again, not taken as loaded
    EXPECT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 3), 0u);
    // The new load replaces the list rather than adding to it; otherwise the leftover TITLE would
    // still show here.
    EXPECT_EQ(c.list(3), "COMMON_NAME,LOCALITY_NAME,STATE_OR_PROVINCE_NAME,EDRPOU,MAIL");

    // The key layer's profile 5 carries a description without "fields".
    Checker core(kCoreTemplate);
    // A description without "fields" is an error and does not fall back to the built-in one. Only
    // a profile with no description at all gets that, with KVO_W_DEFAULT_DESCR.
    EXPECT_EQ(Kvo_PCHK_SetProfileID(core.handle(), 5), KVO_E_PARSE);
}

// ---- checking parameter texts --------------------------------------------------------------

TEST(ParamChecker, ParameterTextsAgainstTheBuiltInDescription)
{
    Checker c(kCoreTemplate);
    ASSERT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 0), KVO_W_DEFAULT_DESCR);
    // What err holds depends on the status: the name of the field for a missing parameter, the
    // whole offending line for bad structure, nothing for a pass. "COUNTRY_NAME=ua;=ua" splits
    // into two lines, and the second, "=ua", comes back as it stands. A line is split at its first
    // '=', so "COUNTRY_NAME=a=b" has the value "a=b".
    const struct
    {
        const char* name;
        const char* text;
        KvoStatus status;
        const char* err;
    } rows[] = {
        {"country given", "COMMON_NAME=Петренко;COUNTRY_NAME=UA", 0, ""},
        {"names ignore case", "country_name=ua", 0, ""},
        {"line feeds separate too", "COMMON_NAME=x\nCOUNTRY_NAME=ua\n", 0, ""},
        {"unknown names pass", "FAVOURITE_COLOUR=green;COUNTRY_NAME=ua", 0, ""},
        {"optional field left empty", "COMMON_NAME=;COUNTRY_NAME=ua", 0, ""},
        {"value holding '='", "COUNTRY_NAME=a=b", 0, ""},
        {"country missing", "COMMON_NAME=Петренко", KVO_E_MISSING_PARAM, "COUNTRY_NAME"},
        {"country empty", "COUNTRY_NAME=;COMMON_NAME=x", KVO_E_MISSING_PARAM, "COUNTRY_NAME"},
        {"separators only", ";;\n;\n", KVO_E_MISSING_PARAM, "COUNTRY_NAME"},
        {"empty text", "", KVO_E_MISSING_PARAM, "COUNTRY_NAME"},
        {"line starting with '='", "COUNTRY_NAME=ua;=ua", KVO_E_BAD_STRUCTURE, "=ua"},
        {"line without '='", "COUNTRY_NAME=ua;COMMON_NAME", KVO_E_BAD_STRUCTURE, "COMMON_NAME"},
        {"blank name", "  =x;COUNTRY_NAME=ua", KVO_E_BAD_STRUCTURE, "  =x"},
        // A carriage return before a line feed ends the line with it: an empty line between two
        // was a line without a name, and a required value of only that return counted as given.
        {"CR LF line ends", "COMMON_NAME=x\r\n\r\nCOUNTRY_NAME=ua\r\n", 0, ""},
        {"CR LF after an empty value", "COUNTRY_NAME=\r\nCOMMON_NAME=x\r\n", KVO_E_MISSING_PARAM,
         "COUNTRY_NAME"},
        {"lone carriage return is text", "COUNTRY_NAME=ua;\r;", KVO_E_BAD_STRUCTURE, "\r"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [st, err] = c.check(row.text);
        EXPECT_EQ(st, row.status);
        EXPECT_EQ(err, row.err);
    }
    // A missing parameter is journalled with its caption.
    JournalRecorder journal;
    // A null text counts as an empty one: no lines, so the required country is missing.
    EXPECT_EQ(c.check(nullptr).first, KVO_E_MISSING_PARAM);
    // The two reports differ on purpose of use: the error buffer gets the field's name,
    // COUNTRY_NAME, while the journal gets its caption for a reader.
    EXPECT_TRUE(journal.has(KVO_E_MISSING_PARAM, "не задан обязательный параметр \"Страна\"!"));
}

TEST(ParamChecker, KievMakesTheRegionOptional)
{
    KVO_NEEDS_CP1251_LITERALS();
    Checker c(kCheckerTemplate);
    ASSERT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 3), 0u);
    // Profile 3 requires STATE_OR_PROVINCE_NAME, but a capital in LOCALITY_NAME lifts that. The
    // comparison ignores case and the spaces around the value, so " Kyiv " counts. With several
    // cities the first decides: "Kiev" then "Львів" passes without a region, the reverse order
    // does not.
    const struct
    {
        const char* name;
        const char* text;
        KvoStatus status;
    } rows[] = {
        {"capital in Ukrainian", "COMMON_NAME=x;LOCALITY_NAME=Київ", 0},
        {"capital in Russian, upper case", "COMMON_NAME=x;locality_name=КИЕВ", 0},
        {"capital in Latin letters", "COMMON_NAME=x;LOCALITY_NAME= Kyiv ", 0},
        {"another city", "COMMON_NAME=x;LOCALITY_NAME=Львів", KVO_E_MISSING_PARAM},
        {"no city", "COMMON_NAME=x", KVO_E_MISSING_PARAM},
        {"empty city", "COMMON_NAME=x;LOCALITY_NAME=", KVO_E_MISSING_PARAM},
        {"first city decides (capital)", "COMMON_NAME=x;LOCALITY_NAME=Kiev;LOCALITY_NAME=Львів", 0},
        {"first city decides (other)", "COMMON_NAME=x;LOCALITY_NAME=Львів;LOCALITY_NAME=Kiev",
         KVO_E_MISSING_PARAM},
        {"region given", "COMMON_NAME=x;LOCALITY_NAME=Львів;STATE_OR_PROVINCE_NAME=Львівська", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [st, err] = c.check(row.text);
        EXPECT_EQ(st, row.status);
        // Each row gives COMMON_NAME, the other required field of profile 3, so the region is the
        // only name that can be reported. A new row without COMMON_NAME would not fit this
        // comparison.
        EXPECT_EQ(err, row.status == 0 ? "" : "STATE_OR_PROVINCE_NAME");
    }
}

TEST(ParamChecker, ErrorBufferIsBoundedAndMayBeMissing)
{
    Checker c(kCoreTemplate);
    ASSERT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 0), KVO_W_DEFAULT_DESCR);
    // No error buffer: the status alone.
    EXPECT_EQ(Kvo_PCHK_CheckParamString(c.handle(), "COMMON_NAME=x", nullptr, 100), KVO_E_MISSING_PARAM);
    // The text lacks the country as well, yet the answer is bad structure: a malformed line is
    // reported ahead of a missing parameter.
    EXPECT_EQ(Kvo_PCHK_CheckParamString(c.handle(), "=x", nullptr, 0), KVO_E_BAD_STRUCTURE);
    // Room 0: nothing written, not even before the buffer.
    Guarded none(0);
    EXPECT_EQ(Kvo_PCHK_CheckParamString(c.handle(), "COMMON_NAME=x", none.buf(), 0), KVO_E_MISSING_PARAM);
    EXPECT_TRUE(none.guardsIntact(0));
    // Room 5: the name cut to four characters and ended.
    Guarded small(5);
    // Cutting the name does not change the status; it stays KVO_E_MISSING_PARAM. A caller
    // therefore learns nothing about the cut and has to bring enough room for the longest name.
    EXPECT_EQ(Kvo_PCHK_CheckParamString(c.handle(), "COMMON_NAME=x", small.buf(), 5), KVO_E_MISSING_PARAM);
    EXPECT_STREQ(small.buf(), "COUN");
    EXPECT_TRUE(small.guardsIntact(5));
}

TEST(ParamChecker, ClientTextIsNeverAJournalFormat)
{
    // A caption with conversions would read arguments that are not there if it were the format.
    TCJSAPIParsChecker c;
    // In a printf-style format %s and %n would take pointers from arguments nobody passed, and %n
    // would write through one. The caption must reach the journal as an argument, so its
    // conversions come out unchanged in the message.
    ASSERT_EQ(
        c.setupParameterList(TCString("{\"p\":{\"fields\":[{\"name\":\"A\",\"caption\":\"%s%n%x\"}]}}")), 0u);
    JournalRecorder journal;
    // B is not in the description and passes; A is required and not given, so its caption ends up
    // in the journal.
    EXPECT_EQ(c.checkParamString("B=1", nullptr, 0), KVO_E_MISSING_PARAM);
    EXPECT_TRUE(journal.has(KVO_E_MISSING_PARAM, "\"%s%n%x\"!"));
}

// ---- delivering texts ----------------------------------------------------------------------

TEST(ParamChecker, CopyStringRules)
{
    const TCString text("ABCDEF"); // 6 characters
    // size is the room including the NUL on the way in. On the way out it depends on the case: 7
    // when only the length is asked, 6 after a full copy (without the NUL), and the unchanged room
    // when the buffer is too small. After a short copy the needed room therefore has to be asked
    // for separately, with a null buffer.
    const struct
    {
        const char* name;
        bool withBuf;
        bool withSize;
        unsigned size;
        KvoStatus status;
        unsigned sizeAfter;
        const char* copied;
    } rows[] = {
        {"length asked", false, true, 0, 0, 7, nullptr},
        {"neither buffer nor size", false, false, 0, KVO_E_MISSING_PARAM, 0, nullptr},
        {"room 0 writes nothing", true, true, 0, KVO_E_BUFFER_TOO_SMALL, 0, nullptr},
        {"room 1", true, true, 1, KVO_E_BUFFER_TOO_SMALL, 1, ""},
        {"one short", true, true, 6, KVO_E_BUFFER_TOO_SMALL, 6, "ABCDE"},
        {"exact room", true, true, 7, 0, 6, "ABCDEF"},
        {"more room", true, true, 50, 0, 6, "ABCDEF"},
        {"room not stated", true, false, 0, 0, 0, "ABCDEF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without a size pointer copyString cannot know the room and copies the whole text, so the
        // buffer must hold all of it: 6 characters and the NUL make 7.
        const std::size_t room = row.withSize ? row.size : 7;
        Guarded g(room);
        unsigned size = row.size;
        EXPECT_EQ(TCJSAPIParsChecker::copyString(text, row.withBuf ? g.buf() : nullptr,
                                                 row.withSize ? &size : nullptr),
                  row.status);
        if (row.withSize) {
            EXPECT_EQ(size, row.sizeAfter);
        }
        EXPECT_TRUE(g.guardsIntact(room));
        if (row.copied != nullptr) {
            EXPECT_STREQ(g.buf(), row.copied);
        } else if (row.withBuf) {
            // Reached just for the row with room 0, where buf()[0] is already the first byte of
            // the rear guard; the read stays inside the vector.
            EXPECT_EQ(g.buf()[0], '#');
        }
    }
}

TEST(ParamChecker, ParameterListDelivery)
{
    Checker c(kCoreTemplate);
    ASSERT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 0), KVO_W_DEFAULT_DESCR);
    const uint32_t length = static_cast<uint32_t>(std::strlen(kBuiltInNames));
    uint32_t size = 0;
    ASSERT_EQ(Kvo_PCHK_GetParamList(c.handle(), nullptr, &size, 3, ','), 0u);
    // A length query counts the NUL, while the successful copy at the end of this test reports the
    // length without it.
    EXPECT_EQ(size, length + 1);
    EXPECT_EQ(Kvo_PCHK_GetParamList(c.handle(), nullptr, nullptr, 3, ','), KVO_E_MISSING_PARAM);
    // Short: cut, room kept.
    Guarded g(12);
    size = 12;
    EXPECT_EQ(Kvo_PCHK_GetParamList(c.handle(), g.buf(), &size, 3, ','), KVO_E_BUFFER_TOO_SMALL);
    // size keeps the room that was given and does not become the needed one. A caller that wants
    // to retry has to ask with a null buffer first.
    EXPECT_EQ(size, 12u);
    EXPECT_STREQ(g.buf(), "COMMON_NAME");
    EXPECT_TRUE(g.guardsIntact(12));
    // Room 0: nothing written at all (the emptying of the buffer included).
    Guarded none(0);
    size = 0;
    EXPECT_EQ(Kvo_PCHK_GetParamList(c.handle(), none.buf(), &size, 3, ','), KVO_E_BUFFER_TOO_SMALL);
    EXPECT_TRUE(none.guardsIntact(0));
    // Enough: the length without the NUL comes back.
    std::vector<char> all(length + 1);
    size = length + 1;
    ASSERT_EQ(Kvo_PCHK_GetParamList(c.handle(), all.data(), &size, 3, ','), 0u);
    EXPECT_EQ(size, length);
    EXPECT_STREQ(all.data(), kBuiltInNames);
}

TEST(ParamChecker, CaptionAndDefaultGetters)
{
    // The cut rows count bytes. In code page 1251 a letter takes one byte, so room 4 holds "Фам"
    // and a NUL; in UTF-8 each of these letters takes two bytes and the cut would fall inside the
    // second.
    KVO_NEEDS_CP1251_LITERALS();
    Checker c(kCoreTemplate);
    ASSERT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 0), KVO_W_DEFAULT_DESCR);
    using Getter = KvoStatus (*)(uint32_t, const char*, char*, uint32_t);
    // Here the room is passed by value and cannot carry a length back. A text that is cut still
    // gives status 0, unlike the parameter list, which reports KVO_E_BUFFER_TOO_SMALL. An empty
    // default is KVO_E_MISSING_PARAM, which tells it from an unknown name, KVO_E_NO_ITEM_CLASS.
    const struct
    {
        const char* name;
        Getter getter;
        const char* param;
        uint32_t size;
        KvoStatus status;
        const char* out;
    } rows[] = {
        {"caption", Kvo_PCHK_GetParamCaption, "SURNAME", 32, 0, "Фамилия"},
        {"caption cut", Kvo_PCHK_GetParamCaption, "SURNAME", 4, 0, "Фам"},
        {"caption into room 1", Kvo_PCHK_GetParamCaption, "SURNAME", 1, 0, ""},
        {"caption of unknown name", Kvo_PCHK_GetParamCaption, "NOPE", 32, KVO_E_NO_ITEM_CLASS, ""},
        {"caption of null name", Kvo_PCHK_GetParamCaption, nullptr, 32, KVO_E_NO_ITEM_CLASS, ""},
        {"default", Kvo_PCHK_GetParamDefaultValue, "COUNTRY_NAME", 32, 0, "ua"},
        {"default cut", Kvo_PCHK_GetParamDefaultValue, "COUNTRY_NAME", 2, 0, "u"},
        {"empty default", Kvo_PCHK_GetParamDefaultValue, "SURNAME", 32, KVO_E_MISSING_PARAM, ""},
        {"default of unknown name", Kvo_PCHK_GetParamDefaultValue, "NOPE", 32, KVO_E_NO_ITEM_CLASS, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Guarded g(row.size);
        EXPECT_EQ(row.getter(c.handle(), row.param, g.buf(), row.size), row.status);
        // The buffer was filled with '#', so an empty text in the failing rows shows that the
        // getter ends the buffer even when it has nothing to deliver.
        EXPECT_STREQ(g.buf(), row.out);
        EXPECT_TRUE(g.guardsIntact(row.size));
    }
    // Room 0 writes nothing (it used to write before the buffer); no buffer is refused.
    for (const Getter getter : {Getter(Kvo_PCHK_GetParamCaption), Getter(Kvo_PCHK_GetParamDefaultValue)}) {
        Guarded none(0);
        // Room 0 cannot take even a NUL and is refused, whereas room 1 above succeeds with an
        // empty text.
        EXPECT_EQ(getter(c.handle(), "COUNTRY_NAME", none.buf(), 0), KVO_E_BUFFER_TOO_SMALL);
        EXPECT_TRUE(none.guardsIntact(0));
        EXPECT_EQ(getter(c.handle(), "COUNTRY_NAME", nullptr, 10), KVO_E_MISSING_PARAM);
    }
}

TEST(ParamChecker, ParameterInformationRecord)
{
    TCJSAPIParsChecker c;
    // The caption is longer than its place in the record and gets cut; the default of 128
    // characters is the longest that fits whole. Both edges are tested with one field.
    const std::string longCaption(200, 'c');
    const std::string json = "{\"p\":{\"fields\":[{\"name\":\"LONG\",\"caption\":\"" + longCaption +
                             "\",\"default\":\"" + std::string(128, 'd') +
                             "\",\"optional\":true},"
                             "{\"name\":\"REQ\",\"caption\":\"Обязательный\",\"default\":\"v\"}]}}";
    ASSERT_EQ(c.setupParameterList(TCString(json.c_str())), 0u);

    TKvoParameterInfo info;
    // The fill makes untouched bytes visible: what still reads 0xAA afterwards was not written by
    // the call.
    std::memset(&info, 0xAA, sizeof info);
    ASSERT_EQ(c.getParameterInfo(&info, "long"), 0u);
    const auto* raw = reinterpret_cast<const uint8_t*>(&info);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(raw[i], 0xAA) << "byte " << i << " belongs to the caller";
    }
    // Offset 4 holds the flags: 01 00 00 00 for an optional field, four zero bytes for a required
    // one.
    EXPECT_EQ(raw[4], 0x01);
    EXPECT_EQ(raw[5] | raw[6] | raw[7], 0);
    // The string is read up to its first NUL, so equality shows both the cut from 200 to 128
    // characters and the end at offset 8 + 128 = 136. The default follows at 137 and ends at 137 +
    // 128 = 265.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 8)), std::string(128, 'c'));
    EXPECT_EQ(raw[136], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 137)), std::string(128, 'd'));
    EXPECT_EQ(raw[265], 0);
    EXPECT_EQ(raw[266], 0);

    ASSERT_EQ(c.getParameterInfo(&info, "REQ"), 0u);
    // raw still points at the same record, now filled a second time. The flag left by the optional
    // field must be cleared, and the shorter texts must be ended anew over the long ones.
    EXPECT_EQ(raw[4] | raw[5] | raw[6] | raw[7], 0);
    EXPECT_STREQ(info.caption, "Обязательный");
    EXPECT_STREQ(info.defValue, "v");

    EXPECT_EQ(c.getParameterInfo(&info, "NOPE"), KVO_E_NO_ITEM_CLASS);
    EXPECT_EQ(c.getParameterInfo(nullptr, "REQ"), KVO_E_MISSING_PARAM);
}

TEST(ParamChecker, NothingLoadedYet)
{
    // Creating a checker only reads the template. Until Kvo_PCHK_SetProfileID loads a profile, the
    // handle is valid but the getters and the check have no description to work on.
    Checker c(kCheckerTemplate);
    ASSERT_EQ(c.status(), 0u);
    char buf[32] = "x";
    uint32_t size = sizeof buf;
    int32_t days = 0;
    TKvoParameterInfo info{};
    EXPECT_EQ(Kvo_PCHK_GetParamList(c.handle(), buf, &size, 3, ','), KVO_E_NOT_INITIALIZED);
    // buf started as "x", so the list call emptied it although it failed.
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(Kvo_PCHK_GetParamCaption(c.handle(), "MAIL", buf, sizeof buf), KVO_E_NOT_INITIALIZED);
    EXPECT_EQ(Kvo_PCHK_GetParamDefaultValue(c.handle(), "MAIL", buf, sizeof buf), KVO_E_NOT_INITIALIZED);
    EXPECT_EQ(Kvo_PCHK_GetParameterInfo(c.handle(), "MAIL", &info), KVO_E_NOT_INITIALIZED);
    EXPECT_EQ(Kvo_PCHK_CheckParamString(c.handle(), "MAIL=x", buf, sizeof buf), KVO_E_NOT_INITIALIZED);
    EXPECT_EQ(Kvo_PCHK_GetProfileStartKeysLifeDays(c.handle(), &days), KVO_E_NOT_INITIALIZED);
}

// ---- handles and the template behind them --------------------------------------------------

TEST(ParamCheckerHandles, BadHandlesAreRefused)
{
    uint32_t destroyed = 0;
    ASSERT_EQ(Kvo_PCHK_CreateFromFile(&destroyed, kCheckerTemplate.c_str()), 0u);
    ASSERT_EQ(Kvo_PCHK_Destroy(destroyed), 0u);
    TCNSBasicCSP context; // a live handle of another kind
    char buf[32];
    uint32_t size = sizeof buf;
    int32_t days = 0;
    TKvoParameterInfo info{};
    // The lambdas bring calls of different signatures to one shape. The other arguments are filled
    // in, so that the handle is the one thing to refuse. The captured buffers are locals of this
    // test and outlive the table.
    const std::vector<std::pair<const char*, std::function<KvoStatus(uint32_t)>>> calls = {
        {"Destroy", [](uint32_t h) { return Kvo_PCHK_Destroy(h); }},
        {"SetProfileID", [](uint32_t h) { return Kvo_PCHK_SetProfileID(h, 0); }},
        {"CheckParamString",
         [&](uint32_t h) { return Kvo_PCHK_CheckParamString(h, "A=1", buf, sizeof buf); }},
        {"GetParamList", [&](uint32_t h) { return Kvo_PCHK_GetParamList(h, buf, &size, 3, ','); }},
        {"GetParamCaption", [&](uint32_t h) { return Kvo_PCHK_GetParamCaption(h, "A", buf, sizeof buf); }},
        {"GetParamDefaultValue",
         [&](uint32_t h) { return Kvo_PCHK_GetParamDefaultValue(h, "A", buf, sizeof buf); }},
        {"GetParameterInfo", [&](uint32_t h) { return Kvo_PCHK_GetParameterInfo(h, "A", &info); }},
        {"EnumProfiles",
         [](uint32_t h) {
             // The callback does nothing but has to be there: a null one is itself refused, with
             // KVO_E_MISSING_PARAM.
             return Kvo_PCHK_EnumProfiles(
                 h, [](uint32_t, int32_t, const char*, void*) { return 0; }, nullptr, 1);
         }},
        {"GetProfileStartKeysLifeDays",
         [&](uint32_t h) { return Kvo_PCHK_GetProfileStartKeysLifeDays(h, &days); }},
        {"GetDomainParameters",
         [&](uint32_t h) { return Kvo_PCHK_GetDomainParameters(h, 0, 0x20000, buf, &size); }},
    };
    // Four handles against ten calls give 40 refusals. The last handle carries the mark of the
    // checker's kind but names no checker, so looking at the mark alone is not enough to accept a
    // handle.
    const std::pair<const char*, uint32_t> handles[] = {
        {"null", 0u},
        {"destroyed checker", destroyed},
        {"container context", context.initHandle()},
        {"the kind mask alone", TKvoP12APITemplate::kKindTag},
    };
    for (const auto& [handleName, handle] : handles) {
        for (const auto& [callName, call] : calls) {
            SCOPED_TRACE(std::string(handleName) + " / " + callName);
            EXPECT_EQ(call(handle), KVO_E_BAD_HANDLE);
        }
    }
    // The context is untouched by having been offered as a checker.
    EXPECT_EQ(validateHKvo(context.initHandle()), &context);
}

TEST(ParamCheckerHandles, CreateFailuresKeepNothing)
{
    const std::vector<uint8_t> core = testsupport::readBytes(kCoreTemplate);
    ASSERT_FALSE(core.empty());
    const std::vector<uint8_t> truncated(core.begin(), core.begin() + core.size() / 2);

    // A recognisable value, so that a failing call which writes to the handle, even a zero, is
    // noticed below.
    uint32_t handle = 0x1234;
    EXPECT_NE(Kvo_PCHK_Create(&handle, truncated.data(), static_cast<uint32_t>(truncated.size())), 0u);
    EXPECT_EQ(Kvo_PCHK_CreateFromFile(&handle, KVO_TEST_DATA "/no_such_template.pft"), KVO_E_READ);
    EXPECT_EQ(handle, 0x1234u) << "no handle is written on failure";
    EXPECT_EQ(Kvo_PCHK_Create(nullptr, core.data(), static_cast<uint32_t>(core.size())), KVO_E_MISSING_PARAM);
    EXPECT_EQ(Kvo_PCHK_CreateFromFile(nullptr, kCoreTemplate.c_str()), KVO_E_MISSING_PARAM);

    // From bytes, the same as from the file.
    ASSERT_EQ(Kvo_PCHK_Create(&handle, core.data(), static_cast<uint32_t>(core.size())), 0u);
    // The same answer as for the checker made from the file: profile 5 with its description
    // lacking "fields" was found in the decoded bytes.
    EXPECT_EQ(Kvo_PCHK_SetProfileID(handle, 5), KVO_E_PARSE);
    EXPECT_EQ(Kvo_PCHK_Destroy(handle), 0u);
    EXPECT_EQ(Kvo_PCHK_Destroy(handle), KVO_E_BAD_HANDLE);
}

TEST(ParamCheckerHandles, DecodingAgainEmptiesTheChecker)
{
    const std::vector<uint8_t> file = testsupport::readBytes(kCheckerTemplate);
    Checker c(kCheckerTemplate);
    ASSERT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 3), 0u);
    // A borrowed pointer to the object behind the handle. The handle still owns it and c destroys
    // it, so it must not be deleted here.
    TKvoP12APITemplate* object = TKvoP12APITemplate::fromHandle(c.handle());
    ASSERT_NE(object, nullptr);
    // Decodes into the existing object, so the handle stays valid while the loaded profile is
    // dropped. Without that reset the checker would go on serving fields of the earlier template.
    ASSERT_EQ(d2iP12Template(file.data(), static_cast<unsigned>(file.size()), object), 0u);
    EXPECT_EQ(object->checker().profileID(), -1);
    EXPECT_EQ(object->checker().count(), 0);
    // So the same profile loads again rather than being taken as the loaded one.
    EXPECT_EQ(Kvo_PCHK_SetProfileID(c.handle(), 3), 0u);
    EXPECT_EQ(object->checker().count(), 5);
}

TEST(ParamCheckerHandles, EnumeratesProfiles)
{
    KVO_NEEDS_CP1251_LITERALS();
    Checker c(kCheckerTemplate);
    struct Seen
    {
        uint32_t handle = 0;
        std::vector<std::pair<int, std::string>> profiles;
        // -1 never equals the number of profiles seen, so by default the callback lets the
        // enumeration run to its end.
        int stopAfter = -1;
    };
    // A lambda without captures converts to the plain function pointer the C interface takes; the
    // test's state travels through user, which must point to a Seen.
    const TKvoEnumProfilesCbk collect = [](uint32_t h, int32_t id, const char* caption,
                                           void* user) -> int32_t {
        auto* seen = static_cast<Seen*>(user);
        seen->handle = h;
        // The caption is copied into a std::string, so nothing here depends on the pointer after
        // the callback returns.
        seen->profiles.emplace_back(id, caption);
        return static_cast<int>(seen->profiles.size()) == seen->stopAfter ? 77 : 0;
    };
    using List = std::vector<std::pair<int, std::string>>;

    // Without all: profiles whose description names a caption, profile 0 never.
    Seen some;
    ASSERT_EQ(Kvo_PCHK_EnumProfiles(c.handle(), collect, &some, 0), 0u);
    EXPECT_EQ(some.handle, c.handle());
    // Profile 7 is listed although loading it fails with KVO_E_PARSE: the enumeration needs the
    // caption and does not check the fields.
    EXPECT_EQ(some.profiles, (List{{3, "Банковский"}, {7, "Седьмой"}}));

    // With all: profiles without a description too, under their own captions (from UTF-8); still
    // not profile 11, whose description has no caption.
    Seen all;
    ASSERT_EQ(Kvo_PCHK_EnumProfiles(c.handle(), collect, &all, 1), 0u);
    EXPECT_EQ(all.profiles,
              (List{{0, "Основний профіль"}, {3, "Банковский"}, {7, "Седьмой"}, {9, "Профіль 9"}}));

    // A non-zero callback result ends the enumeration and is returned.
    Seen stopped;
    stopped.stopAfter = 2;
    // With stopAfter 2 the second call returns 77, so two of the four profiles are seen. The
    // callback's result and the function's own statuses share one return value; a callback should
    // pick numbers that its caller can tell from them.
    EXPECT_EQ(Kvo_PCHK_EnumProfiles(c.handle(), collect, &stopped, 1), 77u);
    EXPECT_EQ(stopped.profiles.size(), 2u);

    EXPECT_EQ(Kvo_PCHK_EnumProfiles(c.handle(), nullptr, nullptr, 1), KVO_E_MISSING_PARAM);

    // The key layer's template: profile 5's description is listed although it has no "fields"
    // (its first member is "caption" itself, which names the caption).
    Checker core(kCoreTemplate);
    Seen coreSome;
    ASSERT_EQ(Kvo_PCHK_EnumProfiles(core.handle(), collect, &coreSome, 0), 0u);
    EXPECT_EQ(coreSome.profiles, (List{{5, "Профіль 5"}}));
}

TEST(ParamCheckerHandles, DomainParametersForTokens)
{
    Checker c(kCoreTemplate);
    // Entry 1 (curve 431) signs for profile 5; key agreement falls back to entry 0 (curve 257).
    const std::vector<uint8_t> curve431 = {0x30, 0x0F, 0x06, 0x0D, 0x2A, 0x86, 0x24, 0x02, 0x01,
                                           0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x02, 0x09};
    std::vector<uint8_t> curve257 = curve431;
    // The two expected encodings have the same 17 bytes but for the last, so comparing sizes alone
    // would not tell which curve was chosen.
    curve257.back() = 0x06;
    uint32_t size = 0;
    ASSERT_EQ(Kvo_PCHK_GetDomainParameters(c.handle(), 5, 0x20000, nullptr, &size), 0u);
    EXPECT_EQ(size, curve431.size());
    std::vector<uint8_t> out(size);
    ASSERT_EQ(Kvo_PCHK_GetDomainParameters(c.handle(), 5, 0x20000, out.data(), &size), 0u);
    EXPECT_EQ(out, curve431);
    // size still holds 17 from the call before and serves as the room here; that is enough because
    // both encodings are equally long.
    ASSERT_EQ(Kvo_PCHK_GetDomainParameters(c.handle(), 5, 0x10000, out.data(), &size), 0u);
    EXPECT_EQ(out, curve257);
    size = 3;
    EXPECT_EQ(Kvo_PCHK_GetDomainParameters(c.handle(), 5, 0x20000, out.data(), &size),
              KVO_E_BUFFER_TOO_SMALL);
    // Unlike the text getters, a short buffer here gets the needed size back, 17 in place of 3, so
    // the caller can retry without a separate query.
    EXPECT_EQ(size, curve431.size());
    // Room and buffer are sufficient again, so the refusal comes from the usage value 0, which
    // selects neither signing nor key agreement.
    EXPECT_EQ(Kvo_PCHK_GetDomainParameters(c.handle(), 5, 0, out.data(), &size), KVO_E_MISSING_PARAM);
}
