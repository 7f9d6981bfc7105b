// Random generator inside the provider: GOST 28147 generator states, the entropy pool that
// seeds them, and the statistical tests the pool and the self-tests apply.
#pragma once

#include <algprov/csp_status.h>
#include <algprov/export.h>

#include "g28147_impl.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace algprov::rng {

/// A generator state. One step: R = E(V ^ T), V = E(R ^ T), giving bit 0 of R's first word.
struct Generator
{
    std::uint32_t table[g28147::kTableWords];
    std::uint32_t key[g28147::kKeyWords];
    std::uint32_t v[2];
    std::uint32_t r[2];
    std::uint32_t t[2]; // the seeding time, encrypted once under the key
    std::uint32_t seeded;
    std::uint64_t forkGeneration; // of the process that seeded it
};

/// Seeds a state: S-block (null: the default table), key and V (null: read from the pool), T
/// from the clock. A failed pool read gives its code and leaves the state as it was.
ALGPROV_TEST_API CSPStatus seed(Generator& g, const std::uint8_t* sblock, const std::uint8_t* key,
                                const std::uint8_t* v) noexcept;

/// Fills `n` bytes, the first step's bit as a byte's most significant bit. Unseeded:
/// DSTU_ERR_RNG_NOT_SEEDED. In a forked child the key and V are first renewed from the pool, so
/// parent and child never repeat each other's output (the pool's code when that fails).
ALGPROV_TEST_API CSPStatus generate(Generator& g, std::uint8_t* out, std::size_t n) noexcept;

/// Wipes a state.
void wipe(Generator& g) noexcept;

/// A generator state that many threads draw from: the draws are served one after another in the
/// order they arrive, each a run of the state's output that follows the run before it, exactly as
/// one thread drawing them in that order would get. The thread serving draws goes on to the next
/// waiting one at once and never stops to wake anyone: waking a sleeping thread costs the waker a
/// system call (on a virtual machine a good part of a draw), and the state would stand idle
/// meanwhile. Instead each waiting thread knows how much work lies ahead of its draw and how fast
/// the state goes, sleeps until shortly before its bytes are due and watches for them from then
/// on; one that is kept waiting longer than expected checks again now and then. A thread that took
/// up serving gives the serving to the next thread that arrives once it has made a bounded number
/// of other draws after its own; the newcomer is running already, so the state waits at most for
/// the draw in progress. Seeding, wiping and copying the state wait their turn in the same queue. A
/// forked child starts with an empty queue and nobody serving, whatever its parent's threads were
/// doing.
class SharedGenerator
{
public:
    /// serveAfterOwn: other threads' draws a serving thread makes after its own before it hands
    /// the serving on (tests make it small so that hand-overs happen).
    ALGPROV_TEST_API explicit SharedGenerator(unsigned serveAfterOwn = 16) noexcept;
    SharedGenerator(const SharedGenerator&) = delete;
    SharedGenerator& operator=(const SharedGenerator&) = delete;

    /// Seeds the state (as `seed`) between two draws.
    ALGPROV_TEST_API CSPStatus reseed(const std::uint8_t* sblock, const std::uint8_t* key,
                                      const std::uint8_t* v) noexcept;
    /// `n` bytes of the state's output (as `generate`).
    ALGPROV_TEST_API CSPStatus draw(std::uint8_t* out, std::size_t n) noexcept;
    /// Wipes the state between two draws, leaving it unseeded.
    ALGPROV_TEST_API void wipe() noexcept;
    /// A copy of the state between two draws (tests compare the shared output with a copy's).
    ALGPROV_TEST_API Generator snapshot() noexcept;

private:
    struct Request;
    void submit(Request& own) noexcept;
    void serve(Request& own) noexcept;
    void run(Request& r) noexcept;
    /// Waits until the serving thread has finished `own`.
    void awaitServed(const Request& own) const noexcept;
    /// Nanoseconds until `r` is expected to be served, from the work still ahead of it.
    std::int64_t expectedWait(const Request& r) const noexcept;
    /// In a forked child: a new queue lock and an empty queue, nobody serving.
    void startAfterFork(std::uint64_t generation) noexcept;

    const unsigned serveAfterOwn_;
    std::mutex queueLock_; // the queue, the serving flags and the work queued
    Request* head_ = nullptr;
    Request* tail_ = nullptr;
    Request* successor_ = nullptr; // an arrived thread waiting to take over the serving
    bool serving_ = false;
    bool handOver_ = false; // the serving thread has served its share and gives way on arrival
    // Of the process whose threads the queue, the flags and the lock hold; read before the lock is
    // taken, since in a forked child the lock may be one its parent's threads never release.
    std::atomic<std::uint64_t> forkGeneration_;
    std::atomic<std::uint64_t> resetClaim_; // the generation whose child is starting afresh
    // Work in bytes of output (each request counting one more): queued ever, and served ever. A
    // request's own mark is the queued total once it is in, so the difference to the served total
    // is the work before it is done, the one in progress included.
    std::uint64_t queuedWork_ = 0;
    std::atomic<std::uint64_t> servedWork_{0};
    std::atomic<std::int64_t> runStart_{0};     // steady clock, ns: when the run in progress began
    std::atomic<std::int64_t> nsPerWork_{1000}; // the state's pace, learnt from the draws served
    alignas(64) Generator g_{};                 // touched by the serving thread alone
};

/// Starts the entropy pool once per process; a running pool gives CSP_OK at once.
CSPStatus poolStart() noexcept;

/// Stops the pool and wipes its state; the next poolStart starts and tests it afresh.
void poolStop() noexcept;

/// Wipes the process-wide generator, leaving it unseeded.
void resetProcessGenerator() noexcept;

/// Reads `n` bytes from the pool; CSP_ERR_NOT_INITIALIZED when it is not running.
ALGPROV_TEST_API CSPStatus poolRead(std::uint8_t* out, std::size_t n) noexcept;

/// Test seam: a function applied to the pool's output while the pool tests itself at start, so
/// a test can make the quality test fail. Null restores the plain path.
ALGPROV_TEST_API void setPoolTestFilter(void (*filter)(std::uint8_t* data, std::size_t n)) noexcept;

/// Number of bytes the statistical tests take.
inline constexpr std::size_t kStatBytes = 2500;

/// The monobit, poker, runs and long-run tests over 20000 bits (bit j: bit j mod 8 of byte
/// j div 8); CSP_ERR_POOL_TEST on any failure.
ALGPROV_TEST_API CSPStatus statisticalTest(const std::uint8_t* data) noexcept;

} // namespace algprov::rng
