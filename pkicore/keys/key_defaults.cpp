// The key layer's default container key and key-derivation password, the default S-block object,
// enciphered sizes and the MAC transfer function. The key and the password decide stored bytes:
// they are constants of the container format, never settings.
#include <pkicore/keys/key_defaults.h>

#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBlock.h>

#include <climits>

#include "keys_impl.h"

namespace {

constexpr int kKeySize = 32;

// The built-in default container key: the one place its value is written. It protects containers
// kept under no password of their own (token containers, identifiers of long serial numbers), so
// every build that reads the same files must carry the same value, whatever the environment.
constexpr uint8_t kDefaultContainerKey[kKeySize] = {
    0x1E, 0xBC, 0x7B, 0xE7, 0xD6, 0xFA, 0x2F, 0x7E, 0x6B, 0x75, 0x57, 0x2C, 0xE8, 0x1E, 0x9B, 0x3B,
    0xA3, 0x15, 0xCE, 0xA8, 0xF4, 0xC7, 0xCF, 0xDC, 0x14, 0x94, 0x59, 0x0A, 0x9F, 0xBC, 0x1F, 0xC4,
};

// The password a null password stands for when a key is derived from text: the one place its value
// is written. Keys derived from it protect stored items, so it is a constant of the format too.
constexpr const char kDefaultKeyPassword[] = "906150738";

TCSBaseKey& defaultKey()
{
    static TCSBaseKey key(kDefaultContainerKey, kKeySize);
    return key;
}

TCSBlock& defaultSblock()
{
    static TCSBlock sblock;
    return sblock;
}

// Built while the library loads, so that the objects exist before any caller asks for them.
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
    return kDefaultContainerKey;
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

namespace kvo::keys {

const char* defaultKeyPassword()
{
    return kDefaultKeyPassword;
}

} // namespace kvo::keys
