// Children forked while the parent's threads work: the threads that keep working, and a run of
// forks whose children that neither exit nor fail within a bound are counted as hung and killed.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <testsupport/hang_bound.h>

namespace testsupport {

// Whether children forked while other threads of the test allocate can be told from hung ones. The
// address sanitizer's run time of this tool chain takes locks of its own in allocations (its store
// of allocation stacks) and does not take them over a fork, so now and then a child waits for ever
// on one that a thread of the parent held at the fork: a hang of the sanitizer's, not the system's.
// Such tests run in the other builds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kForksBesideAllocatingThreads = false;
#else
inline constexpr bool kForksBesideAllocatingThreads = true;
#endif

// Skips the test where forks beside allocating threads cannot be told from hangs.
#define TESTSUPPORT_SKIP_WHERE_FORKS_BESIDE_THREADS_HANG()                                                   \
    do {                                                                                                     \
        if (!::testsupport::kForksBesideAllocatingThreads) {                                                 \
            GTEST_SKIP() << "the sanitizer's run time can hang a child forked beside allocating threads";    \
        }                                                                                                    \
    } while (false)

// What a run of forked children came to: those that had not exited within the bound (and were
// killed), and those that exited with a failure.
struct ForkTally
{
    int hung = 0;
    int failed = 0;
};

// Forks `forks` children one after another while the caller's threads go on working; each child
// runs `child` at once and exits with its answer. A child that has not exited `bound` after its
// fork is killed and counted as hung. The children run beside the later forks, so a run takes
// about one bound however many of them hang, and the count says how often the fault struck.
inline ForkTally forkChildren(int forks, const std::function<bool()>& child,
                              std::chrono::milliseconds bound = kHangBound)
{
    using Clock = std::chrono::steady_clock;
    struct Running
    {
        pid_t pid;
        Clock::time_point deadline;
    };
    ForkTally tally;
    std::vector<Running> running;
    // Reaps the children that have ended and kills those past their bound; with `all`, waits
    // until none is left.
    const auto reap = [&tally, &running](bool all) {
        do {
            for (auto it = running.begin(); it != running.end();) {
                int status = 0;
                const pid_t done = ::waitpid(it->pid, &status, WNOHANG);
                if (done == 0 && Clock::now() < it->deadline) {
                    ++it;
                    continue;
                }
                if (done == 0) {
                    ++tally.hung;
                    ::kill(it->pid, SIGKILL);
                    ::waitpid(it->pid, &status, 0);
                } else if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    ++tally.failed;
                }
                it = running.erase(it);
            }
            if (all && !running.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } while (all && !running.empty());
    };
    for (int i = 0; i < forks; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::_exit(child() ? 0 : 1);
        }
        if (pid < 0) {
            ADD_FAILURE() << "fork failed";
            break;
        }
        running.push_back({pid, Clock::now() + bound});
        reap(false);
        // Lets the parent's threads move on between forks, so forks meet them at many points.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    reap(true);
    return tally;
}

// Threads that run `work` over and over until the object goes, started before the constructor
// returns.
class BusyThreads
{
public:
    BusyThreads(int count, const std::function<void()>& work)
    {
        for (int t = 0; t < count; ++t) {
            threads_.emplace_back([this, work] {
                started_.fetch_add(1);
                while (!stop_.load(std::memory_order_relaxed)) {
                    work();
                }
            });
        }
        while (started_.load() < count) {
            std::this_thread::yield();
        }
    }
    ~BusyThreads()
    {
        stop_.store(true);
        for (auto& t : threads_) {
            t.join();
        }
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> started_{0};
    std::vector<std::thread> threads_;
};

} // namespace testsupport
