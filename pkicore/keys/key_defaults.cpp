// The key layer's default container key object and key-derivation password, and the default
// S-block object. The password decides stored bytes: it is a constant of the container format,
// never a setting.
#include <pkicore/keys/key_defaults.h>

#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBlock.h>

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

} // extern "C"

namespace kvo::keys {

const char* defaultKeyPassword()
{
    return kDefaultKeyPassword;
}

} // namespace kvo::keys
