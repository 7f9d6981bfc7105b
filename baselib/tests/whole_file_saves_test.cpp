// Whole-file saves: every route that replaces a file whole treats a symbolic link alike (the file it
// leads to gets the new content and the link stays a link), refuses a link that leads nowhere and a
// folder it may not write without changing anything, and writers of one ini file, threads or
// processes, lose none of each other's keys, and waiters for a folder's save lock take their turns.
#include <baselib/TCMemoryIOStream.h>
#include <baselib/TCStringList.h>
#include <baselib/file_handles.h>
#include <baselib/file_ops.h>
#include <platform/file_saves.h>
#include <platform/files.h>
#include <platform/profile_ini.h>
#include <platform/registry.h>
#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "test_files.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using test_files::slurp;
using test_files::spit;

namespace {

constexpr const char* kOld = "[s]\r\nk=old\r\n";

// One way of saving a file whole; true when the route reports success.
struct Route
{
    const char* name;
    std::function<bool(const std::string& path)> save;
};

const std::vector<Route>& routes()
{
    static const std::vector<Route> all = {
        {"platform save",
         [](const std::string& p) { return kvo::platform::saveWholeFile(p.c_str(), "new", 3) == 0; }},
        {"ini key",
         [](const std::string& p) { return kvo::platform::writeProfileString("s", "k", "new", p.c_str()); }},
        {"bytes to a file", [](const std::string& p) { return writeBuff(p.c_str(), "new", 3) == 0; }},
        {"memory stream",
         [](const std::string& p) {
             TCMemoryIOStream m;
             return m.write("new", 3) == 3 && m.saveToFile(p.c_str()) == 0;
         }},
        {"string list",
         [](const std::string& p) {
             TCStringList l;
             l.add("new");
             return l.saveToFile(p.c_str()) == 1;
         }},
        {"file copy",
         [](const std::string& p) {
             const std::string source = p + ".source";
             spit(source, "new");
             const bool ok = copyFile(source.c_str(), p.c_str()) == 0;
             fs::remove(source);
             return ok;
         }},
    };
    return all;
}

bool holdsNew(const std::string& path)
{
    const std::string text = slurp(path);
    return text.find("new") != std::string::npos && text.find("old") == std::string::npos;
}

std::string answerFile(const testsupport::TempDir& dir)
{
    return (dir.path().parent_path() / (dir.path().filename().string() + ".answer")).string();
}

// The command that runs a child as an ordinary user when the tests run as the superuser, whom
// permission bits do not bind.
std::string asOrdinaryUser()
{
    return std::system("test \"$(id -u)\" = 0") == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups"
                                                     : "";
}

// A link in one folder to a file in another.
struct LinkedFile : testsupport::LinkedFile
{
    LinkedFile() : testsupport::LinkedFile("settings.ini", "shared.ini") {}
};

} // namespace

TEST(WholeFileSaves, ThroughALinkTheFileItLeadsToChangesAndTheLinkStays)
{
    for (const Route& r : routes()) {
        SCOPED_TRACE(r.name);
        LinkedFile f;
        spit(f.file, kOld);
        fs::create_symlink(f.file, f.link);
        ASSERT_TRUE(r.save(f.link));
        EXPECT_TRUE(fs::is_symlink(f.link)) << "the link became a plain file";
        EXPECT_EQ(fs::read_symlink(f.link), f.file);
        EXPECT_TRUE(holdsNew(f.file)) << slurp(f.file);
        EXPECT_EQ(1u, f.linkDir.entries());
        EXPECT_EQ(1u, f.fileDir.entries()) << "nothing is left beside the file";

        // A relative link through another link (a chain) ends at the same file.
        const std::string second = f.linkDir.file("second.ini");
        fs::create_symlink("settings.ini", second);
        spit(f.file, kOld);
        ASSERT_TRUE(r.save(second));
        EXPECT_TRUE(fs::is_symlink(second));
        EXPECT_TRUE(fs::is_symlink(f.link));
        EXPECT_TRUE(holdsNew(f.file));
    }
}

TEST(WholeFileSaves, ALinkThatLeadsNowhereIsRefusedAndStays)
{
    for (const Route& r : routes()) {
        SCOPED_TRACE(r.name);
        LinkedFile f;
        const std::string loopA = f.linkDir.file("a.ini");
        const std::string loopB = f.linkDir.file("b.ini");
        fs::create_symlink(f.file, f.link); // the file is not there
        fs::create_symlink(loopB, loopA);
        fs::create_symlink(loopA, loopB);
        for (const std::string& link : {f.link, loopA}) {
            SCOPED_TRACE(link);
            EXPECT_FALSE(r.save(link));
            EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a plain file";
        }
        EXPECT_FALSE(fs::exists(f.file)) << "the save made the file the link names";
        EXPECT_EQ(3u, f.linkDir.entries());
        EXPECT_EQ(0u, f.fileDir.entries());
    }
}

// The file a link leads to sits in a folder the saver may not write (the file itself is writable):
// the save fails and the file, the link and both folders stay as they were.
TEST(WholeFileSaves, ThroughALinkIntoAReadOnlyFolderNothingChanges)
{
    for (const Route& r : routes()) {
        SCOPED_TRACE(r.name);
        LinkedFile f;
        spit(f.file, kOld);
        fs::create_symlink(f.file, f.link);
        fs::permissions(f.file, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                    ~fs::perms::others_exec);
        const fs::perms readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(f.fileDir.path(), readOnlyFolder);
        // The link's folder is open to all: the copy route writes its source beside the link.
        fs::permissions(f.linkDir.path(), fs::perms::all);
        const std::string answer =
            child_process::run(asOrdinaryUser(), "SaveRoute",
                               {{"KVO_SAVE_PATH", f.link}, {"KVO_ROUTE", r.name}}, answerFile(f.linkDir));
        fs::remove(answerFile(f.linkDir));
        fs::permissions(f.fileDir.path(), fs::perms::owner_all);
        EXPECT_EQ("refused", answer);
        EXPECT_EQ(kOld, slurp(f.file));
        EXPECT_TRUE(fs::is_symlink(f.link));
        EXPECT_EQ(1u, f.linkDir.entries());
        EXPECT_EQ(1u, f.fileDir.entries());
    }
}

// The per-user settings store kept elsewhere behind a link: a save changes the file the link leads
// to; a link that leads nowhere refuses the save and stays.
TEST(WholeFileSaves, SettingsStoreBehindALink)
{
    using namespace kvo::platform;
    testsupport::ConfigHomeScope home;
    testsupport::TempDir elsewhere;
    const std::string store = home.file("kvo.registry");
    const std::string file = elsewhere.file("store");
    fs::create_symlink(file, store);
    RegKey key = 0;
    EXPECT_NE(0, regCreateKey(kRegCurrentUser, "Software\\Saves", true, &key));
    EXPECT_TRUE(fs::is_symlink(store));
    EXPECT_FALSE(fs::exists(file));

    spit(file, "");
    ASSERT_EQ(0, regCreateKey(kRegCurrentUser, "Software\\Saves", true, &key));
    EXPECT_EQ(0, regSetValue(key, "Name", RegType::String, "behind a link", 13));
    regCloseKey(key);
    EXPECT_TRUE(fs::is_symlink(store));
    EXPECT_NE(std::string::npos, slurp(file).find("behind a link"));
    EXPECT_EQ(1u, elsewhere.entries());
}

// Two writers of one ini file, each writing keys of its own: every key of both is there afterwards.
// One writes through the file's name, the other through a link from another folder.
TEST(WholeFileSaves, TwoThreadsWritingOneIniFileLoseNoKey)
{
    constexpr int kKeys = 100;
    LinkedFile f;
    spit(f.file, "");
    fs::create_symlink(f.file, f.link);
    const auto writer = [](const std::string& path, const std::string& prefix, int* written) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = prefix + std::to_string(i);
            *written +=
                kvo::platform::writeProfileString("keys", key.c_str(), key.c_str(), path.c_str()) ? 1 : 0;
        }
    };
    int first = 0;
    int second = 0;
    std::thread a(writer, f.file, "a", &first);
    std::thread b(writer, f.link, "b", &second);
    a.join();
    b.join();
    EXPECT_EQ(kKeys, first);
    EXPECT_EQ(kKeys, second);
    int found = 0;
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = prefix + std::to_string(i);
            char value[32] = {};
            kvo::platform::readProfileString("keys", key.c_str(), "", value, sizeof value, f.file.c_str());
            found += key == value ? 1 : 0;
        }
    }
    EXPECT_EQ(2 * kKeys, found);
    EXPECT_TRUE(fs::is_symlink(f.link));
    EXPECT_EQ(1u, f.fileDir.entries());
}

TEST(WholeFileSaves, TwoProcessesWritingOneIniFileLoseNoKey)
{
    constexpr int kKeys = 100;
    testsupport::TempDir dir;
    const std::string path = dir.file("shared.ini");
    std::string childAnswer;
    std::thread child([&] {
        childAnswer = child_process::run("", "IniKeys", {{"KVO_INI_PATH", path}, {"KVO_INI_PREFIX", "c"}},
                                         answerFile(dir));
    });
    int written = 0;
    for (int i = 0; i < kKeys; ++i) {
        const std::string key = "p" + std::to_string(i);
        written += kvo::platform::writeProfileString("keys", key.c_str(), key.c_str(), path.c_str()) ? 1 : 0;
    }
    child.join();
    fs::remove(answerFile(dir));
    EXPECT_EQ(kKeys, written);
    EXPECT_EQ(std::to_string(kKeys), childAnswer);
    int found = 0;
    for (const char* prefix : {"p", "c"}) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = prefix + std::to_string(i);
            char value[32] = {};
            kvo::platform::readProfileString("keys", key.c_str(), "", value, sizeof value, path.c_str());
            found += key == value ? 1 : 0;
        }
    }
    EXPECT_EQ(2 * kKeys, found);
    EXPECT_EQ(1u, dir.entries());
}

// Saves killed part way leave their full copies of an ini file beside it. The next write of a key
// deletes them, however its path spells the file, and only them: copies of other files, and names
// that only look alike, stay.
TEST(WholeFileSaves, AnIniWriteDeletesTheCopiesKilledSavesOfItLeft)
{
    const struct
    {
        const char* name;
        std::function<std::string(const testsupport::TempDir& dir)> spell;
    } spellings[] = {
        {"its own name", [](const testsupport::TempDir& dir) { return dir.file("real/cfg.ini"); }},
        {"a link in another folder",
         [](const testsupport::TempDir& dir) {
             fs::create_directory(dir.file("links"));
             fs::create_symlink(dir.file("real/cfg.ini"), dir.file("links/cfg.ini"));
             return dir.file("links/cfg.ini");
         }},
        {"a way round by '..'",
         [](const testsupport::TempDir& dir) {
             fs::create_directory(dir.file("real/sub"));
             return dir.file("real/sub/../cfg.ini");
         }},
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        testsupport::TempDir dir;
        fs::create_directory(dir.file("real"));
        const std::string ini = dir.file("real/cfg.ini");
        spit(ini, kOld);
        std::vector<std::string> leftovers;
        for (int i = 0; i < 3; ++i) {
            std::string temp;
            int err = 0;
            const int fd = kvo::platform::fileCreateTempBeside(ini.c_str(), &temp, &err);
            ASSERT_GE(fd, 0) << err;
            kvo::platform::fileClose(fd);
            spit(temp, kOld);
            leftovers.push_back(temp);
        }
        const std::vector<std::string> others = {dir.file("real/other.ini.~0badcafe"),
                                                 dir.file("real/cfg.ini.~0badcafe.bak"),
                                                 dir.file("real/cfg.ini.~0BADCAFE")};
        for (const std::string& other : others) {
            spit(other, kOld);
        }
        ASSERT_TRUE(kvo::platform::writeProfileString("s", "k", "new", spelling.spell(dir).c_str()));
        EXPECT_EQ("[s]\r\nk=new\r\n", slurp(ini));
        for (const std::string& leftover : leftovers) {
            EXPECT_FALSE(fs::exists(leftover)) << leftover;
        }
        for (const std::string& other : others) {
            EXPECT_TRUE(fs::exists(other)) << other;
        }
    }
}

namespace {

// A saver that takes the folder's save lock of `target` again as soon as it has let it go, holding
// it a moment each time, until stopped; `turns` counts the times it held it.
void takeTheSaveLockOverAndOver(const std::string& target, const std::atomic<bool>& stop,
                                std::atomic<int>* turns)
{
    while (!stop.load()) {
        kvo::platform::SaveLock lock;
        if (lock.take(target.c_str()) == 0 && lock.held()) {
            turns->fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

} // namespace

// A saver that takes the save lock again the moment it lets it go, in another thread or another
// process, never keeps a waiter out: the waiter gets the lock when the holder lets go next, not after
// the holder's run of saves, however long that is.
TEST(WholeFileSaves, AWaiterForTheSaveLockGoesBeforeAHolderThatTakesItAgain)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("shared.ini");
    for (const bool otherProcess : {false, true}) {
        SCOPED_TRACE(otherProcess ? "holder in another process" : "holder in another thread");
        std::atomic<bool> stop{false};
        std::atomic<int> turns{0};
        std::thread holder;
        std::unique_ptr<child_process::Background> child;
        if (otherProcess) {
            child = std::make_unique<child_process::Background>(
                "SaveLockOverAndOver", std::map<std::string, std::string>{{"KVO_SAVE_PATH", target}},
                answerFile(dir));
            ASSERT_EQ("holding", child->answer());
        } else {
            holder = std::thread(takeTheSaveLockOverAndOver, target, std::cref(stop), &turns);
            while (turns.load() < 2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        {
            kvo::platform::SaveLock lock;
            const int before = turns.load();
            EXPECT_EQ(0, lock.take(target.c_str(), 3000));
            EXPECT_TRUE(lock.held());
            if (!otherProcess) {
                // The turn under way when the wait began, and one more at most on a machine so busy
                // that the waiter was not run for a while after the lock came free.
                EXPECT_LE(turns.load() - before, 2);
            }
        }
        stop = true;
        if (holder.joinable()) {
            holder.join();
        }
        child.reset();
        fs::remove(answerFile(dir));
    }
}

// A waiter that stops while it waits (a process stopped by a signal) keeps nobody out for long: once
// the lock has stayed free a moment, the saver behind it takes it; a taker of one try, which cannot
// wait that moment, takes the free lock at once.
TEST(WholeFileSaves, AStoppedWaiterForTheSaveLockIsPassedOver)
{
    const struct
    {
        const char* name;
        int waitMs;
    } takers[] = {{"a taker that waits", 10000}, {"a taker of one try", 0}};
    for (const auto& taker : takers) {
        SCOPED_TRACE(taker.name);
        testsupport::TempDir dir;
        const std::string target = dir.file("shared.ini");
        int go[2];
        ASSERT_EQ(0, ::pipe(go));
        // Forked before the lock is taken here, so the child shares no hold of it.
        const pid_t waiter = ::fork();
        if (waiter == 0) {
            char c = 0;
            const bool told = ::read(go[0], &c, 1) == 1;
            kvo::platform::SaveLock lock;
            ::_exit(told && lock.take(target.c_str(), 60000) == 0 ? 0 : 1);
        }
        ::close(go[0]);
        ASSERT_GT(waiter, 0);
        {
            kvo::platform::SaveLock held;
            EXPECT_EQ(0, held.take(target.c_str()));
            EXPECT_EQ(1, ::write(go[1], "x", 1));
            // The child has its place in the queue once it holds its record lock on the folder.
            const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            bool queued = false;
            for (int i = 0; i < 6000 && !queued; ++i) {
                struct flock fl
                {
                };
                fl.l_type = F_WRLCK;
                fl.l_whence = SEEK_SET;
                queued = ::fcntl(folder, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
                if (!queued) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            ::close(folder);
            EXPECT_TRUE(queued);
            ::kill(waiter, SIGSTOP);
        }
        {
            kvo::platform::SaveLock lock;
            EXPECT_EQ(0, lock.take(target.c_str(), taker.waitMs));
            EXPECT_TRUE(lock.held());
        }
        ::kill(waiter, SIGKILL);
        int status = 0;
        ::waitpid(waiter, &status, 0);
        ::close(go[1]);
    }
}

// A child forked without exec while the save lock is held shares the open folder that holds it. The
// holder lets go when it is done all the same: another saver gets the lock at once, not once the
// child ends.
TEST(WholeFileSaves, AChildForkedWhileTheSaveLockIsHeldDoesNotKeepIt)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("shared.ini");
    int done[2];
    ASSERT_EQ(0, ::pipe(done));
    pid_t child = -1;
    {
        kvo::platform::SaveLock lock;
        ASSERT_EQ(0, lock.take(target.c_str()));
        ASSERT_TRUE(lock.held());
        child = ::fork();
        if (child == 0) {
            // Lives, with the folder's descriptor, until the parent closes the pipe.
            ::close(done[1]);
            char c = 0;
            [[maybe_unused]] const ssize_t n = ::read(done[0], &c, 1);
            ::_exit(0);
        }
        ::close(done[0]);
        ASSERT_GT(child, 0);
    }
    int err = 0;
    const int fd = kvo::platform::folderLock(target.c_str(), &err, 0);
    EXPECT_GE(fd, 0) << "the child still holds the lock: " << err;
    if (fd >= 0) {
        kvo::platform::fileClose(fd);
    }
    kvo::platform::SaveLock again;
    EXPECT_EQ(0, again.take(target.c_str(), 0));
    EXPECT_TRUE(again.held());
    ::close(done[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Helpers run in a child process.
TEST(ChildProcess, SaveRoute)
{
    if (!child_process::isChild("SaveRoute")) {
        GTEST_SKIP() << "runs only as a child process";
    }
    setShareOpenAttemts(2, 1);
    const std::string wanted = child_process::var("KVO_ROUTE");
    for (const Route& r : routes()) {
        if (wanted == r.name) {
            child_process::answer(r.save(child_process::var("KVO_SAVE_PATH")) ? "saved" : "refused");
            return;
        }
    }
    child_process::answer("no such route");
}

TEST(ChildProcess, IniKeys)
{
    if (!child_process::isChild("IniKeys")) {
        GTEST_SKIP() << "runs only as a child process";
    }
    const std::string path = child_process::var("KVO_INI_PATH");
    const std::string prefix = child_process::var("KVO_INI_PREFIX");
    int written = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string key = prefix + std::to_string(i);
        written += kvo::platform::writeProfileString("keys", key.c_str(), key.c_str(), path.c_str()) ? 1 : 0;
    }
    child_process::answer(std::to_string(written));
}

TEST(ChildProcess, SaveLockOverAndOver)
{
    if (!child_process::isChild("SaveLockOverAndOver")) {
        GTEST_SKIP() << "runs only as a child process";
    }
    std::atomic<bool> stop{false};
    std::atomic<int> turns{0};
    std::thread holder(takeTheSaveLockOverAndOver, child_process::var("KVO_SAVE_PATH"), std::cref(stop),
                       &turns);
    while (turns.load() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    child_process::answer("holding");
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    stop = true;
    holder.join();
}
