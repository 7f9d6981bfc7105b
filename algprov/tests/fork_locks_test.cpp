// Locks the provider holds across forks: however often a lock is registered to be held, a fork
// takes it once, and the child finds it free.
#include <platform/entropy_sources.h>

#include <testsupport/fork_children.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex& heldLock()
{
    static std::mutex* const m = new std::mutex;
    return *m;
}

// A second registration of the same lock (a second start of what owns it, say) must not add a
// second pair of fork functions: the second would wait at every fork for the lock the first had
// just taken, and the fork would never return. The registrations and the fork run in a child, so
// the test program keeps no fork functions of the test's.
TEST(ForkHeldLocks, ALockRegisteredTwiceIsTakenOnceAndFreeInTheChild)
{
    const testsupport::ForkTally tally = testsupport::forkChildren(1, [] {
        if (!kvo::platform::holdAcrossForks<heldLock>() || !kvo::platform::holdAcrossForks<heldLock>()) {
            return false;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool free = heldLock().try_lock();
            ::_exit(free ? 0 : 1);
        }
        int status = 0;
        const bool childOk =
            pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // And the parent has it back.
        const bool parentFree = heldLock().try_lock();
        if (parentFree) {
            heldLock().unlock();
        }
        return childOk && parentFree;
    });
    EXPECT_EQ(tally.hung, 0);
    EXPECT_EQ(tally.failed, 0);
}

} // namespace
