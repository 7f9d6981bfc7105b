// The provider takes byte pointers; the wrappers' interfaces take untyped memory.
#pragma once

#include <cstdint>

namespace kvo::pkiapi {

inline const std::uint8_t* u8(const void* p)
{
    return static_cast<const std::uint8_t*>(p);
}
inline std::uint8_t* u8(void* p)
{
    return static_cast<std::uint8_t*>(p);
}

} // namespace kvo::pkiapi
