// CRC-32: check values, continuation from a previous result and from other start values.
#include <baselib/crc32.h>

#include <testsupport/vectors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(Crc32, KnownValues)
{
    const auto cases = testsupport::readVectors(KVO_TEST_DATA "/crc32.vec", "crc32");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const auto msg = c.bytes("Msg");
        const auto crcBytes = c.bytes("Crc");
        const uint32_t expected = (uint32_t{crcBytes[0]} << 24) | (uint32_t{crcBytes[1]} << 16) |
                                  (uint32_t{crcBytes[2]} << 8) | uint32_t{crcBytes[3]};
        EXPECT_EQ(zCrc32(msg.data(), static_cast<int>(msg.size())), expected);
        EXPECT_EQ(zCrc32c(msg.data(), static_cast<unsigned>(msg.size()), 0), expected);
    }
}

// A continuation that restarted instead of carrying on, or that split wrongly at odd offsets,
// would give a different value than one call over the whole buffer.
TEST(Crc32, SplitUpdatesEqualOneCall)
{
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    const uint32_t whole = zCrc32(data.data(), static_cast<int>(data.size()));
    for (const size_t split : {size_t{0}, size_t{1}, size_t{3}, size_t{1024}, size_t{4999}, size_t{5000}}) {
        SCOPED_TRACE(split);
        const uint32_t first = zCrc32(data.data(), static_cast<int>(split));
        EXPECT_EQ(zCrc32c(data.data() + split, static_cast<unsigned>(data.size() - split), first), whole);
    }
}

// Start values other than 0 (1 for the container header, all ones for vector data) must be taken as a
// previous result, not ignored: the result differs from the plain CRC and is reproducible.
TEST(Crc32, OtherStartValuesContinueFromThem)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    const uint32_t plain = zCrc32(abc, 3);
    EXPECT_NE(zCrc32c(abc, 3, 1), plain);
    EXPECT_NE(zCrc32c(abc, 3, 0xFFFFFFFFu), plain);
    EXPECT_EQ(zCrc32c(abc + 1, 2, zCrc32c(abc, 1, 1)), zCrc32c(abc, 3, 1));
    EXPECT_EQ(zCrc32c(abc, 0, 0x12345678u), 0x12345678u);
    EXPECT_EQ(zCrc32(abc, -1), 0u);
}

} // namespace
