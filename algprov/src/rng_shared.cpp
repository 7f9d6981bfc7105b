// A generator state drawn from by many threads: a queue of draws served in arrival order by one
// thread at a time, which passes straight from one draw to the next, so the serial generator is
// never left waiting for a sleeping thread to wake.
#include "rng_impl.h"

#include <thread>

namespace algprov::rng {

namespace {

enum : std::uint32_t {
    kQueued = 0,
    kSignalling = 1, // the server is waking the owner; it touches the request once more
    kServed = 2,
    kYourTurn = 3,
};

} // namespace

struct SharedGenerator::Request
{
    std::uint8_t* out;
    std::size_t n;
    CSPStatus status = CSP_OK;
    Request* next = nullptr;
    std::atomic<std::uint32_t> state{kQueued};
};

namespace {

// Tells the owner of a queued request its outcome. The request lives in the owner's frame, so the
// last store is the server's last access to it: the owner returns only once it sees that store.
void signal(std::atomic<std::uint32_t>& state, std::uint32_t outcome) noexcept
{
    state.store(kSignalling, std::memory_order_release);
    state.notify_one();
    state.store(outcome, std::memory_order_release);
}

std::uint32_t awaitSignal(std::atomic<std::uint32_t>& state) noexcept
{
    std::uint32_t s;
    while ((s = state.load(std::memory_order_acquire)) == kQueued) {
        state.wait(kQueued, std::memory_order_acquire);
    }
    while ((s = state.load(std::memory_order_acquire)) == kSignalling) {
        std::this_thread::yield();
    }
    return s;
}

} // namespace

CSPStatus SharedGenerator::draw(std::uint8_t* out, std::size_t n) noexcept
{
    Request own{out, n};
    bool server = false;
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
        }
    }
    if (!server && awaitSignal(own.state) == kServed) {
        return own.status;
    }
    serve(own);
    return own.status;
}

void SharedGenerator::serve(Request& own) noexcept
{
    // `own` is at the head of the queue or behind the draws that came before it.
    bool ownDone = false;
    unsigned others = 0;
    for (;;) {
        Request* r;
        bool handOver = false;
        {
            const std::lock_guard<std::mutex> guard(queueLock_);
            r = head_;
            if (r == nullptr) {
                serving_ = false;
                return;
            }
            if (ownDone && others >= serveAfterOwn_) {
                // The head's owner serves from here on, its own draw first; serving_ stays set.
                handOver = true;
            } else {
                head_ = r->next;
                if (head_ == nullptr) {
                    tail_ = nullptr;
                }
            }
        }
        if (handOver) {
            signal(r->state, kYourTurn);
            return;
        }
        {
            const std::lock_guard<std::mutex> guard(stateLock_);
            r->status = generate(g_, r->out, r->n);
        }
        if (r == &own) {
            ownDone = true;
        } else {
            ++others;
            signal(r->state, kServed);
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
