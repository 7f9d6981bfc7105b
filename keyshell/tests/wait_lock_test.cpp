// The lock waited for at most a given time: its holder takes it again, another thread waits until
// it is free or gives up, and what the holder wrote is there for the next one.
#include <components/common/TWaitLock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(WaitLockThreads, TheHolderTakesItAgainAnotherThreadWaitsOrGivesUp)
{
    TWaitLock lock;
    int shared = 0;
    ASSERT_TRUE(lock.try_lock_for(0ms));
    ASSERT_TRUE(lock.try_lock_for(0ms)) << "the holder takes it again at once";
    lock.unlock();

    // Still held once: another thread gives up after its wait.
    std::atomic<bool> took{true};
    std::thread([&] {
        took = lock.try_lock_for(50ms);
        if (took) {
            lock.unlock();
        }
    }).join();
    EXPECT_FALSE(took.load()) << "taken by another thread while held";

    // Freed while another thread waits: it takes the lock and sees what the holder wrote.
    std::atomic<bool> waiting{false};
    int seen = -1;
    std::thread waiter([&] {
        waiting = true;
        if (lock.try_lock_for(60s)) {
            seen = shared;
            shared = 2;
            lock.unlock();
        }
    });
    while (!waiting.load()) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(20ms);
    shared = 1;
    lock.unlock();
    waiter.join();
    EXPECT_EQ(1, seen);

    // Waited for without a bound.
    const std::lock_guard<TWaitLock> guard(lock);
    EXPECT_EQ(2, shared);
}

} // namespace
