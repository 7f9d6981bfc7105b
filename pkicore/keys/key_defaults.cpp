// The key layer's default container key and key-derivation password (built-in values and the
// settings that may replace them), the default S-block object, enciphered sizes and the MAC
// transfer function.
#include <pkicore/keys/key_defaults.h>

#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBlock.h>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <baselib/text_helpers.h>
#include <platform/secure_zero.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "keys_impl.h"

namespace {

constexpr int kKeySize = 32;

// The built-in default container key: the one place its value is written. It protects containers
// kept under no password of their own (token containers, identifiers of long serial numbers), so
// every build that reads the same files must carry the same value.
constexpr uint8_t kDefaultContainerKey[kKeySize] = {
    0x1E, 0xBC, 0x7B, 0xE7, 0xD6, 0xFA, 0x2F, 0x7E, 0x6B, 0x75, 0x57, 0x2C, 0xE8, 0x1E, 0x9B, 0x3B,
    0xA3, 0x15, 0xCE, 0xA8, 0xF4, 0xC7, 0xCF, 0xDC, 0x14, 0x94, 0x59, 0x0A, 0x9F, 0xBC, 0x1F, 0xC4,
};

// The built-in password a null password stands for when a key is derived from text.
constexpr const char* kDefaultKeyPassword = "906150738";

bool isHexDigit(char c)
{
    const char lower = static_cast<char>(c | 0x20);
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f');
}

} // namespace

void loadKeySetting(const char* name, const uint8_t* builtIn, uint8_t* key)
{
    std::memcpy(key, builtIn, kKeySize);
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return;
    }
    bool wellFormed = std::strlen(text) == 2 * kKeySize;
    for (int i = 0; wellFormed && i < 2 * kKeySize; ++i) {
        wellFormed = isHexDigit(text[i]);
    }
    if (!wellFormed) {
        csHLogFmtText(static_cast<int>(bxl::clStatus(bxl::kBadDataFormat)),
                      "Параметр %s пропущен: нужны 64 шестнадцатеричные цифры. Действует встроенный ключ",
                      name);
        return;
    }
    hex2bin(key, kKeySize, text);
}

namespace {

// The values in effect, read from the settings once; their holders wipe them when the process ends.
struct KeySettings
{
    TCSBaseKey containerKey;
    TCDynBuff keyPassword; // the text and its terminating zero

    KeySettings() { load(); }

    void load()
    {
        uint8_t key[kKeySize];
        loadKeySetting(kvo::keys::kContainerKeySetting, kDefaultContainerKey, key);
        containerKey.setData(key, kKeySize);
        kvo::platform::secureZero(key, sizeof key);
        const char* text = std::getenv(kvo::keys::kKeyPasswordSetting);
        const char* password = text != nullptr ? text : kDefaultKeyPassword;
        keyPassword.setData(password, static_cast<int>(std::strlen(password)) + 1);
    }
};

KeySettings& settings()
{
    static KeySettings s;
    return s;
}

TCSBaseKey& defaultKey()
{
    static TCSBaseKey key(settings().containerKey);
    return key;
}

TCSBlock& defaultSblock()
{
    static TCSBlock sblock;
    return sblock;
}

// Built while the library loads, so that the objects exist before any caller asks for them; the
// settings are read then.
__attribute__((constructor)) void buildDefaults()
{
    defaultKey();
    defaultSblock();
}

} // namespace

extern "C" {

int calcEncodedSize(int n)
{
    if (n <= 0) {
        return 0;
    }
    if (n > INT_MAX - 7) {
        return -1; // rounding up would pass the largest int
    }
    return (n + 7) & ~7;
}

const uint8_t* dmmKey()
{
    return settings().containerKey.buffPtr();
}

TCSBaseKey* getDefKeyPtr()
{
    return &defaultKey();
}

TCSBlock* getDefSblockPtr()
{
    TCSBlock& sb = defaultSblock();
    return sb.TCSBaseBuff::getSize() > 0 ? &sb : nullptr;
}

void setDefSblock(const void* sblock)
{
    TCSBlock& sb = defaultSblock();
    if (sblock == nullptr) {
        sb.clear();
        return;
    }
    sb.set(sblock);
    sb.initID();
}

int hashFunc_cbk(void* maker, const void* data, unsigned n)
{
    if (maker == nullptr) {
        return 0;
    }
    return static_cast<TCNSImitMaker*>(maker)->update(data, n) == 0 ? static_cast<int>(n) : 0;
}

void unpackSblockData(const void* packed, void* out)
{
    const auto* in = static_cast<const uint8_t*>(packed);
    auto* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < 128; ++i) {
        const uint8_t b = in[i / 2];
        o[i] = (i % 2 == 0) ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
    }
}

void packSblockData(void* out, const void* unpacked)
{
    const auto* in = static_cast<const uint8_t*>(unpacked);
    auto* o = static_cast<uint8_t*>(out);
    for (int k = 0; k < 64; ++k) {
        o[k] = 0;
    }
    for (int i = 0; i < 128; ++i) {
        o[i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(in[i] << 4) : in[i];
    }
}

void nki2vlm_sblock(const void* rowpair, void* out)
{
    const auto* in = static_cast<const uint8_t*>(rowpair);
    auto* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 16; ++j) {
            const uint8_t b = in[16 * i + j];
            o[32 * i + j] = static_cast<uint8_t>(b & 0x0F);
            o[32 * i + 16 + j] = static_cast<uint8_t>(b >> 4);
        }
    }
}

void vlm2nki_sblock(void* out, const void* unpacked)
{
    const auto* in = static_cast<const uint8_t*>(unpacked);
    auto* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 16; ++j) {
            o[16 * i + j] = static_cast<uint8_t>((in[32 * i + 16 + j] << 4) | in[32 * i + j]);
        }
    }
}

} // extern "C"

const char* defaultKeyPassword()
{
    const TCDynBuff& held = settings().keyPassword;
    // Empty only when memory ran out while the setting was read.
    return held.getSize() > 0 ? reinterpret_cast<const char*>(held.buffPtr()) : kDefaultKeyPassword;
}

namespace kvo::keys {

void reloadKeySettings()
{
    settings().load();
    defaultKey().copy(settings().containerKey);
}

} // namespace kvo::keys
