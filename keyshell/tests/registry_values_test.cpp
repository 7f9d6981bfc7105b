// The components' registry access: the registry object over the per-user store and the value
// functions with plain results, their buffers, defaults and string lists.
#include <components/registry/TRegistry.h>
#include <components/registry/TRegistryInfo.h>

#include <baselib/TCStringList.h>

#include <testsupport/config_home.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A registry object with the key open (created when missing) for writing.
struct OpenRegistry
{
    // The body runs after the member initialisers, so the result of OpenKey is not overwritten by
    // the false given to ok below.
    explicit OpenRegistry(const char* key) { ok = reg.OpenKey(key, true); }
    TRegistry reg;
    bool ok = false;
};

TEST(RegistryValues, ReadersKeepToTheCallersBufferAndDefaults)
{
    testsupport::ConfigHomeScope home;
    OpenRegistry r("Software\\Velmar\\Values");
    ASSERT_TRUE(r.ok);
    TRegistry* reg = &r.reg;
    ASSERT_EQ(regWriteString(reg, "ten", "0123456789"), 0);
    ASSERT_EQ(regWriteInt(reg, "int", -7), 0);
    ASSERT_EQ(regWriteBin(reg, "bin", "\x01\x02\x03", 3), 0);

    // Each buffer is followed by guard bytes that must stay untouched.
    struct Buffer
    {
        char bytes[16];
        Buffer() { std::memset(bytes, '#', sizeof bytes); }
        // Checks from the stated length to the end of the 16 bytes; with a length of 4 the last 12
        // must still be '#'.
        bool guardKept(int length) const
        {
            for (int i = length; i < static_cast<int>(sizeof bytes); ++i) {
                if (bytes[i] != '#') {
                    return false;
                }
            }
            return true;
        }
    };
    struct Row
    {
        const char* name;
        const char* value;
        int length;
        const char* def;
        int want;
        const char* text;
    };
    // A value too long for the buffer is cut and still counts as read: four bytes hold "012" and
    // the terminator, with result 0. A missing value returns -1 but fills in the default, cut in
    // the same way, so "dflt" in three bytes is "df". For the wrong type only the result and the
    // guard bytes are checked.
    const Row rows[] = {
        {"missing value, empty default", "none", 8, "", -1, ""},
        {"missing value, default cut to the buffer", "none", 3, "dflt", -1, "df"},
        {"ten characters into four bytes", "ten", 4, nullptr, 0, "012"},
        {"whole value", "ten", 11, nullptr, 0, "0123456789"},
        {"a value of another type", "int", 8, "d", -1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Buffer b;
        EXPECT_EQ(regReadString(reg, row.value, b.bytes, row.length, row.def), row.want);
        if (row.text != nullptr) {
            EXPECT_STREQ(b.bytes, row.text);
        }
        EXPECT_TRUE(b.guardKept(row.length)) << "nothing is written past the buffer";
    }

    int n = 0;
    EXPECT_EQ(regReadInt(reg, "int", n, 5), 0);
    EXPECT_EQ(n, -7);
    // On failure n receives the default. The defaults 5 and 6 differ, so a value left from the
    // previous call cannot pass for the new one.
    EXPECT_EQ(regReadInt(reg, "none", n, 5), -1);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(regReadInt(reg, "ten", n, 6), -1) << "a string is no integer";
    EXPECT_EQ(n, 6);

    char bin[4] = {0, 0, 0, 0};
    // Success is 0, not the number of bytes read, so the caller has to know the length, here 3.
    EXPECT_EQ(regReadBin(reg, "bin", bin, 4), 0);
    EXPECT_EQ(std::string(bin, 3), "\x01\x02\x03");
    // Unlike text, binary data is never cut: three bytes for a two-byte buffer is a failure.
    EXPECT_EQ(regReadBin(reg, "bin", bin, 2), -1) << "larger than the buffer";
    EXPECT_EQ(regReadBin(reg, "none", bin, 4), -1) << "a missing value is not reported as read";
    EXPECT_EQ(regReadBin(reg, "int", bin, 4), -1);

    // The name buffer also holds the terminator, so the longest usable name is one character
    // shorter than the buffer.
    const std::string longest(kRegValueNameBuffer - 1, 'n');
    const std::string tooLong(kRegValueNameBuffer, 'n');
    EXPECT_EQ(regWriteInt(reg, longest.c_str(), 1), 0);
    EXPECT_EQ(regWriteInt(reg, tooLong.c_str(), 1), -1) << "a name must fit the name buffer";
    EXPECT_EQ(regReadInt(reg, tooLong.c_str(), n, 0), -1);

    TRegistry closed;
    // These functions turn the registry object's exceptions into a plain result, and a null object
    // gets the same -1.
    EXPECT_EQ(regWriteString(&closed, "x", "y"), -1) << "no key open: the exception becomes -1";
    EXPECT_EQ(regWriteString(nullptr, "x", "y"), -1);
}

TEST(RegistryValues, RootKeysAndEntries)
{
    EXPECT_EQ(mkRootKey(hkCLASSES_ROOT), 0x80000000u);
    EXPECT_EQ(mkRootKey(hkLOCAL_MACHINE), 0x80000002u);
    EXPECT_EQ(mkRootKey(hkDYN_DATA), 0x80000006u);
    EXPECT_EQ(mkRootKey(TRegistryInfo().RootKey()), HKEY_CURRENT_USER);
    EXPECT_EQ(std::string(TRegistryInfo("v").ValueName().c_str()), "v");

    testsupport::ConfigHomeScope home;
    {
        // The inner scope ends the registry object first, so the lookups below see the key as
        // stored and not as held open.
        OpenRegistry r("Software\\Velmar\\Entry");
        ASSERT_TRUE(r.ok);
    }
    // A leading backslash and the case of the letters make no difference to the lookup.
    EXPECT_TRUE(existRegistryEntry("\\SOFTWARE\\velmar\\entry"));
    EXPECT_TRUE(existRegistryEntry("Software\\Velmar", mkRootKey(hkCURRENT_USER)));
    EXPECT_FALSE(existRegistryEntry("Software\\Velmar\\Other"));
    // The same path under another root is a different key and was never made.
    EXPECT_FALSE(existRegistryEntry("Software\\Velmar\\Entry", HKEY_LOCAL_MACHINE));
}

TEST(RegistryValues, StringListReadsBackInOtherCaseFromAFreshRegistryObject)
{
    testsupport::ConfigHomeScope home;
    TCStringList list;
    list.add("\xCF\xE5\xF0\xE2\xFB\xE9"); // Cyrillic
    // An empty item has to keep its place, or the items after it would move up.
    list.add("");
    list.add("third, with a comma");
    {
        OpenRegistry r("\\Software\\Velmar\\Lists");
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(regWriteStringList(&r.reg, "Names", &list), 0);
    }
    // A second object opened by a path in other case shows that the list comes from the store and
    // not from the writer's memory.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("software\\VELMAR\\lists"));
    TCStringList back;
    // Reading replaces the list's content: the count below is 3, not 4.
    back.add("stale");
    ASSERT_EQ(regReadStringList(&reg, "NAMES", &back), 0);
    ASSERT_EQ(back.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(back.at(i)->c_str()), std::string(list.at(i)->c_str())) << i;
    }
    // The count is stored beside the items under the list's name with "_Count" added.
    EXPECT_EQ(reg.ReadInteger("names_count"), 3) << "the count value's name";
}

TEST(RegistryValues, StringListStopsAtItsFirstFailure)
{
    testsupport::ConfigHomeScope home;
    OpenRegistry r("Software\\Velmar\\Broken");
    ASSERT_TRUE(r.ok);
    TRegistry* reg = &r.reg;
    // The count promises three items but number 1 is missing. Reading adds "zero", fails at number
    // 1 and stops, so "two" is not reached.
    ASSERT_EQ(regWriteInt(reg, "L_Count", 3), 0);
    ASSERT_EQ(regWriteString(reg, "L_Value_0", "zero"), 0);
    ASSERT_EQ(regWriteString(reg, "L_Value_2", "two"), 0);
    TCStringList list;
    EXPECT_EQ(regReadStringList(reg, "L", &list), -1);
    ASSERT_EQ(list.count(), 1) << "the items before the missing one stay";
    EXPECT_EQ(std::string(list.at(0)->c_str()), "zero");

    // The list still holds "zero" from the call before, so a count of 0 shows that it is emptied
    // even when the read fails.
    EXPECT_EQ(regReadStringList(reg, "None", &list), -1);
    EXPECT_EQ(list.count(), 0) << "a missing count leaves the list empty";

    const std::string longItem(3000, 'i');
    ASSERT_EQ(regWriteInt(reg, "Long_Count", 1), 0);
    ASSERT_EQ(regWriteString(reg, "Long_Value_0", longItem.c_str()), 0);
    // An item over the limit is cut without an error: 3,000 characters come back as 1,024 and the
    // result is still 0.
    ASSERT_EQ(regReadStringList(reg, "Long", &list), 0);
    EXPECT_EQ(list.at(0)->length(), 1024u) << "an item keeps up to 1,024 characters";

    // A list name whose item names no longer fit the name buffer.
    const std::string name(kRegValueNameBuffer - 8, 'n');
    list.add("x");
    EXPECT_EQ(regWriteStringList(reg, name.c_str(), &list), -1);
}

TEST(RegistryObject, ReadsAndOpensAsTheComponentsExpect)
{
    testsupport::ConfigHomeScope home;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Velmar", true));
    reg.WriteString("s", "text");
    reg.WriteInteger("i", 42);
    EXPECT_EQ(reg.GetDataType("s"), rdString);
    // "text" has 4 characters, and the terminator makes 5.
    EXPECT_EQ(reg.GetDataSize("s"), 5) << "a string's size counts its terminator";
    EXPECT_EQ(reg.GetDataType("i"), rdInteger);
    EXPECT_EQ(reg.GetDataSize("none"), -1);
    EXPECT_EQ(std::string(reg.ReadString("none").c_str()), "") << "a missing string reads empty";
    EXPECT_THROW(reg.ReadString("i"), ERegistryException);
    // A missing integer throws, while a missing string just reads empty, so callers must guard
    // integer reads or check for the value first.
    EXPECT_THROW(reg.ReadInteger("none"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("s"), ERegistryException);

    ASSERT_TRUE(reg.OpenKey("Sub", true)) << "a relative path goes on from the open key";
    EXPECT_EQ(std::string(reg.CurrentPath().c_str()), "Software\\Velmar\\Sub");
    ASSERT_TRUE(reg.OpenKey("\\Software", false)) << "a leading backslash starts at the root";
    // The name is looked up below the open key, here "Software", and may span several levels.
    EXPECT_TRUE(reg.KeyExists("Velmar\\Sub"));

    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Velmar"));
    EXPECT_THROW(reg.WriteString("s", "other"), ERegistryException) << "opened for reading";
    // Without permission to create, a missing key is reported by the result, not by an exception,
    // and the key opened before stays current.
    EXPECT_FALSE(reg.OpenKey("\\Missing", false));
    EXPECT_EQ(std::string(reg.CurrentPath().c_str()), "\\Software\\Velmar") << "a failed open keeps the key";
}

} // namespace
