// Kernel objects, waits, the readers/writer lock, shared memory, the locked queue and the worker
// thread, driven from several threads.
#include <baselib/TCArraysLimitException.h>
#include <baselib/TCCriticalSection.h>
#include <baselib/TCHandledObject.h>
#include <baselib/TCMQueue.h>
#include <baselib/TCMReadeSWriter.h>
#include <baselib/TCSharedMemory.h>
#include <baselib/TCThreadObject.h>
#include <baselib/TCWaitList.h>
#include <baselib/journal.h>

#include "thread_object_impl.h"

#include <gtest/gtest.h>

#include <platform/kernel_objects.h>
#include <testsupport/hang_bound.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// True once n waits are blocked on kernel objects (the test's threads have begun to wait); false
// when that has not happened within the hang bound.
bool awaitBlockedWaits(std::size_t n)
{
    const auto deadline = Clock::now() + testsupport::kHangBound;
    while (kvo::platform::blockedWaits() != n) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

long msSince(Clock::time_point t)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

} // namespace

// A critical section that was not recursive would deadlock here; one that lost counts would
// let the increments race.
TEST(CriticalSection, RecursiveAndExclusiveAcrossThreads)
{
    TCCriticalSection cs;
    ASSERT_TRUE(cs.enter());
    ASSERT_TRUE(cs.enter());
    cs.leave();
    cs.leave();

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                TCCSLocker lock(cs);
                TCCSLocker again(cs);
                ++counter;
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(counter, 80000);
}

TEST(KernelObjects, NamesAndOpening)
{
    TCMutex unnamed;
    EXPECT_EQ(unnamed.open(), -1);
    EXPECT_EQ(unnamed.getHandle(), nullptr);

    TCMutex named("kvo-test-mutex");
    EXPECT_EQ(named.open(), -1); // nothing of that name exists yet
    ASSERT_EQ(named.create(false), 0);
    EXPECT_FALSE(named.setName("other"));
    EXPECT_STREQ(named.getName(), "kvo-test-mutex");
    TCMutex second("kvo-test-mutex");
    EXPECT_EQ(second.open(), 0);

    TCHandledObject late;
    EXPECT_TRUE(late.setName("late-name"));
    EXPECT_FALSE(late.setName("again"));

    // A name with a backslash (other than a Global\ or Local\ prefix) is no valid object name,
    // and a name in use by another kind of object cannot be taken.
    TCEvent badName("a\\b");
    EXPECT_EQ(badName.create(true), -1);
    TCEvent prefixed("Global\\kvo-test-event");
    EXPECT_EQ(prefixed.create(true), 0);
    TCEvent clash("kvo-test-mutex");
    EXPECT_EQ(clash.create(true), -1);
    TCSemaphore unnamedSem(3);
    EXPECT_EQ(unnamedSem.open(), -1);
    TCSemaphore opener(3);
    EXPECT_TRUE(opener.setName("kvo-test-never-made"));
    EXPECT_EQ(opener.open(), -1);
}

TEST(KernelObjects, MutexOwnershipAndAbandonment)
{
    TCAMutex m(false);
    ASSERT_NE(m.getHandle(), nullptr);
    EXPECT_FALSE(m.release()); // not owned by this thread
    ASSERT_TRUE(m.capture(0));
    ASSERT_TRUE(m.capture(0)); // recursive for the owner

    std::atomic<bool> otherGot{true};
    std::thread([&] { otherGot = m.capture(50); }).join();
    EXPECT_FALSE(otherGot);
    m.release();
    m.release();

    // A thread that ends while owning the mutex leaves it abandoned: the next wait succeeds and
    // reports it.
    std::thread([&] { ASSERT_TRUE(m.capture(0)); }).join();
    TCWaitList list(&m, &m);
    EXPECT_EQ(list.waitAny(100), 0x80);
    {
        TCMReleaser releaser(&m);
    }
    std::thread([&] {
        otherGot = m.capture(0);
        m.release();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(KernelObjects, EventsAndSemaphores)
{
    TCAEvent manual(true);
    TCAEvent automatic(false);
    EXPECT_FALSE(manual.checkState());
    manual.signal();
    EXPECT_TRUE(manual.checkState());
    EXPECT_TRUE(manual.checkState()); // a manual-reset event stays signalled
    manual.reset();
    EXPECT_FALSE(manual.checkState());
    automatic.signal();
    EXPECT_TRUE(automatic.checkState());
    EXPECT_FALSE(automatic.checkState()); // the wait consumed the signal

    // pulse releases the threads waiting at that moment and leaves the event reset.
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] { released += manual.get(5000) ? 1 : 0; });
    }
    EXPECT_TRUE(awaitBlockedWaits(3));
    manual.pulse();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released, 3);
    EXPECT_FALSE(manual.checkState());

    TCSemaphore sem(2);
    ASSERT_EQ(sem.create(1), 0);
    EXPECT_TRUE(sem.get(0));
    EXPECT_FALSE(sem.get(20));
    EXPECT_TRUE(sem.release(2));
    EXPECT_FALSE(sem.release(1)); // past the maximum
    EXPECT_TRUE(sem.get(0));
    EXPECT_TRUE(sem.get(0));

    TCSemaphore named("kvo-test-sem", 5);
    EXPECT_NE(named.getHandle(), nullptr);
    EXPECT_FALSE(named.get(0)); // created with count 0
}

TEST(WaitList, AnyAllEmptyAndTimeouts)
{
    TCWaitList empty;
    EXPECT_TRUE(empty.waitAll(0));
    EXPECT_THROW(empty.waitAny(0), TCArraysLimitException);
    EXPECT_THROW(empty.handle(0), TCArraysLimitException);

    TCAEvent a(true);
    TCAEvent b(true);
    TCWaitList list(&a, &b);
    const auto start = Clock::now();
    EXPECT_EQ(list.waitAny(50), -1);
    EXPECT_GE(msSince(start), 40);
    b.signal();
    EXPECT_EQ(list.waitAny(0), 1);
    EXPECT_FALSE(list.waitAll(10));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        a.signal();
    });
    EXPECT_TRUE(list.waitAll(5000));
    setter.join();

    TCAEvent c(true);
    list.putHandle(c.getHandle(), 0);
    EXPECT_EQ(list.handle(0), c.getHandle());
    EXPECT_THROW(list.putHandle(c.getHandle(), 2), TCArraysLimitException);
    EXPECT_EQ(list.waitAny(0), 1);
}

// Readers share the lock; a writer waits for the readers inside and blocks newcomers until it
// leaves.
TEST(ReadersWriter, WriterWaitsForReadersAndBlocksNewOnes)
{
    TCMReadeSWriter rw(false);
    std::atomic<int> step{0};
    rw.enterReader();
    rw.enterReader();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        rw.enterWriter();
        writerIn = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        step = 1;
        rw.leaveWriter();
    });
    EXPECT_TRUE(awaitBlockedWaits(1)); // the writer holds the gate and waits for the readers to leave
    EXPECT_FALSE(writerIn);
    std::atomic<int> thirdSaw{-1};
    std::thread third([&] {
        rw.enterReader();
        thirdSaw = step.load();
        rw.leaveReader();
    });
    rw.leaveReader();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn);
    rw.leaveReader();
    writer.join();
    third.join();
    EXPECT_TRUE(writerIn);
    EXPECT_EQ(thirdSaw, 1); // the third reader got in only after the writer left

    // Many threads: writers always see a consistent pair.
    long a = 0;
    long b = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 3 == 0) {
                    rw.lock(false);
                    ++a;
                    ++b;
                    rw.unlock(false);
                } else {
                    rw.lock(true);
                    if (a != b) {
                        torn = true;
                    }
                    rw.unlock(true);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_FALSE(torn);
    EXPECT_EQ(a, 4000);

    rw.setExclusiveMode(true);
    EXPECT_TRUE(rw.exclusiveMode());
    rw.enterReader();
    std::atomic<bool> otherReader{false};
    std::thread excl([&] {
        rw.enterReader();
        otherReader = true;
        rw.leaveReader();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(otherReader); // exclusive mode: readers do not share
    rw.leaveReader();
    excl.join();
    rw.setExclusiveMode(false);
    EXPECT_FALSE(rw.exclusiveMode());
}

TEST(SharedMemory, CopiesAreCutToTheSizeAndSharedByName)
{
    const std::string name = "kvo-test-shm-" + std::to_string(Clock::now().time_since_epoch().count());
    TCSharedMemory mem(name.c_str(), 8, true);
    ASSERT_TRUE(mem.isCreated());
    ASSERT_NE(mem.memPtr(), nullptr);
    const char data[] = "0123456789ABCDEF";
    EXPECT_TRUE(mem.setData(data, sizeof data));
    char out[16] = {};
    EXPECT_TRUE(mem.getData(out, sizeof out));
    EXPECT_EQ(std::string(out, 8), "01234567");
    EXPECT_EQ(out[8], '\0'); // nothing past the size was copied out

    TCSharedMemory other(name.c_str(), 8, false);
    ASSERT_TRUE(other.open());
    EXPECT_EQ(std::memcmp(other.memPtr(), "01234567", 8), 0);

    TCSharedMemory missing("kvo-test-shm-missing", 8, false);
    EXPECT_FALSE(missing.open());
    TCSharedMemory invalid("bad/name", 8, true);
    EXPECT_FALSE(invalid.isCreated());

    // The busy lock orders this process's threads: held elsewhere, a copy times out.
    ASSERT_TRUE(mem.lock(0));
    mem.setLockTimeout(30);
    std::atomic<bool> copied{true};
    std::thread([&] { copied = mem.setData(data, 4); }).join();
    EXPECT_FALSE(copied);
    mem.release();
}

namespace {

int valueOf(const TCListNode* n)
{
    return *static_cast<const int*>(n->getData());
}

} // namespace

TEST(LockedQueue, KeepAndDeleteKept)
{
    TCMQueue q(4);
    int status = 0;
    EXPECT_EQ(q.getAndKeep(status), nullptr);
    EXPECT_EQ(status, kQueueEmpty);
    TCListNode m1(1), m2(2);
    int v = 1;
    m1.setData(&v, sizeof v);
    v = 2;
    m2.setData(&v, sizeof v);
    ASSERT_EQ(q.postMessage(m1), 0);
    ASSERT_EQ(q.postAlertMessage(m2), 0); // to the head
    TCListNode* copy = q.getAndKeep(status);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(valueOf(copy), 2);
    EXPECT_EQ(q.getCount(), 2); // the queued node stays
    q.deleteKeeped(copy);
    EXPECT_EQ(q.getCount(), 1);

    // The kept node was taken meanwhile: deleteKeeped only frees the copy, even when another
    // node now sits at the freed node's address.
    copy = q.getAndKeep(status);
    delete q.peek(status);
    ASSERT_EQ(q.postMessage(m2), 0);
    q.deleteKeeped(copy);
    EXPECT_EQ(q.getCount(), 1);

    TCMQueue none(0);
    EXPECT_EQ(none.postAlertMessage(m1), kQueueFull);
    TCMQueue full(1);
    EXPECT_EQ(full.postMessage(m1), 0);
    EXPECT_EQ(full.postAlertMessage(m2), kQueueFull);
}

TEST(LockedQueue, ProducersAndConsumersLoseNothing)
{
    TCMQueue q(64);
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    std::atomic<long> sum{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 1; i <= kPerProducer; ++i) {
                int v = p * kPerProducer + i;
                TCListNode m(&v, sizeof v);
                while (q.postMessage(m) != 0) {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (int c = 0; c < 3; ++c) {
        threads.emplace_back([&] {
            while (taken < kProducers * kPerProducer) {
                int status = 0;
                TCListNode* n = q.peek(status);
                if (n == nullptr) {
                    std::this_thread::yield();
                    continue;
                }
                sum += valueOf(n);
                ++taken;
                delete n;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const long n = kProducers * kPerProducer;
    EXPECT_EQ(sum, n * (n + 1) / 2);
    EXPECT_EQ(q.getCount(), 0);
}

namespace {

class Counter : public TCThreadObject
{
public:
    explicit Counter(int stopAt) : stopAt_(stopAt) {}
    ~Counter() override { stop(kNoTimeLimit); }
    int doExecute() override
    {
        if (++steps_ == stopAt_) {
            return 7;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    std::atomic<int> steps_{0};

private:
    int stopAt_;
};

// Ignores the terminate flag until released, standing in for a thread stuck in a call.
class Stuck : public TCThreadObject
{
public:
    // Lets the loop end, then waits for the thread while the members are still there.
    ~Stuck() override
    {
        release = true;
        stop(kNoTimeLimit);
    }
    int doExecute() override
    {
        entered = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 1;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
};

class Refusing : public TCThreadObject
{
public:
    int doStart() override { return 5; }
};

// Reads its own identifier and handle on its very first pass, then stops itself.
class SelfStopping : public TCThreadObject
{
public:
    ~SelfStopping() override { stop(kNoTimeLimit); }
    int doExecute() override
    {
        seenId = getThreadId();
        seenHandle = getThreadHandle() != nullptr;
        EXPECT_EQ(stop(0), 0); // on the worker itself: returns at once
        done = true;
        return 0;
    }
    std::atomic<std::uint32_t> seenId{0};
    std::atomic<bool> seenHandle{false};
    std::atomic<bool> done{false};
};

// What the test and a worker's step tell each other, kept apart from the worker.
struct StepGate
{
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> objectFreed{false};
    std::atomic<bool> touchedFreedObject{false};
    std::atomic<bool> stepDone{false};
    std::atomic<std::uint32_t> idSeen{0};
};

// Blocks in its step until released, then reads and writes the object and ends its thread. It relies
// on the base destructor to stop the thread, or stops it with a time limit in its own, against the
// rule for subclasses: by then its own members are gone, so the step touches the object's base part,
// which the base destructor keeps until the thread has ended.
class LateToucher : public TCThreadObject
{
public:
    LateToucher(StepGate& gate, unsigned ownStopMs) : gate_(&gate), ownStopMs_(ownStopMs)
    {
        lastGate = &gate;
    }
    ~LateToucher() override
    {
        if (ownStopMs_ != 0) {
            stop(ownStopMs_);
        }
    }
    static void* operator new(std::size_t n) { return ::operator new(n); }
    // Marks the memory's return, so the step can tell that it outlived its object.
    static void operator delete(void* p)
    {
        ::operator delete(p);
        lastGate.load()->objectFreed = true;
    }
    int doExecute() override
    {
        StepGate* const gate = gate_;
        TCThreadObject* const base = this;
        gate->entered = true;
        while (!gate->release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        gate->touchedFreedObject = gate->objectFreed.load();
        base->setStatus(0x10);
        gate->idSeen = base->getThreadId();
        gate->stepDone = true;
        return 1;
    }

private:
    // The gate of the one object the test has made.
    static inline std::atomic<StepGate*> lastGate{nullptr};

    StepGate* gate_;
    unsigned ownStopMs_;
};

// Counts the time-out lines stop shows, the moments a wait for a thread has run out.
std::atomic<int> timeOutLines{0};

int32_t countTimeOutLines(const char* text)
{
    if (std::strstr(text, "WAIT_TIMEOUT") != nullptr) {
        ++timeOutLines;
    }
    return 0;
}

// Sends the debug display to countTimeOutLines for one test, from level 0 up.
class TimeOutLineCounter
{
public:
    TimeOutLineCounter() : display_(csGetDisplayFunc()), level_(csGetDebugDisplayLevel())
    {
        timeOutLines = 0;
        csSetDisplayFunc(countTimeOutLines);
        csSetDebugDisplayLevel(0);
    }
    ~TimeOutLineCounter()
    {
        csSetDisplayFunc(display_);
        csSetDebugDisplayLevel(level_);
    }
    TimeOutLineCounter(const TimeOutLineCounter&) = delete;
    TimeOutLineCounter& operator=(const TimeOutLineCounter&) = delete;

private:
    TDisplayFunc display_;
    int level_;
};

// Shortens the destructor's wait for a thread, for one test.
class DestroyWait
{
public:
    explicit DestroyWait(unsigned ms) : saved_(kvo::process::setThreadDestroyWaitForTest(ms)) {}
    ~DestroyWait() { kvo::process::setThreadDestroyWaitForTest(saved_); }
    DestroyWait(const DestroyWait&) = delete;
    DestroyWait& operator=(const DestroyWait&) = delete;

private:
    unsigned saved_;
};

} // namespace

TEST(WorkerThread, StartStopAndResults)
{
    Counter never(-1);
    EXPECT_EQ(never.stop(100), 0); // never started

    ASSERT_EQ(never.start(), 0);
    EXPECT_NE(never.getThreadHandle(), nullptr);
    EXPECT_NE(never.getThreadId(), 0u);
    while (never.steps_ == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(never.stop(5000), 0);
    EXPECT_TRUE(never.isTerminate());
    EXPECT_GT(never.steps_, 0);

    Counter ends(3);
    ASSERT_EQ(ends.start(), 0);
    while (ends.getThreadHandle() != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ends.steps_, 3);
    EXPECT_TRUE(ends.isTerminate());

    Refusing refusing;
    EXPECT_EQ(refusing.start(), 5);
    EXPECT_EQ(refusing.getThreadHandle(), nullptr);

    char name[32];
    EXPECT_EQ(std::string(never.getDebugName(name)).rfind("TCThreadObject_", 0), 0u);
    never.setStatus(0x5);
    EXPECT_TRUE(never.checkStatus(0x4));
    never.clearStatus(0x4);
    EXPECT_FALSE(never.checkStatus(0x5));
}

TEST(WorkerThread, FirstPassSeesItsOwnIdentifierAndHandle)
{
    // Catches a worker that runs before its starter has stored the handle and identifier: its first
    // pass would read them unset, and a stop on itself would race with the store.
    for (int i = 0; i < 50; ++i) {
        SelfStopping w;
        ASSERT_EQ(w.start(), 0);
        while (!w.done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NE(w.seenId, 0u);
        EXPECT_EQ(w.seenId, w.getThreadId());
        EXPECT_TRUE(w.seenHandle);
    }
}

TEST(WorkerThread, StopTimesOutOnAStuckThread)
{
    Stuck stuck;
    ASSERT_EQ(stuck.start(), 0);
    while (!stuck.entered) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto start = Clock::now();
    EXPECT_EQ(stuck.stop(100), -1);
    const long took = msSince(start);
    EXPECT_GE(took, 90);
    EXPECT_LT(took, 2000);
    // Not killed: the thread still runs and its handle stays until it ends.
    EXPECT_NE(stuck.getThreadHandle(), nullptr);
    EXPECT_EQ(stuck.start(), -1);
    stuck.release = true;
    EXPECT_EQ(stuck.stop(5000), 0);
    EXPECT_EQ(stuck.getThreadHandle(), nullptr);
}

// A step that blocks past the destructor's wait and then writes into its object: the object's memory
// must still be there. The destructor shows the time-out at its wait limit and goes on waiting until
// the thread has ended, both when a subclass leaves the stop to it and when a subclass stopped with a
// time limit in its own destructor first. A destructor that gave up at the limit let the memory go
// while the step ran on it (the sanitizer build reports a use after free; here the step also sees
// the memory's return). The step is released once the wait has run out and the memory had time to
// go, or after ten seconds, so a destructor that never showed the time-out cannot hang the test.
TEST(WorkerThread, DestructorWaitsForAStepThatRunsPastItsWait)
{
    struct Row
    {
        const char* name;
        unsigned ownStopMs;   // the subclass's own stop in its destructor, 0 for none
        int timeOutsBeforeGo; // time-out lines shown once the base destructor's wait has run out
    };
    const Row rows[] = {
        {"the base destructor stops the thread", 0, 1},
        {"the subclass stops it with a time limit first", 20, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DestroyWait shortWait(20);
        const TimeOutLineCounter lines;
        StepGate gate;
        auto* worker = new LateToucher(gate, row.ownStopMs);
        ASSERT_EQ(worker->start(), 0);
        const std::uint32_t id = worker->getThreadId();
        while (!gate.entered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::thread releaser([&gate, &row] {
            const auto deadline = Clock::now() + testsupport::kHangBound;
            while (timeOutLines < row.timeOutsBeforeGo && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto freedBy = Clock::now() + std::chrono::milliseconds(200);
            while (!gate.objectFreed && Clock::now() < freedBy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            gate.release = true;
        });
        delete worker;
        releaser.join();
        // Were the destructor to return before the thread ended, the step would still be running.
        const auto deadline = Clock::now() + testsupport::kHangBound;
        while (!gate.stepDone && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(gate.stepDone);
        EXPECT_EQ(gate.idSeen, id) << "the step read its object whole";
        EXPECT_EQ(timeOutLines, row.timeOutsBeforeGo) << "the time-out is shown at the wait limit";
        EXPECT_FALSE(gate.touchedFreedObject) << "the step ran on after its object's memory went";
    }
}
