// Buffers kept at their enciphered size, their list with its CRC, and hexadecimal texts of items.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkicore/keys/TCEncodedBuff.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TKvoSign.h>

#include "mem_stream.h"

// Round-trips buffers, buffer lists and a signature item through stream callbacks and compares
// sizes and bytes with the originals. Most tests write an object to an in-memory stream, read it
// back into a fresh object, then check content and error codes. The buffer's stream form is a
// four-byte little-endian size followed by the content padded to 8-byte blocks, so the true size
// and the stored length differ. Truncated streams, oversized lengths and a wrong key must produce
// the matching KVO_E code.
TEST(EncodedBuff, StreamFormTakesTheEncipheredSize)
{
    const uint8_t data[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    TCEncodedBuff b(data, 13);
    EXPECT_EQ(13, b.getSize());
    // 13 bytes round up to two 8-byte blocks, so the allocation must hold at least 16 for
    // enciphering in place.
    EXPECT_GE(b.getAllocSize(), 16);
    MemStream s;
    ASSERT_EQ(0u, b.write(MemStream::write, &s));
    EXPECT_EQ(4u + 16u, s.bytes.size());
    TCEncodedBuff back;
    ASSERT_EQ(0u, back.read(MemStream::read, &s));
    // The size field carries 13 and not 16, which is how the reader knows to leave out the three
    // padding bytes.
    EXPECT_EQ(13, back.getSize());
    EXPECT_EQ(0, std::memcmp(back.buffPtr(), data, 13));

    TCSBaseKey target;
    ASSERT_EQ(0u, back.getBuff(target));
    EXPECT_EQ(0, std::memcmp(target.buffPtr(), data, 13));
}

// The stream form pads the content to whole blocks with zeros, never with what a longer content
// left in the buffer (key material among it), however the content became shorter.
TEST(EncodedBuff, PaddingIsZerosAfterAShorterContent)
{
    uint8_t old[16];
    for (int i = 0; i < 16; ++i) {
        // The filler runs from 0xA0 to 0xAF with no zero in it, so any leftover byte shows up in
        // the padding.
        old[i] = static_cast<uint8_t>(0xA0 + i);
    }
    const uint8_t shorter[3] = {1, 2, 3};
    struct Row
    {
        const char* name;
        void (*set)(TCEncodedBuff& b, const uint8_t* data);
        std::vector<uint8_t> content;
    } const rows[] = {
        {"setData", [](TCEncodedBuff& b, const uint8_t* d) { ASSERT_EQ(0u, b.setData(d, 3)); }, {1, 2, 3}},
        {"setBuff",
         [](TCEncodedBuff& b, const uint8_t* d) { ASSERT_EQ(0u, b.setBuff(TCEncodedBuff(d, 3))); },
         {1, 2, 3}},
        {"fromHex", [](TCEncodedBuff& b, const uint8_t*) { ASSERT_EQ(0u, b.fromHex("010203")); }, {1, 2, 3}},
        {"copy",
         [](TCEncodedBuff& b, const uint8_t* d) { ASSERT_EQ(0u, b.copy(TCSBaseKey(d, 3))); },
         {1, 2, 3}},
        {"setSize", [](TCEncodedBuff& b, const uint8_t*) { b.setSize(3); }, {0xA0, 0xA1, 0xA2}},
        {"setSize to a whole block",
         [](TCEncodedBuff& b, const uint8_t*) { b.setSize(8); },
         {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new 16-byte buffer per row keeps one way of shortening from clearing the leftovers for
        // the next.
        TCEncodedBuff b(old, 16);
        // A failed ASSERT inside the row's lambda leaves only that lambda, so the size check below
        // still has to stop the test.
        r.set(b, shorter);
        ASSERT_EQ(static_cast<int>(r.content.size()), b.getSize());
        MemStream s;
        ASSERT_EQ(0u, b.write(MemStream::write, &s));
        // The contents are at most 8 bytes long, so the low byte of the little-endian size is
        // enough and the other three are zero.
        std::vector<uint8_t> expected{static_cast<uint8_t>(r.content.size()), 0, 0, 0};
        expected.insert(expected.end(), r.content.begin(), r.content.end());
        // One block follows the size: three content bytes get five zeros, while the 8-byte row
        // gets no padding.
        expected.resize(4 + 8, 0);
        EXPECT_EQ(s.bytes, expected);
    }

    // Cut shorter while enciphered, the ciphertext of the last block is kept whole.
    TCEncodedBuff enc(old, 12);
    ASSERT_EQ(0u, enc.encode(nullptr, nullptr));
    // 12 bytes occupy two blocks, so the snapshot takes 16 bytes, beyond the logical size.
    const std::vector<uint8_t> cipher(enc.buffPtr(), enc.buffPtr() + 16);
    // 11 still rounds up to 16. Zeroing from byte 11, as is done for plain content, would destroy
    // ciphertext that deciphering the last block needs.
    enc.setSize(11);
    EXPECT_EQ(cipher, std::vector<uint8_t>(enc.buffPtr(), enc.buffPtr() + 16));
}

// The largest multiple of 8 that fits an int is 0x7FFFFFF8, so 0x7FFFFFF9 is the smallest size
// whose rounding overflows and 0x7FFFFFFF the largest.
TEST(EncodedBuff, SizeWhoseEncipheredFormOverflowsIsRefused)
{
    // Sizes this close to the largest int round up past it: a wrapped enciphered size once made
    // the read copy the stream's bytes over the item's 256 reserved bytes.
    for (const uint32_t size : {0x7FFFFFFFu, 0x7FFFFFF9u}) {
        SCOPED_TRACE(size);
        MemStream s;
        s.bytes = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                   static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
        // The 4096 bytes after the size field exceed the 256 reserved ones, so a read that went on
        // to copy would have enough data to overrun them.
        s.bytes.resize(4 + 4096, 0xA5);
        TCEncodedBuff b;
        EXPECT_EQ(KVO_E_READ, b.read(MemStream::read, &s));
        EXPECT_EQ(0, b.getSize());
    }
}

// The list is written while enciphered, so the copy read from the stream stays enciphered after
// the original is deciphered, and can be tried with the wrong key.
TEST(EncodedBuffList, EncipherDecipherAndCrc)
{
    TCEncodedBuffList list;
    const char* texts[] = {"first item", "second, a little longer item", "x"};
    for (const char* t : texts) {
        ASSERT_NE(nullptr, list.addData(t, static_cast<int>(std::strlen(t))));
    }
    TCSBaseKey key;
    ASSERT_TRUE(key.fromPassw("list key"));
    ASSERT_EQ(0u, list.encode(&key, nullptr));
    EXPECT_TRUE(list.isEncoded());
    // Comparing over the text's own length leaves the padding out, so the difference must lie in
    // the content itself.
    EXPECT_NE(0, std::memcmp(list.at(0)->buffPtr(), texts[0], std::strlen(texts[0])));

    MemStream s;
    ASSERT_EQ(0u, list.write(MemStream::write, &s));
    TCEncodedBuffList copy;
    ASSERT_EQ(0u, copy.read(MemStream::read, &s));
    ASSERT_EQ(3, copy.getCount());
    EXPECT_TRUE(copy.isEncoded());

    ASSERT_EQ(0u, list.decode(&key, nullptr));
    EXPECT_FALSE(list.isEncoded());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Deciphering must bring back the exact lengths 10, 28 and 1, not the padded ones.
        ASSERT_EQ(static_cast<int>(std::strlen(texts[i])), list.at(i)->getSize());
        EXPECT_EQ(0, std::memcmp(list.at(i)->buffPtr(), texts[i], std::strlen(texts[i])));
    }

    TCSBaseKey wrong;
    ASSERT_TRUE(wrong.fromPassw("not the list key"));
    // The wrong key is reported as an integrity failure, and the list must still count as
    // enciphered afterwards.
    EXPECT_EQ(KVO_E_INTEGRITY, copy.decode(&wrong, nullptr));
    EXPECT_TRUE(copy.isEncoded());

    MemStream cut;
    // Reading leaves the stream's bytes in place, so its first 20 can serve as a truncated list.
    cut.bytes.assign(s.bytes.begin(), s.bytes.begin() + 20);
    TCEncodedBuffList partial;
    EXPECT_EQ(KVO_E_READ, partial.read(MemStream::read, &cut));
}

// Two uppercase digits per byte with the leading zero kept, so 0x0A gives "0A"; an empty key gives
// an empty string.
TEST(KeyBuffersText, AsHex)
{
    const uint8_t data[3] = {0x0A, 0xBC, 0xFF};
    TCStKey k(data, 3);
    EXPECT_STREQ("0ABCFF", k.asHex().c_str());
    TCStKey empty;
    EXPECT_STREQ("", empty.asHex().c_str());
}

TEST(SignatureItem, StreamFormRoundTripsAndShortReadsFail)
{
    const uint8_t value[42] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                               15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                               29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
    TCSBaseKey bytes(value, 42);
    TKvoSign sig(bytes);
    sig.signer().setInt64(0x1122334455667788ull);
    EXPECT_EQ(TKvoSign::kTag, sig.tag());
    EXPECT_NE(0, sig.date());

    MemStream s;
    ASSERT_EQ(0u, sig.write(MemStream::write, &s));
    // 63 bytes in total, of which 8 match the 64-bit signer identifier and 42 the signature value.
    EXPECT_EQ(11u + 1u + 8u + 1u + 42u, s.bytes.size());

    TKvoSign back;
    ASSERT_EQ(0u, back.read(MemStream::read, &s));
    EXPECT_EQ(sig.date(), back.date());
    EXPECT_EQ(0x1122334455667788ull, back.i64ID());
    ASSERT_EQ(42, back.getSize());
    EXPECT_EQ(0, std::memcmp(back.buffPtr(), value, 42));

    // Counted in the order of the sum above, the cuts fall in the first 11 bytes, in the 8-byte
    // identifier and in the value, so a short read is met at three different stages.
    for (const std::size_t cut : {std::size_t{5}, std::size_t{15}, std::size_t{40}}) {
        SCOPED_TRACE(cut);
        MemStream part;
        part.bytes.assign(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        TKvoSign partial;
        EXPECT_EQ(KVO_E_READ, partial.read(MemStream::read, &part));
    }
    MemStream full;
    // Room for 14 of the 63 bytes makes the write fail partway, and the error has to reach the
    // caller.
    full.limit = 14;
    EXPECT_EQ(KVO_E_WRITE, sig.write(MemStream::write, &full));
}

// Items travel through the service library's memory streams with its transfer functions.
TEST(KeyBuffersStreams, RoundTripThroughAMemoryStream)
{
    const uint8_t value[5] = {9, 8, 7, 6, 5};
    TCSBaseKey key(value, 5);
    TCMemoryIOStream stream;
    ASSERT_EQ(0u, key.write(writeMemStrmCbk, &stream));
    // Rewinds the stream so the read starts at the first byte the write stored.
    ASSERT_EQ(0, stream.seek(0, 0));
    TCSBaseKey back;
    ASSERT_EQ(0u, back.read(readMemStrmCbk, &stream));
    ASSERT_EQ(5, back.getSize());
    EXPECT_EQ(0, std::memcmp(back.buffPtr(), value, 5));
}
