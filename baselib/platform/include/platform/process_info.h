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
struct HeapCounters {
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

} // namespace kvo::platform
