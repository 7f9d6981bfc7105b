// The exported GOST 28147-89 functions: each mode against the provider's own contexts, the shared
// context made on first use, the gamma starting from the value each call gives, calls from several
// threads, the MAC, the random values and the second names at the first names' addresses.
#include <app/shell/THV32G28147.h>
#include <app/shell/gost28147_exports.h>

#include <algbridge/algbridge.h>
#include <algprov/g28147.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares the exported cipher, MAC and random functions with answers obtained directly from the
// provider. Keys and data come from fixed formulas, so a failure repeats exactly, and
// providerCipher computes the expected bytes in a context that lives for one call. The exported
// ciphers change the caller's buffer in place, count in blocks of 8 bytes and answer 0 on success.
// Because they share one context, the tests also cover what an earlier call leaves behind and
// calls running at the same time, while THV32G28147 objects made locally show the state before
// first use.
std::array<std::uint8_t, 32> keyOf(std::uint8_t seed)
{
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The sum wraps to eight bits: keyOf(3) begins 3, 16, 29, and its last byte is 3 + 31 * 13
        // = 406, kept as 150. Different seeds therefore give different keys.
        key[i] = static_cast<std::uint8_t>(seed + i * 13);
    }
    return key;
}

// The length is always a whole number of blocks, as the ciphers need. dataOf(5, 0x5A) gives 40
// bytes beginning 0x5A, 0x47, since 0x5A ^ 29 is 0x47. The multiplier is odd, so no byte repeats
// within the first 256 and swapped or repeated blocks would be noticed.
Bytes dataOf(std::size_t blocks, std::uint8_t seed)
{
    Bytes data(blocks * 8);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(seed ^ (i * 29));
    }
    return data;
}

// The provider's own answer: a context of mode with the default S-block, the key and (when given)
// the synchronisation value.
Bytes providerCipher(std::uint32_t mode, const std::uint8_t* key, const std::uint8_t* sync, Bytes data)
{
    // The data parameter is a copy, so enciphering it in place leaves the caller's plain text for
    // later comparison.
    CSPHandle h = 0;
    // EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
    // function that returns one. After a failed step the helper goes on and the comparison in the
    // test fails as well.
    EXPECT_EQ(0, CSPG28147CreateCtx(&h, mode, nullptr, key));
    if (sync != nullptr) {
        EXPECT_EQ(0, CSPG28147SetSync(h, sync));
    }
    EXPECT_EQ(0, CSPG28147ProcessData(h, data.data(), data.size()));
    CSPG28147DestroyCtx(h);
    return data;
}

TEST(GostExports, EachModeEncryptsAsTheProviderAndDecryptsBack)
{
    using Coder = std::int32_t (*)(std::int32_t, std::uint8_t*, std::uint32_t, const std::uint8_t*,
                                   const std::uint8_t*);
    // Simple replacement takes no synchronisation value; the lambda drops that argument so that
    // the function fits the common signature. It captures nothing, which lets it convert to a
    // plain function pointer.
    const Coder simple = [](std::int32_t d, std::uint8_t* p, std::uint32_t n, const std::uint8_t* k,
                            const std::uint8_t*) { return velmarCoderSS_Slow(d, p, n, k); };
    const struct
    {
        const char* name;
        Coder coder;
        std::uint32_t providerMode;
        bool sync;
    } rows[] = {
        {"simple replacement", simple, 0x101, false},
        {"gamma", velmarCoderGamma_Slow, 0x201, true},
        {"gamma with feedback", velmarCoderGammaOS_Slow, 0x401, true},
    };
    velmarInitialize(nullptr);
    const auto key = keyOf(3);
    const std::uint8_t sync[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes plain = dataOf(5, 0x5A);
        Bytes data = plain;
        // The first argument is the direction, 0 to encipher and 1 to decipher. The 5 counts
        // blocks, that is 40 bytes.
        ASSERT_EQ(0, row.coder(0, data.data(), 5, key.data(), sync));
        // The round trip below would also succeed with a wrong mode or S-block used both ways;
        // only this comparison with the provider shows that the cipher text itself is right.
        EXPECT_EQ(providerCipher(row.providerMode, key.data(), row.sync ? sync : nullptr, plain), data);
        ASSERT_EQ(0, row.coder(1, data.data(), 5, key.data(), sync));
        EXPECT_EQ(plain, data);
    }
}

TEST(GostExports, GammaRunsFromTheSynchronisationValueOfEachCall)
{
    // Without the value set by the call itself, the gamma would run from whatever an earlier call
    // left in the shared context.
    const auto key = keyOf(9);
    const std::uint8_t first[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const std::uint8_t second[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    const Bytes plain = dataOf(2, 0x33);
    Bytes other = plain;
    // The output of this call is not compared. It runs another mode with another value first, so
    // that the gamma call after it would give a different result if it picked up anything left
    // over.
    ASSERT_EQ(0, velmarCoderGammaOS_Slow(0, other.data(), 2, key.data(), second));
    Bytes data = plain;
    ASSERT_EQ(0, velmarCoderGamma_Slow(0, data.data(), 2, key.data(), first));
    EXPECT_EQ(providerCipher(0x201, key.data(), first, plain), data);
}

TEST(GostExports, AContextIsMadeOnFirstUseWithTheDefaultSBlock)
{
    THV32G28147 fresh;
    EXPECT_FALSE(fresh.hasContext());
    const auto key = keyOf(1);
    const Bytes plain = dataOf(1, 0x77);
    Bytes data = plain;
    ASSERT_EQ(0, fresh.simpleReplacement(false, data.data(), 1, key.data()));
    EXPECT_TRUE(fresh.hasContext());
    EXPECT_EQ(providerCipher(0x101, key.data(), nullptr, plain), data);
    // The second call finds the context already made and runs in the other direction, so
    // deciphering must not depend on a new context.
    ASSERT_EQ(0, fresh.simpleReplacement(true, data.data(), 1, key.data()));
    EXPECT_EQ(plain, data);
}

TEST(GostExports, ProviderFailuresComeBackUnchanged)
{
    const auto key = keyOf(2);
    EXPECT_LT(velmarCoderSS_Slow(0, nullptr, 1, key.data()), 0) << "no data";
    std::uint8_t block[8] = {};
    EXPECT_EQ(0, velmarCoderSS_Slow(0, block, 0, key.data())) << "no blocks is nothing to do";
    std::uint8_t mac[8] = {};
    EXPECT_LT(velmarMakeImit_Slow(nullptr, 1, mac, key.data()), 0);
}

// Every pointer a call needs is refused when null, before anything is touched: given no key or no
// synchronisation value, the forwarding library would draw a random one and the caller's data come
// back enciphered under a value nobody holds, answered with success. Null data with blocks to
// process, and a null MAC, key or data for the MAC, are refused the same way; no context is made.
TEST(GostExports, NullArgumentsAreRefusedAndNothingTouched)
{
    using Coder = std::int32_t (*)(std::int32_t, std::uint8_t*, std::uint32_t, const std::uint8_t*,
                                   const std::uint8_t*);
    const Coder simple = [](std::int32_t d, std::uint8_t* p, std::uint32_t n, const std::uint8_t* k,
                            const std::uint8_t*) { return velmarCoderSS_Slow(d, p, n, k); };
    const Coder simpleSecondName = [](std::int32_t d, std::uint8_t* p, std::uint32_t n, const std::uint8_t* k,
                                      const std::uint8_t*) { return coderDS(d, p, n, k); };
    const struct
    {
        const char* name;
        Coder coder;
        bool takesSync;
    } rows[] = {
        {"simple replacement", simple, false},
        {"simple replacement, second name", simpleSecondName, false},
        {"gamma", velmarCoderGamma_Slow, true},
        {"gamma with feedback", velmarCoderGammaOS_Slow, true},
    };
    const auto key = keyOf(6);
    const std::uint8_t sync[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both directions are tried, since a check made on only one of them would let the other
        // change the data.
        for (const std::int32_t direction : {0, 1}) {
            const Bytes plain = dataOf(3, 0x42);
            Bytes data = plain;
            EXPECT_EQ(CSP_ERR_BAD_ARG, row.coder(direction, data.data(), 3, nullptr, sync));
            EXPECT_EQ(plain, data);
            // The key is required even when there are no blocks. Null data is different: with no
            // blocks and a valid key it is accepted, as the check after the direction loop shows.
            EXPECT_EQ(CSP_ERR_BAD_ARG, row.coder(direction, data.data(), 0, nullptr, sync));
            EXPECT_EQ(CSP_ERR_BAD_ARG, row.coder(direction, nullptr, 1, key.data(), sync));
            if (row.takesSync) {
                EXPECT_EQ(CSP_ERR_BAD_ARG, row.coder(direction, data.data(), 3, key.data(), nullptr));
                EXPECT_EQ(plain, data) << "enciphered under a synchronisation value nobody holds";
                EXPECT_EQ(CSP_ERR_BAD_ARG, row.coder(direction, data.data(), 0, key.data(), nullptr));
            } else {
                EXPECT_EQ(0, row.coder(direction, data.data(), 0, key.data(), nullptr)) << "takes no sync";
            }
        }
        EXPECT_EQ(0, row.coder(0, nullptr, 0, key.data(), sync)) << "no blocks is nothing to do";
    }

    const Bytes data = dataOf(2, 0x17);
    const std::uint8_t macBefore[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    // The MAC is stricter than the ciphers about data: a null pointer is refused even with 0
    // blocks.
    const struct
    {
        const char* name;
        const std::uint8_t* data;
        std::uint32_t blocks;
        bool withMac;
        const std::uint8_t* key;
    } macRows[] = {
        {"no data", nullptr, 2, true, key.data()},
        {"no data, no blocks", nullptr, 0, true, key.data()},
        {"no key", data.data(), 2, true, nullptr},
        {"no MAC", data.data(), 2, false, key.data()},
    };
    for (const auto& row : macRows) {
        SCOPED_TRACE(row.name);
        std::uint8_t mac[8];
        // The buffer starts with a pattern that is not zero, so both a cleared and a partly
        // written MAC would be seen. It is filled anew for each row.
        std::memcpy(mac, macBefore, sizeof mac);
        EXPECT_EQ(CSP_ERR_BAD_ARG,
                  velmarMakeImit_Slow(row.data, row.blocks, row.withMac ? mac : nullptr, row.key));
        EXPECT_EQ(0, std::memcmp(mac, macBefore, sizeof mac));
    }

    // A local object is used because the shared one may already have a context from earlier tests.
    // The single hasContext() check at the end covers all five refused calls.
    THV32G28147 fresh;
    std::uint8_t block[8] = {};
    EXPECT_EQ(CSP_ERR_BAD_ARG, fresh.simpleReplacement(false, block, 1, nullptr));
    EXPECT_EQ(CSP_ERR_BAD_ARG, fresh.gamma(false, block, 1, nullptr, sync));
    EXPECT_EQ(CSP_ERR_BAD_ARG, fresh.gamma(false, block, 1, key.data(), nullptr));
    EXPECT_EQ(CSP_ERR_BAD_ARG, fresh.gammaFeedback(true, block, 1, key.data(), nullptr));
    EXPECT_EQ(CSP_ERR_BAD_ARG, fresh.gammaFeedback(true, nullptr, 1, key.data(), sync));
    EXPECT_FALSE(fresh.hasContext());
}

TEST(GostExports, CallsFromSeveralThreadsEachGetTheirOwnKey)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<Bytes> expected;
    for (int t = 0; t < kThreads; ++t) {
        // The expected bytes are computed before any thread starts. The first 8 bytes of each key
        // also serve as its synchronisation value, so threads differ in both. The temporary keys
        // live until the end of the full statement, which keeps their data() pointers valid during
        // the call.
        expected.push_back(providerCipher(0x201, keyOf(static_cast<std::uint8_t>(t)).data(),
                                          keyOf(static_cast<std::uint8_t>(t)).data(), dataOf(4, 0x10)));
    }
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so counting needs no lock.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &expected, &wrong] {
            const auto key = keyOf(static_cast<std::uint8_t>(t));
            for (int r = 0; r < kRounds; ++r) {
                // The cipher works in place, so each round needs fresh plain text. With 4 threads
                // and 200 rounds there are 800 calls competing for the shared context.
                Bytes data = dataOf(4, 0x10);
                if (velmarCoderGamma_Slow(0, data.data(), 4, key.data(), key.data()) != 0 ||
                    data != expected[static_cast<std::size_t>(t)]) {
                    ++wrong[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    // The threads hold references to expected and wrong, so they must all be joined before the
    // counts are read and before those vectors go out of scope.
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(std::vector<int>(kThreads, 0), wrong);
}

TEST(GostExports, MacFoldsWholeBlocksAsTheProviderMac)
{
    const auto key = keyOf(4);
    const Bytes data = dataOf(6, 0x21);
    // The MAC buffer is read as well as written, so it must start as zeros to match a provider
    // context that has just been created.
    std::uint8_t mac[8] = {};
    ASSERT_EQ(0, velmarMakeImit_Slow(data.data(), 6, mac, key.data()));

    CSPHandle h = 0;
    ASSERT_EQ(0, CSPImitCreateCtx(&h, getDefaultSBlock(), key.data()));
    // The provider counts bytes where the exported function counts blocks: 48 here against 6
    // above.
    ASSERT_EQ(0, CSPImitUpdate(h, data.data(), data.size()));
    std::uint8_t expected[8] = {};
    std::uint32_t length = sizeof expected;
    ASSERT_EQ(0, CSPImitGet(h, expected, &length));
    CSPImitDestroyCtx(h);
    EXPECT_EQ(0, std::memcmp(mac, expected, 8));

    std::uint8_t folded[8] = {};
    ASSERT_EQ(0, velmarMakeImit_Slow(data.data(), 2, folded, key.data()));
    // The second call continues from the MAC the first one left in folded. Two blocks are 16
    // bytes, hence the offset, and 2 + 4 blocks cover the same 48 bytes as the single call.
    ASSERT_EQ(0, velmarMakeImit_Slow(data.data() + 16, 4, folded, key.data()));
    EXPECT_EQ(0, std::memcmp(mac, folded, 8)) << "the MAC is in/out: two calls fold as one";
}

TEST(GostExports, RandomKeysAndValuesAndTheDefaultSBlock)
{
    std::uint8_t a[32] = {};
    std::uint8_t b[32] = {};
    // The second argument is what the function returns on failure. With -7 a failure cannot be
    // confused with the 0 of success.
    EXPECT_EQ(0, velmarGenerateKey(a, -7));
    EXPECT_EQ(0, generateKey(b, -7));
    EXPECT_NE(0, std::memcmp(a, b, 32));
    EXPECT_EQ(-7, velmarGenerateKey(nullptr, -7)) << "the failure value comes back";
    EXPECT_NE(velmarGetRandomValue(), getRandomValue());
    EXPECT_EQ(Kvo_GetDefSBlock(), getDefaultSBlock());
}

TEST(GostExports, SecondNamesAreTheFirstNamesAddresses)
{
    // Equal addresses prove that the second name is an alias and not a wrapper, so what the tests
    // show for one name holds for the other. The casts let the functions be compared as plain
    // addresses.
    EXPECT_EQ(reinterpret_cast<void*>(&generateKey), reinterpret_cast<void*>(&velmarGenerateKey));
    EXPECT_EQ(reinterpret_cast<void*>(&getRandomValue), reinterpret_cast<void*>(&velmarGetRandomValue));
    EXPECT_EQ(reinterpret_cast<void*>(&coderDS), reinterpret_cast<void*>(&velmarCoderSS_Slow));
}

} // namespace
