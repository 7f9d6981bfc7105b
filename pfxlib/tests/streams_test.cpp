// Stream interfaces: little-endian integers, bounded reads into arrays, the byte-array streams'
// ends, and the limited stream's limit.
#include "pfx_test_util.h"

#include <gtest/gtest.h>

namespace {

using pfxtest::hexBytes;
using pfxtest::hexOf;
using tev::CTvByteArray;
using tev::CTvByteArrayInputStream;
using tev::CTvByteArrayOutputStream;

TEST(Streams, LittleEndianIntegers)
{
    const CTvByteArray data = hexBytes("01020304 0506 0102030405060708");
    CTvByteArrayInputStream in(data);
    EXPECT_EQ(in.readUInt32(), 0x04030201u);
    EXPECT_EQ(in.readUInt16(), 0x0605u);
    EXPECT_EQ(in.readUInt64(), 0x0807060504030201ull);
    EXPECT_TRUE(in.atEnd());

    CTvByteArrayOutputStream out;
    out.writeUInt16(0x1234);
    out.writeUInt32(0xA1B2C3D4u);
    out.writeUInt64(0x1122334455667788ull);
    out.writeByte(0xEE);
    EXPECT_EQ(hexOf(out.bytes()), "3412D4C3B2A18877665544332211EE");
    out.reset();
    EXPECT_EQ(out.bytes().length(), 0u);
}

TEST(Streams, EmptyInputIsAtEnd)
{
    const CTvByteArray empty;
    CTvByteArrayInputStream in(empty);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(in.available(), 0u);
    std::uint8_t b = 0;
    EXPECT_EQ(in.read(&b, 1), 0u);
    EXPECT_EQ(pfxtest::thrown<tev::CTvEndOfFileException>([&] { in.readByte(); }), "E:");
    EXPECT_EQ(pfxtest::thrown<tev::CTvEndOfFileException>([&] { in.readUInt32(); }), "E:");
}

TEST(Streams, InputStopsAtTheLengthItWasMadeWith)
{
    CTvByteArray data = hexBytes("0102");
    CTvByteArrayInputStream in(data);
    EXPECT_EQ(in.available(), 2u);
    EXPECT_EQ(in.readByte(), 0x01);
    std::uint8_t buf[8] = {};
    EXPECT_EQ(in.read(buf, 8), 1u);
    EXPECT_EQ(buf[0], 0x02);
    EXPECT_EQ(in.read(buf, 8), 0u);
}

TEST(Streams, ReadIntoLargeClaimFollowsTheData)
{
    // A count far beyond the data (as a damaged length field gives) is served piece by piece and
    // stops where the data ends.
    const CTvByteArray data(std::vector<std::uint8_t>(100000, 0x5A).data(), 100000);
    CTvByteArrayInputStream in(data);
    CTvByteArray into = hexBytes("FFFF");
    EXPECT_EQ(in.readInto(into, 3000000), 100000u);
    EXPECT_EQ(into.length(), 100000u);
    EXPECT_EQ(into.byteAt(99999), 0x5A);
    EXPECT_LT(into.capacity(), 200000u);

    CTvByteArrayInputStream small(data);
    EXPECT_EQ(small.readInto(into, 10), 10u);
    EXPECT_EQ(into.length(), 10u) << "readInto replaces what the array held";
}

TEST(Streams, LimitedStreamDeliversAtMostItsLimit)
{
    const CTvByteArray data = hexBytes("0102030405");
    CTvByteArrayInputStream in(data);
    tev::asn1::CLimitedInputStream limited(&in, 3);
    EXPECT_EQ(limited.available(), 3u);
    EXPECT_EQ(limited.readByte(), 0x01);
    std::uint8_t buf[8] = {};
    EXPECT_EQ(limited.read(buf, 8), 2u);
    EXPECT_TRUE(limited.atEnd());
    EXPECT_EQ(limited.delivered(), 3u);
    EXPECT_EQ(pfxtest::thrown<tev::CTvEndOfFileException>([&] { limited.readByte(); }), "E:");
    EXPECT_EQ(in.readByte(), 0x04) << "the inner stream is left just past the limit";

    // A limit beyond the inner stream ends with the inner stream.
    CTvByteArrayInputStream in2(data);
    tev::asn1::CLimitedInputStream wide(&in2, 100);
    EXPECT_EQ(wide.available(), 5u);
    CTvByteArray all;
    EXPECT_EQ(wide.readInto(all, 100), 5u);
    EXPECT_TRUE(wide.atEnd());
}

// A closed limited stream is at its end with bytes left under its limit: nothing more comes
// through it, while the inner stream stays open where it was. A close that did nothing would let
// the reads go on.
TEST(Streams, ClosedLimitedStreamIsAtItsEnd)
{
    const CTvByteArray data = hexBytes("0102030405");
    CTvByteArrayInputStream in(data);
    tev::asn1::CLimitedInputStream limited(&in, 4);
    EXPECT_EQ(limited.readByte(), 0x01);
    limited.close();
    EXPECT_TRUE(limited.atEnd());
    EXPECT_EQ(limited.available(), 0u);
    EXPECT_EQ(pfxtest::thrown<tev::CTvEndOfFileException>([&] { limited.readByte(); }), "E:");
    EXPECT_EQ(pfxtest::thrown<tev::CTvEndOfFileException>([&] { limited.readUInt16(); }), "E:");
    std::uint8_t buf[4] = {};
    EXPECT_EQ(limited.read(buf, 4), 0u);
    CTvByteArray rest = hexBytes("FF");
    EXPECT_EQ(limited.readInto(rest, 4), 0u);
    EXPECT_EQ(limited.delivered(), 1u);
    EXPECT_FALSE(in.atEnd());
    EXPECT_EQ(in.readByte(), 0x02) << "the inner stream is neither closed nor moved";
}

} // namespace
