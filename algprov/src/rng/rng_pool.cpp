// The entropy pool: timing and system values, and bytes of the kernel's random source, gathered
// into a GOST 34.311 hash whose running values are handed out. It must pass the statistical
// tests before the provider starts. Its lock serialises feeding, reading and refilling; a fork
// takes it, so a child finds it free, and a forked child stirs in fresh bytes before it hands out
// anything.
#include "g3411_impl.h"
#include "rng_impl.h"

#include <platform/entropy_sources.h>
#include <platform/secure_zero.h>

#include <x86intrin.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace algprov::rng {
namespace {

constexpr int kStartRounds = 3;
constexpr std::size_t kOsBytes = 32;

struct Pool
{
    // Not re-entrant: a fork's child releases it as the holder it took it as, which a re-entrant
    // lock (that knows its holder by a thread number the child's thread no longer has) cannot do.
    std::mutex lock;
    g3411::State* hash = nullptr;
    std::atomic<bool> started{false};
    std::uint8_t buf[32] = {};
    std::uint32_t available = 0;
    std::uint64_t forkGeneration = 0;
    void (*testFilter)(std::uint8_t*, std::size_t) = nullptr;
};

Pool& pool();

// Held across forks, so the child gets the pool whole, never half-way through a feed or a read.
std::mutex& poolLock()
{
    return pool().lock;
}

// Lives until the process ends: generators may read it from other libraries' destructors.
Pool& pool()
{
    static Pool* const p = [] {
        auto* made = new Pool;
        kvo::platform::holdAcrossForks<poolLock>();
        return made;
    }();
    return *p;
}

// Feeding a value: a null or empty value is refused and not fed. This and the functions below
// up to the public ones run with the pool's lock held.
CSPStatus feed(Pool& p, const void* data, std::size_t n)
{
    if (data == nullptr || n == 0) {
        return CSP_ERR_BAD_ARG;
    }
    p.hash->update(static_cast<const std::uint8_t*>(data), n);
    return CSP_OK;
}

CSPStatus feedOsRandom(Pool& p)
{
    std::uint8_t os[kOsBytes];
    if (!kvo::platform::osRandom(os, sizeof os)) {
        return CSP_ERR_BAD_ARG;
    }
    const CSPStatus rc = feed(p, os, sizeof os);
    kvo::platform::secureZero(os, sizeof os);
    return rc;
}

// One round of sources; their codes do not stop the round.
void feedSources(Pool& p)
{
    const std::uint64_t tsc = __rdtsc();
    feed(p, &tsc, sizeof tsc);

    std::uint8_t mem[32];
    kvo::platform::memoryStatus(mem);
    feed(p, mem, sizeof mem);

    kvo::platform::ProcessTimes times;
    if (kvo::platform::processTimes(times)) {
        const std::uint32_t pid = kvo::platform::processId();
        const std::uint64_t counter = kvo::platform::performanceCounter();
        feed(p, &times.creation, 8);
        feed(p, &times.kernel, 8);
        feed(p, &times.user, 8);
        feed(p, &pid, sizeof pid);
        feed(p, &counter, sizeof counter);
    }
    feedOsRandom(p);
}

void refill(Pool& p)
{
    const std::uint64_t counter = kvo::platform::performanceCounter();
    const std::uint64_t tsc = __rdtsc();
    feed(p, &tsc, sizeof tsc);
    feed(p, &counter, sizeof counter);
    feedOsRandom(p);
    std::uint8_t running[32];
    p.hash->value(running);
    feed(p, running, sizeof running);
    p.hash->value(p.buf);
    p.available = sizeof p.buf;
    kvo::platform::secureZero(running, sizeof running);
}

// A child after fork holds the parent's pool word for word: stir in new bytes and drop what
// the parent may also hand out.
void renewAfterFork(Pool& p)
{
    const std::uint64_t gen = kvo::platform::forkGeneration();
    if (gen == p.forkGeneration) {
        return;
    }
    p.forkGeneration = gen;
    const std::uint32_t pid = kvo::platform::processId();
    feed(p, &pid, sizeof pid);
    feedOsRandom(p);
    kvo::platform::secureZero(p.buf, sizeof p.buf);
    p.available = 0;
}

void readLocked(Pool& p, std::uint8_t* out, std::size_t n)
{
    renewAfterFork(p);
    while (n != 0) {
        if (p.available == 0) {
            refill(p);
        }
        const std::size_t from = sizeof p.buf - p.available;
        const std::size_t take = n < p.available ? n : p.available;
        std::memcpy(out, p.buf + from, take);
        kvo::platform::secureZero(p.buf + from, take);
        p.available -= static_cast<std::uint32_t>(take);
        out += take;
        n -= take;
    }
}

void stop(Pool& p)
{
    if (p.hash != nullptr) {
        p.hash->wipe();
        delete p.hash;
        p.hash = nullptr;
    }
    kvo::platform::secureZero(p.buf, sizeof p.buf);
    p.available = 0;
}

} // namespace

CSPStatus poolStart() noexcept
{
    Pool& p = pool();
    if (p.started.load(std::memory_order_acquire)) {
        return CSP_OK;
    }
    const std::lock_guard<std::mutex> guard(p.lock);
    if (p.started.load(std::memory_order_relaxed)) {
        return CSP_OK;
    }
    p.hash = new (std::nothrow) g3411::State;
    if (p.hash == nullptr) {
        return CSP_ERR_NO_MEMORY;
    }
    p.hash->init(nullptr);
    p.forkGeneration = kvo::platform::forkGeneration();
    p.available = 0;
    CSPStatus rc = CSP_ERR_POOL_TEST;
    std::uint8_t sample[kStatBytes];
    for (int round = 0; round < kStartRounds; ++round) {
        feedSources(p);
        readLocked(p, sample, sizeof sample);
        if (p.testFilter != nullptr) {
            p.testFilter(sample, sizeof sample);
        }
        rc = statisticalTest(sample);
        if (rc == CSP_OK) {
            break;
        }
    }
    kvo::platform::secureZero(sample, sizeof sample);
    if (rc != CSP_OK) {
        stop(p);
        return rc;
    }
    p.started.store(true, std::memory_order_release);
    return CSP_OK;
}

void poolStop() noexcept
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    p.started.store(false, std::memory_order_release);
    stop(p);
}

CSPStatus poolRead(std::uint8_t* out, std::size_t n) noexcept
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    if (!p.started.load(std::memory_order_relaxed)) {
        return CSP_ERR_NOT_INITIALIZED;
    }
    if (n != 0 && out == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    readLocked(p, out, n);
    return CSP_OK;
}

void setPoolTestFilter(void (*filter)(std::uint8_t*, std::size_t)) noexcept
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    p.testFilter = filter;
}

} // namespace algprov::rng
