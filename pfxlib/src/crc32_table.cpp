// CRC-32 table of the reflected IEEE 802.3 polynomial 0xEDB88320, computed when compiled.
#include "crc32_impl.h"

namespace tev {
namespace {

constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[i] = c;
    }
    return t;
}

} // namespace

const std::array<std::uint32_t, 256> kCrc32Table = makeTable();

} // namespace tev
