// CRC-32 table shared by the byte array and the object-identifier hash codes.
#pragma once

#include <array>
#include <cstdint>

namespace tev {

/// Table of the reflected polynomial 0xEDB88320.
extern const std::array<std::uint32_t, 256> kCrc32Table;

} // namespace tev
