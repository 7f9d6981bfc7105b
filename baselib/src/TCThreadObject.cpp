// A worker thread over the platform's threads; a thread that does not stop in time is left to
// end by itself, since threads are never killed.
#include "baselib/TCThreadObject.h"

#include "baselib/journal.h"

#include <platform/kernel_objects.h>

#include <cerrno>
#include <cstdio>

namespace kp = kvo::platform;

namespace {

std::uint32_t threadEntry(void* arg)
{
    return static_cast<std::uint32_t>(static_cast<TCThreadObject*>(arg)->execute());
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
    thread_ = kp::startThread(threadEntry, this, &id);
    if (thread_ == nullptr) {
        return -1;
    }
    threadId_ = id;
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
