// The built-in default container key, a constant of the container format.
#include <pkicore/objects/default_key.h>

namespace {

constexpr int kKeySize = 32;

// The built-in default container key: the one place its value is written. It protects containers
// kept under no password of their own (token containers, identifiers of long serial numbers), so
// every build that reads the same files must carry the same value, whatever the environment.
constexpr uint8_t kDefaultContainerKey[kKeySize] = {
    0x1E, 0xBC, 0x7B, 0xE7, 0xD6, 0xFA, 0x2F, 0x7E, 0x6B, 0x75, 0x57, 0x2C, 0xE8, 0x1E, 0x9B, 0x3B,
    0xA3, 0x15, 0xCE, 0xA8, 0xF4, 0xC7, 0xCF, 0xDC, 0x14, 0x94, 0x59, 0x0A, 0x9F, 0xBC, 0x1F, 0xC4,
};

} // namespace

extern "C" {

const uint8_t* dmmKey()
{
    return kDefaultContainerKey;
}

} // extern "C"
