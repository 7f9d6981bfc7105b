// Edit entries: the type table and name syntax, set values, dates and times in two time zones,
// the required-value check with the capital rule, typed access under presence masks, and the
// list operations (add, delete, paths, one-line texts).
#include <cstdint>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include <baselib/TCFlags.h>
#include <baselib/TCStringList.h>
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>
#include <testsupport/tz_scope.h>

namespace {

// Takes the length from the string itself, so a zero byte inside the text would take part in the
// comparison.
std::string s(const TCString& t)
{
    return std::string(t.c_str(), t.length());
}

// Builds a string from a literal that is UTF-8 whatever the source encoding, which keeps the
// Cyrillic rows independent of compiler settings.
TCString cp(const char8_t* utf8)
{
    TCString t;
    t.fromUtf8(reinterpret_cast<const char*>(utf8));
    return t;
}

// Puts commas between items only, so an empty list gives an empty string, the form in which the
// rows below say that nothing is missing.
std::string joined(const TCStringList& l)
{
    std::string out;
    for (int i = 0; i < l.count(); ++i) {
        out += (i ? "," : "");
        out += l.at(i)->c_str();
    }
    return out;
}

} // namespace

TEST(EditsEntry, TypeTableAndNameSyntax)
{
    // Type names match in any case, and an empty or unknown name gives xvtUndef. The reverse
    // lookup answers an unknown number with "undef", not with a null pointer.
    EXPECT_EQ(xvtSet, xvtByName("SeT"));
    EXPECT_EQ(xvtBinFile, xvtByName("binfile"));
    EXPECT_EQ(xvtUndef, xvtByName(""));
    EXPECT_EQ(xvtUndef, xvtByName("text"));
    EXPECT_STREQ("datetime", xvtByType(5));
    EXPECT_STREQ("undef", xvtByType(42));

    // After the question mark, "~" allows an empty value, "#" disables the entry, and the rest is
    // the type. So "d?#date" is a disabled date that must be filled, while a line without a type
    // may stay empty, with or without "~".
    struct Row
    {
        const char* text;
        const char* name;
        int type;
        bool canEmpty;
        bool enabled;
    };
    const Row rows[] = {
        {"email", "email", xvtUndef, true, true},    {"email?str", "email", xvtStr, false, true},
        {"email?~str", "email", xvtStr, true, true}, {"email?~#str", "email", xvtStr, true, false},
        {"CN?~", "CN", xvtUndef, true, true},        {"d?#date", "d", xvtDate, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TCXEditsEntry e(r.text);
        EXPECT_EQ(r.name, s(e));
        EXPECT_EQ(r.type, e.getValueType());
        EXPECT_EQ(r.canEmpty, e.canEmpty());
        EXPECT_EQ(r.enabled, e.enabled());
        // Parsing the line assigns no object number, even for a known attribute name such as CN.
        EXPECT_EQ(-1, e.getNid());
    }
    // At most 1023 characters of a name are kept.
    const std::string longName(2000, 'n');
    EXPECT_EQ(1023u, TCXEditsEntry(longName.c_str()).length());
}

TEST(EditsEntry, SetValuesAndCopies)
{
    TCXEditsEntry set("attrs?set");
    // Commas and semicolons both separate members, and blanks around them are dropped. Short names
    // such as cn are upper-cased while email stays as written, and getValue joins the members
    // again with commas.
    set.setValue(TCString("cn, o;ou,email"));
    ASSERT_NE(nullptr, set.subEntries());
    EXPECT_EQ(4, set.subEntries()->count());
    EXPECT_EQ("CN,O,OU,email", s(set.getValue()));

    TCXEditsEntry copy(set);
    EXPECT_EQ("CN,O,OU,email", s(copy.getValue()));
    EXPECT_EQ(xvtSet, copy.getValueType());

    set.clearValues(true);
    EXPECT_TRUE(set.isSimple());

    TCXEditsEntry mask("m");
    // A line break in the mask is stored as a single backslash.
    mask.setInputMask("99\n99");
    EXPECT_EQ("99\\99", s(mask.getInputMask()));
}

TEST(EditsEntry, DateTextsAndRanges)
{
    struct Row
    {
        const char* value;
        bool ok;
    };
    // The text is fourteen digits, year to second, and characters after them are ignored. The
    // refused rows each break one thing: length, a letter, month 13, day 0, hour 24, minute 60 or
    // second 60.
    const Row rows[] = {
        {"20240230000000", true}, // each field alone: 30 February passes
        {"2024123123595", false}, // 13 characters
        {"2024a231235959", false},   {"20241331000000", false}, {"20240100000000", false},
        {"20240101240000", false},   {"20240101006000", false}, {"20240101000060", false},
        {"20240101235959xyz", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        TCXEditsEntry e("d?datetime");
        e.setValue(TCString(r.value));
        short y = -1, mo = -1, d = -1, h = -1, mi = -1, sec = -1;
        EXPECT_EQ(r.ok, e.ymd(y, mo, d, h, mi, sec));
    }
}

// Dates are written from the local date and time of a time value; reading them back as UTC
// shifted every value by the zone's offset.
TEST(EditsEntry, DateTimeRoundTripInTwoZones)
{
    // UTC alone would hide a mix-up of local and universal time, because its offset is 0.
    for (const char* zone : {"UTC", "Europe/Kyiv"}) {
        SCOPED_TRACE(zone);
        TzScope tz(zone);
        // The last value is 2024-12-31 23:59:59 UTC, which is already 2025 in Kyiv, so the year
        // depends on the zone as well.
        const long times[] = {86400, 1700000000, 1719792000 /* summer */, 1735689599};
        for (const long t : times) {
            SCOPED_TRACE(t);
            TCXEditsEntry dt("x?datetime");
            ASSERT_TRUE(dt.setUxDateTime(t));
            EXPECT_EQ(14u, dt.Value().length());
            long back = 0;
            ASSERT_TRUE(dt.getUxDateTime(back));
            EXPECT_EQ(t, back);

            TCXEditsEntry d("x?date");
            ASSERT_TRUE(d.setUxDateTime(t));
            ASSERT_TRUE(d.getUxDateTime(back));
            // The last six of the fourteen digits are the time, which a date entry writes as
            // zeros.
            EXPECT_EQ(0, s(d.Value()).compare(8, 6, "000000"));
            std::tm local{};
            const time_t tt = t;
            localtime_r(&tt, &local);
            // A date reads back as its local midnight, so the expected value is t less the time of
            // day already passed. In Kyiv 1700000000 is 00:13:20, which takes off 800 seconds.
            EXPECT_EQ(t - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec), back);
        }
    }
    {
        TzScope tz("Europe/Kyiv");
        TCXEditsEntry dt("x?datetime");
        // Kyiv is two hours ahead in November, so 22:13:20 becomes 00:13:20 of the next day.
        ASSERT_TRUE(dt.setUxDateTime(1700000000)); // 2023-11-14 22:13:20 UTC
        EXPECT_EQ("20231115001320", s(dt.Value()));
    }
}

// The instant 0 is a date like any other: the conversion's 0 for "no such date" must not swallow
// it, and a date that does not exist must not come back as the instant 0.
TEST(EditsEntry, DateTimeAtTheStartOf1970Reads)
{
    // In a zone text such as "EET-2" the sign is reversed: it means two hours ahead of UTC. Local
    // 02:00 is therefore instant 0, and local midnight is -7200.
    struct Row
    {
        const char* name;
        const char* zone;
        const char* line;
        const char* value;
        bool read;
        long t;
    } const rows[] = {
        {"midnight, UTC", "UTC", "x?datetime", "19700101000000", true, 0},
        {"date only, UTC", "UTC", "x?date", "19700101000000", true, 0},
        {"a second later", "UTC", "x?datetime", "19700101000001", true, 1},
        {"a second earlier", "UTC", "x?datetime", "19691231235959", true, -1},
        {"local clock two hours ahead", "EET-2", "x?datetime", "19700101020000", true, 0},
        {"midnight two hours ahead", "EET-2", "x?datetime", "19700101000000", true, -7200},
        {"no such day", "UTC", "x?datetime", "19700231000000", false, 77},
        {"no such day, ahead", "EET-2", "x?date", "19700230000000", false, 77},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TzScope tz(r.zone);
        TCXEditsEntry e(r.line);
        e.setValue(TCString(r.value));
        // 77 is no expected result of a successful read, so finding it afterwards shows that a
        // failed read left the caller's variable alone.
        long t = 77;
        EXPECT_EQ(r.read, e.getUxDateTime(t));
        EXPECT_EQ(r.t, t);
    }
}

TEST(EditsEntry, TimesAndUnsupportedTypes)
{
    TCXEditsEntry tm("t?time");
    // 3661 seconds are 1 hour, 1 minute and 1 second. No zone is set here, so a time entry has to
    // treat the number as a plain time of day, without a zone shift.
    ASSERT_TRUE(tm.setUxDateTime(3661));
    EXPECT_EQ("010101", s(tm.Value()));
    long t = 0;
    ASSERT_TRUE(tm.getUxDateTime(t));
    EXPECT_EQ(3661, t);

    TCXEditsEntry dt("x?datetime");
    dt.setValue(TCString("keep"));
    // Setting 0 succeeds but writes nothing, so the old text stays. That text is no date, which
    // makes the read below fail without touching t.
    EXPECT_TRUE(dt.setUxDateTime(0));
    EXPECT_EQ("keep", s(dt.Value()));
    t = 77;
    EXPECT_FALSE(dt.getUxDateTime(t));
    EXPECT_EQ(77, t);

    TCXEditsEntry str("x?str");
    // Only date and time types convert; a string entry refuses both directions.
    EXPECT_FALSE(str.setUxDateTime(100000));
    EXPECT_FALSE(str.getUxDateTime(t));
    tm.setValue(TCString("01a101"));
    EXPECT_FALSE(tm.getUxDateTime(t));
}

TEST(EditsEntry, RequiredValuesAndTheCapital)
{
    struct Row
    {
        const char* name;
        const char8_t* l; // value of the required L entry
        bool filled;
        const char* missing;
    };
    // Blanks around the city are ignored and its case does not matter. A value of blanks alone is
    // not empty, so L is not reported, but it is not the capital either and ST stays missing.
    const Row rows[] = {
        {"capital in Cyrillic, any case and blanks", u8"  КИЇВ ", true, ""},
        {"capital in Latin", u8"Kyiv", true, ""},
        {"other city", u8"Lviv", false, "ST"},
        {"empty L is missing and keeps ST", u8"", false, "L,ST"},
        {"blanks are no spelling either", u8"   ", false, "ST"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCXEditsList list;
        list.addValue("CN", "Ivan", xvtStr);
        list.addValue("L", cp(r.l), xvtStr);
        list.addValue("ST", "", xvtStr);
        list.addValue("O", "", xvtUndef); // may always be empty
        TCStringList missing;
        // Missing names come out in list order, which is why the empty L row expects "L,ST".
        EXPECT_EQ(r.filled, list.checkEmpty(true, &missing));
        EXPECT_EQ(r.missing, joined(missing));
    }
    // The capital excuses ST only: another missing name keeps the result false.
    TCXEditsList list;
    list.addValue("L", "kiev", xvtStr);
    list.addValue("ST", "", xvtStr);
    list.addValue("OU", "", xvtStr);
    TCStringList missing;
    EXPECT_FALSE(list.checkEmpty(true, &missing));
    EXPECT_EQ("OU", joined(missing));
    // An empty city must not pass as the capital, or an empty L would also excuse ST.
    EXPECT_FALSE(strIsKiev(""));
}

TEST(EditsEntry, TypedAccessUnderMasks)
{
    TCXEditsEntry root("root?none");
    TCXEditsList* sub = root.getSubEntries();
    sub->addValue("flag", "yes", xvtBool);
    sub->addValue("num", "0x1F", xvtInt);
    sub->addValue("kind", "0", xvtEnum);
    sub->addValue("text", "", xvtStr);
    sub->addValue("blank", "", xvtInt);

    TCFlags<uint64_t> f64;
    unsigned long n = 0;
    // Names are found in any case, and "yes" reads as 1. A successful read also sets the given
    // mask bit, which tells the caller that the value is present.
    EXPECT_TRUE(root.getNumValue("FLAG", n, f64, 0x10));
    EXPECT_EQ(1u, n);
    EXPECT_TRUE(f64.checkFlags(0x10));
    long sn = 0;
    // Number texts may be hexadecimal: "0x1F" reads as 31.
    EXPECT_TRUE(root.getNumValue("num", sn, f64, 0x20));
    EXPECT_EQ(0x1F, sn);
    // An enum holding "0" counts as absent, like the empty number and the unknown name below: the
    // read returns false and leaves its mask bit clear.
    EXPECT_FALSE(root.getNumValue("kind", n, f64, 0x40));
    EXPECT_FALSE(f64.checkFlags(0x40));
    EXPECT_FALSE(root.getNumValue("blank", n, f64, 0x80));
    EXPECT_FALSE(root.getNumValue("nothing", n, f64, 0x10));
    EXPECT_FALSE(f64.checkFlags(0x10)); // cleared even when the name is missing

    // The descriptor named like the entry reads a name held by an enum entry.
    const TCFBoxField kinds[] = {{"big", "Big", 0x200}, {}};
    addFBFields("kind", kinds);
    sub->findByName("kind", false)->setValue(TCString("big"));
    TCFlags<uint32_t> f32;
    EXPECT_TRUE(root.getNumValue("kind", n, f32, 0x1u));
    EXPECT_EQ(0x200u, n);

    // Setting with a mask bit absent changes nothing and succeeds.
    TCFlags<uint32_t> none;
    EXPECT_TRUE(root.setTextValue("text", "v", none, 0x4u));
    EXPECT_TRUE(root.findByName("text", true)->Value().isEmpty());
    TCFlags<uint32_t> on(0x4u);
    EXPECT_TRUE(root.setTextValue("text", "value", on, 0x4u));
    EXPECT_FALSE(root.setTextValue("nothing", "v", on, 0x4u));
    // The entry's own name addresses the entry itself, not one of its members.
    EXPECT_TRUE(root.setNumValue("root", 42, on, 0x4u));
    EXPECT_EQ(xvtInt, root.getValueType()); // none becomes int
    EXPECT_EQ("42", s(root.Value()));

    // The text goes out only into a buffer that holds it and its terminator.
    char small[5] = "####";
    EXPECT_FALSE(root.getTextValue("text", small, sizeof(small), f64, 0x100));
    EXPECT_STREQ("####", small);
    EXPECT_FALSE(f64.checkFlags(0x100));
    char room[6];
    EXPECT_TRUE(root.getTextValue("text", room, sizeof(room), f64, 0x100));
    EXPECT_STREQ("value", room);
    EXPECT_TRUE(f64.checkFlags(0x100));
    // Unlike a number read, reading an empty text succeeds, but it clears the mask bit set just
    // before. Callers must look at the bit, not the result, to know whether there is a value.
    EXPECT_TRUE(root.getTextValue("blank", room, sizeof(room), f64, 0x100));
    EXPECT_FALSE(f64.checkFlags(0x100));
}

TEST(EditsEntry, SetValuesByFlagsDescriptor)
{
    const TCFBoxField fields[] = {{"r", "Read", 0x1}, {"w", "Write", 0x2}, {}};
    addFBFields("rights", fields);
    TCXEditsEntry e("rights?set");
    TCFlags<uint64_t> on(1);
    // The descriptor registered under the entry's name turns the number into members: 3 is 0x1
    // plus 0x2, so both names appear, and reading adds the bits up again. The mask bit must be on,
    // or the set would be skipped.
    EXPECT_TRUE(e.setNumValue("rights", 3, on, 1));
    EXPECT_EQ("R,W", s(e.getValue())); // short names are upper-cased
    unsigned long n = 0;
    EXPECT_TRUE(e.getNumValue("rights", n, on, 1));
    EXPECT_EQ(3u, n);
}

TEST(EditsList, AddDeleteAndPaths)
{
    TCXEditsList list;
    TCXEditsEntry ext("ext?set");
    ext.setValue(TCString("a,b"));
    ext.setAltList("alt");
    // The list keeps its own entry, so later changes go through the returned pointer, not through
    // ext.
    TCXEditsEntry* stored = list.addEntry(ext);
    ASSERT_NE(&ext, stored);
    EXPECT_EQ("alt", s(stored->getAltList()));
    TCXEditsEntry plain("plain");
    list.addEntry(plain);
    // Entry names match in any case, so this one updates "ext" and the count stays 2.
    TCXEditsEntry again("EXT");
    again.setValue(TCString("x"));
    EXPECT_EQ(stored, list.addEntry(again)); // copied onto the entry of that name
    EXPECT_EQ(2, list.count());

    TCXEditsEntry composite("comp?set");
    composite.setValue(TCString("m1,m2"));
    list.addEntry(composite);
    // A backslash separates a composite from its member. With nothing after it, the path means the
    // composite itself, but a simple entry such as "plain" then gives null.
    EXPECT_EQ("M1", s(*list.findByPath("comp\\m1")));
    EXPECT_EQ(nullptr, list.findByPath("plain\\"));
    EXPECT_EQ(list.findByName("COMP", false), list.findByPath("comp\\"));
    EXPECT_EQ(list.findByName("plain", false), list.findByPath("plain"));
    EXPECT_EQ(nullptr, list.findByPath("comp\\zz"));
    // The second argument decides whether the search goes down into members; with false only the
    // list's own entries are looked at.
    EXPECT_NE(nullptr, list.findByName("m2", true));
    EXPECT_EQ(nullptr, list.findByName("m2", false));

    // Deleting a composite with members removes those members first; the entry goes once simple.
    TCXEditsEntry partial("comp?set");
    partial.setValue(TCString("m1"));
    EXPECT_TRUE(list.deleteEntry(partial));
    ASSERT_NE(nullptr, list.findByName("comp", false));
    EXPECT_EQ("M2", s(list.findByName("comp", false)->getValue()));
    // Only m2 is left to remove, and the already missing m1 does not hinder it. The entry is then
    // simple and goes too, so a further delete finds nothing and returns false.
    EXPECT_TRUE(list.deleteEntry(composite));
    EXPECT_EQ(nullptr, list.findByName("comp", false));
    EXPECT_FALSE(list.deleteEntry(composite));
}

TEST(EditsList, OneLineTextsAndShortNames)
{
    TCXEditsList list;
    list.addValue("a", "1", xvtStr);
    list.addValue("b", "2", xvtStr);
    // A comma stands only between items, while a line break or semicolon also follows the last
    // one. The second argument is put before each item, and a zero character there means no
    // prefix.
    EXPECT_EQ("a=1,b=2", s(list.oneLine(',', '\0')));
    EXPECT_EQ("a=1\nb=2\n", s(list.oneLine('\n', '\0')));
    EXPECT_EQ("b=2,a=1", s(list.bkOneLine(',', '\0')));
    EXPECT_EQ("/a=1;/b=2;", s(list.oneLine(';', '/')));

    EXPECT_TRUE(list.setValue(TCString("a"), TCString("9")));
    // Unlike findByName, this pair of calls tells upper from lower case.
    EXPECT_FALSE(list.setValue(TCString("A"), TCString("9"))); // exact name only
    TCString v;
    EXPECT_TRUE(list.getValue(TCString("a"), v));
    EXPECT_EQ("9", s(v));

    // The new names replace the old entries, so a and b are gone. Commas and semicolons separate,
    // blanks are trimmed and empty pieces skipped, which leaves three names.
    list.fromShortNames(" cn ;; organizationName,o ");
    EXPECT_EQ(3, list.count());
    EXPECT_EQ("CN", s(*list.at(0)));
    EXPECT_EQ("organizationName", s(*list.at(1)));
    EXPECT_EQ("O", s(*list.at(2)));

    int visited = 0;
    // The callback returns the running count, 1 to 3, and all three entries are still visited, so
    // a positive result does not stop the walk.
    list.enumerateEnties([](TCXEditsEntry*, void* user) { return ++*static_cast<int*>(user); }, &visited,
                         true);
    EXPECT_EQ(3, visited);
}
