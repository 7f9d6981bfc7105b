// The key layer's default container key object and key-derivation password, the default S-block
// object, enciphered sizes and the MAC transfer function. The password decides stored bytes: it is
// a constant of the container format, never a setting.
#include <pkicore/keys/key_defaults.h>

#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBlock.h>

#include <climits>

#include "keys_impl.h"

namespace {

constexpr int kKeySize = 32;

// The password a null password stands for when a key is derived from text: the one place its value
// is written. Keys derived from it protect stored items, so it is a constant of the format too.
constexpr const char kDefaultKeyPassword[] = "906150738";

TCSBaseKey& defaultKey()
{
    static TCSBaseKey key(dmmKey(), kKeySize);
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

} // extern "C"

namespace kvo::keys {

const char* defaultKeyPassword()
{
    return kDefaultKeyPassword;
}

} // namespace kvo::keys
