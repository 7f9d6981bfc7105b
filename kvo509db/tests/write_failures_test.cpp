// The database file when the system stands in the way: a full disk reports a write failure (not a
// lost connection) and a new database there leaves no file; a database its user may read but not
// write opens read-only, searches work and writes are refused with their own status. Each case runs
// in a child process: a tiny file system of its own, or another user.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>

#include "module_fixture.h"

namespace kvo509db_test {
namespace {

constexpr TKvoDBStatus kDiskFull = 0xC100001Cu; // the system's "no space left" (ENOSPC)
constexpr TKvoDBStatus kTooLarge = 0xC100001Bu; // the system's "file too large" (EFBIG)
constexpr TKvoDBStatus kConnectionLost = 0xC0B0100Du;

// Runs body in a child process and returns its exit status (the number of wrong answers it
// counted), or -1 when it did not end normally.
int inChild(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

int wrong(const char* what)
{
    std::fprintf(stderr, "wrong: %s\n", what);
    return 1;
}

// Puts a tiny file system (size bytes) over folder in a mount namespace of this process alone: as
// root directly, else as the root of a user namespace of its own. False when the system allows
// neither.
bool tinyFileSystem(const std::string& folder, const char* size)
{
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER) != 0) {
            return false;
        }
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const std::string options = std::string("size=") + size;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

std::vector<std::uint8_t> derOf(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> der(n);
    for (std::size_t i = 0; i < n; ++i) {
        der[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
    }
    return der;
}

TKvoDBStatus putObject(const TKvoDBModuleEntries& db, TKvoDBSession s, const std::string& keyId,
                       const std::vector<std::uint8_t>& der)
{
    TKvoDBDescriptor r(2);
    r.setSubjectKeyID(keyId.c_str());
    r.setSubjectCommonName(keyId.c_str());
    r.initRowID();
    TKvo509ObjInfoEx m{};
    r.toModuleForm(m);
    m.DerAddress = reinterpret_cast<std::uintptr_t>(der.data());
    m.DerLength = static_cast<std::uint32_t>(der.size());
    m.Info.UsedFields |= kvoFieldBit(kvoFldObject);
    return db.PutObject(s, &m, 0, 1);
}

// The key IDs a search for every certificate gives.
std::vector<std::string> allKeyIds(const TKvoDBModuleEntries& db, TKvoDBSession s, TKvoDBStatus* st)
{
    TKvoDBDescriptor any(2);
    TKvo509ObjInfoEx m{};
    any.toModuleForm(m);
    std::vector<std::string> ids;
    *st = db.SelectObjects(
        s, &m, 0, &ids,
        [](void* user, const char* id) { static_cast<std::vector<std::string>*>(user)->push_back(id); }, 0,
        "");
    return ids;
}

// A full disk was reported as "connection lost" (0xC0B0100D), and opening a new database on it
// left an empty file behind.
TEST(DbFile, AFullDiskIsAWriteFailure)
{
    const TKvoDBModuleEntries& db = moduleEntries();
    ASSERT_NE(db.Initialize, nullptr);
    testsupport::TempDir dir;
    const std::string folder = dir.file("small");
    std::filesystem::create_directory(folder);
    const int result = inChild([&]() -> int {
        // Where no file system can be mounted, a limit on file sizes fills the disk as far as one
        // file can tell.
        const bool tmpfs = tinyFileSystem(folder, "160k");
        if (!tmpfs) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{160 * 1024, 160 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        int bad = 0;
        const std::string path = folder + "/objects.db";
        TKvoDBSession s = 0;
        if (db.Initialize(&s, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET) != 0) {
            return wrong("a database while there is room");
        }
        TKvoDBStatus st = 0;
        int stored = 0;
        for (int i = 0; i < 200 && st == 0; ++i) {
            st = putObject(db, s, "0A0B" + std::to_string(1000 + i),
                           derOf(8000, static_cast<std::uint8_t>(i)));
            stored += st == 0 ? 1 : 0;
        }
        const TKvoDBStatus full = tmpfs ? kDiskFull : kTooLarge;
        bad += st == full ? 0 : wrong("the failed write names the full disk");
        bad += st != kConnectionLost ? 0 : wrong("not a lost connection");
        bad += stored > 0 ? 0 : wrong("objects stored before the disk was full");
        // The session still answers, with what was stored before.
        TKvoDBStatus found = 0;
        const std::vector<std::string> ids = allKeyIds(db, s, &found);
        bad += found == 0 && static_cast<int>(ids.size()) == stored ? 0 : wrong("the stored objects");
        bad += db.DeInitialize(s) == 0 ? 0 : wrong("the session closes");

        if (tmpfs) {
            // The last bytes taken too: no room for a new database, and nothing stays of it.
            if (FILE* filler = std::fopen((folder + "/filler").c_str(), "wb")) {
                const std::vector<char> block(512, 'f');
                while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                       std::fflush(filler) == 0) {
                }
                std::fclose(filler);
            }
            const std::string fresh = folder + "/fresh.db";
            TKvoDBSession none = 0;
            const TKvoDBStatus opened =
                db.Initialize(&none, 0, fresh.c_str(), kUser, kPassword, KVO_DB_CHARSET);
            bad += opened == kDiskFull ? 0 : wrong("opening a new database reports the full disk");
            bad += !std::filesystem::exists(fresh) ? 0 : wrong("no empty database file");
            bad += !std::filesystem::exists(fresh + "-journal") ? 0 : wrong("no journal");
        }
        return bad;
    });
    EXPECT_EQ(0, result);
}

// A database the user may read but not write could not even be searched.
TEST(DbFile, AFileTheUserCannotWriteOpensReadOnly)
{
    const TKvoDBModuleEntries& db = moduleEntries();
    ASSERT_NE(db.Initialize, nullptr);
    testsupport::TempDir dir;
    const std::string path = dir.file("shared.db");
    {
        TKvoDBSession s = 0;
        ASSERT_EQ(0u, db.Initialize(&s, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET));
        ASSERT_EQ(0u, putObject(db, s, "0A0B0C", derOf(500, 1)));
        ASSERT_EQ(0u, db.DeInitialize(s));
    }
    // Readable by all, writable by nobody but root; the folder open to all.
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const int result = inChild([&]() -> int {
        // Root may write any file: the check runs as another user.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return wrong("another user");
        }
        int bad = 0;
        TKvoDBSession s = 0;
        if (db.Initialize(&s, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET) != 0) {
            return wrong("the database opens");
        }
        TKvoDBStatus st = 0;
        const std::vector<std::string> ids = allKeyIds(db, s, &st);
        bad += st == 0 && ids == std::vector<std::string>{"0A0B0C"} ? 0 : wrong("the search");
        std::uint8_t der[600];
        std::uint32_t size = sizeof der;
        bad += db.GetObjectBLOB(s, 2, "0A0B0C", der, &size, nullptr, 0) == 0 && size == 500
                   ? 0
                   : wrong("the read");
        bad +=
            putObject(db, s, "0D0E0F", derOf(10, 2)) == KVO_E_ACCESS_DENIED ? 0 : wrong("a write is refused");
        bad += db.DeleteObject(s, 2, "0A0B0C") == KVO_E_ACCESS_DENIED ? 0 : wrong("a deletion is refused");
        bad += db.DeInitialize(s) == 0 ? 0 : wrong("the session closes");
        return bad;
    });
    EXPECT_EQ(0, result);
    std::filesystem::permissions(path, std::filesystem::perms(0600));
}

} // namespace
} // namespace kvo509db_test
