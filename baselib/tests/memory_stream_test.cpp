// Memory and file streams: growth, seeking, reading past the end, range CRCs, running CRC, file
// round trips and the transfer functions.
#include <baselib/TCFileIOStream.h>
#include <baselib/TCMemoryIOStream.h>
#include <baselib/crc32.h>
#include <baselib/file_handles.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using test_files::slurp;
using test_files::spit;

// Checks the in-memory and file streams through their public calls, comparing positions, lengths
// and CRCs with values worked out by hand. The tests share no stream: each builds its own, writes
// or loads data, moves the position and reads back. The CRC tests rest on one known number,
// 0x352441C2, the CRC-32 of "abc". Tests that need a file create it in a temporary folder of their
// own.
TEST(MemoryStream, GrowsByWholeStepsOfTheRequest)
{
    TCMemoryIOStream s(0u);
    EXPECT_EQ(s.bufferPtr(), nullptr);
    const std::vector<uint8_t> bytes(700, 0x5A);
    ASSERT_EQ(s.write(bytes.data(), 100), 100);
    // Room is added in steps of 512 bytes, so the first 100 bytes take one whole step.
    EXPECT_EQ(s.capacity(), 512u);
    ASSERT_EQ(s.write(bytes.data(), 600), 600);
    // The step count comes from the size of the write, not from the shortfall. 600 bytes round up
    // to 1024, although only 188 more were needed for a length of 700.
    EXPECT_EQ(s.capacity(), 512u + 1024u);
    EXPECT_EQ(s.length(), 700u);

    // The data survives each growth.
    std::vector<uint8_t> back(700);
    ASSERT_EQ(s.topSeek(0), 0);
    EXPECT_EQ(s.read(back.data(), 700), 700);
    EXPECT_EQ(back, bytes);

    s.close();
    EXPECT_EQ(s.bufferPtr(), nullptr);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.topSeek(0), -1) << "no buffer after close";
}

TEST(MemoryStream, SeekingAndReading)
{
    TCMemoryIOStream s(0u, 512, 512);
    EXPECT_EQ(s.capacity(), 512u);
    // The position can run ahead of the length; only the write that follows turns 500 + 100 into a
    // length of 600.
    ASSERT_EQ(s.seek(500, 0), 0);
    EXPECT_EQ(s.length(), 0u) << "a target within the capacity moves only the position";
    const std::vector<uint8_t> data(100, 1);
    ASSERT_EQ(s.write(data.data(), 100), 100);
    EXPECT_EQ(s.length(), 600u);
    EXPECT_GE(s.capacity(), 600u);

    // The gap before the written bytes reads as zeros.
    uint8_t b[4] = {9, 9, 9, 9};
    ASSERT_EQ(s.seek(10, 0), 0);
    EXPECT_EQ(s.read(b, 4), 4);
    EXPECT_EQ(b[0] | b[1] | b[2] | b[3], 0);

    // Past the end of the data nothing is read.
    ASSERT_EQ(s.seek(5000, 0), 0);
    EXPECT_EQ(s.read(b, 4), 0);
    EXPECT_EQ(s.seek(-1, 0), -1);
    EXPECT_EQ(s.seek(-10000, 1), -1);

    TCMemoryIOStream ten("0123456789", 10, 0);
    // A negative argument counts back from the end, 10 - 4 = 6, while topSeek(0) goes to the
    // start.
    ASSERT_EQ(ten.topSeek(-4), 0);
    EXPECT_EQ(ten.currPos(), 6);
    char c[8] = {};
    // Eight bytes are asked for but four remain, so the read is cut short. The zero-filled array
    // then ends the text for the string comparison.
    EXPECT_EQ(ten.read(c, 8), 4);
    EXPECT_STREQ(c, "6789");
}

// Shrinking and growing the length again must not bring back the bytes that were cut off.
TEST(MemoryStream, CutBytesDoNotReturn)
{
    TCMemoryIOStream s("secretdata", 10, 0);
    // Cutting to 3 and growing to 10 must leave "sec" and seven zero bytes, not the old tail
    // "retdata".
    ASSERT_EQ(s.chSize(3), 0);
    ASSERT_EQ(s.chSize(10), 0);
    char back[10];
    ASSERT_EQ(s.topSeek(0), 0);
    ASSERT_EQ(s.read(back, 10), 10);
    EXPECT_EQ(std::string(back, 3), "sec");
    EXPECT_EQ(std::string(back + 3, 7), std::string(7, '\0'));
}

TEST(MemoryStream, CountOnlyModeStoresNothing)
{
    TCMemoryIOStream s(kStreamCountOnly);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(s.write("abcd", 4), 4);
    }
    // The length still advances by 1000 * 4 bytes, so this mode can measure an output before room
    // is made for it.
    EXPECT_EQ(s.length(), 4000u);
    EXPECT_EQ(s.bufferPtr(), nullptr);
}

TEST(MemoryStream, RangeAndRunningCrc)
{
    TCMemoryIOStream s(kStreamCrc);
    ASSERT_EQ(s.write("ab", 2), 2);
    ASSERT_EQ(s.write("c", 1), 1);
    EXPECT_EQ(s.getCRC(), 0x352441C2u) << "split writes continue one CRC";
    // An end of 0 stands for the end of the data, so this covers all three bytes.
    EXPECT_EQ(s.countCrc(0, 0), 0x352441C2u);
    EXPECT_EQ(s.currPos(), 3) << "the position is restored";
    EXPECT_EQ(s.getCRC(), 0x352441C2u) << "the range CRC leaves the running CRC alone";
    // A negative end counts back from the end: 3 - 1 = 2 leaves "ab".
    EXPECT_EQ(s.countCrc(0, -1), zCrc32("ab", 2));
    // A range that starts at the end is empty and has CRC 0.
    EXPECT_EQ(s.countCrc(3, 0), 0u);

    std::vector<uint8_t> big(3000);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<uint8_t>(i * 13);
    }
    TCMemoryIOStream m(big.data(), 3000, 0);
    // The second argument is an end position, not a length: 2900 - 100 = 2800 bytes. Taken as a
    // length it would also fit in the 3000 bytes, but give another CRC.
    EXPECT_EQ(m.countCrc(100, 2900), zCrc32(big.data() + 100, 2800));

    TCMemoryIOStream r("abc", 3, kStreamCrc);
    char buf[3];
    // With the CRC flag set, reads feed the running CRC just as writes do.
    ASSERT_EQ(r.read(buf, 3), 3);
    EXPECT_EQ(r.getCRC(), 0x352441C2u);
    r.reset();
    EXPECT_EQ(r.getCRC(), 0u);
}

TEST(MemoryStream, FileRoundTripAndTransferFunctions)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("stream.bin");
    TCMemoryIOStream out(0u);
    for (int i = 0; i < 300; ++i) {
        // The unsigned product wraps modulo 2^32, giving varied words that the read loop can
        // compute again from i alone.
        const uint32_t v = static_cast<uint32_t>(i * 2654435761u);
        ASSERT_EQ(writeMemStrmCbk(&out, &v, 4), 4);
    }
    ASSERT_EQ(out.saveToFile(path.c_str()), 0);
    EXPECT_EQ(slurp(path).size(), 1200u);

    TCMemoryIOStream in("old contents here", 17, 0);
    // Loading replaces the 17 old bytes instead of adding to them, so the length becomes 1200 and
    // not 1217.
    ASSERT_EQ(in.loadFromFile(path.c_str()), 0);
    EXPECT_EQ(in.length(), 1200u);
    ASSERT_EQ(in.topSeek(0), 0);
    for (int i = 0; i < 300; ++i) {
        uint32_t v = 0;
        ASSERT_EQ(readMemStrmCbk(&in, &v, 4), 4);
        EXPECT_EQ(v, static_cast<uint32_t>(i * 2654435761u));
    }
    EXPECT_EQ(in.loadFromFile(dir.file("none").c_str()), -208);
    EXPECT_EQ(in.length(), 1200u) << "a failed load leaves the data";
}

TEST(FileStream, ReadWriteCrcAndClosedState)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("f.bin");
    // A stream without an open file answers each call quietly: transfers move 0 bytes, the length
    // is 0, and seeking, resizing and asking for the position give -1.
    TCFileIOStream closed(dir.file("absent").c_str(), 0x22);
    EXPECT_FALSE(closed.isOpen());
    char b[4];
    EXPECT_EQ(closed.read(b, 4), 0);
    EXPECT_EQ(closed.write("x", 1), 0);
    EXPECT_EQ(closed.seek(0, 0), -1);
    EXPECT_EQ(closed.length(), 0u);
    EXPECT_EQ(closed.chSize(1), -1);
    EXPECT_EQ(closed.topSeek(0), -1);
    EXPECT_EQ(closed.currPos(), -1);

    {
        TCFileIOStream w(path.c_str(), 0x22 | kStreamCrc);
        EXPECT_FALSE(w.isOpen()) << "a missing file is not opened by the constructor";
        ASSERT_EQ(w.create(), 0);
        ASSERT_EQ(w.write("abc", 3), 3);
        EXPECT_EQ(w.fileCRC(), 0x352441C2u);
        const uint32_t crc = 0x352441C2u;
        // The CRC is stored low byte first, as C2 41 24 35, which is the order checkCrc(0) expects
        // at the end of the file.
        const uint8_t tail[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                                 static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
        ASSERT_EQ(w.write(tail, 4), 4);
        w.flush();
        // An argument of 0 compares the last four bytes with the CRC of everything before them.
        // Any other value, as used further down, is compared with the CRC of the whole file.
        EXPECT_TRUE(w.checkCrc(0));
        EXPECT_EQ(w.currPos(), 7) << "the check restores the position";
        EXPECT_EQ(w.countCrc(0, 3), 0x352441C2u);
    }
    TCFileIOStream r(path.c_str(), 0x01);
    ASSERT_TRUE(r.isOpen()) << "an existing file is opened by the constructor";
    EXPECT_EQ(r.length(), 7u);
    EXPECT_TRUE(r.checkCrc(0));
    EXPECT_FALSE(r.checkCrc(0x12345678));
    EXPECT_TRUE(r.checkCrc(zCrc32(slurp(path).data(), 7)));

    // Only "c" becomes "d"; the stored CRC still belongs to "abc", so the two no longer agree.
    spit(path, "abd\xC2\x41\x24\x35");
    ASSERT_EQ(r.open(), 0);
    EXPECT_FALSE(r.checkCrc(0)) << "one changed byte fails the check";
    EXPECT_EQ(r.unlink(), 0);
    EXPECT_FALSE(r.exists());
}

} // namespace
