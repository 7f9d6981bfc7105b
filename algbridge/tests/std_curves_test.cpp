// The table of the ten standard domain parameter sets.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <algprov/dstu4145.h>
#include <algprov/g28147.h>

namespace {

uint32_t load32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr std::size_t kOffN = 20 + 257;
constexpr std::size_t kOffSignLength = 1048;

// Bit length of the number record at p (length byte, then big-endian value).
int bitLength(const uint8_t* num)
{
    const int len = num[0];
    for (int i = 0; i < len; ++i) {
        const uint8_t b = num[1 + i];
        if (b != 0) {
            int bits = 8;
            while ((b & (1u << (bits - 1))) == 0) {
                --bits;
            }
            return (len - i - 1) * 8 + bits;
        }
    }
    return 0;
}

} // namespace

TEST(StdDomainParams, IndexOutsideTheTableGivesNull)
{
    for (const int index : {-1, 10, 11, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(nullptr, Kvo_getStdDomainParams(index));
    }
}

// Each record is the provider's curve with the default signature length filled in, and that
// length is recomputed here from n: 2 x (bit length of n rounded up to a multiple of 8).
TEST(StdDomainParams, RecordsAreTheProviderCurvesWithDefaultSignLength)
{
    static const uint32_t kM[10] = {163, 167, 173, 179, 191, 233, 257, 307, 367, 431};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const auto* rec = reinterpret_cast<const uint8_t*>(Kvo_getStdDomainParams(i));
        ASSERT_NE(nullptr, rec);
        EXPECT_EQ(kM[i], load32(rec));

        __Kvo_CDSTUDomainParams provider;
        ASSERT_EQ(0, DSTUGetStdCurve(i + 1, &provider));
        EXPECT_EQ(0, std::memcmp(rec, &provider, kOffSignLength));

        const int bits = bitLength(rec + kOffN);
        EXPECT_EQ(static_cast<uint32_t>(2 * ((bits + 7) / 8 * 8)), load32(rec + kOffSignLength));
    }
    EXPECT_EQ(336u, load32(reinterpret_cast<const uint8_t*>(Kvo_getStdDomainParams(0)) + kOffSignLength));
    EXPECT_EQ(Kvo_getStdDomainParams(3), Kvo_getStdDomainParams(3));
}
