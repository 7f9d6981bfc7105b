// Kernel objects of the process: mutexes (recursive for their owner, abandoned when the owning
// thread ends), events (manual or auto reset, pulse), semaphores and waitable threads, with waits
// on one object, on any of several or on all of them. Named objects are shared by name within
// the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvo::platform {

/// An opaque handle of a kernel object; null is no object.
using KHandle = void*;

/// Time-out value meaning "wait without limit".
constexpr int kInfinite = -1;

/// Results of the waits.
constexpr std::uint32_t kWaitObject0 = 0;
constexpr std::uint32_t kWaitAbandoned0 = 0x80;
constexpr std::uint32_t kWaitTimeout = 0x102;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

/// The most objects one wait may name.
constexpr std::size_t kMaxWaitObjects = 64;

/// The calling thread's last error of this layer (an errno value; 0 none). Failing calls set it;
/// a create that found an existing object of that name sets EEXIST and still succeeds.
int lastError() noexcept;
void setLastError(int err) noexcept;

/// The system's text of an error number into buf of n bytes (cut to fit); returns buf.
char* errorText(int err, char* buf, std::size_t n) noexcept;

/// Identifier of the calling thread (the system's thread id).
std::uint32_t currentThreadId() noexcept;

/// Creates a mutex, owned by the caller when `owned`; a named one that exists already is opened
/// instead (ownership is then not taken) and lastError() is EEXIST. Null on failure: EINVAL for
/// an invalid name, EEXIST when the name belongs to an object of another kind.
KHandle createMutex(const char* name, bool owned) noexcept;
/// Creates an event, initially signalled when `initial`.
KHandle createEvent(const char* name, bool manualReset, bool initial) noexcept;
/// Creates a semaphore with the given initial and maximum counts (EINVAL for bad counts).
KHandle createSemaphore(const char* name, int initial, int maximum) noexcept;

/// Opens an existing named object of the given kind; null with ENOENT when there is none.
KHandle openMutex(const char* name) noexcept;
KHandle openEvent(const char* name) noexcept;
KHandle openSemaphore(const char* name) noexcept;

/// Releases one level of ownership; false with EPERM when the caller does not own it.
bool releaseMutex(KHandle h) noexcept;
bool setEvent(KHandle h) noexcept;
bool resetEvent(KHandle h) noexcept;
/// Releases the threads waiting at this moment (one for an auto-reset event) and leaves the
/// event reset.
bool pulseEvent(KHandle h) noexcept;
/// Adds n to the count; false with EOVERFLOW when that would pass the maximum.
bool releaseSemaphore(KHandle h, int n, int* previous) noexcept;

/// Waits for one object: kWaitObject0, kWaitAbandoned0, kWaitTimeout or kWaitFailed (EBADF for
/// a handle that is not open).
std::uint32_t waitForOne(KHandle h, int timeoutMs) noexcept;
/// Waits for any (index of the first taken, plus kWaitAbandoned0 for an abandoned mutex) or all
/// of the objects; kWaitTimeout or kWaitFailed otherwise.
std::uint32_t waitForMultiple(const KHandle* handles, std::size_t count, bool all, int timeoutMs) noexcept;

/// The waits blocked on objects of this layer at this moment, in the whole process: lets a test
/// know that a thread has begun to wait rather than guess it from a pause.
std::size_t blockedWaits() noexcept;

/// Closes a handle; the object lives on while other handles or a running thread need it.
bool closeHandle(KHandle h) noexcept;

/// Thread body for startThread.
using ThreadProc = std::uint32_t (*)(void* arg);

/// Starts a detached thread running proc(arg); the handle is signalled when the thread ends and
/// then holds its exit code. Null on failure.
KHandle startThread(ThreadProc proc, void* arg, std::uint32_t* threadId) noexcept;
/// The exit code of an ended thread; false while it runs or for a handle of another kind.
bool threadExitCode(KHandle h, std::uint32_t* code) noexcept;

/// Sleeps the calling thread.
void sleepMs(int ms) noexcept;

} // namespace kvo::platform
