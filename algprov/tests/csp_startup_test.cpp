// Start-up: the provider started at load, its self-tests pass, and a spoiled byte in any group's
// data makes the tests fail with that group's code.
#include "selftest_impl.h"

#include <algprov/csp_init.h>
#include <algprov/csp_startup.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace algprov;

// Checks the start-up tests by damaging what they depend on, one item at a time, and looking for
// the matching code. The cases work on the live gData and the process-wide generator filter, so
// each change has to be undone before the next run. They call no start-up themselves and rely on
// the provider having started at load.
TEST(CspStartup, LoadedAndSelfTestsPass)
{
    EXPECT_EQ(CSPIsInitialized(), CSP_OK); // the library's constructor ran the whole start-up
    EXPECT_EQ(CSPRunInternalTests(0), CSP_OK);
    EXPECT_EQ(CSPRunInternalTests(0), CSP_OK); // the stored vectors stay as they were
}

TEST(CspStartup, SpoiledDataFailsWithItsGroupsCode)
{
    selftest::Data& d = selftest::gData;
    struct Row
    {
        const char* name;
        std::uint8_t* byte;
        CSPStatus want;
    };
    // The groups run in a fixed order and the first failure wins, so each byte must belong to data
    // that no earlier group reads. The S-block is absent for that reason: the cipher and hash
    // groups share it, and the cipher code would hide the hash one. Each byte must also lie within
    // its number's or vector's used length, or the damage would go unnoticed.
    const Row rows[] = {
        {"simple replacement output", &d.g28147[0].out[3], CSP_ERR_SELFTEST_G28147},
        {"gamma synchronisation value", &d.g28147[2].sync[5], CSP_ERR_SELFTEST_G28147},
        {"gamma with feedback input", &d.g28147[5].in[20], CSP_ERR_SELFTEST_G28147},
        {"MAC key", &d.g28147[7].key[0], CSP_ERR_SELFTEST_G28147},
        {"hash message", &d.hashMessage[49], CSP_ERR_SELFTEST_G3411},
        {"hash value", &d.hashExpected[0], CSP_ERR_SELFTEST_G3411},
        {"example private key", &d.sign.d.value[20], CSP_ERR_SELFTEST_DSTU_SIGN},
        {"example public key", &d.sign.qy.value[3], CSP_ERR_SELFTEST_DSTU_SIGN},
        {"example signature", &d.sign.signature.value[41], CSP_ERR_SELFTEST_DSTU_SIGN},
        {"example hash", &d.sign.hash.value[31], CSP_ERR_SELFTEST_DSTU_SIGN},
        {"agreement public key", &d.agree.qB.value[10], CSP_ERR_SELFTEST_KEY_AGREEMENT},
        {"agreement private key", &d.agree.dA.value[5], CSP_ERR_SELFTEST_KEY_AGREEMENT},
        {"agreement shared key", &d.agree.sharedKey[31], CSP_ERR_SELFTEST_KEY_AGREEMENT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::uint8_t saved = *r.byte;
        *r.byte ^= 0x10;
        // EXPECT lets the loop go on after a mismatch, so the byte is restored either way; a fatal
        // ASSERT would leave it spoiled for later runs.
        EXPECT_EQ(CSPRunInternalTests(0), r.want);
        *r.byte = saved;
    }
    // The generator group has no stored answer: spoil its output instead.
    selftest::setRngTestFilter([](std::uint8_t* p, std::size_t n) { std::memset(p, 0, n); });
    EXPECT_EQ(CSPRunInternalTests(0), CSP_ERR_SELFTEST_RNG);
    // The filter outlives this test, so leaving it set would fail every later run of the generator
    // group.
    selftest::setRngTestFilter(nullptr);
    EXPECT_EQ(CSPRunInternalTests(0), CSP_OK);
}

TEST(CspStartup, FailureMessageAndVersionRecord)
{
    char text[257];
    selftest::startupFailureText(CSP_ERR_SELFTEST_DSTU_SIGN, text, sizeof text);
#ifndef KVO_LITERALS_UTF8
    EXPECT_STREQ(text, "Ошибка инициализации библиотеки ALGPROV.DLL. Код ошибки -11015");
#endif
    CSPDllVersionInfo v{};
    // Larger than the 20-byte record, so all five fields are filled and size is corrected.
    v.size = 24;
    EXPECT_EQ(DllGetVersion(&v), CSP_OK);
    EXPECT_EQ(v.size, 20U);
    EXPECT_EQ(v.major, 2U);
    EXPECT_EQ(v.minor, 0U);
    EXPECT_EQ(v.build, 2U);
    EXPECT_EQ(v.platform, 1U);
    CSPDllVersionInfo small{};
    small.size = 12; // room for size, major and minor only
    // A marker value: build ends at byte 16, past the declared 12, so it must survive the call.
    small.build = 77;
    EXPECT_EQ(DllGetVersion(&small), CSP_OK);
    EXPECT_EQ(small.major, 2U);
    EXPECT_EQ(small.build, 77U);
    std::uint8_t key[] = {1, 2, 3};
    // An odd length shows that single bytes are reversed, not 32-bit words.
    CSPReverseKey(key, sizeof key);
    EXPECT_EQ(key[0], 3);
    EXPECT_EQ(key[2], 1);
}
