// A worker thread over the platform's threads; a thread that does not stop in time is left to
// end by itself, since threads are never killed.
#include "baselib/TCThreadObject.h"

#include "baselib/journal.h"

#include <platform/kernel_objects.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace kp = kvo::platform;

namespace {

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

std::uint32_t threadEntry(void* arg)
{
    auto* gate = static_cast<StartGate*>(arg);
    TCThreadObject* self = nullptr;
    {
        std::unique_lock<std::mutex> g(gate->lock);
        gate->changed.wait(g, [gate] { return gate->stored; });
        self = gate->self;
        gate->passed = true;
        // Notified under the lock: the gate lives on the starter's stack.
        gate->changed.notify_all();
    }
    return static_cast<std::uint32_t>(self->execute());
}

} // namespace

TCThreadObject::TCThreadObject() = default;

TCThreadObject::~TCThreadObject()
{
    TCThreadObject::stop(15000);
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
    return ended_ ? nullptr : thread_;
}

int TCThreadObject::start()
{
    if (thread_ != nullptr && !ended_) {
        return -1;
    }
    forgetHandle();
    terminate_ = false;
    if (const int r = doStart()) {
        return r;
    }
    setActive(true);
    ended_ = false;
    std::uint32_t id = 0;
    StartGate gate(this);
    void* const thread = kp::startThread(threadEntry, &gate, &id);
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

int TCThreadObject::execute()
{
    int result = 0;
    while (!terminate_) {
        if (const int r = doExecute()) {
            terminate_ = true;
            result = r;
            break;
        }
    }
    ended_ = true;
    return result;
}

int TCThreadObject::stop(unsigned timeoutMs)
{
    if (thread_ == nullptr) {
        return 0;
    }
    active_ = false;
    doTerminate();
    terminate_ = true;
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

const char* TCThreadObject::getDebugName(char* buf)
{
    std::snprintf(buf, 32, "TCThreadObject_%X", kp::currentThreadId());
    return buf;
}

void TCThreadObject::Sleep(int ms)
{
    kp::sleepMs(ms);
}
