// Registry text values by dotted path: the split of the path, defaults and untouched buffers, and
// a key that cannot be made reported through the service library's message hook.
#include <app/shell/reg_paths.h>
#include <components/registry/TRegistryInfo.h>

#include "harness/gui_test.h"

#include <testsupport/config_home.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(RegPaths, PathsWithoutKeyOrValueNameOpenNothing)
{
    testsupport::ConfigHomeScope home;
    // In order: no dot at all, no key before the dot, no value name after it, and an empty path.
    const char* paths[] = {"NoDot", ".GUIStyle", "Software\\Velmar\\keyshell.", ""};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(writeRegPathString(path, "x"));
        // The known content shows that a refused path does not even copy the default into the
        // buffer.
        char buffer[8] = "keep";
        EXPECT_FALSE(readRegPathString(path, buffer, sizeof buffer, "default"));
        EXPECT_STREQ(buffer, "keep");
    }
    // The refused writes must not have created any part of the key on their way.
    EXPECT_FALSE(existRegistryEntry("Software"));
}

TEST(RegPaths, ValuesWrittenByPathReadBack)
{
    testsupport::ConfigHomeScope home;
    ASSERT_TRUE(writeRegPathString("Software\\Velmar\\keyshell.GUIStyle", "Light Ex"));
    // The split is at the last dot, so the key is "my.prog" and the value is "Style".
    ASSERT_TRUE(writeRegPathString("Software\\Velmar\\my.prog.Style", "\xD2\xE5\xEC\xE0"));
    ASSERT_TRUE(writeRegPathString("Software\\Velmar\\keyshell.Number", "1"));
    {
        // The string written above served to create the key. This block overwrites it with a
        // four-byte number, giving the table below a value that exists but is not text.
        HKEY key = 0;
        TCString name;
        ASSERT_TRUE(openRegPath(0, "Software\\Velmar\\keyshell.Number", &name, &key, 0));
        EXPECT_EQ(std::string(name.c_str()), "Number");
        const unsigned char four[4] = {1, 0, 0, 0};
        ASSERT_EQ(kvo::platform::regSetValue(key, "Number", kvo::platform::RegType::Dword, four, 4), 0);
        closeRegKey(key);
    }

    struct Row
    {
        const char* name;
        const char* path;
        // The size told to the reader, which may be smaller than the real array.
        int size;
        const char* def;
        bool want;
        const char* text;
    };
    // "Light Ex" needs 9 bytes with its terminator, so a size of 8 fails and gives the default
    // instead of a cut value. The default itself is cut: "default" in 4 bytes becomes "def". A
    // missing value yields the default, but a missing key leaves the buffer as it was.
    const Row rows[] = {
        {"other case", "software\\VELMAR\\KEYSHELL.guistyle", 32, "d", true, "Light Ex"},
        {"split at the last dot", "Software\\Velmar\\my.prog.Style", 32, nullptr, true, "\xD2\xE5\xEC\xE0"},
        {"missing value of an existing key", "Software\\Velmar\\keyshell.None", 32, "default", false,
         "default"},
        {"default cut to the buffer", "Software\\Velmar\\keyshell.None", 4, "default", false, "def"},
        {"value too long for the buffer", "Software\\Velmar\\keyshell.GUIStyle", 8, "d", false, "d"},
        {"not a string value", "Software\\Velmar\\keyshell.Number", 8, "d", false, "d"},
        {"missing key: buffer untouched", "Software\\Velmar\\none.GUIStyle", 32, "default", false, "keep"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Filled anew for each row, so "keep" at the end can only mean that nothing was written.
        char buffer[32] = "keep";
        EXPECT_EQ(readRegPathString(r.path, buffer, r.size, r.def), r.want);
        EXPECT_STREQ(buffer, r.text);
    }
}

TEST(RegPaths, KeyThatCannotBeMadeIsReportedThroughTheMessageHook)
{
    testsupport::ConfigHomeScope home;
    kstest::MessageHookRecorder hook;
    HKEY key = 0;
    // The read flag wins over the create flag: the open fails quietly because the key does not
    // exist.
    EXPECT_FALSE(
        openRegKey(HKEY_CURRENT_USER, "Software\\Velmar\\Missing", &key, kRegOpenRead | kRegOpenCreate));
    EXPECT_TRUE(hook.messages().empty()) << "opening for reading never creates, so nothing failed to be made";

    // Here creation is really attempted and refused under the machine root, which gives exactly
    // one error message.
    EXPECT_FALSE(openRegKey(HKEY_LOCAL_MACHINE, "Software\\Velmar", &key, kRegOpenCreate));
    ASSERT_EQ(hook.messages().size(), 1u);
    EXPECT_TRUE(hook.messages()[0].isError);
    EXPECT_FALSE(hook.messages()[0].text.empty());

    EXPECT_TRUE(openRegKey(HKEY_CURRENT_USER, "Software\\Velmar\\Made", &key, kRegOpenCreate));
    EXPECT_TRUE(writeRegString(key, "v", "x"));
    closeRegKey(key);
    // The count is still 1, so the successful creation reported nothing.
    EXPECT_EQ(hook.messages().size(), 1u);
}

} // namespace
