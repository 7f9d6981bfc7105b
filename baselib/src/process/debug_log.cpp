// The debug output: the mask, the daily debug-log file in a private folder, the display
// function and its level, and the mask descriptions read from "dbgDescriptors.ini".
#include "baselib/journal.h"

#include "baselib/systime.h"
#include "baselib/udate.h"
#include "journal_impl.h"
#include "system_text_impl.h"

#include <platform/kernel_objects.h>
#include <platform/log_files.h>
#include <platform/process_info.h>
#include <platform/profile_ini.h>

#include <cstdio>

namespace kvo::journal {

using text::fromFileName;
using text::toFileName;
using text::toOutputText;
using text::vformat;

namespace {

// Opens today's file in the folder, closing the old one first; under the file lock.
bool reopenLocked(LogState& s)
{
    // The old file is dropped before anything can fail, so a failed open leaves file at -1 and
    // writeDebugLine writes nothing instead of going on in an earlier day's file.
    if (s.file >= 0) {
        platform::closeLogFile(s.file);
        s.file = -1;
    }
    // An empty folder means the log is off: enableDebugLog with null or "" closes the open file
    // and returns false here.
    if (s.folder.empty()) {
        return false;
    }
    // Stored before the open, so csCheckDbgLogDateTime tries no second open on the same day if
    // this one fails.
    s.fileDate = today(true);
    // The local-midnight value counts local days as if they were UTC days.
    SYSTEMTIME st{};
    time_t2systemtime(s.fileDate, &st);
    char name[32];
    // The remainders bound each field to four or two digits, so the name has at most 17 characters
    // and fits the buffer. 5 March 2024 gives "dbg2024-03-05.txt".
    std::snprintf(name, sizeof name, "dbg%04d-%02d-%02d.txt", st.wYear % 10000, st.wMonth % 100,
                  st.wDay % 100);
    std::string folder = s.folder;
    // One separator is added below, so trailing ones of either kind go first: "logs//" becomes
    // "logs".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    const std::string path = toFileName(folder + "/" + name);
    s.file = platform::openLogFile(path.c_str());
    return s.file >= 0;
}

} // namespace

void writeDebugLine(const std::string& text, std::uint32_t mask)
{
    LogState& s = state();
    char now[16];
    // The time is read before the lock is taken, so a thread that has to wait still records when
    // it called, and neighbouring lines can stand slightly out of time order.
    utime2str(u_time(false), now);
    TCCSLocker lock(s.fileLock);
    if (s.file < 0) {
        return;
    }
    // The first pass only measures. The count leaves out the terminator, hence size() + 1 in the
    // second pass, whose final null falls on the string's own terminator.
    const int n =
        std::snprintf(nullptr, 0, "%04X| %s| %s |%X\n", platform::currentThreadId(), now, text.c_str(), mask);
    if (n <= 0) {
        return;
    }
    std::string line(static_cast<std::size_t>(n), '\0');
    std::snprintf(line.data(), line.size() + 1, "%04X| %s| %s |%X\n", platform::currentThreadId(), now,
                  text.c_str(), mask);
    const std::string out = toOutputText(line);
    platform::writeLogFile(s.file, out.data(), out.size());
}

// A log folder that others could read or write is never used silently: the journal tells that its
// permissions were cut back, or that it was refused. Journalled under the informational code.
static void reportStateDirMode(const platform::StateDir& dir)
{
    constexpr int kInfoCode = 3;
    if (dir.looseMode == 0) {
        return;
    }
    const std::string folder = fromFileName(dir.path);
    if (dir.tightened) {
        BX_HLogFmtText(
            kInfoCode,
            "Папка журнала \"%s\" была доступна другим пользователям (права %03o): права сужены до 700",
            folder.c_str(), dir.looseMode);
    } else {
        BX_HLogFmtText(kInfoCode,
                       "Папка журнала \"%s\" доступна другим пользователям (права %03o), и закрыть её "
                       "нельзя: журнал в ней не ведётся",
                       folder.c_str(), dir.looseMode);
    }
}

// Linux has no channel for debugger texts: a debugger reads the log file or the display.
void debuggerText(const std::string&) {}

// Unlike csCloseDefDebug this also clears the folder, so csCheckDbgLogDateTime returns 0 and opens
// nothing until enableDebugLog sets a folder again.
void resetDebugLog()
{
    LogState& s = state();
    TCCSLocker lock(s.fileLock);
    if (s.file >= 0) {
        platform::closeLogFile(s.file);
        s.file = -1;
    }
    s.folder.clear();
    s.fileDate = 0;
}

} // namespace kvo::journal

using namespace kvo::journal;

extern "C" {

void csOutDbgText(int mask, const char* fmt, ...)
{
    LogState& s = state();
    // One common bit is enough: mask 0x6 passes a debug mask of 0x4 but not 0x1, and mask 0 never
    // passes. Testing before the formatting keeps a suppressed call cheap. The debug mask starts
    // at 0, so nothing passes until csSetDbgOutMask is called.
    if ((static_cast<std::uint32_t>(mask) & s.debugMask.load()) == 0) {
        return;
    }
    try {
        va_list args;
        va_start(args, fmt);
        std::string text = vformat(fmt, args);
        va_end(args);
        // Each call must give one line in the file, so "a\nb" is written as "a b".
        for (char& c : text) {
            if (c == '\n') {
                c = ' ';
            }
        }
        writeDebugLine(text, static_cast<std::uint32_t>(mask));
        debuggerText(text);
        // A mask with bit 31 set is negative as an int: such a text goes to the file but not to
        // the display. Level 100 reaches the display function unless the client has set a display
        // level above 100.
        if (mask >= 0) {
            csDisplayDebugText(text.c_str(), 100);
        }
    } catch (...) {
    }
}

// Returns the mask just set, not the previous one. -1 sets all 32 bits.
int csSetDbgOutMask(int mask)
{
    state().debugMask = static_cast<std::uint32_t>(mask);
    return mask;
}

int csGetDbgOutMask(void)
{
    return static_cast<int>(state().debugMask.load());
}

// The folder is kept even when the open fails, so csCheckDbgLogDateTime can try again on a later
// day.
bool enableDebugLog(const char* folder)
{
    LogState& s = state();
    try {
        TCCSLocker lock(s.fileLock);
        s.folder = folder != nullptr ? folder : "";
        return reopenLocked(s);
    } catch (...) {
        return false;
    }
}

// Takes the first of three sources: the folder set by enableDebugLog, a non-empty ALLUSERSPROFILE,
// the user's own state folder. It neither sets the log folder nor opens a file. The pointer holds
// until the same thread calls again.
const char* getDBGLogDir(void)
{
    LogState& s = state();
    // Each thread keeps its own answer: one shared text would be replaced, and its buffer freed, by
    // another thread's call while the first caller still reads it.
    thread_local std::string answer;
    try {
        std::string dir;
        {
            // The lock covers only the copy. reportStateDirMode below journals, which takes
            // journalLock and then, through writeDebugLine, fileLock; holding fileLock there would
            // take the two in the opposite order.
            TCCSLocker lock(s.fileLock);
            dir = s.folder;
        }
        if (!dir.empty()) {
            answer = dir;
        } else if (const char* all = kvo::platform::environmentValue("ALLUSERSPROFILE");
                   all != nullptr && *all != '\0') {
            answer = fromFileName(all);
        } else {
            const kvo::platform::StateDir own = kvo::platform::userStateDir();
            answer = own.usable ? fromFileName(own.path) : std::string();
            reportStateDirMode(own);
        }
        return answer.c_str();
    } catch (...) {
        return "";
    }
}

// Folder and date stay, so csCheckDbgLogDateTime reopens only once the day has changed, while
// enableDebugLog reopens at once. With file at -1, later writes and a second close do nothing.
void csCloseDefDebug(void)
{
    LogState& s = state();
    TCCSLocker lock(s.fileLock);
    if (s.file >= 0) {
        kvo::platform::closeLogFile(s.file);
        s.file = -1;
    }
}

// writeDebugLine does not look at the date, so the change to a new day's file depends on this
// call. It returns the stored date while the day is unchanged, 1 after opening a new file, and 0
// without a folder or when the open fails.
long csCheckDbgLogDateTime(void)
{
    LogState& s = state();
    try {
        TCCSLocker lock(s.fileLock);
        if (s.folder.empty()) {
            return 0;
        }
        if (today(true) == s.fileDate) {
            return s.fileDate;
        }
        return reopenLocked(s) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Returns the new function, unlike csSetHLogOutFunc, which returns the old one. To restore the
// previous function later, read csGetDisplayFunc first.
TDisplayFunc csSetDisplayFunc(TDisplayFunc fn)
{
    state().display = fn;
    return fn;
}

TDisplayFunc csGetDisplayFunc(void)
{
    return state().display.load();
}

// The level is a lower bound, so raising it shows less: at the initial 3, a text of level 2 is
// held back and one of level 3 is shown.
void csSetDebugDisplayLevel(int level)
{
    state().displayLevel = level;
}

int csGetDebugDisplayLevel(void)
{
    return state().displayLevel.load();
}

void setIsDebugged(bool on)
{
    state().debuggerEcho = on;
}

int csDisplayDebugText(const char* text, int level)
{
    LogState& s = state();
    if (s.debuggerEcho.load()) {
        debuggerText(text != nullptr ? text : "");
    }
    // Read once into a local, so another thread clearing the function between the test and the
    // call cannot lead to a call through null.
    const TDisplayFunc fn = s.display.load();
    if (level >= s.displayLevel.load() && fn != nullptr) {
        return fn(text != nullptr ? text : "");
    }
    return level;
}

int csDisplayFmtDebugText(int level, const char* fmt, ...)
{
    LogState& s = state();
    if (level < s.displayLevel.load() && s.display.load() == nullptr) {
        return level;
    }
    try {
        va_list args;
        va_start(args, fmt);
        const std::string text = vformat(fmt, args);
        va_end(args);
        return csDisplayDebugText(text.c_str(), level);
    } catch (...) {
        return level;
    }
}

// Independent of the debug mask and of the daily log: each call opens the file, writes the text as
// it is, without adding a line break, and closes it.
void csFileDebugText(const char* fmt, ...)
{
    try {
        va_list args;
        va_start(args, fmt);
        const std::string text = vformat(fmt, args);
        va_end(args);
        std::string path = kvo::platform::mainProgramPath();
        const auto slash = path.rfind('/');
        const auto dot = path.rfind('.');
        // A dot counts only after the last slash: "/opt/tool.bin" becomes "/opt/tool.dbg", while
        // "/opt/app.d/tool" keeps its folder and becomes "/opt/app.d/tool.dbg".
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            path.erase(dot);
        }
        path += ".dbg";
        const int fd = kvo::platform::openLogFile(path.c_str());
        if (fd >= 0) {
            const std::string out = toOutputText(text);
            kvo::platform::writeLogFile(fd, out.data(), out.size());
            kvo::platform::closeLogFile(fd);
        }
    } catch (...) {
    }
}

void loadDbgDescriptors(const char* fileName)
{
    LogState& s = state();
    try {
        const std::string file = fileName != nullptr ? toFileName(fileName) : defaultDescriptorsFile();
        TCCSLocker lock(s.journalLock);
        // Emptied before the file is looked for, so a missing file leaves no descriptions rather
        // than the old ones.
        s.descriptions.freeAll();
        if (!kvo::platform::fileExists(file.c_str())) {
            return;
        }
        // One key for each bit, "0x1" up to "0x80000000"; i = 4 looks up "0x10". A bit without a
        // text adds no entry, so a position in the list is not a bit number.
        for (int i = 0; i < 32; ++i) {
            const std::uint32_t bit = 1u << i;
            char key[16];
            std::snprintf(key, sizeof key, "0x%X", bit);
            char value[256];
            if (kvo::platform::readProfileString("", key, "", value, sizeof value, file.c_str()) > 0) {
                // The object word carries the bit itself as a number, so it must not be followed
                // as a pointer.
                s.descriptions.add(value)->assignObject(
                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(bit)));
            }
        }
    } catch (...) {
    }
}

} // extern "C"

// The list belongs to the logging state: the caller must not delete it, and its strings last only
// until the next loadDbgDescriptors.
TCStringList* getDbgMaskDesctiptors()
{
    return &state().descriptions;
}
