// Saves of the core's objects through a symbolic link: an ASN.1 value, a name, a certificate, a
// request, a stream opened for writing and a container file each change the file the link leads to
// and keep the link; a link that leads nowhere, or a file in a folder the saver may not write, is
// refused and nothing changes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/base/ossl_file.h>
#include <testsupport/fork_children.h>
#include <testsupport/temp_dir.h>

#include "container_file_impl.h"
#include "object_writers.h"
#include "req_impl.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "old content";

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The certificate the certificate writer saves, read once (in the test's own process, before any
// child runs as another user).
TKvo509& certificate()
{
    static TKvo509 cert{TCString((std::string(KVO_TEST_DATA) + "/ext_cert.pem").c_str())};
    return cert;
}

using object_writers::Writer;

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = [] {
        std::vector<Writer> routes = object_writers::valueAndNameWriters();
        routes.insert(
            routes.end(),
            {
                {"certificate",
                 [](const std::string& path) {
                     return !certificate().empty() && certificate().write(TCString(path.c_str()), false);
                 }},
                {"request file",
                 [](const std::string& path) {
                     return kvo_req::saveFile(TCString(path.c_str()), {0x30, 0x03, 0x02, 0x01, 0x05},
                                              "CERTIFICATE REQUEST");
                 }},
                {"stream appended to",
                 [](const std::string& path) {
                     std::FILE* f = _ossl_fopen(path.c_str(), "ab");
                     if (f == nullptr) {
                         return false;
                     }
                     const bool written = _ossl_fwrite(" and more", 1, 9, f) == 9;
                     return _ossl_fclose(f) == 0 && written;
                 }},
                {"container file",
                 [](const std::string& path) {
                     TCMemoryIOStream stream;
                     stream.write("container bytes", 15);
                     TCBaseUserKeysContext::FileStamp stamp;
                     return kvo::keys::writeContainerFile(path.c_str(), stream, stamp) == 0;
                 }},
            });
        return routes;
    }();
    return all;
}

// A link in one folder to a file in another.
struct LinkedFile : testsupport::LinkedFile
{
    LinkedFile() : testsupport::LinkedFile("object.der", "shared.der") {}
};

// Runs `child` in a forked process, as an ordinary user when the tests run as the superuser (whom
// permission bits do not bind); true when it answered true.
bool inChildAsOrdinaryUser(const std::function<bool()>& child)
{
    const testsupport::ForkTally tally = testsupport::forkChildren(1, [&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0)) {
            return false;
        }
        return child();
    });
    return tally.hung == 0 && tally.failed == 0;
}

} // namespace

TEST(SavesThroughLinks, TheFileTheLinkLeadsToChangesAndTheLinkStays)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        LinkedFile f;
        std::ofstream(f.file, std::ios::binary) << kOld;
        fs::create_symlink(f.file, f.link);
        ASSERT_TRUE(w.write(f.link));
        EXPECT_TRUE(fs::is_symlink(f.link)) << "the link became a plain file";
        EXPECT_EQ(fs::read_symlink(f.link), f.file);
        const std::string now = slurp(f.file);
        EXPECT_NE(kOld, now);
        EXPECT_EQ(std::string(w.name) == "stream appended to", now.rfind(kOld, 0) == 0) << now;
        EXPECT_EQ(1u, f.linkDir.entries());
        EXPECT_EQ(1u, f.fileDir.entries()) << "nothing is left beside the file";
    }
}

TEST(SavesThroughLinks, ALinkThatLeadsNowhereIsRefusedAndStays)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        LinkedFile f;
        fs::create_symlink(f.file, f.link);
        EXPECT_FALSE(w.write(f.link));
        EXPECT_TRUE(fs::is_symlink(f.link)) << "the link was replaced by a plain file";
        EXPECT_FALSE(fs::exists(f.file)) << "the save made the file the link names";
        EXPECT_EQ(1u, f.linkDir.entries());
        EXPECT_EQ(0u, f.fileDir.entries());
    }
}

// The file is writable but its folder is not: the temporary file cannot be made there, and the save
// fails with the file, the link and both folders as they were.
TEST(SavesThroughLinks, IntoAReadOnlyFolderNothingChanges)
{
    ASSERT_FALSE(certificate().empty());
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        LinkedFile f;
        std::ofstream(f.file, std::ios::binary) << kOld;
        fs::create_symlink(f.file, f.link);
        constexpr fs::perms kReadAndEnter = fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(f.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read |
                                    fs::perms::others_write);
        fs::permissions(f.fileDir.path(), kReadAndEnter);
        fs::permissions(f.linkDir.path(), fs::perms::all);
        EXPECT_TRUE(inChildAsOrdinaryUser([&] { return !w.write(f.link); })) << "the save must be refused";
        fs::permissions(f.fileDir.path(), fs::perms::owner_all);
        EXPECT_EQ(kOld, slurp(f.file));
        EXPECT_TRUE(fs::is_symlink(f.link));
        EXPECT_EQ(1u, f.linkDir.entries());
        EXPECT_EQ(1u, f.fileDir.entries());
    }
}

// Streams that append to one file, opened by two threads, one through a link: each open waits for
// the other's stream to close, and every line either saved is in the file.
TEST(SavesThroughLinks, TwoThreadsAppendingLoseNoLine)
{
    constexpr int kLines = 60;
    LinkedFile f;
    std::ofstream(f.file, std::ios::binary) << "";
    fs::create_symlink(f.file, f.link);
    const auto appender = [](const std::string& path, char tag, int* written) {
        for (int i = 0; i < kLines; ++i) {
            const std::string line = tag + std::to_string(i) + "\n";
            std::FILE* s = _ossl_fopen(path.c_str(), "ab");
            if (s == nullptr) {
                continue;
            }
            const bool ok = _ossl_fwrite(line.data(), 1, line.size(), s) == line.size();
            *written += _ossl_fclose(s) == 0 && ok ? 1 : 0;
        }
    };
    int first = 0;
    int second = 0;
    std::thread a(appender, f.file, 'a', &first);
    std::thread b(appender, f.link, 'b', &second);
    a.join();
    b.join();
    const std::string text = slurp(f.file);
    int lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(first + second, lines) << "lines written and reported saved are missing";
    EXPECT_GT(first, kLines / 2);
    EXPECT_GT(second, kLines / 2);
    EXPECT_TRUE(fs::is_symlink(f.link));
    EXPECT_EQ(1u, f.fileDir.entries());
}
