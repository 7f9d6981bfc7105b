// The wrappers' default GOST 28147 key: the built-in value, written in one place, and the setting
// that may replace it. Data MACed or enciphered without a key of its own depends on the value in
// effect, so a deployment that sets it must keep it. It is not the key layer's default container key.
#include "default_key_impl.h"

#include <pkicore/keys/key_defaults.h>
#include <platform/secure_zero.h>

namespace kvo::pkiapi {

namespace {

constexpr std::size_t kKeySize = 32;

constexpr std::uint8_t kWrapperDefaultKey[kKeySize] = {
    0x84, 0xB8, 0x13, 0x5E, 0xCF, 0x3A, 0xB9, 0x84, 0x31, 0xC6, 0x53, 0x75, 0x49, 0x27, 0xF3, 0xA7,
    0x4F, 0x5C, 0xC1, 0x45, 0x3A, 0xB9, 0x15, 0xE7, 0xAF, 0xD7, 0x81, 0xF8, 0xFC, 0x62, 0x26, 0xCF,
};

// The key in effect, read from the setting once and wiped when the process ends.
struct KeySetting
{
    std::uint8_t key[kKeySize] = {};

    KeySetting() { load(); }
    ~KeySetting() { kvo::platform::secureZero(key, sizeof key); }
    KeySetting(const KeySetting&) = delete;
    KeySetting& operator=(const KeySetting&) = delete;

    void load() { loadKeySetting(kWrapperDefaultKeySetting, kWrapperDefaultKey, key); }
};

KeySetting& keySetting()
{
    static KeySetting setting;
    return setting;
}

} // namespace

const std::uint8_t* wrapperDefaultKey()
{
    return keySetting().key;
}

void reloadWrapperDefaultKey()
{
    keySetting().load();
}

} // namespace kvo::pkiapi
