// A worker thread over the platform's threads; a thread that does not stop in time is never
// killed: stop reports the time-out, and the destructor goes on waiting for it.
#include "baselib/TCThreadObject.h"

#include "baselib/journal.h"
#include "thread_object_impl.h"

#include <platform/kernel_objects.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace kp = kvo::platform;

namespace {

constexpr unsigned kDestroyWaitMs = 15000;
std::atomic<unsigned> destroyWaitMs{kDestroyWaitMs};

// Holds a new thread at its start until the starter has stored the thread's handle and
// identifier, so the work loop (and a stop the worker calls on itself) never reads them half set.
struct StartGate
{
    explicit StartGate(TCThreadObject* s) : self(s) {}

    TCThreadObject* self;
    std::mutex lock;
    std::condition_variable changed;
    bool stored = false; // the starter has stored handle and identifier
    bool passed = false; // the thread no longer touches the gate
};

} // namespace

TCThreadObject::TCThreadObject() : run_(std::make_shared<RunFlags>()) {}

TCThreadObject::~TCThreadObject()
{
    // The step under way runs on this memory, so after the time-out is shown the wait goes on
    // until the thread has ended (the stop has set its terminate flag: its loop ends once the step
    // returns).
    if (TCThreadObject::stop(destroyWaitMs.load(std::memory_order_relaxed)) != 0) {
        kp::waitForOne(thread_, kp::kInfinite);
    }
    TCThreadObject::close();
    forgetHandle();
}

void TCThreadObject::forgetHandle()
{
    if (thread_ != nullptr) {
        kp::closeHandle(thread_);
        thread_ = nullptr;
    }
}

void* TCThreadObject::getThreadHandle() const
{
    return run_->ended ? nullptr : thread_;
}

int TCThreadObject::start()
{
    if (thread_ != nullptr && !run_->ended) {
        return -1;
    }
    forgetHandle();
    run_->terminate = false;
    if (const int r = doStart()) {
        return r;
    }
    setActive(true);
    run_->ended = false;
    std::uint32_t id = 0;
    StartGate gate(this);
    void* const thread = kp::startThread(threadMain, &gate, &id);
    if (thread == nullptr) {
        return -1;
    }
    {
        std::unique_lock<std::mutex> g(gate.lock);
        thread_ = thread;
        threadId_ = id;
        gate.stored = true;
        gate.changed.notify_all();
        gate.changed.wait(g, [&gate] { return gate.passed; });
    }
    char name[32];
    csDisplayFmtDebugText(3, "Поток %s стартовал успешно, threadid: %X", getDebugName(name), id);
    return 0;
}

std::uint32_t TCThreadObject::threadMain(void* arg)
{
    auto* gate = static_cast<StartGate*>(arg);
    TCThreadObject* self = nullptr;
    std::shared_ptr<RunFlags> run;
    {
        std::unique_lock<std::mutex> g(gate->lock);
        gate->changed.wait(g, [gate] { return gate->stored; });
        self = gate->self;
        // Taken while the starter waits here, so the object is certainly alive.
        run = self->run_;
        gate->passed = true;
        // Notified under the lock: the gate lives on the starter's stack.
        gate->changed.notify_all();
    }
    return static_cast<std::uint32_t>(self->loop(*run));
}

int TCThreadObject::execute()
{
    const std::shared_ptr<RunFlags> run = run_;
    return loop(*run);
}

int TCThreadObject::loop(RunFlags& run)
{
    // Between steps only the shared flags are read: a step may have destroyed its own object (its
    // destructor does not wait for the thread it runs on), and nothing of it is touched again.
    int result = 0;
    while (!run.terminate) {
        if (const int r = doExecute()) {
            run.terminate = true;
            result = r;
            break;
        }
    }
    run.ended = true;
    return result;
}

int TCThreadObject::stop(unsigned timeoutMs)
{
    if (thread_ == nullptr) {
        return 0;
    }
    active_ = false;
    doTerminate();
    run_->terminate = true;
    if (kp::currentThreadId() == threadId_) {
        return 0;
    }
    char name[32];
    csDisplayFmtDebugText(3, "Останавливаем поток %s, threadid: %X", getDebugName(name), threadId_);
    const int wait = timeoutMs > 0x7FFFFFFFu ? kp::kInfinite : static_cast<int>(timeoutMs);
    const std::uint32_t r = kp::waitForOne(thread_, wait);
    if (r == kp::kWaitObject0 || (r == kp::kWaitFailed && kp::lastError() == EBADF)) {
        forgetHandle();
        return 0;
    }
    // Threads are never killed: the handle is kept, so a later stop (the destructor's among them)
    // waits for the thread again before the object goes away.
    csDisplayFmtDebugText(3, "Прибиваем поток %s, ret = WAIT_TIMEOUT", getDebugName(name));
    return -1;
}

unsigned kvo::process::setThreadDestroyWaitForTest(unsigned ms)
{
    return destroyWaitMs.exchange(ms);
}

const char* TCThreadObject::getDebugName(char* buf)
{
    std::snprintf(buf, 32, "TCThreadObject_%X", kp::currentThreadId());
    return buf;
}

void TCThreadObject::Sleep(int ms)
{
    kp::sleepMs(ms);
}
