// The wrappers' default key: the built-in value, the setting that replaces it and the values the
// setting ignores.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/journal.h>
#include <pkiapi/TCNSG28147Cipher.h>

#include "default_key_impl.h"

namespace {

// The built-in key as written before it became a setting: data MACed or enciphered with the
// default key on earlier builds must still verify and decipher when the setting is absent.
const uint8_t kBuiltIn[32] = {
    0x84, 0xB8, 0x13, 0x5E, 0xCF, 0x3A, 0xB9, 0x84, 0x31, 0xC6, 0x53, 0x75, 0x49, 0x27, 0xF3, 0xA7,
    0x4F, 0x5C, 0xC1, 0x45, 0x3A, 0xB9, 0x15, 0xE7, 0xAF, 0xD7, 0x81, 0xF8, 0xFC, 0x62, 0x26, 0xCF,
};

std::vector<std::string> g_journal;

int32_t journalOut(int32_t /*code*/, const char* text)
{
    g_journal.emplace_back(text);
    return 0;
}

class WrapperDefaultKey : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv(kvo::pkiapi::kWrapperDefaultKeySetting);
        kvo::pkiapi::reloadWrapperDefaultKey();
        g_journal.clear();
        previous_ = csSetHLogOutFunc(journalOut);
    }
    void TearDown() override
    {
        csSetHLogOutFunc(previous_);
        unsetenv(kvo::pkiapi::kWrapperDefaultKeySetting);
        kvo::pkiapi::reloadWrapperDefaultKey();
    }

    static std::vector<uint8_t> cipherDefaultKey()
    {
        TCNSG28147Cipher c(1, nullptr, nullptr, nullptr, nullptr);
        std::vector<uint8_t> key(32);
        EXPECT_EQ(0u, c.getKey(key.data()));
        return key;
    }

    THLogOutFunc previous_ = nullptr;
};

TEST_F(WrapperDefaultKey, WithoutTheSettingTheBuiltInKeyIsUsed)
{
    EXPECT_EQ(0, std::memcmp(kvo::pkiapi::wrapperDefaultKey(), kBuiltIn, 32));
    EXPECT_EQ(cipherDefaultKey(), std::vector<uint8_t>(kBuiltIn, kBuiltIn + 32));
    EXPECT_TRUE(g_journal.empty());
}

// Upper and lower case digits both count; the wrappers given no key use the replacement.
TEST_F(WrapperDefaultKey, SettingReplacesTheKey)
{
    setenv(kvo::pkiapi::kWrapperDefaultKeySetting,
           "00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100", 1);
    kvo::pkiapi::reloadWrapperDefaultKey();
    const std::vector<uint8_t> expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                           0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA,
                                           0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    EXPECT_EQ(0, std::memcmp(kvo::pkiapi::wrapperDefaultKey(), expected.data(), 32));
    EXPECT_EQ(cipherDefaultKey(), expected);
    EXPECT_TRUE(g_journal.empty());
}

// A malformed value must neither be half-read into the key (the lenient hex reader would take a
// prefix or stop at a bad digit) nor shown in the journal.
TEST_F(WrapperDefaultKey, MalformedSettingKeepsTheBuiltInKey)
{
    const std::string digits64 = "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a";
    struct Row
    {
        const char* name;
        std::string value;
    };
    const Row rows[] = {
        {"empty", ""},
        {"63 digits", digits64.substr(1)},
        {"65 digits", digits64 + "5"},
        {"a bad digit", "g" + digits64.substr(1)},
        {"a blank inside", digits64.substr(0, 30) + " " + digits64.substr(31)},
        {"a 0x prefix", "0x" + digits64.substr(2)},
        {"a password", "secret-pass"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        g_journal.clear();
        setenv(kvo::pkiapi::kWrapperDefaultKeySetting, r.value.c_str(), 1);
        kvo::pkiapi::reloadWrapperDefaultKey();
        EXPECT_EQ(0, std::memcmp(kvo::pkiapi::wrapperDefaultKey(), kBuiltIn, 32));
        ASSERT_EQ(1u, g_journal.size());
        EXPECT_NE(std::string::npos, g_journal[0].find(kvo::pkiapi::kWrapperDefaultKeySetting));
        if (!r.value.empty()) {
            EXPECT_EQ(std::string::npos, g_journal[0].find(r.value));
        }
    }
}

} // namespace
