// The ten standard DSTU 4145 domain parameter sets, ready for use: the provider's records of the
// standard curves with the signature length filled in with the provider's default for each.
#include <array>
#include <cstdint>
#include <cstring>

#include <algbridge/algbridge.h>
#include <algprov/dstu4145.h>
#include <baselib/byte_order.h>

#include <cstddef>

namespace {

constexpr int kCurveCount = 10;
constexpr std::size_t kSignLengthOffset = 1048;

// The records come from the library's own copy of the provider's types (its header is included
// first): they must keep the provider's layout to the byte.
static_assert(sizeof(__Kvo_CDSTUBigNum) == 257, "number record is 257 bytes");
static_assert(sizeof(__Kvo_CDSTUPoint) == 514 && offsetof(__Kvo_CDSTUPoint, y) == 257,
              "point record is x then y, 514 bytes");
static_assert(sizeof(__Kvo_CDSTUDomainParams) == 1052, "domain parameter record is 1052 bytes");
static_assert(offsetof(__Kvo_CDSTUDomainParams, b) == 20 && offsetof(__Kvo_CDSTUDomainParams, n) == 277 &&
                  offsetof(__Kvo_CDSTUDomainParams, p) == 534 &&
                  offsetof(__Kvo_CDSTUDomainParams, sigBits) == kSignLengthOffset,
              "domain parameter record fields at the provider's offsets");

// 2 x (bit length of n rounded up to a multiple of 8) for curves 1..10.
constexpr std::uint32_t kDefaultSignLength[kCurveCount] = {336, 336, 352, 368, 384, 480, 512, 624, 736, 864};

struct StdTable
{
    std::array<__Kvo_CDSTUDomainParams, kCurveCount> records{};
    bool complete = true;

    StdTable()
    {
        for (int i = 0; i < kCurveCount; ++i) {
            std::memset(&records[i], 0, sizeof records[i]);
            if (DSTUGetStdCurve(i + 1, &records[i]) != 0) {
                complete = false;
                continue;
            }
            // The record's last field (little-endian u32 at byte 1048) is the signature length.
            auto* b = reinterpret_cast<std::uint8_t*>(&records[i]);
            kvo::bytes::storeLe32(b + kSignLengthOffset, kDefaultSignLength[i]);
        }
    }
};

// Built once, on first use, from the provider's own curve records so the two can never differ.
const StdTable& table()
{
    static const StdTable t;
    return t;
}

} // namespace

extern "C" const __Kvo_CDSTUDomainParams* Kvo_getStdDomainParams(int index)
{
    if (index < 0 || index >= kCurveCount) {
        return nullptr;
    }
    const StdTable& t = table();
    return t.complete ? &t.records[index] : nullptr;
}
