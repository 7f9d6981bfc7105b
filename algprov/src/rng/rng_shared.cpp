// A generator state drawn from by many threads: a queue of draws served in arrival order by one
// thread at a time, which passes straight from one draw to the next, so the serial generator is
// never left waiting for a sleeping thread to wake, nor for the system call that wakes one.
// Seeding, wiping and copying the state are served in the same queue: only the serving thread
// ever touches the state, so it needs no lock of its own.
#include "rng_impl.h"

#include <platform/entropy_sources.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace algprov::rng {

struct SharedGenerator::Request
{
    enum class Op { Draw, Seed, Wipe, Copy };

    Request(Op o, std::uint8_t* b, std::size_t len) noexcept : op(o), out(b), n(len) {}

    const Op op;
    std::uint8_t* const out; // Draw: the bytes
    const std::size_t n;
    const std::uint8_t* sblock = nullptr; // Seed: as `seed`
    const std::uint8_t* key = nullptr;
    const std::uint8_t* v = nullptr;
    Generator* copy = nullptr; // Copy: where the state goes
    CSPStatus status = CSP_OK;
    Request* next = nullptr;    // in the queue
    std::uint64_t workMark = 0; // the queued work once this request was in
    // Set by the serving thread once the request is done, its last touch of it: the owner may
    // return as soon as it sees the flag.
    std::atomic<bool> served{false};
    // Set by the thread that stops serving when this request's owner takes the serving over.
    std::atomic<bool> yourTurn{false};
};

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A waiting thread wakes this long before its bytes are due and watches for them from then on. A
// sleep ends up to the system's timer slack (50 us by default) late, and a thread waking late
// only delays its own next call, never the state.
constexpr std::int64_t kWatchNs = 40'000;
// A thread still watching this long after its bytes were due checks only every kPollNs: the
// serving thread has lost its processor, or a slow request (a seed) is ahead.
constexpr std::int64_t kOverdueNs = 200'000;
constexpr std::int64_t kPollNs = 100'000;
// The longest single sleep, so a thread far back in a long queue still looks again now and then.
constexpr std::int64_t kLongestSleepNs = 20'000'000;

// A spin-wait hint to the processor, where it has one.
inline void cpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void sleepNs(std::int64_t ns) noexcept
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

// Waits for the thread that is serving to finish the draw in progress and give the serving over:
// at most one draw, so the newcomer, which is running, does not go to sleep for it.
void awaitTurn(const std::atomic<bool>& yourTurn) noexcept
{
    for (unsigned spins = 0; !yourTurn.load(std::memory_order_acquire); ++spins) {
        if (spins < 64) {
            cpuRelax();
        } else {
            std::this_thread::yield();
        }
    }
}

// The work a request adds to the queue: its bytes, and one for the request itself.
std::uint64_t workOf(std::size_t n) noexcept
{
    return static_cast<std::uint64_t>(n) + 1;
}

} // namespace

SharedGenerator::SharedGenerator(unsigned serveAfterOwn) noexcept
    : serveAfterOwn_(serveAfterOwn), forkGeneration_(kvo::platform::forkGeneration()),
      resetClaim_(forkGeneration_.load(std::memory_order_relaxed))
{
}

void SharedGenerator::run(Request& r) noexcept
{
    switch (r.op) {
    case Request::Op::Draw:
        r.status = generate(g_, r.out, r.n);
        break;
    case Request::Op::Seed:
        r.status = seed(g_, r.sblock, r.key, r.v);
        break;
    case Request::Op::Wipe:
        rng::wipe(g_);
        break;
    case Request::Op::Copy:
        *r.copy = g_;
        break;
    }
}

CSPStatus SharedGenerator::draw(std::uint8_t* out, std::size_t n) noexcept
{
    Request own{Request::Op::Draw, out, n};
    submit(own);
    return own.status;
}

CSPStatus SharedGenerator::reseed(const std::uint8_t* sblock, const std::uint8_t* key,
                                  const std::uint8_t* v) noexcept
{
    Request own{Request::Op::Seed, nullptr, 0};
    own.sblock = sblock;
    own.key = key;
    own.v = v;
    submit(own);
    return own.status;
}

void SharedGenerator::wipe() noexcept
{
    Request own{Request::Op::Wipe, nullptr, 0};
    submit(own);
}

Generator SharedGenerator::snapshot() noexcept
{
    Generator copy{};
    Request own{Request::Op::Copy, nullptr, 0};
    own.copy = &copy;
    submit(own);
    return copy;
}

void SharedGenerator::submit(Request& own) noexcept
{
    const std::uint64_t generation = kvo::platform::forkGeneration();
    if (generation != forkGeneration_.load(std::memory_order_acquire)) {
        startAfterFork(generation);
    }
    bool server = false, successor = false;
    {
        const std::lock_guard<std::mutex> guard(queueLock_);
        (tail_ != nullptr ? tail_->next : head_) = &own;
        tail_ = &own;
        queuedWork_ += workOf(own.n);
        own.workMark = queuedWork_;
        if (!serving_) {
            serving_ = true;
            server = true;
        } else if (handOver_ && successor_ == nullptr) {
            successor_ = &own;
            successor = true;
        }
    }
    if (server) {
        serve(own);
    } else if (successor) {
        awaitTurn(own.yourTurn);
        serve(own);
    } else {
        awaitServed(own);
    }
}

void SharedGenerator::startAfterFork(std::uint64_t generation) noexcept
{
    // A forked child holds its parent's queue, serving flags and queue lock as they stood, but none
    // of the threads that were waiting or serving: the lock may be held by one of them for good,
    // so it is made anew before anything takes it, and the queue starts empty. One thread of the
    // child does this; any other that arrives meanwhile waits for it. The state itself may be
    // taken as it is: a child renews it before its first output.
    std::uint64_t seen = resetClaim_.load(std::memory_order_acquire);
    while (seen != generation) {
        if (resetClaim_.compare_exchange_weak(seen, generation, std::memory_order_acq_rel)) {
            new (&queueLock_) std::mutex;
            head_ = tail_ = successor_ = nullptr;
            serving_ = handOver_ = false;
            servedWork_.store(queuedWork_, std::memory_order_relaxed);
            forkGeneration_.store(generation, std::memory_order_release);
            return;
        }
    }
    while (forkGeneration_.load(std::memory_order_acquire) != generation) {
        std::this_thread::yield();
    }
}

std::int64_t SharedGenerator::expectedWait(const Request& r) const noexcept
{
    const std::uint64_t served = servedWork_.load(std::memory_order_relaxed);
    if (r.workMark <= served) {
        return 0;
    }
    // The work ahead at the state's pace, less what the run in progress has done of it already.
    const auto ahead = static_cast<std::int64_t>(std::min<std::uint64_t>(r.workMark - served, 1u << 30));
    const std::int64_t left = ahead * nsPerWork_.load(std::memory_order_relaxed) -
                              (nowNs() - runStart_.load(std::memory_order_relaxed));
    return std::max<std::int64_t>(left, 0);
}

void SharedGenerator::awaitServed(const Request& own) const noexcept
{
    for (;;) {
        if (own.served.load(std::memory_order_acquire)) {
            return;
        }
        const std::int64_t left = expectedWait(own);
        if (left > kWatchNs) {
            sleepNs(std::min(left - kWatchNs, kLongestSleepNs));
            continue;
        }
        // Due soon: watch for the bytes, then, once they are well overdue, look only now and then.
        const std::int64_t giveUp = nowNs() + left + kOverdueNs;
        for (unsigned spins = 1;; ++spins) {
            if (own.served.load(std::memory_order_acquire)) {
                return;
            }
            if (spins % 64 == 0 && nowNs() > giveUp) {
                break;
            }
            cpuRelax();
        }
        sleepNs(kPollNs);
    }
}

void SharedGenerator::serve(Request& own) noexcept
{
    // `own` is at the head of the queue or behind the draws that came before it.
    bool ownDone = false;
    unsigned others = 0;
    for (;;) {
        Request* r = nullptr;
        Request* next = nullptr;
        {
            const std::lock_guard<std::mutex> guard(queueLock_);
            if (ownDone && others >= serveAfterOwn_) {
                handOver_ = true;
            }
            if (successor_ != nullptr) {
                // A newcomer takes the serving over; serving_ stays set.
                next = successor_;
                successor_ = nullptr;
                handOver_ = false;
            } else if (head_ == nullptr) {
                serving_ = false;
                handOver_ = false;
                return;
            } else {
                r = head_;
                head_ = r->next;
                if (head_ == nullptr) {
                    tail_ = nullptr;
                }
            }
        }
        if (next != nullptr) {
            next->yourTurn.store(true, std::memory_order_release);
            return;
        }
        const std::int64_t start = nowNs();
        runStart_.store(start, std::memory_order_relaxed);
        run(*r);
        if (r->op == Request::Op::Draw && r->n >= 8) {
            // Draws set the pace, each moving it by an eighth of the difference; one that took
            // far longer (this thread lost its processor) or far less counts as twice or half.
            const std::int64_t was = nsPerWork_.load(std::memory_order_relaxed);
            const std::int64_t pace =
                std::clamp((nowNs() - start) / static_cast<std::int64_t>(r->n), was / 2, was * 2);
            nsPerWork_.store(was + (pace - was) / 8, std::memory_order_relaxed);
        }
        servedWork_.fetch_add(workOf(r->n), std::memory_order_relaxed);
        if (r == &own) {
            ownDone = true;
        } else {
            ++others;
            r->served.store(true, std::memory_order_release);
        }
    }
}

} // namespace algprov::rng
