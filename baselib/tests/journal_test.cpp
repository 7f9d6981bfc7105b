// The journal and its outputs, the debug-log file and its line format, the display and the
// message hook.
#include "journal_impl.h"

#include <baselib/journal.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One captured call of the log, journal or message box output. For a box the code is not a journal
// code but the packed flags of boxOut.
struct Entry
{
    int code;
    std::string text;
};

// The outputs are registered as plain function pointers, so what they receive has to go into
// globals. Nothing guards these vectors: a test that journals from a second thread must join it
// before it reads them.
std::vector<Entry> g_log;
std::vector<Entry> g_journal;
std::vector<std::string> g_notify;
std::vector<std::string> g_display;
std::vector<Entry> g_boxes;
// What journalOut returns. Zero means the entry was written; any other value makes the journal
// report a failed write to the log.
int g_journalResult = 0;

void logOut(int32_t code, const char* text)
{
    g_log.push_back({code, text});
}
int32_t journalOut(int32_t code, const char* text)
{
    g_journal.push_back({code, text});
    return g_journalResult;
}
// An output that journals from inside itself.
int32_t nestingOut(int32_t code, const char* text)
{
    g_journal.push_back({code, text});
    // The limit ends the recursion if the journal ever lets nested entries through: the test then
    // fails on its count of entries instead of running out of stack.
    if (g_journal.size() < 5) {
        BX_HLogFmtText(code + 1, "nested %d", code);
    }
    return 0;
}
void notifyOut(int32_t user, int32_t code, const char* text)
{
    // User, code and text joined by colons, so user 9 and code 5 give "9:5:" followed by the text.
    g_notify.push_back(std::to_string(user) + ":" + std::to_string(code) + ":" + text);
}
int32_t displayOut(const char* text)
{
    g_display.emplace_back(text);
    // Differs from every level the tests pass, so a result of 77 proves that the display was
    // called and its answer handed back.
    return 77;
}
int32_t boxOut(const char* text, int32_t isError, int32_t help)
{
    // Both flags in one number: isError 1 with help 0 gives 10, and neither set gives 0.
    g_boxes.push_back({isError * 10 + help, text});
    return 1;
}

// Binary mode keeps the bytes and line feeds exactly as written. A file that cannot be opened
// reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Journal : public testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The journal's settings are global to the process, so they are put back both before and after
    // each test. No unlock or enable function is called here: a test that locks logging or
    // disables errors has to undo that itself.
    static void reset()
    {
        csSetLogOutFunc(nullptr);
        csSetHLogOutFunc(nullptr);
        BX_SetOnLogNotfy(nullptr, 0);
        csSetDisplayFunc(nullptr);
        csSetDebugDisplayLevel(3);
        csSetDbgOutMask(0);
        bxlSetShowMessageFunc(nullptr, nullptr);
        // Drops the debug-log folder as well as the file, so the next test starts with no folder
        // set.
        kvo::journal::resetDebugLog();
        g_log.clear();
        g_journal.clear();
        g_notify.clear();
        g_display.clear();
        g_boxes.clear();
        g_journalResult = 0;
    }
};

} // namespace

TEST_F(Journal, WithoutJournalOutputOnlyTheLogSeesTheEntry)
{
    csSetLogOutFunc(logOut);
    BX_HLogFmtText(static_cast<int>(0xC0400001), "x");
    EXPECT_STREQ(BRTL_lastMesage(), "x");
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].code, static_cast<int>(0xC0400001));
    EXPECT_EQ(g_log[0].text, "x");
    EXPECT_TRUE(g_journal.empty());
    // The journal lock was left: another thread can journal.
    std::thread([] { csHLogFmtText(2, "from %s", "elsewhere"); }).join();
    EXPECT_STREQ(BRTL_lastMesage(), "from elsewhere");
}

// A finished text containing '%' (a file name, say) must reach every output unchanged, not be
// formatted a second time.
TEST_F(Journal, FinishedTextIsNeverAFormatAgain)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(enableDebugLog(dir.path().c_str()));
    // With this bit in the mask, log entries are also echoed to the debug file, which adds one
    // more output to check.
    csSetDbgOutMask(static_cast<int>(BXL_DBG_ECHO_LOG));
    csSetLogOutFunc(logOut);
    csSetHLogOutFunc(journalOut);
    BX_SetOnLogNotfy(notifyOut, 9);
    // Formatted a second time, %d and %s would fetch arguments nobody passed and %n would write
    // through one.
    const char* tricky = "C:\\100%d%s%n.txt";
    BX_HLogFmtText(5, "file %s", tricky);
    const std::string expected = std::string("file ") + tricky;
    EXPECT_EQ(BRTL_lastMesage(), expected);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].text, expected);
    ASSERT_EQ(g_journal.size(), 1u);
    EXPECT_EQ(g_journal[0].text, expected);
    ASSERT_EQ(g_notify.size(), 1u);
    EXPECT_EQ(g_notify[0], "9:5:" + expected);
    csCloseDefDebug();
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // The echoed line ends with its mask in hex, here the echo bit alone, 80000000.
        found = readFile(entry.path().string()).find(expected + " |80000000\n") != std::string::npos;
    }
    EXPECT_TRUE(found);

    bxlSetShowMessageFunc(boxOut, nullptr);
    // Code -1 sends the shown text to the journal too, so a single call checks the box and the
    // journal for a second formatting.
    bxlShowErrorMessage(0, -1, false, "%s", "50%s");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "50%s");
    EXPECT_EQ(g_journal.back().text, "50%s");
}

TEST_F(Journal, FailingOutputGivesOneLogLineAndNestingDoesNotRecurse)
{
    csSetLogOutFunc(logOut);
    csSetHLogOutFunc(journalOut);
    g_journalResult = 5;
    BX_HLogFmtText(1, "entry");
    ASSERT_EQ(g_journal.size(), 1u);
    // The entry itself comes first, then the report of the failure, whose code is the journal's
    // result 5. The report goes to the log only: the journal still holds one entry.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[1].code, 5);
    EXPECT_EQ(g_log[1].text, "Ошибка № 5 записи в журнал!");

    g_log.clear();
    g_journal.clear();
    // g_journalResult is still 5 here, but nestingOut returns 0 itself, so no failure line adds to
    // the count below.
    EXPECT_EQ(csSetHLogOutFunc(nestingOut), journalOut); // the previous output comes back
    BX_HLogFmtText(1, "outer");
    ASSERT_EQ(g_journal.size(), 1u); // the nested entry is logged but not journalled again
    // "outer" is logged first, then nestingOut runs with code 1 and logs "nested 1" under code 2.
    // As the later entry, the nested one is also the last message.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[1].text, "nested 1");
    EXPECT_STREQ(BRTL_lastMesage(), "nested 1");
}

TEST_F(Journal, LockCountsNeverGoBelowZero)
{
    csSetLogOutFunc(logOut);
    csSetHLogOutFunc(journalOut);
    csLockLoggin();
    csLockLoggin();
    BX_HLogFmtText(1, "silent");
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(g_journal.empty());
    csUnlockLoggin();
    csUnlockLoggin();
    // A third unlock after two locks. The next entry must still reach both outputs, and the
    // surplus must not be carried over as credit against a later lock.
    csUnlockLoggin();
    BX_HLogFmtText(1, "heard");
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_journal.size(), 1u);

    // This lock holds back the journal alone: the log grows from 1 to 2 while the journal stays at
    // 1. It too gets one unlock more than it had locks.
    csLockHLoggin();
    BX_HLogFmtText(1, "log only");
    EXPECT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_journal.size(), 1u);
    csUnlockHLoggin();
    csUnlockHLoggin();
    BX_HLogFmtText(1, "both");
    EXPECT_EQ(g_journal.size(), 2u);
}

TEST_F(Journal, DebugLineFormatMaskAndFile)
{
    testsupport::TempDir dir;
    EXPECT_FALSE(enableDebugLog((dir.path() / "missing").c_str())); // a missing folder fails cleanly
    ASSERT_TRUE(enableDebugLog(dir.path().c_str()));
    csSetDbgOutMask(0x100);
    csSetDisplayFunc(displayOut);
    // A text passes when its bits meet the mask. 0x200 against 0x100 has none in common and is
    // dropped, and so is bit 31 until the mask becomes 0x80000100. Of the four calls, two reach
    // the file.
    csOutDbgText(0x200, "not selected");
    csOutDbgText(0x100, "a\nb %d", 7);
    csOutDbgText(static_cast<int>(0x80000000), "echo"); // bit 31 not in the mask
    csSetDbgOutMask(static_cast<int>(0x80000100));
    csOutDbgText(static_cast<int>(0x80000000), "Ошибка");
    csCloseDefDebug();

    std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(dir.path()), {});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(dbg\d{4}-\d\d-\d\d\.txt)")));
    // Compared for equality, so any right for the group or for others fails the test.
    EXPECT_EQ(std::filesystem::status(files[0]).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::string content = readFile(files[0].string());
    // Thread id in upper-case hex (at least four digits), time of day, text with line feeds as
    // blanks, the mask in upper-case hex; the text is written as UTF-8.
    const std::regex line(R"(([0-9A-F]{4,})\| (\d\d:\d\d:\d\d)\| (.*) \|([0-9A-F]+)\n)");
    std::vector<std::string> texts;
    std::vector<std::string> masks;
    // The iterator searches, so it would step over a malformed line without complaint. The count
    // of two below is what catches one, and it prints the whole file.
    for (std::sregex_iterator it(content.begin(), content.end(), line), end; it != end; ++it) {
        texts.push_back((*it)[3]);
        masks.push_back((*it)[4]);
    }
    ASSERT_EQ(texts.size(), 2u) << content;
    EXPECT_EQ(texts[0], "a b 7");
    EXPECT_EQ(masks[0], "100");
#ifndef KVO_LITERALS_UTF8 // the literal is code page 1251 bytes only under g++
    EXPECT_EQ(texts[1], "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"); // "Ошибка" in UTF-8
#endif
    EXPECT_EQ(masks[1], "80000000");
    // The display saw the 0x100 line at level 100, never the bit-31 one.
    ASSERT_EQ(g_display.size(), 1u);
    EXPECT_EQ(g_display[0], "a b 7");
}

TEST_F(Journal, DebugFileIsNeverReachedThroughALink)
{
    testsupport::TempDir dir;
    testsupport::TempDir elsewhere;
    // Pre-create today's file name as a link to a file elsewhere.
    ASSERT_TRUE(enableDebugLog(dir.path().c_str()));
    // The first enable is there to create the real file, so that the test reads its name from the
    // folder instead of composing it. The file must then go, because create_symlink fails on a
    // name that exists.
    csCloseDefDebug();
    std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(dir.path()), {});
    ASSERT_EQ(files.size(), 1u);
    std::filesystem::remove(files[0]);
    const std::string target = elsewhere.file("target.txt");
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, files[0]);
    // Opening fails on the link, and even a text that passes the mask afterwards must leave the
    // target as it was.
    EXPECT_FALSE(enableDebugLog(dir.path().c_str()));
    csSetDbgOutMask(1);
    csOutDbgText(1, "secret-free text");
    EXPECT_EQ(readFile(target), "keep");
}

TEST_F(Journal, LogFolderComesFromTheSettingTheEnvironmentOrTheUserState)
{
    testsupport::TempDir dir;
    const char* oldAll = std::getenv("ALLUSERSPROFILE");
    const char* oldState = std::getenv("XDG_STATE_HOME");
    // The values are copied at once because setenv and unsetenv may invalidate what getenv
    // returned. Afterwards the old pointers serve only to tell whether a variable was set.
    const std::string savedAll = oldAll != nullptr ? oldAll : "";
    const std::string savedState = oldState != nullptr ? oldState : "";

    ::setenv("ALLUSERSPROFILE", "/srv/shared-logs", 1);
    // ALLUSERSPROFILE is given back as it stands. Without it the folder is "kvo" under
    // XDG_STATE_HOME, created by the call for its owner alone.
    EXPECT_STREQ(getDBGLogDir(), "/srv/shared-logs");
    ::unsetenv("ALLUSERSPROFILE");
    ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    const std::string own = getDBGLogDir();
    EXPECT_EQ(own, (dir.path() / "kvo").string());
    EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(enableDebugLog(dir.path().c_str()));
    // A folder set through enableDebugLog wins over the environment, which still names the other
    // one.
    EXPECT_EQ(std::string(getDBGLogDir()), dir.path().string());
    EXPECT_NE(csCheckDbgLogDateTime(), 0); // same day: the date value
    kvo::journal::resetDebugLog();
    EXPECT_EQ(csCheckDbgLogDateTime(), 0); // no folder

    // No else branch is needed: the test has already unset this variable. XDG_STATE_HOME was set
    // by the test, so it must be removed if it was absent before, or later tests would be sent to
    // a deleted folder.
    if (oldAll != nullptr) {
        ::setenv("ALLUSERSPROFILE", savedAll.c_str(), 1);
    }
    if (oldState != nullptr) {
        ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
}

// A log folder left open to other users (made by hand, or by an older release) was used as it was.
TEST_F(Journal, OpenOwnLogFolderIsTightenedAndJournalled)
{
    testsupport::TempDir dir;
    const char* oldAll = std::getenv("ALLUSERSPROFILE");
    const char* oldState = std::getenv("XDG_STATE_HOME");
    const std::string savedAll = oldAll != nullptr ? oldAll : "";
    const std::string savedState = oldState != nullptr ? oldState : "";
    ::unsetenv("ALLUSERSPROFILE");
    ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    const std::filesystem::path own = dir.path() / "kvo";
    std::filesystem::create_directory(own);
    // Set explicitly, since the mode create_directory gives depends on the umask. The sum is 7 for
    // the owner and 5 each for group and others, the "755" the journal text must contain.
    std::filesystem::permissions(own, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
    csSetHLogOutFunc(journalOut);

    EXPECT_EQ(std::string(getDBGLogDir()), own.string());
    EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
    ASSERT_EQ(g_journal.size(), 1u);
    EXPECT_NE(g_journal[0].text.find(own.string()), std::string::npos);
    EXPECT_NE(g_journal[0].text.find("755"), std::string::npos);
    // Once private it is used without a word.
    EXPECT_EQ(std::string(getDBGLogDir()), own.string());
    EXPECT_EQ(g_journal.size(), 1u);

    if (oldAll != nullptr) {
        ::setenv("ALLUSERSPROFILE", savedAll.c_str(), 1);
    }
    if (oldState != nullptr) {
        ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
}

// The folder text handed to one thread must survive another thread's call: one shared answer was
// replaced, and its buffer freed, while the first caller still held it.
TEST_F(Journal, LogFolderTextOfOneThreadSurvivesAnotherThreadsCall)
{
    testsupport::TempDir shortDir;
    testsupport::TempDir longRoot;
    // The name of 120 characters makes the second folder's text far longer than the first, so a
    // shared string would probably have to move to a new buffer.
    const std::filesystem::path longDir = longRoot.path() / std::string(120, 'd');
    std::filesystem::create_directories(longDir);

    ASSERT_TRUE(enableDebugLog(shortDir.path().c_str()));
    // The two promises fix the order: the reader takes its pointer, this thread changes the folder
    // and asks for it too, and only then does the reader look at the text.
    std::promise<const char*> held;
    std::promise<void> changed;
    std::string seen;
    std::thread reader([&] {
        const char* dir = getDBGLogDir();
        held.set_value(dir);
        changed.get_future().wait();
        // Copied only now, after the other thread's call; a copy made before the wait would prove
        // nothing.
        seen = dir;
    });
    const char* first = held.get_future().get();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(enableDebugLog(longDir.c_str()));
    EXPECT_EQ(std::string(getDBGLogDir()), longDir.string());
    changed.set_value();
    reader.join();
    EXPECT_EQ(seen, shortDir.path().string());
    kvo::journal::resetDebugLog();
}

TEST_F(Journal, DisplayLevels)
{
    // With no display function the level passed in comes back. The same happens below the
    // threshold of 3 set by reset: level 2 returns 2 and shows nothing, while level 3 is shown.
    EXPECT_EQ(csDisplayDebugText("no function", 5), 5);
    csSetDisplayFunc(displayOut);
    EXPECT_EQ(csDisplayFmtDebugText(2, "low %d", 1), 2);
    EXPECT_TRUE(g_display.empty());
    EXPECT_EQ(csDisplayFmtDebugText(3, "at level %d", 3), 77);
    ASSERT_EQ(g_display.size(), 1u);
    EXPECT_EQ(g_display[0], "at level 3");
}

TEST_F(Journal, MessageHook)
{
    csSetHLogOutFunc(journalOut);
    bxlSetShowMessageFunc(boxOut, nullptr);
    EXPECT_EQ(bxlGetShowMessageFunc(), boxOut);
    // Code 0 without the help flag is shown but not journalled; code -1 below does both.
    bxlShowErrorMessage(0, 0, false, "text");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].code, 0);
    EXPECT_TRUE(g_journal.empty());

    bxlShowErrorMessage(0, -1, false, "line1\nline2");
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].code, 10); // isError 1, help 0
    EXPECT_EQ(g_boxes[1].text, "line1\nline2");
    ASSERT_EQ(g_journal.size(), 1u);
    EXPECT_EQ(g_journal[0].code, -1);
    EXPECT_EQ(g_journal[0].text, "line1. line2");

    bxlDisableErrors();
    // Disabling errors suppresses the box even with the help flag set, yet the text still reaches
    // the journal, which grows from 1 to 2 although the code is 0.
    bxlShowErrorMessage(0, 0, true, "forced");
    EXPECT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_journal.size(), 2u);
    bxlEnableErrors();
    // One enable more than there were disables; the next box must appear all the same.
    bxlEnableErrors();
    bxlShowErrorMessage(0, 0, false, "shown");
    EXPECT_EQ(g_boxes.size(), 3u);
}

// The journal keeps a shown text on one line, its parts apart as the system's texts put them.
TEST_F(Journal, ShownTextJournalledOnOneLine)
{
    csSetHLogOutFunc(journalOut);
    bxlSetShowMessageFunc(boxOut, nullptr);
    // A line break becomes a full stop and a blank, or just a blank where the part before it
    // already ends in "." or "!". Blanks around a break are dropped, several breaks count as one,
    // and breaks at either end vanish.
    const struct
    {
        const char* shown;
        const char* journalled;
    } cases[] = {
        {"Смена ключа связи\nОшибка открытия файла!", "Смена ключа связи. Ошибка открытия файла!"},
        {"в файл \"/tmp/a.rq7\"\nОшибка записи данных!", "в файл \"/tmp/a.rq7\". Ошибка записи данных!"},
        {"Проверка цепочки.\nОшибка!", "Проверка цепочки. Ошибка!"},
        {"Внимание!\n\nПовторите", "Внимание! Повторите"},
        {"часть \n  другая", "часть. другая"},
        {"\nв начале и в конце\n", "в начале и в конце"},
        {"одна строка", "одна строка"},
    };
    for (const auto& c : cases) {
        g_journal.clear();
        bxlShowErrorMessage(0, -1, false, "%s", c.shown);
        ASSERT_EQ(g_journal.size(), 1u) << c.shown;
        EXPECT_EQ(g_journal[0].text, c.journalled);
        // The box gets the text with its breaks intact. Boxes pile up over the cases, so the last
        // one is compared, whereas the journal is cleared for each.
        EXPECT_EQ(g_boxes.back().text, c.shown);
    }
}

TEST_F(Journal, HeapStatistics)
{
    // The first call only sets the starting point; the second then measures from there, with
    // nothing allocated in between.
    getLastAllocMemDelta();
    EXPECT_EQ(getLastAllocMemDelta(), 0);
    // The counters are the C allocator's; a sanitizer's allocator reports zeros, so only the
    // status and the shape of the line are checked.
    THeapStatus st;
    EXPECT_EQ(getHeapStat(&st), 0u);
    EXPECT_EQ(getHeapStat(nullptr), 8u);
    EXPECT_TRUE(dbgCheckHeap(nullptr));
    csSetLogOutFunc(logOut);
    EXPECT_EQ(logHeapPars("heap", false), 0u);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].code, 3);
    // rfind from position 0 can match only at the start, so this checks that the line begins with
    // the given name, a dot and the first counter.
    EXPECT_EQ(g_log[0].text.rfind("heap.TotalAddrSpace=", 0), 0u);
}
