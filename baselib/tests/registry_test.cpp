// The per-user registry store: keys and values found again in any letter case and after the file is
// read anew, the error numbers of each misuse, a damaged store file read for its sound part and
// written clean by the next save, private and whole saves, and writers that lose nothing of each
// other's values.
#include <platform/registry.h>

#include <testsupport/config_home.h>

#include <gtest/gtest.h>

#include "test_files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace kvo::platform;

namespace {

using test_files::slurp;
using test_files::spit;

// A key opened for writing under the current user, created when missing; closed at scope end.
class Key
{
public:
    explicit Key(const char* path, bool create = true, bool writable = true)
    {
        status_ = create ? regCreateKey(kRegCurrentUser, path, writable, &key_)
                         : regOpenKey(kRegCurrentUser, path, writable, &key_);
    }
    ~Key()
    {
        if (status_ == 0) {
            regCloseKey(key_);
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    int status() const { return status_; }
    RegKey get() const { return key_; }

private:
    int status_ = 0;
    RegKey key_ = 0;
};

int setString(RegKey key, const char* name, const std::string& text)
{
    return regSetValue(key, name, RegType::String, text.data(), text.size());
}

// Lowers the process's file-size limit for one scope; writes past it fail instead of raising a signal.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

std::string stringValue(RegKey key, const char* name)
{
    RegValue v;
    const int err = regQueryValue(key, name, &v);
    return err != 0 ? "<error " + std::to_string(err) + ">" : v.data;
}

TEST(Registry, ValuesComeBackInAnyCaseAfterTheFileIsReadAgain)
{
    testsupport::ConfigHomeScope home;
    // Cyrillic in code page 1251, a quote, a backslash, a line break and the byte with no character.
    const std::string text = std::string("\xD2\xE5\xF1\xF2 \"q\" \\ ") + "\r\n" + "\x98";
    const std::string blob("\x00\x01\xFF\x98", 4);
    {
        Key k("\\Software\\Velmar\\Test");
        ASSERT_EQ(k.status(), 0);
        EXPECT_EQ(setString(k.get(), "Text", text), 0);
        const unsigned char le[4] = {4, 3, 2, 1};
        EXPECT_EQ(regSetValue(k.get(), "Count", RegType::Dword, le, 4), 0);
        EXPECT_EQ(regSetValue(k.get(), nullptr, RegType::Binary, blob.data(), blob.size()), 0);
        EXPECT_EQ(regSetValue(k.get(), "\xC8\xEC\xFF", RegType::String, "v", 1), 0)
            << "a Cyrillic value name";
    }
    const std::string file = regStorePath();
    EXPECT_EQ(file, home.file("kvo.registry"));
    struct stat sb
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u) << "the store is the user's alone";
    EXPECT_NE(slurp(file).find("[Software\\Velmar\\Test]"), std::string::npos) << "the file is readable text";

    Key k("software\\VELMAR\\test\\", false, false);
    ASSERT_EQ(k.status(), 0);
    EXPECT_EQ(stringValue(k.get(), "TEXT"), text);
    EXPECT_EQ(stringValue(k.get(), nullptr), blob);
    EXPECT_EQ(stringValue(k.get(), "\xE8\xcc\xdf"), "v") << "Cyrillic names fold their case too";
    RegValue v;
    ASSERT_EQ(regQueryValue(k.get(), "count", &v), 0);
    EXPECT_EQ(v.type, RegType::Dword);
    EXPECT_EQ(v.data, std::string("\x04\x03\x02\x01", 4));

    std::vector<std::string> names;
    ASSERT_EQ(regEnumValues(k.get(), &names), 0);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Text"), names.end())
        << "names keep their first spelling";
    ASSERT_EQ(regEnumKeys(kRegCurrentUser, &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"Software"}) << "the keys above a created key exist";
}

TEST(Registry, MisuseGivesItsErrorNumber)
{
    testsupport::ConfigHomeScope home;
    Key made("A\\B");
    ASSERT_EQ(made.status(), 0);
    Key readOnly("A\\B", false, false);
    ASSERT_EQ(readOnly.status(), 0);
    RegKey k = 0;
    RegValue v;

    struct Row
    {
        const char* name;
        int got;
        int want;
    };
    const std::string tooLong(kRegMaxValueSize + 1, 'x');
    const Row rows[] = {
        {"open a missing key", regOpenKey(kRegCurrentUser, "A\\C", false, &k), ENOENT},
        {"open under another root", regOpenKey(kRegLocalMachine, "A", false, &k), EACCES},
        {"create under another root", regCreateKey(kRegClassesRoot, "A", true, &k), EACCES},
        {"write through a key opened for reading", setString(readOnly.get(), "x", "y"), EACCES},
        {"handle never given", regQueryValue(0x1234567, "x", &v), EBADF},
        {"missing value", regQueryValue(made.get(), "none", &v), ENOENT},
        {"control character in a value name", setString(made.get(), "a\tb", "y"), EINVAL},
        {"unassigned byte in a key name", regCreateKey(kRegCurrentUser, "A\\\x98", true, &k), EINVAL},
        {"key name over 255 bytes", regCreateKey(kRegCurrentUser, std::string(256, 'k').c_str(), true, &k),
         EINVAL},
        {"32-bit value of three bytes", regSetValue(made.get(), "d", RegType::Dword, "abc", 3), EINVAL},
        {"value over the size limit", setString(made.get(), "big", tooLong), EINVAL},
        {"delete the root", regDeleteKey(kRegCurrentUser, "\\"), EINVAL},
        {"delete a missing value", regDeleteValue(made.get(), "none"), ENOENT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, r.want);
    }

    // A key removed while a handle to it is open: the handle finds nothing.
    ASSERT_EQ(setString(made.get(), "x", "1"), 0);
    ASSERT_EQ(regDeleteKey(kRegCurrentUser, "a"), 0);
    EXPECT_FALSE(regKeyExists(kRegCurrentUser, "A\\B")) << "a key goes with everything below it";
    EXPECT_EQ(regQueryValue(made.get(), "x", &v), ENOENT);
    EXPECT_EQ(setString(made.get(), "x", "2"), ENOENT);

    ASSERT_EQ(regCreateKey(kRegCurrentUser, "Z", true, &k), 0);
    EXPECT_EQ(regCloseKey(k), 0);
    EXPECT_EQ(regCloseKey(k), EBADF) << "a closed handle is not open again";
    EXPECT_EQ(setString(k, "x", "1"), EBADF);
    EXPECT_EQ(regCloseKey(kRegCurrentUser), 0);
}

TEST(Registry, DamagedFileYieldsItsSoundPartAndTheNextSaveWritesItClean)
{
    testsupport::ConfigHomeScope home;
    // Handwritten, in UTF-8: sound lines among lines that each break one rule of the form.
    const char raw[] = "; comment\r\n"
                       "\"orphan\"=\"no key yet\"\r\n"
                       "[Good]\r\n"
                       "\"s\"=\"\xD0\x9F\xD1\x80\xD0\xB8\\x98\"\r\n"
                       "  \"d\"=dword:0000002a  \r\n"
                       "@=hex:00ff\n"
                       "\"bad escape\"=\"\\q\"\n"
                       "\"odd hex\"=hex:abc\n"
                       "\"short dword\"=dword:2a\n"
                       "\"not 1251\"=\"\xE4\xB8\xAD\"\n"
                       "\"broken utf8\"=\"\xD0\"\n"
                       "\"unterminated\"=\"abc\n"
                       "\"trailing\"=\"a\" junk\n"
                       "no equals sign\n"
                       "[Bad\\\xE4\xB8\xAD]\n"
                       "\"under a bad header\"=\"x\"\n"
                       "[Good\\Sub\n"
                       "\"also lost\"=\"x\"\n"
                       "[good]\n"
                       "\"t\"=\"merged\"\n"
                       "\0\xFF\xFE garbage";
    const std::string file = home.file("kvo.registry");
    spit(file, std::string(raw, sizeof raw - 1));

    Key k("Good", false);
    ASSERT_EQ(k.status(), 0);
    std::vector<std::string> names;
    ASSERT_EQ(regEnumValues(k.get(), &names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"", "d", "s", "t"}));
    EXPECT_EQ(stringValue(k.get(), "s"), "\xCF\xF0\xE8\x98");
    EXPECT_EQ(stringValue(k.get(), nullptr), std::string("\x00\xFF", 2));
    EXPECT_EQ(stringValue(k.get(), "d"), std::string("\x2A\0\0\0", 4));
    ASSERT_EQ(regEnumKeys(kRegCurrentUser, &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"Good"});

    ASSERT_EQ(setString(k.get(), "new", "1"), 0);
    const std::string clean = slurp(file);
    EXPECT_EQ(clean.find("garbage"), std::string::npos);
    EXPECT_EQ(clean.find("orphan"), std::string::npos);
    EXPECT_EQ(clean.find("Bad"), std::string::npos);
    EXPECT_NE(clean.find("merged"), std::string::npos);
    ASSERT_EQ(regEnumValues(k.get(), &names), 0);
    EXPECT_EQ(names.size(), 5u) << "the rewritten file reads back whole";
    EXPECT_EQ(stringValue(k.get(), "s"), "\xCF\xF0\xE8\x98");
}

TEST(Registry, FailedSaveLeavesTheStoreAsItWas)
{
    testsupport::ConfigHomeScope home;
    Key k("K");
    ASSERT_EQ(setString(k.get(), "v", "old"), 0);
    const std::string before = slurp(regStorePath());
    {
        // A file-size limit makes the save's write fail (for the superuser as well).
        FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(setString(k.get(), "big", std::string(200 * 1024, 'x')), EFBIG);
    }
    EXPECT_EQ(slurp(regStorePath()), before);
    EXPECT_EQ(stringValue(k.get(), "v"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 2)
        << "the store and its lock file only: no temporary file is left";
}

TEST(Registry, ConcurrentWritersKeepEachOthersValues)
{
    testsupport::ConfigHomeScope home;
    {
        Key k("Shared");
        ASSERT_EQ(k.status(), 0);
    }
    constexpr int kThreads = 4;
    constexpr int kWrites = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            Key k("Shared", false);
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                setString(k.get(), name.c_str(), name);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    Key k("Shared", false);
    std::vector<std::string> names;
    ASSERT_EQ(regEnumValues(k.get(), &names), 0);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kWrites)) << "no save overwrote another";
}

// A writer that saves one value after another never keeps another writer waiting through its run of
// saves: the other's one value is saved when the busy writer lets go next.
TEST(Registry, AWriterWaitsForOneSaveOfABusyWriterNotForItsRun)
{
    testsupport::ConfigHomeScope home;
    {
        Key k("Shared");
        ASSERT_EQ(k.status(), 0);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread busy([&] {
        Key k("Shared", false);
        for (int i = 0; !stop.load(); ++i) {
            if (setString(k.get(), ("busy" + std::to_string(i % 50)).c_str(), std::to_string(i)) == 0) {
                saves.fetch_add(1);
            }
        }
    });
    while (saves.load() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        Key k("Shared", false);
        const int before = saves.load();
        EXPECT_EQ(setString(k.get(), "other", "one value"), 0);
        // The save under way when it began to wait, and one more at most on a machine so busy that
        // the waiter was not run for a while after the lock came free.
        EXPECT_LE(saves.load() - before, 2);
    }
    stop = true;
    busy.join();
    Key k("Shared", false);
    RegValue v;
    EXPECT_EQ(regQueryValue(k.get(), "other", &v), 0);
}

} // namespace

namespace {

// The longest path the interface takes: 512 steps of 255 characters, each step told apart by its end.
std::string deepestPath(char fill)
{
    std::string path;
    for (std::size_t step = 0; step < kRegMaxDepth; ++step) {
        std::string name(kRegMaxKeyName, fill);
        const std::string n = std::to_string(step);
        name.replace(name.size() - n.size(), n.size(), n);
        path += (step == 0 ? "" : "\\") + name;
    }
    return path;
}

// Keys at the interface's limits may fill the store only up to what its reader takes: the save that
// would pass it is refused with a status, and every value saved before stays readable.
TEST(Registry, SaveThatWouldPassWhatTheReaderTakesIsRefused)
{
    testsupport::ConfigHomeScope home;
    {
        Key k("Unrelated");
        ASSERT_EQ(setString(k.get(), "v", "kept"), 0);
    }
    RegKey first = 0, second = 0;
    ASSERT_EQ(regCreateKey(kRegCurrentUser, deepestPath('a').c_str(), true, &first), 0)
        << "one key at the limits fits";
    regCloseKey(first);
    const std::string before = slurp(regStorePath());
    EXPECT_EQ(regCreateKey(kRegCurrentUser, deepestPath('b').c_str(), true, &second), EFBIG);
    EXPECT_EQ(slurp(regStorePath()).size(), before.size()) << "the refused save left the store as it was";
    EXPECT_FALSE(regKeyExists(kRegCurrentUser, deepestPath('b').c_str()));
    Key k("Unrelated", false);
    EXPECT_EQ(stringValue(k.get(), "v"), "kept");
    EXPECT_TRUE(regKeyExists(kRegCurrentUser, deepestPath('a').c_str()));
    EXPECT_EQ(setString(k.get(), "w", "small"), 0) << "a save that fits still goes through";
}

// A store file longer than the reader takes is refused whole: no call sees a part of it, and no save
// replaces it with that part.
TEST(Registry, StoreFileBeyondTheReadersLimitIsRefusedWhole)
{
    testsupport::ConfigHomeScope home;
    {
        Key k("Early");
        ASSERT_EQ(setString(k.get(), "v", "1"), 0);
    }
    Key early("Early", false);
    const std::string file = regStorePath();
    {
        std::ofstream out(file, std::ios::app | std::ios::binary);
        out << "\n[Tail]\n\"v\"=\"2\"\n";
    }
    fs::resize_file(file, (64u << 20) + 1);
    RegKey k = 0;
    RegValue v;
    EXPECT_EQ(regOpenKey(kRegCurrentUser, "Early", false, &k), EFBIG);
    EXPECT_EQ(regQueryValue(early.get(), "v", &v), EFBIG);
    EXPECT_EQ(setString(early.get(), "w", "x"), EFBIG);
    EXPECT_FALSE(regKeyExists(kRegCurrentUser, "Early"));
    EXPECT_EQ(fs::file_size(file), (64u << 20) + 1) << "nothing was saved over the file";
}

// A store read once is kept until the file changes: a save by another program (a new file under the
// name) or an edit in place is seen at the next call.
TEST(Registry, ChangedStoreFileIsReadAgain)
{
    testsupport::ConfigHomeScope home;
    const std::string file = home.file("kvo.registry");
    spit(file, "[K]\n\"v\"=\"first\"\n");
    Key k("K", false);
    ASSERT_EQ(stringValue(k.get(), "v"), "first");
    spit(file + ".new", "[K]\n\"v\"=\"second\"\n");
    fs::rename(file + ".new", file);
    EXPECT_EQ(stringValue(k.get(), "v"), "second") << "a file renamed over the store";
    spit(file, "[K]\n\"v\"=\"edited in place\"\n");
    EXPECT_EQ(stringValue(k.get(), "v"), "edited in place") << "the same file written again";
    fs::remove(file);
    EXPECT_EQ(stringValue(k.get(), "v"), "<error 2>") << "a removed store holds nothing";
}

// A section's path makes the keys above it without sections of their own, as a hand-written or
// earlier store may have it: they exist, list, take values and go with their key.
TEST(Registry, KeysAboveASectionExistThroughIt)
{
    testsupport::ConfigHomeScope home;
    spit(home.file("kvo.registry"), "[Top\\Mid\\Leaf]\n\"v\"=\"1\"\n[top\\Other]\n");
    EXPECT_TRUE(regKeyExists(kRegCurrentUser, "TOP\\mid"));
    std::vector<std::string> names;
    ASSERT_EQ(regEnumKeys(kRegCurrentUser, &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"Top"}) << "one name for a key seen through two sections";
    Key mid("top\\MID", false);
    ASSERT_EQ(mid.status(), 0);
    ASSERT_EQ(regEnumValues(mid.get(), &names), 0);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(regEnumKeys(mid.get(), &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"Leaf"});
    ASSERT_EQ(setString(mid.get(), "m", "2"), 0);
    EXPECT_NE(slurp(regStorePath()).find("[Top\\Mid]"), std::string::npos) << "spelled as in the file";
    ASSERT_EQ(regDeleteKey(kRegCurrentUser, "Top"), 0);
    EXPECT_FALSE(regKeyExists(kRegCurrentUser, "Top\\Mid\\Leaf"));
    EXPECT_FALSE(regKeyExists(kRegCurrentUser, "Top\\Other"));
}

// Copies of the store that killed saves left beside it go with the next save; files that merely look
// alike stay.
TEST(Registry, CopiesLeftByKilledSavesGoWithTheNextSave)
{
    testsupport::ConfigHomeScope home;
    Key k("K");
    ASSERT_EQ(setString(k.get(), "v", "1"), 0);
    const std::string file = regStorePath();
    for (const char* hex : {"0badcafe", "00000001"}) {
        spit(file + ".~" + hex, "half a save");
    }
    spit(file + ".~notmine", "someone else's");
    ASSERT_EQ(setString(k.get(), "v", "2"), 0);
    EXPECT_FALSE(fs::exists(file + ".~0badcafe"));
    EXPECT_FALSE(fs::exists(file + ".~00000001"));
    EXPECT_TRUE(fs::exists(file + ".~notmine"));
    EXPECT_EQ(stringValue(k.get(), "v"), "2");
}

} // namespace
