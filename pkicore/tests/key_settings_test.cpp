// The default container key and key-derivation password: the built-in values, the settings that
// replace them and the values the key setting ignores.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/journal.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/key_defaults.h>

#include "keys_impl.h"

namespace {

// The built-in values as written before they became settings: containers made with them on
// earlier builds must still open when the settings are absent.
const uint8_t kBuiltInKey[32] = {
    0x1E, 0xBC, 0x7B, 0xE7, 0xD6, 0xFA, 0x2F, 0x7E, 0x6B, 0x75, 0x57, 0x2C, 0xE8, 0x1E, 0x9B, 0x3B,
    0xA3, 0x15, 0xCE, 0xA8, 0xF4, 0xC7, 0xCF, 0xDC, 0x14, 0x94, 0x59, 0x0A, 0x9F, 0xBC, 0x1F, 0xC4,
};
const char* const kBuiltInPassword = "906150738";

std::vector<std::string> g_journal;

int32_t journalOut(int32_t /*code*/, const char* text)
{
    g_journal.emplace_back(text);
    return 0;
}

std::vector<uint8_t> bytes(const TCSBaseBuff& b)
{
    return std::vector<uint8_t>(b.buffPtr(), b.buffPtr() + b.getSize());
}

// Eight bytes enciphered in place under the default container key (a null key).
std::vector<uint8_t> encipheredWithDefault()
{
    const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TCSBaseKey item(plain, 8);
    EXPECT_EQ(0u, item.encode(nullptr, nullptr));
    return bytes(item);
}

std::vector<uint8_t> enciphered(const uint8_t* key)
{
    const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TCSBaseKey item(plain, 8);
    TCSBaseKey k(key, 32);
    EXPECT_EQ(0u, item.encode(&k, nullptr));
    return bytes(item);
}

class KeySettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsetAll();
        g_journal.clear();
        previous_ = csSetHLogOutFunc(journalOut);
    }
    void TearDown() override
    {
        csSetHLogOutFunc(previous_);
        unsetAll();
    }
    static void unsetAll()
    {
        unsetenv(kvo::keys::kContainerKeySetting);
        unsetenv(kvo::keys::kKeyPasswordSetting);
        kvo::keys::reloadKeySettings();
    }

    THLogOutFunc previous_ = nullptr;
};

TEST_F(KeySettings, WithoutSettingsTheBuiltInValuesAreUsed)
{
    EXPECT_EQ(0, std::memcmp(dmmKey(), kBuiltInKey, 32));
    ASSERT_NE(nullptr, getDefKeyPtr());
    EXPECT_EQ(bytes(*getDefKeyPtr()), std::vector<uint8_t>(kBuiltInKey, kBuiltInKey + 32));
    EXPECT_EQ(encipheredWithDefault(), enciphered(kBuiltInKey));
    EXPECT_STREQ(defaultKeyPassword(), kBuiltInPassword);
    TCSBaseKey fromNull;
    TCSBaseKey fromBuiltIn;
    ASSERT_TRUE(fromNull.fromPassw(nullptr));
    ASSERT_TRUE(fromBuiltIn.fromPassw(kBuiltInPassword));
    EXPECT_EQ(bytes(fromNull), bytes(fromBuiltIn));
    EXPECT_TRUE(g_journal.empty());
}

// Both the key's bytes and the default key object that enciphers items given no key follow the
// setting; a null password derives from the password setting.
TEST_F(KeySettings, SettingsReplaceTheValues)
{
    setenv(kvo::keys::kContainerKeySetting,
           "0123456789abcdefFEDCBA98765432100123456789ABCDEFfedcba9876543210", 1);
    setenv(kvo::keys::kKeyPasswordSetting, "site key password", 1);
    kvo::keys::reloadKeySettings();
    const uint8_t expected[32] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA,
                                  0x98, 0x76, 0x54, 0x32, 0x10, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                  0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_EQ(0, std::memcmp(dmmKey(), expected, 32));
    EXPECT_EQ(bytes(*getDefKeyPtr()), std::vector<uint8_t>(expected, expected + 32));
    EXPECT_EQ(encipheredWithDefault(), enciphered(expected));
    EXPECT_STREQ(defaultKeyPassword(), "site key password");
    TCSBaseKey fromNull;
    TCSBaseKey fromSetting;
    ASSERT_TRUE(fromNull.fromPassw(nullptr));
    ASSERT_TRUE(fromSetting.fromPassw("site key password"));
    EXPECT_EQ(bytes(fromNull), bytes(fromSetting));
    EXPECT_TRUE(g_journal.empty());
}

// A malformed key must neither be half-read (the lenient hex reader would take a prefix or stop at
// a bad digit) nor shown in the journal, and the password setting beside it still applies.
TEST_F(KeySettings, MalformedKeySettingKeepsTheBuiltInKey)
{
    const std::string digits64 = "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5";
    struct Row
    {
        const char* name;
        std::string value;
    };
    const Row rows[] = {
        {"empty", ""},
        {"63 digits", digits64.substr(1)},
        {"65 digits", digits64 + "a"},
        {"a bad digit", digits64.substr(1) + "z"},
        {"a leading blank", " " + digits64.substr(1)},
        {"a 0x prefix", "0x" + digits64.substr(2)},
    };
    setenv(kvo::keys::kKeyPasswordSetting, "other", 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        g_journal.clear();
        setenv(kvo::keys::kContainerKeySetting, r.value.c_str(), 1);
        kvo::keys::reloadKeySettings();
        EXPECT_EQ(0, std::memcmp(dmmKey(), kBuiltInKey, 32));
        EXPECT_EQ(bytes(*getDefKeyPtr()), std::vector<uint8_t>(kBuiltInKey, kBuiltInKey + 32));
        EXPECT_STREQ(defaultKeyPassword(), "other");
        ASSERT_EQ(1u, g_journal.size());
        EXPECT_NE(std::string::npos, g_journal[0].find(kvo::keys::kContainerKeySetting));
        if (!r.value.empty()) {
            EXPECT_EQ(std::string::npos, g_journal[0].find(r.value));
        }
    }
}

} // namespace
