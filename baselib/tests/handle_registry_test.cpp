// The registry of live objects behind client handles: handles are counters under a mask, never 0
// and never reused; only a live object's own handle finds it.
#include <baselib/handle_registry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

struct Item
{
    int value = 0;
};

TEST(HandleRegistry, HandlesAreMaskedCountersNeverZeroNeverReused)
{
    // The mask equals the first count, whose handle would be 0: it is skipped.
    THandleRegistry<Item> registry(1u);
    Item a{1};
    Item b{2};
    const std::uint32_t ha = registry.add(&a);
    EXPECT_EQ(2u ^ 1u, ha);
    const std::uint32_t hb = registry.add(&b);
    EXPECT_EQ(3u ^ 1u, hb);
    EXPECT_EQ(&a, registry.find(ha));
    EXPECT_EQ(&b, registry.find(hb));

    std::set<std::uint32_t> given{ha, hb};
    registry.remove(ha);
    EXPECT_EQ(nullptr, registry.find(ha));
    for (int i = 0; i < 100; ++i) {
        Item c;
        const std::uint32_t h = registry.add(&c);
        EXPECT_TRUE(given.insert(h).second) << "handle " << h << " given twice";
        registry.remove(h);
    }
    EXPECT_EQ(&b, registry.find(hb));
}

TEST(HandleRegistry, OnlyALiveObjectsOwnHandleFindsIt)
{
    THandleRegistry<Item> registry(0x5A3C0000u);
    Item a{7};
    const std::uint32_t h = registry.add(&a);
    for (const std::uint32_t bad : {std::uint32_t{0}, h ^ 1u, h ^ 0x80000000u, ~h}) {
        EXPECT_EQ(nullptr, registry.find(bad)) << std::hex << bad;
    }
    EXPECT_EQ(&a, registry.find(h, [](const Item& item) { return item.value == 7; }));
    EXPECT_EQ(nullptr, registry.find(h, [](const Item& item) { return item.value == 8; }));
    registry.remove(h);
    registry.remove(h); // a second removal is ignored
    EXPECT_EQ(nullptr, registry.find(h));
}

// Two kinds once shared one mask and counted from 1 each: the first context and the first database
// session were the same number. With the kind counter width the numbers of two kinds never meet.
TEST(HandleRegistry, KindsWithTheirOwnTopBitsNeverShareANumber)
{
    THandleRegistry<Item> contexts(0x5A3C0000u, kKindHandleCountBits);
    THandleRegistry<Item> sessions(0x4B564442u, kKindHandleCountBits);
    std::set<std::uint32_t> given;
    Item item;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t c = contexts.add(&item);
        const std::uint32_t s = sessions.add(&item);
        EXPECT_EQ(0x50000000u, c & 0xF0000000u);
        EXPECT_EQ(0x40000000u, s & 0xF0000000u);
        EXPECT_TRUE(given.insert(c).second);
        EXPECT_TRUE(given.insert(s).second);
        EXPECT_EQ(nullptr, sessions.find(c));
        EXPECT_EQ(nullptr, contexts.find(s));
    }

    // The counter ends below the mask's own bits: no handle once the width is used up.
    THandleRegistry<Item> tiny(0x30000000u, 2);
    EXPECT_EQ(0x30000001u, tiny.add(&item));
    EXPECT_EQ(0x30000002u, tiny.add(&item));
    EXPECT_EQ(0x30000003u, tiny.add(&item));
    EXPECT_EQ(0u, tiny.add(&item));
}

} // namespace
