// The MAC over whole blocks and the library's own default S-block.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <algprov/dstu4145.h>
#include <algprov/g28147.h>
#include <testsupport/pattern.h>
#include <testsupport/vectors.h>

namespace {

using testsupport::Bytes;

std::vector<uint8_t> pattern(std::size_t n)
{
    return testsupport::pattern(n, 0x12345678u);
}

const uint8_t kKey[32] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
                          0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x20};

// Puts the library's own S-block back whatever a test did with it.
class OwnSblockGuard
{
public:
    OwnSblockGuard() { std::memcpy(saved_, Kvo_GetDefSBlock(), sizeof saved_); }
    ~OwnSblockGuard() { Kvo_SetDefSBlock(saved_); }

private:
    uint8_t saved_[128];
};

} // namespace

// Pins the own S-block: stored MACs and identifiers depend on it, so a changed table must fail.
TEST(MakeImit, KnownAnswersUnderOwnSblock)
{
    const auto cases = testsupport::readVectors(KVO_TEST_DATA "/make_imit.vec", "make_imit");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const Bytes key = c.bytes("Key");
        const Bytes data = c.bytes("Data");
        Bytes mac = c.bytes("Start");
        ASSERT_EQ(0, Kvo_makeImit(data.data(), data.size() / 8, key.data(), mac.data()));
        EXPECT_EQ(c.bytes("Mac"), mac);
    }
}

TEST(MakeImit, OwnSblockRowsArePermutationsAndNotTheProviderDefault)
{
    const auto* sb = static_cast<const uint8_t*>(Kvo_GetDefSBlock());
    for (int row = 0; row < 8; ++row) {
        unsigned seen = 0;
        for (int i = 0; i < 16; ++i) {
            ASSERT_LT(sb[16 * row + i], 16);
            seen |= 1u << sb[16 * row + i];
        }
        EXPECT_EQ(0xFFFFu, seen) << "row " << row;
    }
    EXPECT_NE(0, std::memcmp(sb, CSPGetDefaultSblock(), 128));
}

// Split calls carry the MAC value: one call over two blocks equals two calls of one block.
TEST(MakeImit, SplitCallsEqualOneCall)
{
    const auto data = pattern(16);
    uint8_t whole[8] = {};
    uint8_t split[8] = {};
    Kvo_makeImit(data.data(), 2, kKey, whole);
    Kvo_makeImit(data.data(), 1, kKey, split);
    Kvo_makeImit(data.data() + 8, 1, kKey, split);
    EXPECT_EQ(0, std::memcmp(whole, split, 8));
}

// With the provider's S-block in place the result is the provider's MAC, also past 65535 blocks
// (a count cut to 16 bits would MAC only the first few blocks and differ).
TEST(MakeImit, EqualsProviderMacBeyondSixteenBitCounts)
{
    OwnSblockGuard guard;
    Kvo_SetDefSBlock(CSPGetDefaultSblock());
    for (const std::size_t blocks :
         {std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{70001}}) {
        SCOPED_TRACE(blocks);
        const auto data = pattern(blocks * 8);
        uint8_t mine[8] = {};
        ASSERT_EQ(0, Kvo_makeImit(data.data(), blocks, kKey, mine));

        CSPHandle h = 0;
        ASSERT_EQ(0, CSPImitCreateCtx(&h, nullptr, kKey));
        ASSERT_EQ(0, CSPImitBegin(h));
        ASSERT_EQ(0, CSPImitUpdate(h, data.data(), static_cast<uint32_t>(data.size())));
        uint8_t theirs[8] = {};
        uint32_t len = sizeof theirs;
        ASSERT_EQ(0, CSPImitFinal(h, theirs, &len));
        CSPImitDestroyCtx(h);
        EXPECT_EQ(0, std::memcmp(mine, theirs, 8));
    }
}

TEST(MakeImit, SetDefSBlockReplacesAndReturnsTheOwnTable)
{
    OwnSblockGuard guard;
    uint8_t other[128];
    for (int i = 0; i < 128; ++i) {
        other[i] = static_cast<uint8_t>((i * 7 + 3) & 0xF);
    }
    void* p = Kvo_SetDefSBlock(other);
    EXPECT_EQ(p, Kvo_GetDefSBlock());
    EXPECT_EQ(0, std::memcmp(p, other, sizeof other));
}
