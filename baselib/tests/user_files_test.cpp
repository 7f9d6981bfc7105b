// Files the user controls read as regular files only: a FIFO, a device, a folder or a link to a FIFO
// in place of the registry store, an ini file or any file read whole answers a clear status at once,
// and a file past its size cap is refused, never read part way. Each read runs
// in a child process given a bound far past any honest read, so a reader that waits on a FIFO or reads a
// device without end fails the test instead of hanging it.
#include <baselib/TCMemoryIOStream.h>
#include <baselib/TCStringList.h>
#include <baselib/TCVector.h>
#include <baselib/file_handles.h>
#include <baselib/file_ops.h>
#include <baselib/status_codes.h>
#include <platform/files.h>
#include <platform/profile_ini.h>
#include <platform/registry.h>

#include <testsupport/config_home.h>
#include <testsupport/hang_bound.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include "test_files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kvo::platform;

namespace {

constexpr int kHung = -1;

// Runs `read` in a forked child and answers its status (0..255), or kHung when the child has not
// ended within the hang bound (it is then killed).
int boundedStatus(const std::function<int()>& read)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(
            2 *
            testsupport::kHangBound.count()); // a last bound should the parent itself fail to end the child
        ::_exit(read() & 0xFF);
    }
    if (pid < 0) {
        return kHung;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBound;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return kHung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kHung;
}

// What may stand where a reader expects its file.
enum class Stand { Fifo, DevZero, Folder, LinkToFifo, Oversize };

struct Row
{
    const char* name;
    Stand stand;
    int status; // of readRegularFile
};

const Row kRows[] = {
    {"FIFO without a writer", Stand::Fifo, ENOTSUP},
    {"endless device", Stand::DevZero, ENOTSUP},
    {"folder", Stand::Folder, EISDIR},
    {"link to a FIFO", Stand::LinkToFifo, ENOTSUP},
    {"file past the cap", Stand::Oversize, EFBIG},
};

// Puts the row's kind of file at `path`; `oversize` is the length of the oversize file.
void place(const Row& r, const std::string& path, std::uintmax_t oversize)
{
    switch (r.stand) {
    case Stand::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Stand::DevZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case Stand::Folder:
        fs::create_directory(path);
        break;
    case Stand::LinkToFifo:
        ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0600), 0);
        fs::create_symlink(path + ".fifo", path);
        break;
    case Stand::Oversize:
        test_files::spit(path, "[s]\nk=v\n");
        fs::resize_file(path, oversize); // sparse: the length counts, not the blocks
        break;
    }
}

TEST(UserFiles, RegularFileReaderRefusesAllButRegularFilesAtOnce)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("f");
        place(r, path, 1u << 20);
        EXPECT_EQ(boundedStatus([&] {
                      std::string text = "untouched";
                      const int err = readRegularFile(path.c_str(), 1u << 16, &text);
                      return err != 0 && text != "untouched" ? 200 : err;
                  }),
                  r.status);
    }

    testsupport::TempDir dir;
    const std::string path = dir.file("ok.ini");
    test_files::spit(path, "exactly the cap");
    std::string text;
    FileStamp stamp;
    ASSERT_EQ(readRegularFile(path.c_str(), 15, &text, &stamp), 0);
    EXPECT_EQ(text, "exactly the cap");
    EXPECT_EQ(stamp.size, 15u);
    EXPECT_EQ(readRegularFile(path.c_str(), 14, &text), EFBIG) << "one byte past the cap";
    EXPECT_EQ(readRegularFile(dir.file("missing").c_str(), 15, &text), ENOENT);
}

// The ini readers see such a file as missing (the default comes back) and the writer leaves it be.
TEST(UserFiles, IniReadersAndWriterLeaveSpecialFilesAlone)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("KvoCA.ini");
        place(r, path, kProfileMaxFile + 1);
        const auto typeBefore = fs::symlink_status(path).type();
        EXPECT_EQ(boundedStatus([&] {
                      char buf[16] = {};
                      const std::size_t n =
                          readProfileString("s", "k", "dflt", buf, sizeof buf, path.c_str());
                      return n == 4 && std::string(buf) == "dflt" ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(boundedStatus([&] { return profileSectionHasKeys("s", path.c_str()) ? 1 : 0; }), 0);
        EXPECT_EQ(boundedStatus([&] { return writeProfileString("s", "k", "new", path.c_str()) ? 1 : 0; }), 0)
            << "nothing is saved over a file that could not be read";
        EXPECT_EQ(fs::symlink_status(path).type(), typeBefore);
    }
}

// The registry store answers the status of the file for every call, and no save replaces it.
TEST(UserFiles, RegistryStoreInPlaceOfSpecialFileRefusesEveryCall)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        testsupport::ConfigHomeScope home;
        const std::string path = home.file("kvo.registry");
        place(r, path, (64u << 20) + 1);
        const auto typeBefore = fs::symlink_status(path).type();
        EXPECT_EQ(boundedStatus([] {
                      RegKey k = 0;
                      return regOpenKey(kRegCurrentUser, "s", false, &k);
                  }),
                  r.status);
        EXPECT_EQ(boundedStatus([] {
                      RegKey k = 0;
                      return regCreateKey(kRegCurrentUser, "s", true, &k);
                  }),
                  r.status);
        EXPECT_EQ(boundedStatus([] { return regKeyExists(kRegCurrentUser, nullptr) ? 1 : 0; }), 0);
        EXPECT_EQ(fs::symlink_status(path).type(), typeBefore);
    }
}

// Every reader of a whole file opened a FIFO in its place and waited there for a writer for good (the
// memory stream, before it was mended, too); an endless device read as an empty file or without end.
// Anything but a regular file is refused at once with the open code, and what the reader fills keeps
// what it held.
TEST(UserFiles, WholeFileReadersReadRegularFilesOnly)
{
    struct Reader
    {
        const char* name;
        // In the child: true when the reader refused the file at once and touched nothing.
        std::function<bool(const std::string& path, const std::string& dir)> refused;
    };
    const auto refusedAsSpecial = [] { return getLastFError() == ENOTSUP || getLastFError() == EISDIR; };
    const Reader readers[] = {
        {"memory stream",
         [](const std::string& path, const std::string&) {
             TCMemoryIOStream stream("kept", 4, 0);
             return stream.loadFromFile(path.c_str()) == bxl::kFileOpen && stream.length() == 4;
         }},
        {"readFileBuff",
         [](const std::string& path, const std::string&) {
             int len = -1;
             void* block = readFileBuff(path.c_str(), &len);
             std::free(block);
             return block == nullptr && len == -1;
         }},
        {"readBuff",
         [](const std::string& path, const std::string&) {
             char buf[4] = {'k', 'e', 'p', 't'};
             return readBuff(path.c_str(), buf, 4) == bxl::kFileOpen && std::string(buf, 4) == "kept";
         }},
        {"countFileCRC",
         [&](const std::string& path, const std::string&) {
             return countFileCRC(path.c_str(), 0, 0) == 0 && refusedAsSpecial();
         }},
        {"copyFileEx source",
         [](const std::string& path, const std::string& dir) {
             const std::string target = dir + "/copy";
             return copyFileEx(path.c_str(), target.c_str(), 0, 0) == bxl::kFileOpen && !fs::exists(target);
         }},
        {"vector file",
         [](const std::string& path, const std::string&) {
             TCVector v(4, 4, 4);
             uint32_t item = 7;
             v.insert(&item);
             return v.fileLoad(path.c_str(), 0) == bxl::kFileOpen && v.getCount() == 1;
         }},
        {"string list load",
         [](const std::string& path, const std::string&) {
             TCStringList lines(TCString("kept"), ',');
             return lines.loadFromFile(path.c_str()) == -1 && lines.count() == 1;
         }},
        {"string list append",
         [&](const std::string& path, const std::string&) {
             TCStringList lines;
             return lines.appendFromFile(path.c_str()) == -1 && lines.count() == 0 && refusedAsSpecial();
         }},
    };
    for (const Reader& reader : readers) {
        for (const Row& r : kRows) {
            if (r.stand == Stand::Oversize) {
                continue; // these readers have no cap of their own
            }
            SCOPED_TRACE(std::string(reader.name) + ", " + r.name);
            testsupport::TempDir dir;
            const std::string path = dir.file("whole.dat");
            place(r, path, 0);
            EXPECT_EQ(boundedStatus([&] { return reader.refused(path, dir.path().string()) ? 0 : 1; }), 0);
        }
    }
}

} // namespace
