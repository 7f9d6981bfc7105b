// File names at the system call (code page 1251 texts become UTF-8 names and back) and module paths.
#include <baselib/TCDirectoryNode.h>
#include <baselib/file_ops.h>
#include <baselib/module_paths.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

#ifndef KVO_LITERALS_UTF8
// A Cyrillic name written by the library must appear as its UTF-8 spelling in the file system, and a
// scan must give it back in code page 1251.
TEST(FileNames, CyrillicNamesReachTheFileSystemAsUtf8)
{
    testsupport::TempDir dir;
    const std::string name = "ключ.dat"; // code page 1251 bytes
    ASSERT_EQ(static_cast<unsigned char>(name[0]), 0xEAu);
    const std::string path = dir.path().string() + "/" + name;
    ASSERT_EQ(writeBuff(path.c_str(), "k", 1), 0);
    EXPECT_TRUE(fs::exists(dir.path() / fs::path(u8"ключ.dat")));
    EXPECT_TRUE(fileExists(path.c_str()));

    TCDirectoryNode tree(dir.path().c_str(), "*.dat", false);
    ASSERT_EQ(tree.nodesCount(), 1);
    EXPECT_EQ(std::string(tree.at(0)->c_str()), name);
}
#endif

TEST(ModulePaths, FolderNamesAndLibrariesBesideAModule)
{
    char buf[4096];
    getModulePath(nullptr, buf, sizeof buf);
    const std::string folder = buf;
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::exists(folder + "baselib_tests"));

    char tiny[4];
    getModulePath(nullptr, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "") << "a folder that does not fit gives the empty text";

    EXPECT_EQ(std::string(getModulePathFileName("x.ini", nullptr).c_str()), folder + "x.ini");
    EXPECT_EQ(std::string(getModulePathExtFileName(".ini", nullptr).c_str()), folder + "baselib_tests.ini");

    // The build puts the libraries in lib/ beside the programs' bin/. Loaded by a path below the
    // program's folder, the library's handle then names the module whose folder holds "baselib.dll" as
    // libbaselib.so.
    void* lib = loadLibraryEx(nullptr, "../lib/libbaselib.so");
    ASSERT_NE(lib, nullptr);
    char libFolder[4096];
    getModulePath(lib, libFolder, sizeof libFolder);
    EXPECT_TRUE(fs::exists(std::string(libFolder) + "libbaselib.so"));
    EXPECT_EQ(loadLibraryEx(lib, "baselib.dll"), lib) << "the same library, found beside the module";
    EXPECT_EQ(loadLibraryEx(lib, "no-such-library.dll"), nullptr);
}

} // namespace
