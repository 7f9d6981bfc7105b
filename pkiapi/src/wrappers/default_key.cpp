// The wrappers' default GOST 28147 key: its value, written in one place. Data MACed or enciphered
// without a key of its own depends on it, so every build that reads the same data carries the same
// value whatever the environment. It is not the key layer's default container key.
#include "default_key_impl.h"

namespace kvo::pkiapi {

namespace {

constexpr std::uint8_t kWrapperDefaultKey[32] = {
    0x84, 0xB8, 0x13, 0x5E, 0xCF, 0x3A, 0xB9, 0x84, 0x31, 0xC6, 0x53, 0x75, 0x49, 0x27, 0xF3, 0xA7,
    0x4F, 0x5C, 0xC1, 0x45, 0x3A, 0xB9, 0x15, 0xE7, 0xAF, 0xD7, 0x81, 0xF8, 0xFC, 0x62, 0x26, 0xCF,
};

} // namespace

const std::uint8_t* wrapperDefaultKey()
{
    return kWrapperDefaultKey;
}

} // namespace kvo::pkiapi
