// Opening and creating files by name: result codes, share conflicts with another process, range locks.
#include <baselib/file_handles.h>
#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <baselib/path_texts.h>

#include <testsupport/retry_settings.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include "test_files.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

#include <iostream>

namespace {

using test_files::slurp;
using test_files::spit;

using testsupport::RetrySettings;

// A child process that opens a file with the given flags and holds it until this object ends.
class Holder
{
public:
    Holder(const testsupport::TempDir& dir, const std::string& path, int flags)
        : child_("HoldFile", {{"KVO_HOLD_PATH", path}, {"KVO_HOLD_FLAGS", std::to_string(flags)}},
                 dir.file("holder.ready"))
    {
    }
    bool held() const { return child_.answer() == "held"; }

private:
    child_process::Background child_;
};

TEST(FileHandles, OpenAndCreateCodes)
{
    testsupport::TempDir dir;
    const std::string missing = dir.file("missing");
    const std::string existing = dir.file("existing");
    spit(existing, "abc");

    EXPECT_EQ(openFile(missing.c_str(), 0x01), -208);
    EXPECT_EQ(createFile(existing.c_str(), 0x02), -209);
    EXPECT_EQ(slurp(existing), "abc") << "a refused create must not empty the file";

    const int created = openFile(dir.file("new").c_str(), 0x22);
    EXPECT_GT(created, 0);
    closeFile(created);
    EXPECT_TRUE(std::ifstream(dir.file("new")).good());

    // 0x40 lets createFile empty an existing file.
    const int emptied = createFile(existing.c_str(), 0x42);
    ASSERT_GT(emptied, 0);
    EXPECT_EQ(getFileLength(emptied), 0);
    closeFile(emptied);

    // Handles of 0 or below are ignored, and closing twice is harmless.
    closeFile(0);
    closeFile(-1);
}

TEST(FileHandles, ReadOnlyOpenCannotWrite)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("f");
    spit(path, "hello");
    const int h = openFile(path.c_str(), 0x01);
    ASSERT_GT(h, 0);
    char buf[8] = {};
    EXPECT_EQ(readFile(h, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf), "hello");
    EXPECT_EQ(seekFile(h, 1, 0), 1);
    EXPECT_EQ(filePos(h), 1);
    EXPECT_EQ(writeFile(h, "x", 1), -1);
    EXPECT_NE(getLastFError(), 0);
    closeFile(h);
}

// A file held exclusively by another process: a share-aware open is retried and then fails with -204,
// and an open asking for truncation must not have emptied the file while it was refused.
TEST(FileHandles, ExclusiveHolderMakesShareAwareOpenFail)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("held");
    spit(path, "precious");
    const RetrySettings fast(3, 5);
    {
        const Holder holder(dir, path, 137);
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(openFile(path.c_str(), 137), -204);
        EXPECT_EQ(openFile(path.c_str(), 187), -204);
        EXPECT_EQ(openFile(path.c_str(), 0x08 | 0x01), -204) << "shared opens are refused too";
        EXPECT_EQ(slurp(path), "precious");
    }
    const int h = openFile(path.c_str(), 137);
    EXPECT_GT(h, 0) << "the file opens once the holder is gone";
    closeFile(h);
}

// An open without the share flag went past a file that another process holds exclusively, and with
// truncation emptied it under the holder. It shares with other plain opens, tried once: an exclusive
// holder refuses it (-204) and the file keeps what it holds; a plain holder keeps exclusive opens out.
TEST(FileHandles, OpensWithoutShareFlagHonourOtherHolders)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("held");
    const RetrySettings fast(3, 5);
    struct Row
    {
        const char* name;
        int holderFlags;
        int openerFlags;
        bool create; // createFile instead of openFile
        bool opens;
    };
    const Row rows[] = {
        {"read under an exclusive holder", 137, 0x01, false, false},
        {"read-write under an exclusive holder", 137, 0x02, false, false},
        {"truncate under an exclusive holder", 137, 0x02 | 0x10, false, false},
        {"overwriting create under an exclusive holder", 137, 0x02 | 0x40, true, false},
        {"read under a plain holder", 0x01, 0x01, false, true},
        {"read-write under a plain holder", 0x02, 0x02, false, true},
        {"exclusive open under a plain holder", 0x01, 137, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        spit(path, "precious");
        const Holder holder(dir, path, r.holderFlags);
        ASSERT_TRUE(holder.held());
        const int h =
            r.create ? createFile(path.c_str(), r.openerFlags) : openFile(path.c_str(), r.openerFlags);
        if (r.opens) {
            EXPECT_GT(h, 0);
        } else {
            EXPECT_EQ(h, -204);
        }
        closeFile(h);
        EXPECT_EQ(slurp(path), "precious") << "the holder's file stays whole";
    }

    // The whole-file readers, which open without the share flag, are refused the same way.
    spit(path, "precious");
    const Holder holder(dir, path, 137);
    ASSERT_TRUE(holder.held());
    int len = 0;
    EXPECT_EQ(readFileBuff(path.c_str(), &len), nullptr);
    char buf[8];
    EXPECT_EQ(readBuff(path.c_str(), buf, 8), -204);
}

std::vector<std::pair<int32_t, std::string>> g_journal;

int32_t recordJournal(int32_t code, const char* text)
{
    g_journal.emplace_back(code, text);
    return 0;
}

// The refused open is journalled once, after all its attempts, under the "OS" code of the error.
TEST(FileHandles, RefusedOpenWritesOneJournalLine)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("held");
    spit(path, "x");
    const RetrySettings fast(4, 2);
    const Holder holder(dir, path, 137);
    ASSERT_TRUE(holder.held());
    g_journal.clear();
    const THLogOutFunc previous = csSetHLogOutFunc(recordJournal);
    EXPECT_EQ(openFile(path.c_str(), 137), -204);
    csSetHLogOutFunc(previous);
    ASSERT_EQ(g_journal.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(g_journal[0].first) & 0xFFF00000u, 0xC1000000u);
    EXPECT_NE(g_journal[0].second.find(path), std::string::npos);
#ifndef KVO_LITERALS_UTF8
    EXPECT_EQ(g_journal[0].second.rfind("Открытие файла \"", 0), 0u);
#endif
}

// A handle closed twice, or one this library never opened, must not close the descriptor that now
// carries its number: that one belongs to another part of the process.
TEST(FileHandles, CloseLeavesHandlesItDoesNotHoldAlone)
{
    testsupport::TempDir dir;
    spit(dir.file("ours"), "ours");
    spit(dir.file("theirs"), "theirs");
    const int h = openFile(dir.file("ours").c_str(), 0x01);
    ASSERT_GT(h, 0);
    closeFile(h);

    // The lowest free number is taken again, so the foreign descriptor usually gets h's number.
    std::FILE* foreign = std::fopen(dir.file("theirs").c_str(), "rb");
    ASSERT_NE(foreign, nullptr);
    const int fd = ::fileno(foreign);
    g_journal.clear();
    const THLogOutFunc previous = csSetHLogOutFunc(recordJournal);
    closeFile(h);  // already closed
    closeFile(fd); // never opened here
    csSetHLogOutFunc(previous);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, foreign), 6u) << "the foreign descriptor stays open";
    EXPECT_EQ(std::string(buf), "theirs");
    std::fclose(foreign);
    EXPECT_EQ(getLastFError(), EBADF);
    ASSERT_EQ(g_journal.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(g_journal[0].first), 0xC1000000u | EBADF);
#ifndef KVO_LITERALS_UTF8
    EXPECT_EQ(g_journal[0].second.rfind("Закрытие файла. Системная ошибка", 0), 0u);
#endif

    // A copy made by dupHandle is the library's too, and closes.
    const int original = openFile(dir.file("ours").c_str(), 0x01);
    ASSERT_GT(original, 0);
    const int copy = dupHandle(original);
    ASSERT_GT(copy, 0);
    closeFile(copy);
    EXPECT_EQ(readFile(copy, buf, 1), -1);
    EXPECT_EQ(readFile(original, buf, 1), 1);
    closeFile(original);
}

// Names made from outside text stay in their folder whatever the text holds.
TEST(FileHandles, ValidFileNamesCannotLeaveTheirFolder)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"../../etc/passwd", "etcpasswd"},
        {"..", ""},
        {"...", "."},
        {".\\..\\x", ".x"},
        {"a/./b", "a.b"},
        {"key.dat", "key.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string v = getValidFName(c.in).c_str();
        EXPECT_EQ(v, c.out);
        EXPECT_EQ(v.find('/'), std::string::npos);
        EXPECT_EQ(v.find(".."), std::string::npos);
    }
}

// Shared holders let other shared opens in but keep exclusive ones out.
TEST(FileHandles, SharedHolderAdmitsSharedOpens)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("shared");
    spit(path, "x");
    const RetrySettings fast(2, 1);
    const Holder holder(dir, path, 0x08 | 0x01);
    ASSERT_TRUE(holder.held());
    const int h = openFile(path.c_str(), 0x08 | 0x01);
    EXPECT_GT(h, 0);
    closeFile(h);
    EXPECT_EQ(openFile(path.c_str(), 137), -204);
}

TEST(FileHandles, RangeLocks)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("locks");
    spit(path, std::string(100, 'x'));
    EXPECT_EQ(lockFile(0, 0, 10), -1);
    EXPECT_EQ(unlockFile(-1, 0, 10), -1);
    const int a = openFile(path.c_str(), 0x02);
    ASSERT_GT(a, 0);
    EXPECT_EQ(lockFile(a, 0, 10), 0);
    EXPECT_EQ(unlockFile(a, 0, 10), 0);
    closeFile(a);
}

} // namespace

// Helper run in a child process: opens KVO_HOLD_PATH with KVO_HOLD_FLAGS and holds it until its standard
// input closes.
TEST(ChildProcess, HoldFile)
{
    if (!child_process::isChild("HoldFile")) {
        GTEST_SKIP() << "runs only as a child process";
    }
    const int h = openFile(child_process::var("KVO_HOLD_PATH").c_str(),
                           std::stoi(child_process::var("KVO_HOLD_FLAGS")));
    child_process::answer(h > 0 ? "held" : "refused " + std::to_string(h));
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    closeFile(h);
}
