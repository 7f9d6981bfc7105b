// Whole-file operations: saves that never lose the old file, copies onto the same file, range CRCs,
// backups and file times.
#include <baselib/file_handles.h>
#include <baselib/file_ops.h>
#include <baselib/journal.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

#include <chrono>
#include <csignal>

namespace fs = std::filesystem;

namespace {

using test_files::slurp;
using test_files::spit;

size_t entries(const fs::path& dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(FileOps, WriteBuffReplacesWholeAndReadsBack)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("data.bin");
    spit(path, std::string(5000, 'o'));
    const std::string fresh = "new content";
    ASSERT_EQ(writeBuff(path.c_str(), fresh.data(), static_cast<int>(fresh.size())), 0);
    EXPECT_EQ(slurp(path), fresh) << "no tail of the longer old content may remain";
    EXPECT_EQ(dir.entries(), 1u) << "no temporary file is left behind";

    char buf[11];
    EXPECT_EQ(readBuff(path.c_str(), buf, 11), 0);
    EXPECT_EQ(std::string(buf, 11), fresh);
    EXPECT_EQ(readBuff(path.c_str(), buf, 12 > 11 ? 11 : 12), 0);
    char more[20];
    EXPECT_EQ(readBuff(path.c_str(), more, 20), -237);
    EXPECT_EQ(readBuff(dir.file("none").c_str(), more, 1), -208);

    int len = -1;
    void* block = readFileBuff(path.c_str(), &len);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(len, 11);
    EXPECT_EQ(std::string(static_cast<char*>(block), 11), fresh);
    std::free(block);
    EXPECT_EQ(readFileBuff(dir.file("none").c_str(), &len), nullptr);
}

std::string answerFile(const testsupport::TempDir& dir)
{
    return (dir.path().parent_path() / (dir.path().filename().string() + ".answer")).string();
}

// A save the file system refuses part-way (no space left; here a file-size limit on a child process)
// must leave the old file whole and no temporary file behind.
TEST(FileOps, FailedSaveLeavesOldFileIntact)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("container");
    const std::string old(3000, 'k');
    spit(path, old);
    const std::string answer =
        child_process::run("prlimit --fsize=4096", "SaveBig", {{"KVO_SAVE_PATH", path}}, answerFile(dir));
    fs::remove(answerFile(dir));
    EXPECT_EQ(answer, "-238") << "the save must report the short write";
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(dir.entries(), 1u);
}

// A file name the file system allows must be savable however long it is: the temporary name made
// beside it by adding a suffix went past the longest name a folder entry may have, so the save of a
// new file and the replacement of an old one both failed.
TEST(FileOps, SaveOfLongFileNames)
{
    for (const size_t length : {size_t{1}, size_t{200}, size_t{245}, size_t{246}, size_t{255}}) {
        SCOPED_TRACE(length);
        testsupport::TempDir dir;
        const std::string path = dir.file(std::string(length, 'n'));
        const std::string first = "first";
        ASSERT_EQ(writeBuff(path.c_str(), first.data(), static_cast<int>(first.size())), 0);
        EXPECT_EQ(slurp(path), first);
        const std::string second = "second content";
        ASSERT_EQ(writeBuff(path.c_str(), second.data(), static_cast<int>(second.size())), 0);
        EXPECT_EQ(slurp(path), second);
        EXPECT_EQ(dir.entries(), 1u);
    }
}

// The command that runs a child as an ordinary user when the tests run as the superuser, whom
// permission bits do not bind.
std::string asOrdinaryUser()
{
    return std::system("test \"$(id -u)\" = 0") == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups"
                                                     : "";
}

// A save the permissions refuse changes nothing: a read-only target is refused as a plain open
// would refuse it, even though the folder would let a rename replace it; in a read-only folder the
// temporary file cannot be made.
TEST(FileOps, SaveRefusedByPermissionsChangesNothing)
{
    constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    constexpr fs::perms kReadOnlyFolder =
        kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    struct Row
    {
        const char* name;
        fs::perms file;
        fs::perms folder;
    };
    const Row rows[] = {
        {"read-only target", kReadOnly, fs::perms::all},
        {"read-only folder", fs::perms::all, kReadOnlyFolder},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("f");
        spit(path, "old");
        fs::permissions(path, r.file);
        fs::permissions(dir.path(), r.folder);
        const std::string answer =
            child_process::run(asOrdinaryUser(), "SaveSmall", {{"KVO_SAVE_PATH", path}}, answerFile(dir));
        fs::remove(answerFile(dir));
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(answer, "-204");
        EXPECT_EQ(slurp(path), "old");
        EXPECT_EQ(dir.entries(), 1u);
    }
}

// A save through a symbolic link replaces the file the link points to and keeps the link.
TEST(FileOps, SaveThroughLinkKeepsTheLink)
{
    testsupport::TempDir dir;
    const std::string real = dir.file("real.dat");
    const std::string link = dir.file("link.dat");
    spit(real, "old");
    fs::create_symlink(real, link);
    ASSERT_EQ(writeBuff(link.c_str(), "new", 3), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "new");
    EXPECT_EQ(dir.entries(), 2u);
}

TEST(FileOps, SavedFileKeepsItsPermissions)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("key");
    spit(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(writeBuff(path.c_str(), "new", 3), 0);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Copying or moving a file onto itself under another spelling must be refused, never empty it.
TEST(FileOps, CopyOntoSameFileIsRefused)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("a.txt");
    spit(path, "keep me");
    fs::create_hard_link(path, dir.file("hard.txt"));
    fs::create_symlink(path, dir.file("soft.txt"));
    fs::create_directory(dir.file("sub"));

    const struct
    {
        const char* name;
        std::string other;
    } cases[] = {
        {"same name", path},
        {"dot segment", dir.file("./a.txt")},
        {"parent segment", dir.file("sub/../a.txt")},
        {"hard link", dir.file("hard.txt")},
        {"symbolic link", dir.file("soft.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copyFile(path.c_str(), c.other.c_str()), -250);
        EXPECT_EQ(moveFile(c.other.c_str(), path.c_str()), -250);
        EXPECT_EQ(slurp(path), "keep me");
    }
}

TEST(FileOps, CopyAndMove)
{
    testsupport::TempDir dir;
    std::string big(600 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7 + i / 1000);
    }
    const std::string src = dir.file("src.bin");
    spit(src, big);
    spit(dir.file("dst.bin"), "older and different");
    ASSERT_EQ(copyFile(src.c_str(), dir.file("dst.bin").c_str()), 0);
    EXPECT_EQ(slurp(dir.file("dst.bin")), big) << "several 256 KB blocks and a partial one";

    EXPECT_EQ(copyFile(dir.file("none").c_str(), dir.file("x").c_str()), -208);

    fs::create_directory(dir.file("to"));
    ASSERT_EQ(moveFileTo(src.c_str(), dir.file("to").c_str()), 0);
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(slurp(dir.file("to/src.bin")), big);

    spit(dir.file("m1.txt"), "1");
    spit(dir.file("m2.txt"), "2");
    spit(dir.file("m3.dat"), "3");
    EXPECT_EQ(moveFilesTo(dir.path().c_str(), dir.file("to").c_str(), "*.txt", true), 2);
    EXPECT_TRUE(fs::exists(dir.file("to/m1.txt")));
    EXPECT_TRUE(fs::exists(dir.file("m3.dat")));
}

// A folder in the source is not a file to move: with the default mask it was handed to the file
// move, which failed, so the call reported a failure (and stopped early with stopOnError).
TEST(FileOps, MoveFilesToPassesOverFolders)
{
    for (const bool stopOnError : {true, false}) {
        SCOPED_TRACE(stopOnError ? "stop on error" : "go on after errors");
        testsupport::TempDir dir;
        const std::string src = dir.file("src");
        const std::string dst = dir.file("dst");
        fs::create_directories(src + "/a.sub/inner");
        fs::create_directory(dst);
        spit(src + "/a.sub/inner/deep.txt", "deep");
        spit(src + "/b.txt", "b");
        spit(src + "/c.dat", "c");
        EXPECT_EQ(moveFilesTo(src.c_str(), dst.c_str(), nullptr, stopOnError), 2);
        EXPECT_EQ(slurp(dst + "/b.txt"), "b");
        EXPECT_EQ(slurp(dst + "/c.dat"), "c");
        EXPECT_FALSE(fs::exists(dst + "/a.sub"));
        EXPECT_EQ(slurp(src + "/a.sub/inner/deep.txt"), "deep") << "the folder stays where it was";
        EXPECT_EQ(entries(src), 1u);
    }
}

TEST(FileOps, CountFileCrcRanges)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("abc");
    spit(path, "abc");
    EXPECT_EQ(countFileCRC(path.c_str(), 0, 0), 0x352441C2u);
    EXPECT_EQ(countFileCRC(path.c_str(), 0, -1), countFileCRC(path.c_str(), 0, 2));
    EXPECT_NE(countFileCRC(path.c_str(), 0, -1), 0u);
    EXPECT_EQ(countFileCRC(path.c_str(), 3, 0), 0u);
    EXPECT_EQ(countFileCRC(dir.file("none").c_str(), 0, 0), 0u);

    // More than one 1024-byte block, ending in a partial one.
    std::string big(2500, 'z');
    spit(path, big);
    std::string head = big.substr(0, 2000);
    spit(dir.file("head"), head);
    EXPECT_EQ(countFileCRC(path.c_str(), 0, 2000), countFileCRC(dir.file("head").c_str(), 0, 0));
}

TEST(FileOps, BackupNames)
{
    testsupport::TempDir dir;
    const std::string x = dir.file("x.txt");

    spit(x, "one");
    spit(dir.file("x.~xt"), "older backup");
    ASSERT_EQ(backupFile(x.c_str(), nullptr, -1), 0);
    EXPECT_FALSE(fs::exists(x));
    EXPECT_EQ(slurp(dir.file("x.~xt")), "one");

    spit(x, "two");
    ASSERT_EQ(backupFile(x.c_str(), nullptr, 2), 0);
    EXPECT_EQ(slurp(dir.file("x.txt.~0")), "two");
    spit(x, "three");
    ASSERT_EQ(backupFile(x.c_str(), nullptr, 2), 0);
    EXPECT_EQ(slurp(dir.file("x.txt.~1")), "three");
    spit(dir.file("x.txt.~2"), "");
    spit(x, "four");
    EXPECT_EQ(backupFile(x.c_str(), nullptr, 2), -1);
    EXPECT_EQ(slurp(x), "four");

    const struct
    {
        const char* file;
        const char* backup;
    } exts[] = {{"y.c", "y.c~"}, {"z", "z.~"}};
    for (const auto& e : exts) {
        SCOPED_TRACE(e.file);
        spit(dir.file(e.file), "d");
        EXPECT_EQ(backupFile(dir.file(e.file).c_str(), nullptr, -1), 0);
        EXPECT_TRUE(fs::exists(dir.file(e.backup)));
    }
    EXPECT_EQ(backupFile(dir.file("missing").c_str(), nullptr, -1), 0);
}

// A backup whose name works out to the file's own name deleted the "older backup", which was the file
// itself, and then failed to rename it: the only copy was gone. Nothing is deleted or renamed, and the
// backup is reported as not made.
TEST(FileOps, BackupUnderTheFilesOwnNameKeepsTheFile)
{
    const struct
    {
        const char* name;
        const char* file;
        const char* newName;
    } rows[] = {
        {"backup of a backup", "report.~xt", nullptr},
        {"name ending in a dot", "x.", nullptr},
        {"new name equal to the base name", "x.txt", "x"},
        {"new name with the folder spelled another way", "x.txt", "sub/../x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::TempDir dir;
        fs::create_directory(dir.file("sub"));
        const std::string path = dir.file(r.file);
        spit(path, "the only copy");
        EXPECT_EQ(backupFile(path.c_str(), r.newName, -1), -1);
        EXPECT_EQ(slurp(path), "the only copy");
        EXPECT_EQ(dir.entries(), 2u) << "no other file appears or goes";
    }
}

// A symbolic link whose file is its own backup name: the backup deleted that file as the "older
// backup" and renamed the link onto its name, pointing at itself, with success. It is refused and
// nothing changes, however the link reaches the file. A backup name that is a link to the file is
// only a link: it is replaced and the file becomes the backup.
TEST(FileOps, BackupOfALinkToItsOwnBackupNameKeepsTheFile)
{
    const struct
    {
        const char* name;
        std::string link;   // the name backed up, relative to the folder
        std::string target; // what the link holds
    } rows[] = {
        {"link to the backup name", "x.txt", "x.~xt"},
        {"absolute link", "x.txt", "@/x.~xt"},
        {"chain of links", "x.txt", "hop.lnk"},
        {"through a folder link", "x.txt", "same/x.~xt"},
        {"through dot segments", "x.txt", "./sub/../x.~xt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::TempDir dir;
        fs::create_directory(dir.file("sub"));
        fs::create_directory_symlink(dir.path(), dir.file("same"));
        fs::create_symlink("x.~xt", dir.file("hop.lnk"));
        const std::string file = dir.file("x.~xt");
        spit(file, "the only copy");
        const std::string target = r.target[0] == '@' ? dir.file(r.target.substr(2)) : r.target;
        fs::create_symlink(target, dir.file(r.link));
        const size_t before = dir.entries();

        EXPECT_EQ(backupFile(dir.file(r.link).c_str(), nullptr, -1), -1);
        EXPECT_EQ(slurp(file), "the only copy");
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(fs::read_symlink(dir.file(r.link)), target);
        EXPECT_EQ(dir.entries(), before);
    }

    testsupport::TempDir dir;
    const std::string file = dir.file("y.txt");
    spit(file, "content");
    fs::create_symlink("y.txt", dir.file("y.~xt"));
    ASSERT_EQ(backupFile(file.c_str(), nullptr, -1), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::is_symlink(dir.file("y.~xt")));
    EXPECT_EQ(slurp(dir.file("y.~xt")), "content");
}

TEST(FileOps, SetFileDateTimeKeepsTwoSecondUnits)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("t");
    spit(path, "t");
    const int h = openFile(path.c_str(), 0x02);
    ASSERT_GT(h, 0);
    const long t = 1700000000L + 31; // ends in an odd second
    EXPECT_TRUE(setFileDateTime(h, t));
    closeFile(h);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch());
    EXPECT_EQ(seconds.count(), t - 1);
    EXPECT_FALSE(setFileDateTime(-1, t));
}

TEST(FileOps, FoldersCreateSearchAndRemove)
{
    testsupport::TempDir dir;
    const std::string deep = dir.file("a/b");
    EXPECT_EQ(makeDirectory(deep.c_str()), 0);
    EXPECT_TRUE(dirExists(deep.c_str()));
    EXPECT_EQ(makeDirectory(deep.c_str()), 0) << "existing levels are fine";
    spit(dir.file("blocker"), "");
    EXPECT_EQ(makeDirectory(dir.file("blocker/sub").c_str()), -1);

    spit(dir.file("a/b/target.ini"), "x");
    std::string list = dir.file("a") + "; " + dir.file("a/b");
    char out[1024];
    // Each probe is reported to the debug output under the file-search bit.
    static std::vector<std::string> probes;
    probes.clear();
    const int oldMask = csGetDbgOutMask();
    csSetDbgOutMask(static_cast<int>(BXL_DBG_FILES));
    const TDisplayFunc oldDisplay = csGetDisplayFunc();
    csSetDisplayFunc([](const char* text) -> int32_t {
        probes.emplace_back(text);
        return 0;
    });
    EXPECT_EQ(searchFile(list.data(), "target.ini", out), 0);
    EXPECT_EQ(std::string(out), dir.file("a/b/target.ini")) << "the blank before the element is trimmed";
    EXPECT_EQ(searchFile(list.data(), "absent.ini", out), -1);
    csSetDisplayFunc(oldDisplay);
    csSetDbgOutMask(oldMask);
    const std::vector<std::string> expected = {
        "searchFile, File " + dir.file("a/target.ini") + " not found",
        "searchFile, Found file " + dir.file("a/b/target.ini"),
        "searchFile, File " + dir.file("a/absent.ini") + " not found",
        "searchFile, File " + dir.file("a/b/absent.ini") + " not found",
    };
    EXPECT_EQ(probes, expected);

    // An empty or blank element names no folder; joined with the name it probed the root.
    fs::create_directory(dir.file("s"));
    spit(dir.file("s/etc"), "");
    const struct
    {
        std::string list;
        int rc;
        std::string found;
    } lists[] = {
        {"", -1, ""},
        {";", -1, ""},
        {"  ; ;", -1, ""},
        {";" + dir.file("s"), 0, dir.file("s/etc")},
        {" ;;" + dir.file("s") + ";", 0, dir.file("s/etc")},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE("\"" + l.list + "\"");
        std::string list = l.list;
        probes.clear();
        csSetDbgOutMask(static_cast<int>(BXL_DBG_FILES));
        csSetDisplayFunc([](const char* text) -> int32_t {
            probes.emplace_back(text);
            return 0;
        });
        EXPECT_EQ(searchFile(list.data(), "etc", out), l.rc);
        csSetDisplayFunc(oldDisplay);
        csSetDbgOutMask(oldMask);
        if (l.rc == 0) {
            EXPECT_EQ(std::string(out), l.found);
        }
        EXPECT_EQ(probes.size(), l.rc == 0 ? 1u : 0u) << "only the folder named is probed";
    }

    EXPECT_EQ(isDirEmpty(dir.file("a/b").c_str()), 0);
    EXPECT_EQ(isDirEmpty(dir.file("a").c_str()), -1) << "sub-folders are not plain files";
    std::string folder = dir.file("a/b");
    EXPECT_EQ(removeDirectory(folder.data()), -1);

    std::string withMask = dir.file("a/b/*.ini");
    EXPECT_EQ(killDirectory(withMask.data()), 0);
    EXPECT_FALSE(fs::exists(dir.file("a/b")));
    EXPECT_EQ(std::string(withMask.c_str()), dir.file("a/*.ini"));

    std::string a = dir.file("a");
    EXPECT_EQ(removeDirectory(a.data()), 0);
    EXPECT_EQ(std::string(a.c_str()), dir.path().string());

    std::string missing = dir.file("m/n");
    EXPECT_EQ(checkDir(missing.data(), false, false), -1);
    EXPECT_EQ(checkDir(missing.data(), true, false), 0);
    EXPECT_TRUE(dirExists(missing.c_str()));
    char empty[8] = "";
    EXPECT_EQ(checkDir(empty, false, false), 0);
}

TEST(FileOps, FreeSpaceDoesNotWrap)
{
    // Larger free space than 32 bits can count is reported as the largest count, never a small number.
    const unsigned free = getFree(0);
    EXPECT_GT(free, 0u);
    EXPECT_FALSE(checkFree(".", 1));
}

} // namespace

// Helpers run in a child process: save a large or a small content onto KVO_SAVE_PATH, answering the code.
TEST(ChildProcess, SaveBig)
{
    if (!child_process::isChild("SaveBig")) {
        GTEST_SKIP() << "runs only as a child process";
    }
    // Past the size limit the write fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<char> big(64 * 1024, 'n');
    child_process::answer(std::to_string(
        writeBuff(child_process::var("KVO_SAVE_PATH").c_str(), big.data(), static_cast<int>(big.size()))));
}

TEST(ChildProcess, SaveSmall)
{
    if (!child_process::isChild("SaveSmall")) {
        GTEST_SKIP() << "runs only as a child process";
    }
    setShareOpenAttemts(2, 1);
    child_process::answer(std::to_string(writeBuff(child_process::var("KVO_SAVE_PATH").c_str(), "new", 3)));
}
