// Byte arrays: copies that share storage stay independent on write, growth follows its rule,
// ordering is by length first, reads past the end fail cleanly, and the CRC is the standard one.
#include "pfx_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

using pfxtest::hexBytes;
using pfxtest::hexOf;
using tev::CTvByteArray;

TEST(ByteArray, CopiesShareUntilOneSideWrites)
{
    const CTvByteArray small = hexBytes("010203");
    CTvByteArray copy = small;
    EXPECT_EQ(copy.data(), small.data()) << "a copy shares the block";
    copy.append(hexBytes("04"));
    EXPECT_EQ(hexOf(small), "010203") << "appending to the copy changed the original";
    EXPECT_EQ(hexOf(copy), "01020304");

    // The same over a heap block, and for every kind of write.
    const CTvByteArray big(std::vector<std::uint8_t>(100, 0x11).data(), 100);
    CTvByteArray reversed = big;
    reversed.mutableData()[0] = 0x22;
    reversed.reverse();
    EXPECT_EQ(big.byteAt(0), 0x11);
    EXPECT_EQ(reversed.byteAt(99), 0x22);

    // A copy that outlives its source must still copy before writing (its flag says shared).
    CTvByteArray survivor;
    {
        const CTvByteArray source = hexBytes("AABB");
        survivor = source;
    }
    survivor.append(hexBytes("CC"));
    EXPECT_EQ(hexOf(survivor), "AABBCC");
}

TEST(ByteArray, AppendToItselfAndClear)
{
    CTvByteArray a = hexBytes("0102");
    a.append(a);
    EXPECT_EQ(hexOf(a), "01020102");
    for (int i = 0; i < 5; ++i) {
        a.append(a);
    }
    EXPECT_EQ(a.length(), 128u);
    a.clear();
    EXPECT_EQ(a.length(), 0u);
    EXPECT_EQ(a.capacity(), 16u) << "a cleared array returns to inline storage";
}

TEST(ByteArray, ReserveGrowthRule)
{
    struct Row
    {
        std::uint32_t want;
        std::uint32_t capacity;
    };
    // n plus one sixteenth, rounded to a multiple of 8; up to 16 bytes stay inline.
    const Row rows[] = {{0, 16}, {16, 16}, {17, 24}, {100, 112}, {1000, 1064}, {4096, 4352}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.want);
        CTvByteArray a;
        a.reserve(r.want);
        EXPECT_EQ(a.capacity(), r.capacity);
    }
    CTvByteArray a = hexBytes("0102");
    a.reserve(40);
    EXPECT_EQ(hexOf(a), "0102") << "growing must keep the contents";
}

TEST(ByteArray, CompareOrdersByLengthFirst)
{
    struct Row
    {
        const char* name;
        const char* a;
        const char* b;
        int expected;
    };
    const Row rows[] = {
        {"shorter is less although its byte is greater", "02", "0101", -1},
        {"empty is less than anything", "", "00", -1},
        {"equal", "A1B2", "A1B2", 0},
        {"bytes compare unsigned", "80", "7F", 1},
        {"first difference decides", "0102", "0201", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hexBytes(r.a).compare(hexBytes(r.b)), r.expected);
        EXPECT_EQ(hexBytes(r.b).compare(hexBytes(r.a)), -r.expected);
    }
}

TEST(ByteArray, ByteAtPastTheEnd)
{
    const CTvByteArray a = hexBytes("0102");
    EXPECT_EQ(a.byteAt(1), 0x02);
    EXPECT_EQ(pfxtest::thrown<tev::CTvEndOfFileException>([&] { a.byteAt(2); }), "E:");
    EXPECT_EQ(pfxtest::thrown<tev::CTvEndOfFileException>([&] { CTvByteArray().byteAt(0); }), "E:");
}

TEST(ByteArray, Crc32)
{
    // The standard check value of CRC-32 (IEEE 802.3).
    EXPECT_EQ(tev::tevCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(tev::tevCrc32("", 0), 0u);
    // Running over two halves equals one pass.
    const CTvByteArray whole = hexBytes("00112233445566778899");
    const CTvByteArray head = hexBytes("0011223344");
    const CTvByteArray tail = hexBytes("5566778899");
    EXPECT_EQ(tail.crc32Update(head.crc32Update(0xFFFFFFFFu)), whole.crc32Update(0xFFFFFFFFu));
    EXPECT_EQ(whole.crc32Update(0xFFFFFFFFu) ^ 0xFFFFFFFFu, tev::tevCrc32(whole.data(), whole.length()));
}

// An array that was moved from is empty for every use, copying and assigning from it included
// (those followed its missing block); the copies are independent empty arrays that take a block of
// their own at their first write. Streams over such arrays see no bytes.
TEST(ByteArray, MovedFromArraysActEmpty)
{
    const auto movedFrom = [](const char* hex) {
        auto source = std::make_unique<CTvByteArray>(hexBytes(hex));
        CTvByteArray taken(std::move(*source));
        EXPECT_EQ(hexOf(taken), hex);
        return source;
    };
    for (const char* hex : {"0102", "00112233445566778899AABBCCDDEEFF0011"}) {
        SCOPED_TRACE(hex);
        const auto from = movedFrom(hex);
        EXPECT_EQ(from->length(), 0u);
        EXPECT_EQ(from->compare(CTvByteArray()), 0);
        EXPECT_EQ(from->crc32Update(0xFFFFFFFFu), 0xFFFFFFFFu);

        CTvByteArray copy(*from);
        EXPECT_EQ(copy.length(), 0u);
        EXPECT_EQ(copy.compare(*from), 0);
        copy.append(hexBytes("AA"));
        EXPECT_EQ(hexOf(copy), "AA");
        EXPECT_EQ(from->length(), 0u) << "writing to the copy reached the moved-from array";

        CTvByteArray assigned = hexBytes("0304");
        assigned = *from;
        EXPECT_EQ(assigned.length(), 0u);
        assigned.append(hexBytes("BB"));
        EXPECT_EQ(hexOf(assigned), "BB");

        auto again = movedFrom(hex);
        *again = *from; // a moved-from array assigned from another, then from itself
        const CTvByteArray& self = *again;
        *again = self;
        EXPECT_EQ(again->length(), 0u);
        again->append(hexBytes("CC"));
        EXPECT_EQ(hexOf(*again), "CC");
        EXPECT_EQ(from->length(), 0u);

        tev::CTvByteArrayInputStream in(*from);
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(pfxtest::thrown<tev::CTvEndOfFileException>([&] { in.readByte(); }), "E:");
    }

    // A byte-array output stream moved from: its bytes read as empty and it takes writes again.
    tev::CTvByteArrayOutputStream first;
    first.write(hexBytes("0102"));
    tev::CTvByteArrayOutputStream second(std::move(first));
    EXPECT_EQ(hexOf(second.bytes()), "0102");
    const CTvByteArray left = first.bytes();
    EXPECT_EQ(left.length(), 0u);
    first.writeByte(0x07);
    EXPECT_EQ(hexOf(first.bytes()), "07");
    EXPECT_EQ(left.length(), 0u);
}

} // namespace
