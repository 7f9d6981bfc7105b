// A worker thread with overridable hooks: the thread calls doExecute until it returns non-zero
// or stop sets the terminate flag.
#pragma once

#include <baselib/export.h>

#include <atomic>
#include <cstdint>
#include <memory>

class BASELIB_API TCThreadObject
{
public:
    /// A time-out for stop that waits until the thread has ended.
    static constexpr unsigned kNoTimeLimit = 0xFFFFFFFFu;

    TCThreadObject();
    /// Stops the thread with the base hooks, then close(). When the thread has not ended after
    /// 15 s the time-out is shown as stop shows it, and the destructor goes on waiting until the
    /// thread has ended: the step under way is the derived object's and runs on this memory.
    /// By then the derived object's members are gone, so a subclass whose steps use its members
    /// (or whose own doTerminate must run) first stops the thread without a time limit in its own
    /// destructor: stop(kNoTimeLimit). The thread is never waited for when the destructor runs on
    /// the thread itself; its loop then ends without touching the object again.
    virtual ~TCThreadObject();
    TCThreadObject(const TCThreadObject&) = delete;
    TCThreadObject& operator=(const TCThreadObject&) = delete;

    /// One step of work; non-zero ends the loop and becomes the thread's result.
    virtual int doExecute() { return 0; }
    /// Called by stop before it waits.
    virtual int doTerminate() { return 0; }
    /// Called by start; non-zero refuses the start and is returned.
    virtual int doStart() { return 0; }
    virtual int doClose() { return 0; }
    virtual void setActive(bool on) { active_ = on; }
    /// Starts the thread; 0, the refusal of doStart, or -1 when the thread cannot be started
    /// (or one is running already).
    virtual int start();
    /// Sets the terminate flag and waits up to the time (kNoTimeLimit, or any time above
    /// 0x7FFFFFFF ms: until it ends) for the thread to end: 0 when it ended (or never ran, or stop
    /// was called on the worker itself); -1 on time-out, after which the thread runs on (threads
    /// are never killed) and a later stop waits again.
    virtual int stop(unsigned timeoutMs);
    virtual void close() {}
    /// "TCThreadObject_%X" with the calling thread's identifier, into buf (32 characters).
    virtual const char* getDebugName(char* buf);

    /// The work loop, run on the new thread.
    int execute();
    std::uint32_t getStatus() const { return status_; }
    void setStatus(std::uint32_t bits) { status_ |= bits; }
    void clearStatus(std::uint32_t bits) { status_ &= ~bits; }
    bool checkStatus(std::uint32_t bits) const { return (status_ & bits) == bits; }
    /// The thread's handle; null before start and once the thread has ended.
    void* getThreadHandle() const;
    std::uint32_t getThreadId() const { return threadId_; }
    bool isTerminate() const { return run_->terminate; }
    bool isActive() const { return active_; }
    void closeHandle() {}
    static void Sleep(int ms);

private:
    // The flags the thread's loop reads and writes, held by the object and by its thread alike, so
    // that a thread whose object was destroyed on the thread itself (by its own step) still has
    // them.
    struct RunFlags
    {
        std::atomic<bool> terminate{false};
        std::atomic<bool> ended{false};
    };

    static std::uint32_t threadMain(void* gate);
    int loop(RunFlags& run);
    void forgetHandle();

    std::shared_ptr<RunFlags> run_;
    std::atomic<std::uint32_t> status_{0};
    void* thread_ = nullptr;
    std::uint32_t threadId_ = 0;
    std::atomic<bool> active_{false};
};
