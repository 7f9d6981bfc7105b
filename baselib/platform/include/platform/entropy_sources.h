// System values the random generator's entropy pool gathers, and the clock and process-fork
// facts the generators need: the stand-ins for the memory-status record, the process times,
// the performance counter and the wall clock in FILETIME form; the fork counter, and the locks a
// fork holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

namespace kvo::platform {

/// Fills `len` bytes from the kernel's random source; false when it fails.
bool osRandom(void* buf, std::size_t len) noexcept;

/// A 32-byte record of the system's memory state (load, total and free memory and swap).
void memoryStatus(std::uint8_t out[32]) noexcept;

/// The process's creation time (FILETIME) and its kernel and user times (100-ns units).
struct ProcessTimes
{
    std::uint64_t creation = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

/// The process times; false when they cannot be read.
bool processTimes(ProcessTimes& out) noexcept;

/// The process id.
std::uint32_t processId() noexcept;

/// A monotonic counter in nanoseconds.
std::uint64_t performanceCounter() noexcept;

/// The current local time as a FILETIME: 100-ns intervals since 1601-01-01. In a child of a fork
/// the zone offset is the one read just before the fork (clockZoneOffset), so it never waits
/// whatever the parent's threads were doing.
std::uint64_t localFileTime() noexcept;

/// A number that changes in a child process after every fork, so that state copied from the
/// parent (generators, pools) can tell it must be renewed.
std::uint64_t forkGeneration() noexcept;

/// Registers functions run around every fork of the process, so that a lock cannot reach a child
/// taken by a thread the child does not have: `prepare` runs in the forking thread just before the
/// fork (later registrations first) and typically takes the lock; `parent` and `child` run just
/// after it, in the parent and in the child (earlier registrations first), and typically release
/// the lock. A null function is skipped. Returns false when the functions could not be registered.
bool registerForkHandlers(void (*prepare)(), void (*parent)(), void (*child)()) noexcept;

/// Registers the fork functions for the lock lockOf() returns (a std::mutex living until the
/// process ends): a fork waits for the lock and takes it, so the child gets what the lock guards
/// whole, never half-way through a change; the parent then releases it, and in the child the
/// forking thread goes on as its only thread and releases it as its holder. The functions are
/// registered once per lock however often this is called (a second pair would wait at every fork
/// for the lock the first had just taken). A lock taken while another fork-held lock is held is
/// registered before that one, so that a fork takes it after it. A re-entrant lock cannot be held
/// this way: it knows its holder by a thread number the child's thread no longer has, so the child
/// could only make it anew, which a lock checker cannot follow (it goes on seeing the lock held).
/// Returns false when the functions could not be registered.
template <auto lockOf> bool holdAcrossForks() noexcept
{
    static_assert(std::is_same_v<std::remove_reference_t<decltype(lockOf())>, std::mutex>);
    static const bool registered =
        registerForkHandlers([] { lockOf().lock(); }, [] { lockOf().unlock(); }, [] { lockOf().unlock(); });
    return registered;
}

} // namespace kvo::platform
