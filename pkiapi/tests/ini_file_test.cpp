// Ini files through the configuration classes: files written on Windows read byte-exact, values,
// numbers, structures and string lists written and read back, and the empty-path object.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkiapi/TCIniFile.h>
#include <testsupport/temp_dir.h>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

const std::string kWindowsIni = std::string(KVO_TEST_DATA) + "/windows_written.ini";

TEST(IniFile, ReadsWindowsWrittenFile)
{
    TCIniFile ini(kWindowsIni.c_str(), "settings");
    char buf[64];
    // Section and key names ignore case; quotes and blanks around '=' and the "\r" go.
    ASSERT_TRUE(ini.readString("NAME", buf, sizeof buf, "def"));
    EXPECT_STREQ("Quoted value", buf);
    unsigned n = 0;
    EXPECT_TRUE(ini.readUInt("count", &n, 7));
    EXPECT_EQ(42u, n);
    EXPECT_TRUE(ini.hasKeys());

    // The structure comes back byte-exact; its checksum and length are checked.
    uint8_t blob[4] = {};
    ASSERT_TRUE(ini.readStruct("Blob", blob, sizeof blob));
    const uint8_t expected[4] = {0x01, 0x02, 0xFE, 0x80};
    EXPECT_EQ(0, std::memcmp(expected, blob, sizeof blob));

    struct Row
    {
        const char* name;
        const char* key;
        unsigned size;
    };
    const Row broken[] = {
        {"wrong checksum", "bad_sum", 4},
        {"value shorter than the structure", "short", 4},
        {"structure shorter than the value", "Blob", 3},
        {"non-hexadecimal digits", "not_hex", 4},
        {"missing key", "absent", 4},
    };
    for (const Row& row : broken) {
        SCOPED_TRACE(row.name);
        uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_FALSE(ini.readStruct(row.key, out, row.size));
        // Whatever was in the buffer is gone: a caller never sees stale bytes as a value.
        for (unsigned i = 0; i < row.size; ++i) {
            EXPECT_EQ(0, out[i]);
        }
    }

    TCStringList list;
    EXPECT_TRUE(ini.readStringList("recent", list));
    ASSERT_EQ(2, list.count());
    EXPECT_STREQ("first", list.at(0)->c_str());
    EXPECT_STREQ("second", list.at(1)->c_str());
}

TEST(IniFile, WritesKeepTheRestOfAWindowsFileByteExact)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("w.ini");
    const std::string original = readAll(kWindowsIni);
    writeAll(path, original);

    TCIniFile ini(path.c_str(), "Settings");
    const uint8_t blob[4] = {0x01, 0x02, 0xFE, 0x80};
    ASSERT_TRUE(ini.writeStruct("Blob", blob, sizeof blob));
    // Rewriting the same structure reproduces the Windows form exactly (upper-case hex, checksum).
    EXPECT_EQ(original, readAll(path));

    ASSERT_TRUE(ini.setSection("OTHER"));
    ASSERT_TRUE(ini.writeString("added", "y"));
    ASSERT_TRUE(ini.writeString("key", "z"));
    EXPECT_EQ(original.substr(0, original.find("[Other]")) + "[Other]\r\nkey=z\r\nadded=y\r\n",
              readAll(path));

    ASSERT_TRUE(ini.setSection("new"));
    ASSERT_TRUE(ini.writeInt("n", -1));
    const std::string text = readAll(path);
    EXPECT_EQ("[new]\r\nn=4294967295\r\n", text.substr(text.size() - 21));
}

TEST(IniFile, EmptyPathAnswersFalse)
{
    TCIniFile ini("", "s");
    char buf[8] = {};
    unsigned n = 5;
    uint8_t b[2] = {1, 1};
    TCStringList list;
    EXPECT_FALSE(ini.readString("k", buf, sizeof buf, "default"));
    EXPECT_FALSE(ini.writeString("k", "v"));
    EXPECT_FALSE(ini.readUInt("k", &n, 9));
    EXPECT_EQ(9u, n);
    EXPECT_FALSE(ini.writeInt("k", 1));
    EXPECT_FALSE(ini.readStruct("k", b, 2));
    EXPECT_FALSE(ini.writeStruct("k", b, 2));
    EXPECT_FALSE(ini.readStringList("k", list));
    EXPECT_FALSE(ini.writeStringList("k", list));
    EXPECT_FALSE(ini.hasKeys());
    EXPECT_TRUE(ini.isOpen());
}

TEST(IniFile, ValuesDefaultsAndBounds)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("v.ini");
    TCIniFile ini(path.c_str(), "s");

    char buf[8] = {};
    // Missing file: the default is delivered, and an empty default counts as nothing read.
    EXPECT_TRUE(ini.readString("k", buf, sizeof buf, "dflt"));
    EXPECT_STREQ("dflt", buf);
    EXPECT_FALSE(ini.readString("k", buf, sizeof buf, ""));
    unsigned n = 0;
    EXPECT_FALSE(ini.readUInt("k", &n, 77));
    EXPECT_EQ(77u, n);
    EXPECT_FALSE(ini.hasKeys());

    // Values are cut to the buffer, never written past it.
    ASSERT_TRUE(ini.writeString("long", "0123456789"));
    EXPECT_TRUE(ini.readString("long", buf, sizeof buf, nullptr));
    EXPECT_STREQ("0123456", buf);
    // A number with trailing text is not a number.
    ASSERT_TRUE(ini.writeString("num", "12x"));
    EXPECT_FALSE(ini.readUInt("num", &n, 3));
    EXPECT_EQ(3u, n);

    // The section is cut to 259 characters; a path that does not fit is refused, not cut.
    const std::string longName(300, 'a');
    ini.setSection(longName.c_str());
    EXPECT_EQ(longName.substr(0, 259), std::string(ini.section().c_str()));
    TCIniFile longPath(longName.c_str(), longName.c_str());
    EXPECT_STREQ("", longPath.path());
    EXPECT_EQ(259u, std::strlen(longPath.section().c_str()));
}

// A NUL byte in a damaged file ends the value as it ends any text: what is read is the text before
// it, and a value that is empty that way reads as nothing (it never counts as delivered).
TEST(IniFile, ValueEndsAtANulByte)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("nul.ini");
    writeAll(path, std::string("[s]\r\ncut=ab \0cd\r\nempty=\0x\r\nnum=12\0"
                               "7\r\n",
                               37));
    TCIniFile ini(path.c_str(), "s");
    char buf[16] = {};
    EXPECT_TRUE(ini.readString("cut", buf, sizeof buf, nullptr));
    EXPECT_STREQ("ab", buf);
    EXPECT_FALSE(ini.readString("empty", buf, sizeof buf, nullptr));
    EXPECT_STREQ("", buf);
    unsigned n = 0;
    EXPECT_TRUE(ini.readUInt("num", &n, 3));
    EXPECT_EQ(12u, n);
}

TEST(IniFile, StringLists)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("l.ini");
    TCIniFile ini(path.c_str(), "lists");

    // An empty item is written, but reading stops at it with false, keeping what came before.
    TCStringList three;
    three.add("a");
    three.add("");
    three.add("c");
    ASSERT_TRUE(ini.writeStringList("gap", three));
    char buf[8];
    ASSERT_TRUE(ini.readString("gap_count", buf, sizeof buf, nullptr));
    EXPECT_STREQ("3", buf);
    EXPECT_TRUE(ini.readString("gap_02", buf, sizeof buf, nullptr));
    TCStringList back;
    back.add("kept");
    EXPECT_FALSE(ini.readStringList("gap", back));
    ASSERT_EQ(2, back.count());
    EXPECT_STREQ("kept", back.at(0)->c_str());
    EXPECT_STREQ("a", back.at(1)->c_str());

    // Item keys have at least two digits.
    TCStringList many;
    for (int i = 0; i <= 100; ++i) {
        many.add(TCString(i, 10));
    }
    ASSERT_TRUE(ini.writeStringList("device", many));
    const char* const keys[][2] = {{"device_00", "0"}, {"device_09", "9"}, {"device_100", "100"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k[0]);
        ASSERT_TRUE(ini.readString(k[0], buf, sizeof buf, nullptr));
        EXPECT_STREQ(k[1], buf);
    }
    TCStringList read;
    EXPECT_TRUE(ini.readStringList("device", read));
    EXPECT_EQ(101, read.count());

    // A list without its count key reads as nothing.
    TCStringList none;
    EXPECT_FALSE(ini.readStringList("absent", none));
    EXPECT_EQ(0, none.count());
}

// Two threads, each writing keys of its own through its own object (one of them through a symbolic
// link to the file): every key of both is in the file afterwards, and the link is still a link.
TEST(IniFile, TwoWritersOfOneFileLoseNoKey)
{
    constexpr int kKeys = 100;
    testsupport::TempDir dir;
    testsupport::TempDir linkDir;
    const std::string path = dir.file("shared.ini");
    const std::string link = linkDir.file("link.ini");
    writeAll(path, "[keys]\r\n");
    std::filesystem::create_symlink(path, link);
    const auto writer = [](const std::string& file, char tag, int* written) {
        TCIniFile ini(file.c_str(), "keys");
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = tag + std::to_string(i);
            *written += ini.writeString(key.c_str(), key.c_str()) ? 1 : 0;
        }
    };
    int first = 0;
    int second = 0;
    std::thread a(writer, path, 'a', &first);
    std::thread b(writer, link, 'b', &second);
    a.join();
    b.join();
    EXPECT_EQ(kKeys, first);
    EXPECT_EQ(kKeys, second);
    TCIniFile ini(path.c_str(), "keys");
    int found = 0;
    for (const char tag : {'a', 'b'}) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = tag + std::to_string(i);
            char buf[32] = {};
            found += ini.readString(key.c_str(), buf, sizeof buf, nullptr) && key == buf ? 1 : 0;
        }
    }
    EXPECT_EQ(2 * kKeys, found);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

} // namespace
