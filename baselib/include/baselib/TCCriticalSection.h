// The system's in-process lock: recursive for the thread that holds it.
#pragma once

#include <baselib/export.h>

#include <memory>
#include <mutex>

class BASELIB_API TCCriticalSection
{
public:
    TCCriticalSection();
    ~TCCriticalSection();
    TCCriticalSection(const TCCriticalSection&) = delete;
    TCCriticalSection& operator=(const TCCriticalSection&) = delete;

    /// Waits for and takes the lock (again, for the thread that holds it); false when the
    /// system failed inside the call (the failure is absorbed).
    bool enter();
    /// Gives up one level of the lock taken by this thread.
    bool leave();

private:
    std::unique_ptr<std::recursive_mutex> section_;
    std::recursive_mutex* lock_;
};

/// Holds a critical section for a scope.
class TCCSLocker
{
public:
    explicit TCCSLocker(TCCriticalSection& cs) : cs_(cs), held_(cs.enter()) {}
    ~TCCSLocker()
    {
        if (held_) {
            cs_.leave();
        }
    }
    TCCSLocker(const TCCSLocker&) = delete;
    TCCSLocker& operator=(const TCCSLocker&) = delete;
    bool held() const { return held_; }

private:
    TCCriticalSection& cs_;
    bool held_;
};
