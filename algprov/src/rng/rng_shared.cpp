// A generator state drawn from by many threads: a queue of draws served in arrival order by one
// thread at a time, which passes straight from one draw to the next, so the serial generator is
// never left waiting for a sleeping thread to wake, nor for the system call that wakes one.
#include "rng_impl.h"

#include <condition_variable>
#include <thread>

namespace algprov::rng {

struct SharedGenerator::Request
{
    Request(std::uint8_t* o, std::size_t len) noexcept : out(o), n(len) {}

    std::uint8_t* const out;
    const std::size_t n;
    CSPStatus status = CSP_OK;
    Request* next = nullptr; // in the queue, then in the list of served draws not yet woken
    // The owner sleeps on these until its draw is served. They live in the owner's frame: whoever
    // wakes it sets `served` and notifies while holding `lock`, and the owner cannot leave before
    // it has taken `lock` back, so nothing touches the request once the owner may return.
    std::mutex lock;
    std::condition_variable wake;
    bool served = false;
    // Set by the thread that stops serving when this request's owner takes the serving over.
    std::atomic<bool> yourTurn{false};
};

// Wakes the owners of a list of served draws. Each request may vanish as soon as its owner is
// woken, so the next one is read first.
void SharedGenerator::wakeAll(Request* r) noexcept
{
    while (r != nullptr) {
        Request* const next = r->next;
        const std::lock_guard<std::mutex> guard(r->lock);
        r->served = true;
        r->wake.notify_one();
        r = next;
    }
}

namespace {

// A spin-wait hint to the processor, where it has one.
inline void cpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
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

} // namespace

SharedGenerator::Request* SharedGenerator::takeWakes() noexcept
{
    Request* const list = unwoken_;
    unwoken_ = unwokenTail_ = nullptr;
    return list;
}

void SharedGenerator::addWake(Request* r) noexcept
{
    r->next = nullptr;
    if (unwokenTail_ != nullptr) {
        unwokenTail_->next = r;
    } else {
        unwoken_ = r;
    }
    unwokenTail_ = r;
}

CSPStatus SharedGenerator::draw(std::uint8_t* out, std::size_t n) noexcept
{
    Request own{out, n};
    bool server = false, successor = false;
    Request* toWake = nullptr;
    {
        const std::lock_guard<std::mutex> guard(queueLock_);
        if (tail_ != nullptr) {
            tail_->next = &own;
        } else {
            head_ = &own;
        }
        tail_ = &own;
        if (!serving_) {
            serving_ = true;
            server = true;
        } else if (handOver_ && successor_ == nullptr) {
            successor_ = &own;
            successor = true;
        }
        // Awake anyway: wake the owners of the draws served since someone last did.
        toWake = takeWakes();
    }
    wakeAll(toWake);
    if (server) {
        serve(own);
        return own.status;
    }
    if (successor) {
        awaitTurn(own.yourTurn);
        serve(own);
        return own.status;
    }
    {
        std::unique_lock<std::mutex> lk(own.lock);
        own.wake.wait(lk, [&own] { return own.served; });
    }
    {
        const std::lock_guard<std::mutex> guard(queueLock_);
        toWake = takeWakes();
    }
    wakeAll(toWake);
    return own.status;
}

void SharedGenerator::serve(Request& own) noexcept
{
    // `own` is at the head of the queue or behind the draws that came before it.
    bool ownDone = false;
    unsigned others = 0;
    Request* done = nullptr; // the draw just served, its owner not yet woken
    for (;;) {
        Request* r = nullptr;
        Request* wake = nullptr;
        Request* next = nullptr;
        bool leave = false;
        {
            const std::lock_guard<std::mutex> guard(queueLock_);
            if (done != nullptr) {
                addWake(done);
                done = nullptr;
            }
            if (ownDone && others >= serveAfterOwn_) {
                handOver_ = true;
            }
            if (successor_ != nullptr) {
                // A newcomer takes the serving over; serving_ stays set.
                next = successor_;
                successor_ = nullptr;
                handOver_ = false;
                leave = true;
            } else if (head_ == nullptr) {
                serving_ = false;
                handOver_ = false;
                leave = true;
            } else {
                r = head_;
                head_ = r->next;
                if (head_ == nullptr) {
                    tail_ = nullptr;
                }
            }
            if (leave) {
                // Nobody may be left asleep on a served draw once no one serves, and a newcomer's
                // draws should not start with wakes left to it.
                wake = takeWakes();
            } else if (head_ == nullptr && unwoken_ != nullptr) {
                // The draw about to start is the last one waiting: the sleepers must bring the next
                // ones, and nobody awake has come by to wake them. This thread wakes the first; on
                // its way out that one wakes the rest.
                wake = unwoken_;
                unwoken_ = wake->next;
                if (unwoken_ == nullptr) {
                    unwokenTail_ = nullptr;
                }
                wake->next = nullptr;
            }
        }
        if (leave) {
            if (next != nullptr) {
                next->yourTurn.store(true, std::memory_order_release);
            }
            wakeAll(wake);
            return;
        }
        wakeAll(wake);
        {
            const std::lock_guard<std::mutex> guard(stateLock_);
            r->status = generate(g_, r->out, r->n);
        }
        if (r == &own) {
            ownDone = true;
        } else {
            ++others;
            done = r;
        }
    }
}

CSPStatus SharedGenerator::reseed(const std::uint8_t* sblock, const std::uint8_t* key,
                                  const std::uint8_t* v) noexcept
{
    const std::lock_guard<std::mutex> guard(stateLock_);
    return seed(g_, sblock, key, v);
}

void SharedGenerator::wipe() noexcept
{
    const std::lock_guard<std::mutex> guard(stateLock_);
    rng::wipe(g_);
}

Generator SharedGenerator::snapshot() noexcept
{
    const std::lock_guard<std::mutex> guard(stateLock_);
    return g_;
}

} // namespace algprov::rng
