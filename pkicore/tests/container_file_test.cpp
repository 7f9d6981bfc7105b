// The container file on disk: private key files for their owner alone, temporary copies of
// unfinished saves cleaned up, and saves of one file by two programs that never silently drop what
// the other added.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <baselib/status_codes.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <platform/profile_ini.h>
#include <testsupport/hang_bound.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/retry_settings.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "nctx_fixture.h"
#include <testsupport/container_fixture.h>

namespace {

constexpr const char* kPassword = "Owner-pass-1";

class ContainerFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    // A small container saved to name under kPassword.
    std::string saved(const std::string& name)
    {
        const std::string path = dir_.file(name);
        TCBaseUserKeysContext c;
        nctx::fillSmall(c);
        EXPECT_EQ(0u, c.save(path.c_str(), kPassword));
        return path;
    }

    testsupport::TempDir dir_;
};

unsigned modeOf(const std::string& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return st.st_mode & 0777u;
}

// Adds a certificate of a key identifier nobody else uses; the status of the save that follows.
KvoStatus addAndSave(TCBaseUserKeysContext& c, std::uint64_t id)
{
    const std::vector<unsigned char> cert = ctxfx::certFor(TCIdentifier(id));
    c.beginUpdate();
    const KvoStatus added = c.addCertificate(cert.data(), static_cast<int>(cert.size()));
    const KvoStatus saved = c.endUpdate(false);
    return bxl::isFailure(added) ? added : saved;
}

// Containers and PKCS#12 files were written 0644 (the umask's choice): readable by every user.
TEST_F(ContainerFile, KeyFilesAreTheOwnersAlone)
{
    const mode_t umaskBefore = ::umask(022);
    for (const char* name : {"keys.nctx", "keys.pfx"}) {
        SCOPED_TRACE(name);
        const std::string path = saved(name);
        EXPECT_EQ(0600u, modeOf(path));
        // A file an earlier version left readable by others is not kept so.
        std::filesystem::permissions(path, std::filesystem::perms(0644));
        TCBaseUserKeysContext c;
        ASSERT_EQ(0u, c.load(path.c_str(), kPassword));
        ASSERT_EQ(0u, addAndSave(c, 0x5001));
        EXPECT_EQ(0600u, modeOf(path));
    }
    ::umask(umaskBefore);
}

// A save killed half-way left its temporary copy, a whole container under the password of then,
// beside the file for ever; a password change never reached it. The next load or save removes it.
TEST_F(ContainerFile, LeftoverCopiesGoWithTheNextLoadOrSave)
{
    const std::string path = saved("k.nctx");
    const std::string leftover = path + ".~0badcafe";
    const std::string stranger = dir_.file("other.nctx.~0badcafe");
    for (const bool byLoad : {true, false}) {
        SCOPED_TRACE(byLoad ? "load" : "save");
        std::filesystem::copy_file(path, leftover, std::filesystem::copy_options::overwrite_existing);
        std::ofstream(stranger) << "not ours";
        TCBaseUserKeysContext c;
        if (byLoad) {
            ASSERT_EQ(0u, c.load(path.c_str(), kPassword));
        } else {
            nctx::fillSmall(c);
            ASSERT_EQ(0u, c.save(path.c_str(), kPassword));
        }
        EXPECT_FALSE(std::filesystem::exists(leftover));
        EXPECT_TRUE(std::filesystem::exists(stranger)) << "another file's name pattern";
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

// A FIFO named as the container file held the load in the FIFO's open until a writer came, for
// good when none does. The load answers at once with the file-open status and loads nothing. (Should
// it wait all the same, a writer comes after a while and ends the wait, so that the test fails
// instead of hanging.)
TEST_F(ContainerFile, AFifoInPlaceOfTheFileIsRefusedAtOnce)
{
    const std::string fifo = dir_.file("fifo.nctx");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    TCBaseUserKeysContext c;
    std::future<KvoStatus> load =
        std::async(std::launch::async, [&] { return c.load(fifo.c_str(), kPassword); });
    const bool answered = load.wait_for(testsupport::kHangBound) == std::future_status::ready;
    while (load.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    EXPECT_TRUE(answered) << "the load waited for a writer";
    EXPECT_EQ(KVO_E_FILE_WRITE_BASE | static_cast<KvoStatus>(-bxl::kFileOpen), load.get());
    EXPECT_TRUE(c.empty());
}

// Two containers read one file; the second one's save would drop what the first saved. It is
// refused with a journal line, writes nothing and keeps its change for a save after a reload.
TEST_F(ContainerFile, ASaveOverAFileSavedSinceIsRefused)
{
    const std::string path = saved("shared.nctx");
    TCBaseUserKeysContext first;
    TCBaseUserKeysContext second;
    ASSERT_EQ(0u, first.load(path.c_str(), kPassword));
    ASSERT_EQ(0u, second.load(path.c_str(), kPassword));
    ASSERT_EQ(0u, addAndSave(first, 0x6001));
    const std::vector<uint8_t> afterFirst = testsupport::readBytes(path);

    const testsupport::JournalRecorder journal;
    EXPECT_EQ(KVO_E_UPDATE_CONFLICT, addAndSave(second, 0x6002));
    EXPECT_TRUE(journal.has(KVO_E_UPDATE_CONFLICT, "shared.nctx"));
    EXPECT_TRUE(second.modified());
    EXPECT_EQ(afterFirst, testsupport::readBytes(path));
    EXPECT_EQ(std::vector<std::filesystem::path>{}, [&] {
        std::vector<std::filesystem::path> temps;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            if (e.path().filename().string().find(".~") != std::string::npos) {
                temps.push_back(e.path());
            }
        }
        return temps;
    }()) << "no temporary copy stays";

    // The caller's way out: load again, make the change again, save.
    ASSERT_EQ(0u, second.load(path.c_str(), kPassword));
    ASSERT_EQ(0u, addAndSave(second, 0x6002));
    // Its own saves never conflict with themselves.
    ASSERT_EQ(0u, addAndSave(second, 0x6003));
    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(path.c_str(), kPassword));
    EXPECT_EQ(3, back.list(KVO_LIST_CERTS)->getCount());
    // A file removed since is simply written again.
    std::filesystem::remove(path);
    EXPECT_EQ(0u, addAndSave(back, 0x6004));
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The check for a file saved by another program since it was read knew the file by its name as
// text: a container read under one spelling and saved under another ("./", "//", "..", a folder
// reached through a link, relative and absolute) replaced the other program's save and answered 0.
TEST_F(ContainerFile, ASaveUnderAnotherSpellingOverAFileSavedSinceIsRefused)
{
    namespace fs = std::filesystem;
    const std::string d = dir_.path().string();
    const std::string rel = fs::relative(dir_.path(), fs::current_path()).string();
    fs::create_directory(dir_.file("sub"));
    fs::create_directory_symlink(dir_.path(), dir_.file("same"));
    fs::create_symlink("shared.nctx", dir_.file("link.nctx"));
    const std::string path = dir_.file("shared.nctx");
    const struct
    {
        const char* name;
        std::string read;
        std::string saved;
    } rows[] = {
        {"dot segment", path, d + "/./shared.nctx"},
        {"double slash", path, d + "//shared.nctx"},
        {"parent segment", path, d + "/sub/../shared.nctx"},
        {"folder through a link", path, d + "/same/shared.nctx"},
        {"link to the file", path, dir_.file("link.nctx")},
        {"relative after absolute", path, rel + "/shared.nctx"},
        {"absolute after relative", rel + "/shared.nctx", path},
        {"the file after a spelling", d + "/sub/../shared.nctx", path},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        saved("shared.nctx");
        TCBaseUserKeysContext other;
        TCBaseUserKeysContext mine;
        ASSERT_EQ(0u, other.load(path.c_str(), kPassword));
        ASSERT_EQ(0u, mine.load(r.read.c_str(), kPassword));
        ASSERT_EQ(0u, addAndSave(other, 0x7001));
        const std::vector<uint8_t> afterOther = testsupport::readBytes(path);
        EXPECT_EQ(KVO_E_UPDATE_CONFLICT, mine.save(r.saved.c_str(), kPassword));
        EXPECT_EQ(afterOther, testsupport::readBytes(path));
        // Its own save under another spelling is no conflict.
        ASSERT_EQ(0u, mine.load(r.read.c_str(), kPassword));
        EXPECT_EQ(0u, mine.save(r.saved.c_str(), kPassword));
        EXPECT_EQ(0u, addAndSave(mine, 0x7002));
    }
}

// A program writing its settings file beside the containers, key after key, holds the folder's save
// lock nearly all the time and lets go only for a moment: a container save in that folder waited for
// it by trying now and then, nearly always found it taken, and failed as "saved by another program"
// when its tries ran out. It now waits in turn and is saved when the writer lets go next.
TEST_F(ContainerFile, ASaveBesideABusyWriterOfTheFolderTakesItsTurn)
{
    const std::string mine = saved("mine.nctx");
    const std::string settings = dir_.file("settings.ini");
    const testsupport::RetrySettings fewTries(4, 100);
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::string key = "k" + std::to_string(i % 20);
            if (kvo::platform::writeProfileString("s", key.c_str(), "v", settings.c_str())) {
                writes.fetch_add(1);
            }
        }
    });
    while (writes.load() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    TCBaseUserKeysContext c;
    ASSERT_EQ(0u, c.load(mine.c_str(), kPassword));
    const int before = c.list(KVO_LIST_CERTS)->getCount();
    EXPECT_EQ(0u, addAndSave(c, 0x7001));
    stop = true;
    writer.join();
    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(mine.c_str(), kPassword));
    EXPECT_EQ(before + 1, back.list(KVO_LIST_CERTS)->getCount());
}

// Two processes adding to one container file, each reloading and repeating a refused save: about
// half of the additions were lost silently when the last save won. None is lost now.
TEST_F(ContainerFile, TwoProgramsSavingOneFileLoseNoAddition)
{
    const std::string path = saved("busy.nctx");
    constexpr int kRounds = 12;
    pid_t children[2] = {};
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            int failures = 0;
            for (int i = 0; i < kRounds && failures == 0; ++i) {
                KvoStatus st = KVO_E_UPDATE_CONFLICT;
                for (int attempt = 0; attempt < 200 && st == KVO_E_UPDATE_CONFLICT; ++attempt) {
                    TCBaseUserKeysContext c;
                    st = c.load(path.c_str(), kPassword);
                    if (st == 0) {
                        st =
                            addAndSave(c, 0x10000u * static_cast<unsigned>(p + 1) + static_cast<unsigned>(i));
                    }
                }
                failures += st != 0 ? 1 : 0;
            }
            ::_exit(failures);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(path.c_str(), kPassword));
    EXPECT_EQ(2 * kRounds, back.list(KVO_LIST_CERTS)->getCount());
}

} // namespace
