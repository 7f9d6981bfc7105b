// Random generator: statistical tests against crafted streams, seeding, the process-wide
// generator's lock and fork renewal, generator contexts and the pool's start-up test.
#include <algprov/csp_random.h>
#include <algprov/g3411.h>
#include <platform/entropy_sources.h>
#include <platform/time_zone.h>

#include "algprov_test_util.h"
#include "g28147_sblocks_impl.h"
#include "rng_impl.h"

#include <testsupport/fork_children.h>
#include <testsupport/vectors.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using algprov_test::Owned;
using testsupport::BusyThreads;
using testsupport::Bytes;
using testsupport::forkChildren;
using testsupport::ForkTally;
using testsupport::toHex;
using RandomCtx = Owned<CSPRandomDestroyCtx>;
namespace rng = algprov::rng;

// Before start-up the process-wide generator has no state: drawing from it must fail and
// leave the buffer alone, and seeding it must fail while the pool is not running.
TEST(Rng, ProcessWideGeneratorRefusesBeforeSeeding)
{
    const algprov_test::ProviderDown down;
    std::uint8_t buf[8] = {0xAA};
    EXPECT_EQ(DSTUGenRandom(buf, sizeof buf), DSTU_ERR_RNG_NOT_SEEDED);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(DSTUInitialize(), CSP_ERR_NOT_INITIALIZED);
    EXPECT_EQ(DSTUGenRandom(buf, sizeof buf), DSTU_ERR_RNG_NOT_SEEDED);
    EXPECT_EQ(buf[0], 0xAA);
}

Bytes randomStream(std::uint32_t seed)
{
    std::mt19937 g(seed);
    Bytes b(rng::kStatBytes);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(g());
    }
    return b;
}

void setBits(Bytes& b, std::size_t from, std::size_t n, int value)
{
    for (std::size_t j = from; j < from + n; ++j) {
        if (value != 0) {
            b[j / 8] = static_cast<std::uint8_t>(b[j / 8] | (1u << (j % 8)));
        } else {
            b[j / 8] = static_cast<std::uint8_t>(b[j / 8] & ~(1u << (j % 8)));
        }
    }
}

TEST(RngStatistics, CraftedStreams)
{
    struct Row
    {
        const char* name;
        std::function<Bytes()> make;
        CSPStatus expected;
    };
    const Row rows[] = {
        {"uniform random", [] { return randomStream(1); }, CSP_OK},
        {"all zero bits (monobit)", [] { return Bytes(rng::kStatBytes, 0x00); }, CSP_ERR_POOL_TEST},
        {"three ones in four bits (monobit)", [] { return Bytes(rng::kStatBytes, 0x77); }, CSP_ERR_POOL_TEST},
        {"alternating bits (runs, poker)", [] { return Bytes(rng::kStatBytes, 0x55); }, CSP_ERR_POOL_TEST},
        {"balanced nibbles of two ones only (poker)",
         [] {
             static constexpr std::uint8_t nib[6] = {0x3, 0xC, 0x5, 0xA, 0x6, 0x9};
             std::mt19937 g(2);
             Bytes b(rng::kStatBytes);
             for (auto& x : b) {
                 x = static_cast<std::uint8_t>(nib[g() % 6] | nib[g() % 6] << 4);
             }
             return b;
         },
         CSP_ERR_POOL_TEST},
        {"random with a run of 34 zeros (long run)",
         [] {
             Bytes b = randomStream(3);
             setBits(b, 1001, 34, 0);
             setBits(b, 1000, 1, 1);
             setBits(b, 1035, 1, 1);
             return b;
         },
         CSP_ERR_POOL_TEST},
        {"random with a run of 33 ones (allowed)",
         [] {
             Bytes b = randomStream(3);
             setBits(b, 1001, 33, 1);
             setBits(b, 1000, 1, 0);
             setBits(b, 1034, 1, 0);
             return b;
         },
         CSP_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes b = row.make();
        EXPECT_EQ(rng::statisticalTest(b.data()), row.expected);
    }
}

// The output against an independent model of the generator, for a given key, V and encrypted
// time: catches a wrong round, step order, bit order inside a byte, or a chain that loses its
// place between draws (the 40 bytes are drawn in pieces of 1, 7 and 32).
TEST(Rng, OutputMatchesModelAcrossDrawSizes)
{
    const auto cases = testsupport::readVectors(std::string(KVO_TEST_DATA) + "/g28147.vec", "generator");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const Bytes sblock = c.bytes("sblock"), key = c.bytes("key"), v = c.bytes("v"), t = c.bytes("t");
        const Bytes want = c.bytes("out");
        rng::Generator g{};
        ASSERT_EQ(rng::seed(g, sblock.data(), key.data(), v.data()), CSP_OK);
        algprov::g28147::loadPair(t.data(), g.t); // the seeding's clock replaced by a fixed T
        Bytes got(want.size());
        std::size_t at = 0;
        for (const std::size_t n : {std::size_t{1}, std::size_t{7}, want.size() - 8}) {
            ASSERT_EQ(rng::generate(g, got.data() + at, n), CSP_OK);
            at += n;
        }
        EXPECT_EQ(toHex(got), toHex(want));
    }
}

TEST(Rng, SeedingWithSameValuesAtDifferentTimesDiffers)
{
    const std::uint8_t key[32] = {1, 2, 3};
    const std::uint8_t seed[8] = {9, 8, 7};
    rng::Generator a{}, b{};
    ASSERT_EQ(rng::seed(a, algprov::g28147::kSblockDke1, key, seed), CSP_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(rng::seed(b, algprov::g28147::kSblockDke1, key, seed), CSP_OK);
    Bytes x(16), y(16);
    ASSERT_EQ(rng::generate(a, x.data(), x.size()), CSP_OK);
    ASSERT_EQ(rng::generate(b, y.data(), y.size()), CSP_OK);
    EXPECT_NE(toHex(x), toHex(y)) << "the seeding time must enter the output";
    // Given everything but the time, the output follows from the state: a copy repeats it.
    rng::Generator c = a;
    ASSERT_EQ(rng::generate(a, x.data(), x.size()), CSP_OK);
    ASSERT_EQ(rng::generate(c, y.data(), y.size()), CSP_OK);
    EXPECT_EQ(toHex(x), toHex(y));
}

TEST(Rng, ProcessWideGeneratorIsLockedAcrossThreads)
{
    algprov_test::startProvider();
    ASSERT_EQ(DSTUInitialize(), CSP_OK);
    constexpr int kThreads = 4;
    constexpr int kDraws = 150;
    std::vector<std::vector<std::uint64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kDraws; ++i) {
                std::uint64_t v = 0;
                if (DSTUGenRandom(reinterpret_cast<std::uint8_t*>(&v), sizeof v) == CSP_OK) {
                    got[t].push_back(v);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::set<std::uint64_t> all;
    for (const auto& g : got) {
        EXPECT_EQ(g.size(), static_cast<std::size_t>(kDraws));
        all.insert(g.begin(), g.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kDraws)) << "two threads drew the same value";
}

// Threads drawing from one shared state together get exactly the runs one thread would draw in
// turn: nothing lost, repeated or reordered inside a run, whichever thread happened to serve. The
// draws are of unequal sizes so that a run given to the wrong caller, or cut at the wrong place,
// cannot line up with the serial stream by chance; a serving thread hands the serving on right
// after its own draw, so hand-overs happen all the time.
TEST(Rng, SharedStateServesThreadsTheSerialStream)
{
    const std::uint8_t key[32] = {7, 7, 7, 1};
    const std::uint8_t seed[8] = {3, 1, 4, 1, 5};
    rng::SharedGenerator shared(0);
    ASSERT_EQ(shared.reseed(algprov::g28147::kSblockDke1, key, seed), CSP_OK);
    rng::Generator serial = shared.snapshot();

    constexpr int kThreads = 8;
    constexpr int kDraws = 60;
    std::vector<std::vector<Bytes>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared, &got, t] {
            for (int i = 0; i < kDraws; ++i) {
                Bytes b(static_cast<std::size_t>(4 + (t + i) % 5));
                if (shared.draw(b.data(), b.size()) != CSP_OK) {
                    b.clear();
                }
                got[t].push_back(b);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::size_t total = 0;
    for (const auto& g : got) {
        for (const Bytes& b : g) {
            ASSERT_FALSE(b.empty()) << "a draw failed";
            total += b.size();
        }
    }
    Bytes stream(total);
    ASSERT_EQ(rng::generate(serial, stream.data(), stream.size()), CSP_OK);
    // Every draw is one contiguous run of the serial stream, and the runs tile it exactly.
    std::vector<bool> used(total, false);
    for (const auto& g : got) {
        for (const Bytes& b : g) {
            std::size_t at = total;
            for (std::size_t p = 0; p + b.size() <= total; ++p) {
                if (!used[p] && std::memcmp(stream.data() + p, b.data(), b.size()) == 0) {
                    at = p;
                    break;
                }
            }
            ASSERT_NE(at, total) << "a draw is not a run of the serial stream: " << toHex(b);
            for (std::size_t p = at; p < at + b.size(); ++p) {
                ASSERT_FALSE(used[p]);
                used[p] = true;
            }
        }
    }
    // After them the shared state goes on where the serial copy is.
    Bytes next(16), want(16);
    ASSERT_EQ(shared.draw(next.data(), next.size()), CSP_OK);
    ASSERT_EQ(rng::generate(serial, want.data(), want.size()), CSP_OK);
    EXPECT_EQ(toHex(next), toHex(want));
}

// Waiting threads sleep by an estimate of the work ahead of them. One queued behind a draw far
// longer than anything the state has served yet (its estimate runs out long before the bytes are
// due, and its sleeps are cut into pieces) still gets exactly the run that follows that draw, and
// a copy taken after both shows nothing else was drawn.
TEST(Rng, ThreadQueuedBehindLongDrawGetsTheRunAfterIt)
{
    const std::uint8_t key[32] = {9, 2, 6};
    const std::uint8_t seed[8] = {1, 1, 2, 3, 5};
    rng::SharedGenerator shared;
    ASSERT_EQ(shared.reseed(algprov::g28147::kSblockDke1, key, seed), CSP_OK);
    rng::Generator serial = shared.snapshot();

    Bytes longRun(64 * 1024), shortRun(16);
    std::atomic<bool> longStarted{false};
    CSPStatus longRc = CSP_ERR_BAD_ARG;
    std::thread drawer([&] {
        longStarted.store(true);
        longRc = shared.draw(longRun.data(), longRun.size());
    });
    while (!longStarted.load()) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the long draw is being served
    ASSERT_EQ(shared.draw(shortRun.data(), shortRun.size()), CSP_OK);
    drawer.join();
    ASSERT_EQ(longRc, CSP_OK);

    // On a machine too busy to start the long draw within the pause, the short one went first.
    Bytes stream(longRun.size() + shortRun.size());
    ASSERT_EQ(rng::generate(serial, stream.data(), stream.size()), CSP_OK);
    const bool shortFirst = std::equal(shortRun.begin(), shortRun.end(), stream.begin());
    const auto longAt = stream.begin() + (shortFirst ? static_cast<std::ptrdiff_t>(shortRun.size()) : 0);
    const auto shortAt = stream.begin() + (shortFirst ? 0 : static_cast<std::ptrdiff_t>(longRun.size()));
    const Bytes wantLong(longAt, longAt + static_cast<std::ptrdiff_t>(longRun.size()));
    const Bytes wantShort(shortAt, shortAt + static_cast<std::ptrdiff_t>(shortRun.size()));
    EXPECT_TRUE(longRun == wantLong);
    EXPECT_EQ(toHex(shortRun), toHex(wantShort));
    const rng::Generator after = shared.snapshot();
    EXPECT_EQ(std::memcmp(after.v, serial.v, sizeof after.v), 0);
}

// A forked child must not repeat its parent's output: the parent precomputes what an unrenewed
// copy of the state gives next, and the child fails if it draws exactly that.
TEST(Rng, ForkedChildRenewsItsGenerators)
{
    algprov_test::startProvider();
    GTEST_FLAG_SET(death_test_style, "fast");
    rng::Generator g{};
    ASSERT_EQ(rng::seed(g, nullptr, nullptr, nullptr), CSP_OK);
    rng::Generator copy = g;
    Bytes parentNext(16);
    ASSERT_EQ(rng::generate(copy, parentNext.data(), parentNext.size()), CSP_OK);

    ASSERT_EQ(DSTUInitialize(), CSP_OK);
    EXPECT_EXIT(
        {
            Bytes child(16);
            const bool renewed =
                rng::generate(g, child.data(), child.size()) == CSP_OK && child != parentNext;
            std::uint8_t a[16];
            const bool globalOk = DSTUGenRandom(a, sizeof a) == CSP_OK;
            std::exit(renewed && globalOk ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A child forked while a thread of its parent is in the middle of a draw from a shared state can
// still draw from it: the parent's queue of draws and its serving thread are not the child's, and
// waiting for them would block the child for good. The parent's thread draws long runs back to
// back, so the fork nearly always finds it serving; an alarm ends a blocked child.
TEST(Rng, ForkedChildDrawsFromStateItsParentWasServing)
{
    algprov_test::startProvider();
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::uint8_t key[32] = {5, 4, 3};
    const std::uint8_t seed[8] = {2, 7, 1, 8};
    rng::SharedGenerator shared;
    ASSERT_EQ(shared.reseed(algprov::g28147::kSblockDke1, key, seed), CSP_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::thread drawer([&] {
        Bytes b(2048);
        while (!stop.load()) {
            started.fetch_add(1);
            shared.draw(b.data(), b.size());
        }
    });
    while (started.load() == 0) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto child = [&shared] {
        alarm(10); // a blocked child dies of the alarm's signal
        Bytes a(16), b(16);
        const bool ok =
            shared.draw(a.data(), a.size()) == CSP_OK && shared.draw(b.data(), b.size()) == CSP_OK && a != b;
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    stop.store(true);
    drawer.join();
    GTEST_FLAG_SET(death_test_style, style);
}

// Children forked again and again while eight threads draw small runs from one shared state: a
// fork finds the queue's lock held by one of them now and then, and a child that takes that lock
// as it stood would wait for ever on its first draw.
TEST(Rng, ChildrenForkedWhileEightThreadsDrawNeverHang)
{
    algprov_test::startProvider();
    const std::uint8_t key[32] = {9, 1, 4};
    const std::uint8_t seed[8] = {3, 1, 4, 1};
    rng::SharedGenerator shared(2);
    ASSERT_EQ(shared.reseed(algprov::g28147::kSblockDke1, key, seed), CSP_OK);
    ForkTally tally;
    {
        const BusyThreads drawers(8, [&shared] {
            std::uint8_t b[8];
            shared.draw(b, sizeof b);
        });
        tally = forkChildren(400, [&shared] {
            std::uint8_t a[16] = {}, b[16] = {};
            return shared.draw(a, sizeof a) == CSP_OK && shared.draw(b, sizeof b) == CSP_OK &&
                   std::memcmp(a, b, sizeof a) != 0;
        });
    }
    EXPECT_EQ(tally.hung, 0);
    EXPECT_EQ(tally.failed, 0);
}

// A forked child can use the pool from any of its threads, not only from the one that forked:
// the fork took the pool's lock, and the child releases it as its holder rather than making it
// anew, which a lock checker would go on seeing held by the forking thread. The child's other
// thread also stops and starts the pool, as a program's reset does. (The parent forks with no
// other thread running, as the thread sanitizer starts no threads in a child of a threaded one.)
TEST(Rng, ThreadsOfAForkedChildUseThePool)
{
    algprov_test::startProvider();
    const ForkTally tally = forkChildren(3, [] {
        std::atomic<bool> otherOk{false};
        std::thread other([&otherOk] {
            std::uint8_t b[16];
            bool ok = rng::poolRead(b, sizeof b) == CSP_OK;
            rng::poolStop();
            ok = ok && rng::poolStart() == CSP_OK && rng::poolRead(b, sizeof b) == CSP_OK;
            otherOk.store(ok);
        });
        other.join();
        std::uint8_t a[16];
        return otherOk.load() && rng::poolRead(a, sizeof a) == CSP_OK;
    });
    EXPECT_EQ(tally.hung, 0);
    EXPECT_EQ(tally.failed, 0);
}

// Children forked while threads make generator contexts (each seeded from the pool, stamped with
// the local time and entered in the handle table), read the pool, make hash contexts and read the
// clock the seeding stamps with: a fork finds the pool's lock, the handle table's lock or the C
// library's zone lookup taken by one of them, and a child that takes such a lock as it stood waits
// for ever. Every child makes each kind of first draw: from the process-wide generator, from a
// context made before the fork, and from a context of its own. The pool's lock hangs nearly every
// child when a fork does not handle it, the zone lookup about one in five, the handle table's lock
// a few in two hundred.
TEST(Rng, ChildrenForkedWhileThreadsMakeContextsNeverHang)
{
    TESTSUPPORT_SKIP_WHERE_FORKS_BESIDE_THREADS_HANG();
    algprov_test::startProvider();
    ASSERT_EQ(DSTUInitialize(), CSP_OK);
    RandomCtx before;
    ASSERT_EQ(CSPRandomCreateCtx(before.out()), CSP_OK);
    ForkTally tally;
    {
        const BusyThreads makers(4, [] {
            CSPHandle h = 0;
            std::uint8_t b[8];
            if (CSPRandomCreateCtx(&h) == CSP_OK) {
                CSPRandomGenerateBuffer(h, b, sizeof b);
                CSPRandomDestroyCtx(h);
            }
        });
        const BusyThreads readers(2, [] {
            std::uint8_t b[40];
            rng::poolRead(b, sizeof b);
        });
        const BusyThreads hashers(3, [] {
            CSPHandle h = 0;
            if (CSPG3411CreateCtx(&h, nullptr) == CSP_OK) {
                CSPG3411DestroyCtx(h);
            }
        });
        const BusyThreads clock(1, [] { (void)kvo::platform::localFileTime(); });
        const CSPHandle inherited = before.get();
        tally = forkChildren(200, [inherited] {
            std::uint8_t a[16], b[16], c[16];
            CSPHandle own = 0;
            return DSTUGenRandom(a, sizeof a) == CSP_OK &&
                   CSPRandomGenerateBuffer(inherited, b, sizeof b) == CSP_OK &&
                   CSPRandomCreateCtx(&own) == CSP_OK &&
                   CSPRandomGenerateBuffer(own, c, sizeof c) == CSP_OK && CSPRandomDestroyCtx(own) == CSP_OK;
        });
    }
    EXPECT_EQ(tally.hung, 0);
    EXPECT_EQ(tally.failed, 0);
}

TEST(RngContexts, OutputPassesStatisticsAndContextsDiffer)
{
    algprov_test::startProvider();
    RandomCtx a, b;
    ASSERT_EQ(CSPRandomCreateCtx(a.out()), CSP_OK);
    ASSERT_EQ(CSPRandomCreateCtx(b.out()), CSP_OK);
    Bytes x(rng::kStatBytes), y(32), z(32);
    ASSERT_EQ(CSPRandomGenerateBuffer(a.get(), x.data(), x.size()), CSP_OK);
    EXPECT_EQ(rng::statisticalTest(x.data()), CSP_OK);
    ASSERT_EQ(CSPRandomGenerateBuffer(a.get(), y.data(), y.size()), CSP_OK);
    ASSERT_EQ(CSPRandomGenerateBuffer(b.get(), z.data(), z.size()), CSP_OK);
    EXPECT_NE(toHex(y), toHex(z));
    EXPECT_EQ(CSPRandomGenerateBuffer(a.get(), nullptr, 4), CSP_ERR_BAD_ARG);
    EXPECT_EQ(CSPRandomUpdateSeed(a.get(), y.data(), y.size()), CSP_OK);

    CSPHandle dup = 5;
    EXPECT_EQ(CSPRandomDuplicateCtx(&dup, a.get()), CSP_ERR_BAD_ARG);
    EXPECT_EQ(dup, 0u);
    EXPECT_EQ(CSPRandomCreateCtx(nullptr), CSP_ERR_BAD_ARG);
}

TEST(RngContexts, BadHandlesRefused)
{
    algprov_test::startProvider();
    CSPHandle stale = 0;
    ASSERT_EQ(CSPRandomCreateCtx(&stale), CSP_OK);
    ASSERT_EQ(CSPRandomDestroyCtx(stale), CSP_OK);
    std::uint8_t buf[8];
    for (const CSPHandle h : {CSPHandle{0}, stale, stale ^ 0xFFFF}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(CSPRandomGenerateBuffer(h, buf, sizeof buf), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPRandomUpdateSeed(h, buf, sizeof buf), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPRandomDestroyCtx(h), CSP_ERR_ZERO_HANDLE);
    }
}

// A pool that fails its test three times keeps the provider down with the pool's code, and a
// later start-up succeeds once the pool is sound.
TEST(RngStartup, FailingPoolKeepsProviderDownUntilRetried)
{
    const algprov_test::ProviderDown down;
    static int rounds;
    rounds = 0;
    rng::setPoolTestFilter([](std::uint8_t* d, std::size_t n) {
        ++rounds;
        std::memset(d, 0, n);
    });
    EXPECT_EQ(CSPInitialize(), CSP_ERR_POOL_TEST);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(CSPIsInitialized(), CSP_ERR_NOT_INITIALIZED);
    CSPHandle h = 7;
    EXPECT_EQ(CSPRandomCreateCtx(&h), CSP_ERR_NOT_INITIALIZED);
    std::uint8_t buf[8];
    EXPECT_EQ(rng::poolRead(buf, sizeof buf), CSP_ERR_NOT_INITIALIZED);

    rng::setPoolTestFilter(nullptr);
    EXPECT_EQ(CSPInitialize(), CSP_OK);
    EXPECT_EQ(CSPIsInitialized(), CSP_OK);
    EXPECT_EQ(CSPInitialize(), CSP_OK);
}

// The zone-lookup lock is the inner one wherever it meets another lock, so a fork takes it after
// the provider's own fork-held locks: one that took it before the pool's lock would wait for the
// pool's while the pool's holder waits for the zone lookup, and the forking thread would hang for
// good. The pool's start-up filter runs with the pool's lock held and asks the zone lookup here,
// while a thread restarts the pool again and again and a fork follows another; all of it runs in
// a child, which hangs in place of the test program.
TEST(RngStartup, ForksWhileThePoolAsksTheZoneLookupNeverHang)
{
    algprov_test::startProvider();
    const ForkTally tally = forkChildren(1, [] {
        rng::setPoolTestFilter([](std::uint8_t*, std::size_t) {
            std::int64_t wall = 0;
            (void)kvo::platform::utcToLocalWall(0, &wall);
        });
        std::atomic<bool> stop{false};
        std::thread restarter([&stop] {
            while (!stop.load()) {
                rng::poolStop();
                (void)rng::poolStart();
                // Lets a waiting fork take the pool's lock between two restarts.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        bool ok = true;
        for (int i = 0; i < 50 && ok; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::_exit(0);
            }
            int status = 0;
            ok =
                pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        stop.store(true);
        restarter.join();
        return ok;
    });
    EXPECT_EQ(tally.hung, 0);
    EXPECT_EQ(tally.failed, 0);
}

} // namespace
