// The pieces of an atomic save of a private file: a temporary file that is the owner's alone from
// its creation, the clean-up of temporary files that unfinished saves left, and the folder lock that
// lets savers of one folder run one at a time.
#include <platform/files.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <testsupport/temp_dir.h>

namespace {

unsigned modeOf(const std::string& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return st.st_mode & 0777u;
}

void touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

// A temporary copy of a key file was readable by others (the target's 0644) while it was written.
TEST(SaveTempFiles, AnOwnerOnlyTemporaryFileStaysTheOwnersAlone)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("keys.nctx");
    touch(target);
    std::filesystem::permissions(target, std::filesystem::perms(0644));
    for (const bool ownerOnly : {true, false}) {
        SCOPED_TRACE(ownerOnly);
        std::string temp;
        int err = 0;
        const int fd = kvo::platform::fileCreateTempBeside(target.c_str(), &temp, &err, ownerOnly);
        ASSERT_GE(fd, 0) << err;
        EXPECT_EQ(ownerOnly ? 0600u : 0644u, modeOf(temp));
        EXPECT_EQ(0, temp.rfind(target + ".~", 0)) << temp;
        kvo::platform::fileClose(fd);
        std::filesystem::remove(temp);
    }
}

// Copies left by saves that never finished stayed beside the file for ever.
TEST(SaveTempFiles, OnlyTheTargetsOwnLeftoversAreRemoved)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("k.nctx");
    struct Row
    {
        const char* name;
        bool stale;
    };
    const Row rows[] = {
        {"k.nctx.~0badcafe", true},   {"k.nctx.~12345678", true},  {"k.nctx.~1234567", false},
        {"k.nctx.~123456789", false}, {"k.nctx.~ABCDEF01", false}, {"k.nctx.~0badcafe.bak", false},
        {"kk.nctx.~0badcafe", false}, {"other.~0badcafe", false},  {"k.nctx", false},
    };
    for (const Row& r : rows) {
        touch(dir.file(r.name));
    }
    std::filesystem::create_directory(dir.file("k.nctx.~00000000"));
    EXPECT_EQ(2, kvo::platform::removeTempsBeside(target.c_str()));
    for (const Row& r : rows) {
        EXPECT_EQ(!r.stale, std::filesystem::exists(dir.file(r.name))) << r.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("k.nctx.~00000000"))) << "a folder is no leftover";

    // A name cut to fit one folder entry keeps its cut leftovers recognised.
    const std::string longName(250, 'n');
    std::string temp;
    int err = 0;
    const int fd = kvo::platform::fileCreateTempBeside(dir.file(longName).c_str(), &temp, &err, true);
    ASSERT_GE(fd, 0) << err;
    kvo::platform::fileClose(fd);
    EXPECT_EQ(1, kvo::platform::removeTempsBeside(dir.file(longName).c_str()));
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(SaveTempFiles, OneFolderLockHolderAtATime)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("a.nctx");
    int err = 0;
    const int first = kvo::platform::folderLock(target.c_str(), &err);
    ASSERT_GE(first, 0) << err;
    EXPECT_LT(kvo::platform::folderLock(dir.file("b.nctx").c_str(), &err), 0) << "the same folder";
    EXPECT_TRUE(kvo::platform::isShareConflict(err)) << err;
    kvo::platform::fileClose(first);
    const int second = kvo::platform::folderLock(target.c_str(), &err);
    EXPECT_GE(second, 0) << err;
    kvo::platform::fileClose(second);
    EXPECT_LT(kvo::platform::folderLock(dir.file("no/such/folder/a.nctx").c_str(), &err), 0);
    EXPECT_EQ(ENOENT, err);
}

} // namespace
