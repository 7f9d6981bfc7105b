// The process-wide logging state shared by the journal, the debug log and the message hook.
#pragma once

#include "baselib/TCCriticalSection.h"
#include "baselib/TCStringList.h"
#include "baselib/journal.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

namespace kvo::journal {

struct LogState
{
    TCCriticalSection journalLock;
    std::atomic<std::uint32_t> debugMask{0};
    TCCriticalSection fileLock;
    std::string folder;        // guarded by fileLock
    int file = -1;             // guarded by fileLock
    long fileDate = 0;         // guarded by fileLock
    TCStringList descriptions; // guarded by journalLock; each string's object word is its bit
    std::atomic<TLogOutFunc> logOut{nullptr};
    std::atomic<THLogOutFunc> hlogOut{nullptr};
    std::atomic<TLogNotifyFunc> notify{nullptr};
    std::atomic<int> notifyUser{0};
    std::atomic<TDisplayFunc> display{nullptr};
    std::atomic<int> displayLevel{3};
    std::atomic<bool> debuggerEcho{false};
    std::atomic<int> hlogLockCount{0};
    std::atomic<int> logLockCount{0};
    std::string lastText; // guarded by journalLock
    std::atomic<TShowMessageFunc> showMessage{nullptr};
    std::atomic<void*> owner{nullptr};
    std::atomic<int> errorsDisabled{0};
};

/// The state, built on first use (before the library's start-up runs) and kept to the end.
LogState& state();

/// "dbgDescriptors.ini" in the main program's folder, as a file-system name.
std::string defaultDescriptorsFile();

/// Writes one debug-log line when a file is open.
void writeDebugLine(const std::string& text, std::uint32_t mask);
/// Passes a text to the system debugger when one is attached.
void debuggerText(const std::string& text);

/// Lowers a counter, never below 0.
void lowerCount(std::atomic<int>& counter);

/// Forgets the debug-log folder and closes the file (for tests).
BASELIB_TEST_API void resetDebugLog();

} // namespace kvo::journal
