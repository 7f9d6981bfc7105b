// The crypto library's random method over the provider's generator, and the library's load and
// unload steps that install and remove it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/rand.h>

#include <pkicore/objects/object_routines.h>

#include "random_impl.h"
#include "start_impl.h"

namespace {

using kvo::ossl::RandomProvider;

// A provider that records what the method asks of it and answers with a known pattern.
struct FakeProvider
{
    static constexpr CSPHandle kHandle = 0x5A5A;
    static constexpr CSPStatus kFail = -10001;

    static inline int creates = 0;
    static inline int destroys = 0;
    static inline int generates = 0;
    static inline std::vector<size_t> generateLengths;
    static inline std::vector<uint8_t> seedData;
    static inline bool failCreate = false;
    static inline bool failGenerate = false;
    static inline std::atomic<int> inside{0};
    static inline std::atomic<int> mostInside{0};

    static void reset()
    {
        creates = destroys = generates = 0;
        generateLengths.clear();
        seedData.clear();
        failCreate = failGenerate = false;
        inside = 0;
        mostInside = 0;
    }
    static CSPStatus initialize() { return 0; }
    static CSPStatus create(CSPHandle* h)
    {
        ++creates;
        if (failCreate) {
            return kFail;
        }
        *h = kHandle;
        return 0;
    }
    static CSPStatus destroy(CSPHandle h)
    {
        EXPECT_EQ(kHandle, h);
        ++destroys;
        return 0;
    }
    static CSPStatus generate(CSPHandle h, uint8_t* buf, size_t n)
    {
        // Counts the callers inside at once: the method's lock must keep it at one.
        const int now = ++inside;
        int most = mostInside.load();
        while (now > most && !mostInside.compare_exchange_weak(most, now)) {
        }
        std::this_thread::yield();
        EXPECT_EQ(kHandle, h);
        ++generates;
        generateLengths.push_back(n);
        for (size_t i = 0; i < n; ++i) {
            buf[i] = static_cast<uint8_t>(0xA0 + i);
        }
        --inside;
        return failGenerate ? kFail : 0;
    }
    static CSPStatus seed(CSPHandle h, const uint8_t* data, size_t n)
    {
        EXPECT_EQ(kHandle, h);
        seedData.assign(data, data + n);
        return 0;
    }
    static RandomProvider table() { return {initialize, create, destroy, generate, seed}; }
};

// Restarts the random unit over the fake provider for one test, and over the real one after it.
class RandomMethod : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeProvider::reset();
        kvo::ossl::randomUnitEnd();
        kvo::ossl::setRandomProvider(FakeProvider::table());
    }
    void TearDown() override
    {
        kvo::ossl::randomUnitEnd();
        kvo::ossl::setRandomProvider(kvo::ossl::defaultRandomProvider());
        kvo::ossl::randomUnitStart();
    }
};

} // namespace

TEST(RandomMethodStart, LoadedLibraryTakesRandomBytesFromTheProvider)
{
    // The library's load step has run before the tests: the method is the crypto library's.
    EXPECT_EQ(kvo::ossl::kvoRandMethod(), RAND_get_rand_method());
    EXPECT_EQ(1, RAND_status());
    unsigned char a[32] = {};
    unsigned char b[32] = {};
    ASSERT_EQ(1, RAND_bytes(a, sizeof a));
    ASSERT_EQ(1, RAND_bytes(b, sizeof b));
    EXPECT_NE(0, std::memcmp(a, b, sizeof a)) << "the provider's generator moves on";
}

TEST_F(RandomMethod, CryptoLibraryCallsReachTheProvider)
{
    kvo::ossl::randomUnitStart();
    ASSERT_EQ(1, FakeProvider::creates);
    ASSERT_EQ(kvo::ossl::kvoRandMethod(), RAND_get_rand_method());

    unsigned char buf[20] = {};
    ASSERT_EQ(1, RAND_bytes(buf, sizeof buf));
    for (size_t i = 0; i < sizeof buf; ++i) {
        ASSERT_EQ(0xA0 + i, buf[i]) << "byte " << i << " is not the provider's";
    }
    unsigned char priv[8] = {};
    ASSERT_EQ(1, RAND_priv_bytes(priv, sizeof priv));
    EXPECT_EQ(0xA7, priv[7]);
    EXPECT_EQ((std::vector<size_t>{20, 8}), FakeProvider::generateLengths);

    const unsigned char seed[5] = {1, 2, 3, 4, 5};
    RAND_seed(seed, sizeof seed);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), FakeProvider::seedData);
    RAND_add(seed, 3, 1.5);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), FakeProvider::seedData);
    EXPECT_EQ(1, RAND_status());
}

TEST_F(RandomMethod, MethodFunctionsAtTheirEdges)
{
    kvo::ossl::randomUnitStart();
    const RAND_METHOD* m = kvo::ossl::kvoRandMethod();
    unsigned char buf[4] = {};

    EXPECT_EQ(1, m->bytes(buf, -1)) << "a negative count succeeds with nothing asked";
    EXPECT_EQ(0, FakeProvider::generates);
    EXPECT_EQ(1, m->bytes(buf, 0));
    EXPECT_EQ((std::vector<size_t>{0}), FakeProvider::generateLengths) << "a count of 0 is passed on";
    EXPECT_EQ(1, m->pseudorand(buf, 4));

    FakeProvider::failGenerate = true;
    EXPECT_EQ(0, m->bytes(buf, 4)) << "a generator failure must not pass as random bytes";
    EXPECT_EQ(0, RAND_bytes(buf, 4));
    FakeProvider::failGenerate = false;

    m->cleanup();
    EXPECT_EQ(1, FakeProvider::destroys);
    const int generated = FakeProvider::generates;
    EXPECT_EQ(0, m->status());
    EXPECT_EQ(0, m->bytes(buf, 4));
    EXPECT_EQ(0, m->pseudorand(buf, 4));
    EXPECT_EQ(generated, FakeProvider::generates) << "no provider call without a context";
    EXPECT_EQ(1, m->seed(buf, 4));
    EXPECT_TRUE(FakeProvider::seedData.empty());
    m->cleanup();
    kvo::ossl::randomUnitEnd();
    EXPECT_EQ(1, FakeProvider::destroys) << "the context is destroyed once";
}

TEST_F(RandomMethod, StartAndEndRunOnceAndRestoreTheDefault)
{
    EXPECT_EQ(RAND_OpenSSL(), RAND_get_rand_method());
    kvo::ossl::randomUnitStart();
    kvo::ossl::randomUnitStart();
    EXPECT_EQ(1, FakeProvider::creates) << "a second start does nothing";
    kvo::ossl::randomUnitEnd();
    EXPECT_EQ(kvo::ossl::kvoRandMethod(), RAND_get_rand_method()) << "still started once";
    EXPECT_EQ(0, FakeProvider::destroys);
    kvo::ossl::randomUnitEnd();
    EXPECT_EQ(1, FakeProvider::destroys);
    EXPECT_EQ(RAND_OpenSSL(), RAND_get_rand_method());
    unsigned char buf[8] = {};
    EXPECT_EQ(1, RAND_bytes(buf, sizeof buf)) << "the default method works again";
    kvo::ossl::randomUnitEnd();
    EXPECT_EQ(1, FakeProvider::destroys) << "an end without a start does nothing";
}

TEST_F(RandomMethod, FailedContextLeavesTheDefaultMethod)
{
    FakeProvider::failCreate = true;
    kvo::ossl::randomUnitStart();
    EXPECT_EQ(RAND_OpenSSL(), RAND_get_rand_method());
    unsigned char buf[8] = {};
    EXPECT_EQ(1, RAND_bytes(buf, sizeof buf));
    EXPECT_EQ(0, FakeProvider::generates);
    kvo::ossl::randomUnitEnd();
    EXPECT_EQ(0, FakeProvider::destroys);
}

TEST_F(RandomMethod, ThreadsShareTheContextInTurn)
{
    kvo::ossl::randomUnitStart();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures] {
            unsigned char buf[16];
            for (int i = 0; i < 200; ++i) {
                if (RAND_bytes(buf, sizeof buf) != 1) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(800, FakeProvider::generates);
    EXPECT_EQ(1, FakeProvider::mostInside.load()) << "two threads were inside the provider at once";
}

TEST(PkicoreLoad, UnloadRestoresTheDefaultsAndLoadInstallsThemAgain)
{
    ENGINE* e = ENGINE_by_id("dstu");
    ASSERT_NE(nullptr, e) << "the load step adds the engine";
    ENGINE_free(e);

    kvo::ossl::pkicoreDetach();
    EXPECT_EQ(RAND_OpenSSL(), RAND_get_rand_method());
    e = ENGINE_by_id("dstu");
    EXPECT_EQ(nullptr, e) << "the engine is taken out at unload";
    ENGINE_free(e);
    ERR_clear_error();

    addXAttrGetter("email", nullptr);
    kvo::ossl::pkicoreAttach();
    EXPECT_EQ(kvo::ossl::kvoRandMethod(), RAND_get_rand_method());
    e = ENGINE_by_id("dstu");
    EXPECT_NE(nullptr, e);
    ENGINE_free(e);
    EXPECT_NE(nullptr, findXGetter("email")) << "the load step registers the default getters";
}

// A process that drew random bytes through the method and then ends: the library's unload step and
// the crypto library's exit-time clean-up run after the static objects are destroyed, and must find
// the method's lock and the profile registries whole. The child is this program started again (so it
// inherits no other test's state) and exits 0 unless something it still used was gone: the sanitizer
// builds see that as a use of a destroyed lock or of freed memory and fail the child.
TEST(ChildProcess, DrawRandomBytesAndEnd)
{
    const char* const child = std::getenv("KVO_CHILD");
    if (child == nullptr || std::strcmp(child, "DrawRandomBytesAndEnd") != 0) {
        GTEST_SKIP() << "the body of a child process";
    }
    const RAND_METHOD* m = kvo::ossl::kvoRandMethod();
    unsigned char buf[16];
    ASSERT_EQ(1, m->bytes(buf, sizeof buf));
    m->seed(buf, sizeof buf);
}

// A program that cleans the crypto library up itself before it ends: the library's unload step then
// runs after the clean-up and must ask nothing of the crypto library any more.
TEST(ChildProcess, CleanTheCryptoLibraryUpAndEnd)
{
    const char* const child = std::getenv("KVO_CHILD");
    if (child == nullptr || std::strcmp(child, "CleanTheCryptoLibraryUpAndEnd") != 0) {
        GTEST_SKIP() << "the body of a child process";
    }
    unsigned char buf[16];
    ASSERT_EQ(1, RAND_bytes(buf, sizeof buf));
    OPENSSL_cleanup();
}

// A program that ends while another of its threads still draws random bytes through the method: the
// unload step ends the unit under the thread's feet, and the thread then gets no bytes, but finds the
// method's lock whole (the thread sanitizer build sees a lock destroyed or handed out unguarded).
TEST(ChildProcess, EndWhileAThreadDraws)
{
    const char* const child = std::getenv("KVO_CHILD");
    if (child == nullptr || std::strcmp(child, "EndWhileAThreadDraws") != 0) {
        GTEST_SKIP() << "the body of a child process";
    }
    // Outlives the test's frame: the thread goes on counting while the process ends.
    static std::atomic<int> draws{0};
    std::thread([] {
        const RAND_METHOD* m = kvo::ossl::kvoRandMethod();
        unsigned char buf[16];
        for (;;) {
            m->bytes(buf, sizeof buf);
            draws.fetch_add(1, std::memory_order_relaxed);
        }
    }).detach();
    while (draws.load(std::memory_order_relaxed) < 100) {
        std::this_thread::yield();
    }
}

TEST(PkicoreExit, ChildProcessesEndClean)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const char* body :
         {"DrawRandomBytesAndEnd", "CleanTheCryptoLibraryUpAndEnd", "EndWhileAThreadDraws"}) {
        const std::string cmd = std::string("env KVO_CHILD=") + body + " '" + self +
                                "' --gtest_filter=ChildProcess." + body + " >/dev/null 2>&1";
        EXPECT_EQ(0, std::system(cmd.c_str())) << body;
    }
}
