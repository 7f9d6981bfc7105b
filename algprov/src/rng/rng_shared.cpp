// A generator state drawn from by many threads: a queue of draws served in arrival order by one
// thread at a time, which passes straight from one draw to the next, so the serial generator is
// never left waiting for a sleeping thread to wake, nor for the system call that wakes one.
// Seeding, wiping and copying the state are served in the same queue: only the serving thread
// ever touches the state, so it needs no lock of its own.
#include "rng_impl.h"

#include <platform/entropy_sources.h>

#include <condition_variable>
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

void SharedGenerator::append(Request*& head, Request*& tail, Request* r) noexcept
{
    r->next = nullptr;
    if (tail != nullptr) {
        tail->next = r;
    } else {
        head = r;
    }
    tail = r;
}

SharedGenerator::SharedGenerator(unsigned serveAfterOwn) noexcept
    : serveAfterOwn_(serveAfterOwn), forkGeneration_(kvo::platform::forkGeneration())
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
    bool server = false, successor = false;
    Request* toWake = nullptr;
    {
        const std::lock_guard<std::mutex> guard(queueLock_);
        if (generation != forkGeneration_) {
            // A forked child holds its parent's queue and serving flags, but none of the threads
            // that were waiting or serving: left as they are, they would stall the child for good.
            // The state itself may be taken as it is; a child renews it before its first output.
            head_ = tail_ = unwoken_ = unwokenTail_ = successor_ = nullptr;
            serving_ = handOver_ = false;
            forkGeneration_ = generation;
        }
        append(head_, tail_, &own);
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
        return;
    }
    if (successor) {
        awaitTurn(own.yourTurn);
        serve(own);
        return;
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
                append(unwoken_, unwokenTail_, done);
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
        run(*r);
        if (r == &own) {
            ownDone = true;
        } else {
            ++others;
            done = r;
        }
    }
}

} // namespace algprov::rng
