// A lock its holder may take again, waited for at most a given time: a holder that does not come
// back within the wait leaves the caller free to give up rather than go on unguarded. Built from a
// plain mutex and a condition variable, whose hand-overs every thread checker follows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class TWaitLock
{
public:
    TWaitLock() = default;
    TWaitLock(const TWaitLock&) = delete;
    TWaitLock& operator=(const TWaitLock&) = delete;

    /// Waits as long as it takes.
    void lock();
    /// Waits at most the given time; false when the lock is still held by another thread then.
    bool try_lock_for(std::chrono::milliseconds wait);
    /// Gives one taking back; the last one frees the lock for the next waiter.
    void unlock();

private:
    std::mutex state_;
    std::condition_variable freed_;
    std::thread::id holder_;
    std::size_t depth_ = 0;
};
