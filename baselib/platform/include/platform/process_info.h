// Facts about the running process: its program file, the loaded modules, heap statistics and
// the standard-error message box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvo::platform {

/// The main program's full file name (UTF-8); empty when unknown.
std::string mainProgramPath();
/// The file name of a module loaded by the loader (a handle from dlopen); the main program for
/// null; empty when unknown.
std::string moduleHandlePath(void* module);

/// The heap's counters: bytes in use, bytes in the arena and mapped, free bytes (small blocks
/// and in total), bytes that could be trimmed.
struct HeapCounters
{
    std::uint64_t inUse = 0;
    std::uint64_t mapped = 0;
    std::uint64_t arena = 0;
    std::uint64_t freeTotal = 0;
    std::uint64_t freeSmall = 0;
    std::uint64_t releasable = 0;
    std::uint64_t mappedBlocks = 0;
};
HeapCounters heapCounters() noexcept;

/// Writes a message (UTF-8) to standard error as "caption: text".
void writeMessageBox(const char* caption, const char* text) noexcept;

/// Raises the abort signal when the process has a handler of its own for it; returns when that
/// handler returns. Without a handler nothing is raised (the default action would end the process
/// before the caller's own fatal path).
void raiseAbortIfHandled() noexcept;
/// Ends the process at once with the code: no exit handlers, no destructors.
[[noreturn]] void terminateProcess(int code) noexcept;

/// Claims the single-instance name for this user. Returns 1 when this process now holds it (kept
/// until exit), 0 when another process holds it, -1 on failure.
int claimInstance(const char* name) noexcept;
/// Sends a message to the process holding the name, without waiting; false when none listens.
bool sendInstanceMessage(const char* name, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) noexcept;
/// Takes one message sent to this process's claimed name, without waiting; false when none.
bool receiveInstanceMessage(std::uint32_t* msg, std::uint64_t* wp, std::int64_t* lp) noexcept;

} // namespace kvo::platform
