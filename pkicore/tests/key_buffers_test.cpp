// Key-material buffers: sizes, stream forms, encipherment, MACs and key derivation.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/TCString.h>
#include <baselib/status_codes.h>
#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/key_defaults.h>
#include <pkicore/objects/TCSBaseBuff.h>
#include <testsupport/pattern.h>

#include "mem_stream.h"

namespace {

// The seed keeps inputs apart: KeyDerivationAndXor uses 77 for its second operand, so the two keys
// it combines are not made from the same seed.
std::vector<uint8_t> pattern(std::size_t n, uint32_t seed = 3)
{
    return testsupport::pattern(n, seed);
}

// Takes getSize() bytes, which is the plain size even while an item is enciphered. For an encoded
// item of 21 bytes this leaves out the last 3 of its 24 ciphertext bytes, so tests that compare
// whole ciphertexts either use sizes that are multiples of 8 or compare through buffPtr().
std::vector<uint8_t> contents(const TCSBaseBuff& b)
{
    return std::vector<uint8_t>(b.buffPtr(), b.buffPtr() + b.getSize());
}

} // namespace

// Blocks are 8 bytes, so 21 gives 24. 0x7FFFFFF8 is the largest multiple of 8 an int can hold; one
// byte more would need 0x80000000, which is why -1 starts there.
TEST(EncodedSize, RoundsUpToWholeBlocks)
{
    // The last rows would round past the largest int: -1, never a wrapped negative size.
    const int rows[][2] = {{0, 0},           {1, 8},          {7, 8},   {8, 8},
                           {9, 16},          {16, 16},        {21, 24}, {0x7FFFFFF8, 0x7FFFFFF8},
                           {0x7FFFFFF9, -1}, {0x7FFFFFFF, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0]);
        EXPECT_EQ(r[1], calcEncodedSize(r[0]));
    }
}

TEST(KeyBuffers, SizesAndLongSizeFlag)
{
    // setSize() cuts an oversized request down to the 256 bytes this class can hold, and the long
    // size flag stays off even at that limit.
    TCStKey st;
    st.setSize(300);
    EXPECT_EQ(256, st.getSize());
    EXPECT_FALSE(st.checkFlags(KVO_BUFF_LONG_SIZE));

    TCDynBuff dyn;
    dyn.setSize(300);
    EXPECT_EQ(300, dyn.getSize());
    EXPECT_GE(dyn.getAllocSize(), 300);
    EXPECT_TRUE(dyn.checkFlags(KVO_BUFF_LONG_SIZE));

    // Unlike setSize(), setData() does not cut: 257 bytes are refused with a status, so a caller
    // cannot lose the end of its key unnoticed.
    TCStKey big;
    const auto data = pattern(257);
    EXPECT_EQ(KVO_E_BUFFER_TOO_SMALL, big.setData(data.data(), 257));

    TCDynBuff hex;
    // With an odd number of digits the size rounds up, and the lone last digit C gives a zero
    // byte, neither 0xC0 nor 0x0C.
    ASSERT_EQ(0u, hex.fromHex("ABC"));
    EXPECT_EQ(2, hex.getSize());
    EXPECT_EQ(0xAB, hex.buffPtr()[0]);
    EXPECT_EQ(0x00, hex.buffPtr()[1]);
}

// An encoded item writes its plain size, then the whole enciphered run, and reads back equal.
TEST(KeyBuffers, EncodedItemStreamForm)
{
    // 21 is not a multiple of 8, so the plain size (21) and the enciphered run (24) differ and a
    // mix-up of the two shows.
    const auto data = pattern(21);
    TCSBaseKey item(data.data(), 21);
    ASSERT_EQ(0u, item.encode(nullptr, nullptr));
    ASSERT_TRUE(item.encoded());
    MemStream s;
    ASSERT_EQ(0u, item.write(MemStream::write, &s));
    ASSERT_EQ(1u + 24u, s.bytes.size());
    EXPECT_EQ(21, s.bytes[0]);

    TCSBaseKey back;
    back.setFlags(KVO_BUFF_ENCODED, true); // the flag travels ahead of the item
    // The stream says 21 but carries 24 bytes of body. Nothing in it marks the item as enciphered,
    // so the flag has to be set before this call.
    ASSERT_EQ(0u, back.read(MemStream::read, &s));
    EXPECT_EQ(21, back.getSize());
    ASSERT_EQ(0u, back.decode(nullptr, nullptr));
    EXPECT_EQ(data, contents(back));

    TCDynBuff dyn;
    ASSERT_EQ(0u, dyn.setData(data.data(), 21));
    ASSERT_EQ(0u, dyn.encode(nullptr, nullptr)); // storage grows to the enciphered size
    MemStream d;
    ASSERT_EQ(0u, dyn.write(MemStream::write, &d));
    // This class writes a four-byte size even for a short item, so the total is 28 bytes against
    // 25 for the TCSBaseKey above.
    EXPECT_EQ(4u + 24u, d.bytes.size());
}

TEST(KeyBuffers, SizePrefixForms)
{
    const auto data = pattern(300);
    // At 300 bytes the constructor turns the long size flag on by itself, which selects the
    // four-byte prefix. The reader cannot tell the two prefix forms apart from the stream, so it
    // gets the same flag before read().
    TCSBaseKey longKey(data.data(), 300);
    EXPECT_TRUE(longKey.checkFlags(KVO_BUFF_LONG_SIZE));
    MemStream s;
    ASSERT_EQ(0u, longKey.write(MemStream::write, &s));
    EXPECT_EQ(4u + 300u, s.bytes.size());
    TCSBaseKey back;
    back.setFlags(KVO_BUFF_LONG_SIZE, true);
    ASSERT_EQ(0u, back.read(MemStream::read, &s));
    EXPECT_EQ(data, contents(back));

    TCSBaseKey shortKey(data.data(), 40);
    MemStream t;
    ASSERT_EQ(0u, shortKey.write(MemStream::write, &t));
    EXPECT_EQ(1u + 40u, t.bytes.size());

    TCStKey st(data.data(), 8);
    MemStream u;
    ASSERT_EQ(0u, st.write(MemStream::write, &u));
    EXPECT_EQ(1u + 8u, u.bytes.size());
}

// However a key gets 256 bytes or more, it carries the long size and its stream form reads back
// (a one-byte prefix would bring 300 bytes back as 44). A smaller key keeps the form it came
// with, as stored files hold it.
TEST(KeyBuffers, LongSizeFollowsTheSizeOnEveryRoute)
{
    // Each row fills an empty key by one route. The lambdas capture nothing, so they convert to
    // the plain function pointer, and everything they need comes in through the parameters.
    struct Row
    {
        const char* name;
        int size;
        void (*fill)(TCSBaseKey& key, const std::vector<uint8_t>& data);
        bool longSize;
    } const rows[] = {
        {"setData", 300,
         [](TCSBaseKey& k, const std::vector<uint8_t>& d) { ASSERT_EQ(0u, k.setData(d.data(), 300)); }, true},
        {"copy of a plain buffer", 300,
         [](TCSBaseKey& k, const std::vector<uint8_t>& d) {
             TCDynBuff plain;
             ASSERT_EQ(0u, plain.setData(d.data(), 300));
             ASSERT_EQ(0u, k.copy(plain));
         },
         true},
        {"copy of a plain buffer of 256 bytes", 256,
         [](TCSBaseKey& k, const std::vector<uint8_t>& d) {
             TCDynBuff plain;
             // 256 is the first size that one byte cannot hold, so it checks the exact edge of the
             // rule.
             ASSERT_EQ(0u, plain.setData(d.data(), 256));
             ASSERT_EQ(0u, k.copy(plain));
         },
         true},
        {"assignment of a key whose flag was taken off", 300,
         [](TCSBaseKey& k, const std::vector<uint8_t>& d) {
             TCSBaseKey other(d.data(), 300);
             // The source now has 300 bytes and no flag. The assigned key must therefore work the
             // flag out from the size, as copying the source's flags alone would leave it off.
             other.setFlags(KVO_BUFF_LONG_SIZE, false);
             k = other;
         },
         true},
        {"fromHex", 300,
         [](TCSBaseKey& k, const std::vector<uint8_t>& d) {
             TCString hex;
             // The hex text carries two digits for each byte, 600 for these 300, and the key's
             // size must come from the decoded bytes.
             hex.assignBuffer(d.data(), 300);
             ASSERT_EQ(0u, k.fromHex(hex.c_str()));
         },
         true},
        {"copy of a short plain buffer", 40,
         [](TCSBaseKey& k, const std::vector<uint8_t>& d) {
             TCDynBuff plain;
             ASSERT_EQ(0u, plain.setData(d.data(), 40));
             ASSERT_EQ(0u, k.copy(plain));
         },
         false},
        {"copy of a short key with the long size", 40,
         [](TCSBaseKey& k, const std::vector<uint8_t>& d) {
             TCSBaseKey other(d.data(), 40);
             // The flag is forced on for a size that does not need it. The copy has to keep it, so
             // these 40 bytes are written as 4 + 40.
             other.setFlags(KVO_BUFF_LONG_SIZE, true);
             ASSERT_EQ(0u, k.copy(other));
         },
         true},
    };
    const auto data = pattern(300);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TCSBaseKey key;
        r.fill(key, data);
        // A failed ASSERT inside a row's lambda returns only from that lambda. This check then
        // stops the test before a half-filled key is written and read back.
        ASSERT_EQ(r.size, key.getSize());
        EXPECT_EQ(r.longSize, key.checkFlags(KVO_BUFF_LONG_SIZE));
        MemStream s;
        ASSERT_EQ(0u, key.write(MemStream::write, &s));
        // For example, 300 bytes with the long size make 304, and 40 bytes without it make 41.
        EXPECT_EQ((r.longSize ? 4u : 1u) + static_cast<unsigned>(r.size), s.bytes.size());
        TCSBaseKey back;
        back.setFlags(KVO_BUFF_LONG_SIZE, key.checkFlags(KVO_BUFF_LONG_SIZE)); // travels ahead
        ASSERT_EQ(0u, back.read(MemStream::read, &s));
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + r.size), contents(back));
    }

    // A long key made to drop its flag is not written with a prefix that reads back as another size.
    TCSBaseKey cut(data.data(), 300);
    cut.setFlags(KVO_BUFF_LONG_SIZE, false);
    MemStream s;
    EXPECT_EQ(KVO_E_WRITE, cut.write(MemStream::write, &s));
}

// Short and malformed input: a clear status, nothing half-read left behind.
TEST(KeyBuffers, ShortAndHostileReads)
{
    // An expected status of 0 does not mean success here: it marks a row where any error status
    // will do.
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        KvoStatus expected;
    };
    // The size is four bytes, low byte first. {0x05, 0, 0, 0} announces 5 bytes of which 2 follow,
    // four 0xFF bytes are -1, and the last row announces 0x7FFFFFF0 bytes with none behind it.
    const Row rows[] = {
        {"no size at all", {}, KVO_E_READ},
        {"short size", {0x05, 0x00}, KVO_E_READ},
        {"short body", {0x05, 0x00, 0x00, 0x00, 1, 2}, KVO_E_READ},
        {"negative size", {0xFF, 0xFF, 0xFF, 0xFF}, KVO_E_READ},
        {"huge size, no body", {0xF0, 0xFF, 0xFF, 0x7F}, 0}, // either status, never a crash
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCDynBuff b;
        MemStream s;
        s.bytes = r.bytes;
        const KvoStatus st = b.read(MemStream::read, &s);
        if (r.expected != 0) {
            EXPECT_EQ(r.expected, st);
        } else {
            // Failure statuses have the severity in their top bits, so any value from
            // kSeverityError up counts as a failure.
            EXPECT_GE(st, bxl::kSeverityError);
        }
        // A failed read must leave the size at 0 even when part of the body had arrived.
        EXPECT_EQ(0, b.getSize());
    }
    TCStKey st;
    MemStream neg;
    // As a signed byte 0x80 is -128, so it is refused as a negative size and not taken as 128.
    neg.bytes = {0x80, 1, 2, 3};
    EXPECT_EQ(KVO_E_READ, st.read(MemStream::read, &neg)); // one-byte size read as signed
    EXPECT_EQ(0, st.getSize());

    // The vector from pattern() ends with this statement, so the key has to hold its own copy of
    // the 16 bytes for the write below.
    TCSBaseKey k(pattern(16).data(), 16);
    MemStream full;
    // The item needs 1 + 16 bytes of stream, well past this limit, and the sink's failure must
    // come back as a write status.
    full.limit = 5;
    EXPECT_EQ(KVO_E_WRITE, k.write(MemStream::write, &full));
}

TEST(KeyBuffers, EncodeDecodeRecode)
{
    // 32 bytes are four whole blocks, so contents() covers the complete ciphertext in the
    // comparisons below.
    const auto data = pattern(32);
    TCSBaseKey item(data.data(), 32);
    ASSERT_EQ(0u, item.encode(nullptr, nullptr));
    const auto cipher = contents(item);
    EXPECT_NE(data, cipher);
    ASSERT_EQ(0u, item.encode(nullptr, nullptr)); // already encoded: nothing happens
    EXPECT_EQ(cipher, contents(item));
    ASSERT_EQ(0u, item.decode(nullptr, nullptr));
    EXPECT_EQ(data, contents(item));
    // The same plain bytes under the same key give the same ciphertext again, so encipherment adds
    // nothing random.
    ASSERT_EQ(0u, item.encode(nullptr, nullptr));
    EXPECT_EQ(cipher, contents(item));

    TCSBaseKey other;
    ASSERT_TRUE(other.fromPassw("other"));
    // The null first key stands for the default one the item was enciphered with. The item stays
    // encoded, now under the other key, which the decode() below confirms.
    ASSERT_EQ(0u, item.recode(nullptr, &other, nullptr));
    EXPECT_NE(cipher, contents(item));
    ASSERT_EQ(0u, item.decode(&other, nullptr));
    EXPECT_EQ(data, contents(item));

    TCDynBuff tooShortKey(8);
    // An 8-byte key cannot be used to encipher. The refusal must not set the encoded flag, or a
    // later decode() would scramble plain data.
    tooShortKey.setData(data.data(), 8);
    EXPECT_EQ(KVO_E_ENCRYPT, item.encode(&tooShortKey, nullptr));
    EXPECT_FALSE(item.encoded());
}

// The MAC of an item covers its stream form and ignores the start value: item MACs are not
// chained (stored containers depend on that).
TEST(KeyBuffers, ItemMac)
{
    TCSBaseKey emptyItem;
    uint8_t start[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    uint8_t mac[8];
    std::memcpy(mac, start, 8);
    // An empty item adds nothing: the caller's buffer comes back as the result with its start
    // bytes unchanged.
    EXPECT_EQ(mac, emptyItem.makeHash(mac, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(mac, start, 8));

    const auto data = pattern(20);
    TCSBaseKey item(data.data(), 20);
    uint8_t fromZero[8] = {};
    ASSERT_NE(nullptr, item.makeHash(fromZero, nullptr, nullptr));
    uint8_t fromOther[8];
    std::memcpy(fromOther, start, 8);
    ASSERT_NE(nullptr, item.makeHash(fromOther, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(fromZero, fromOther, 8));

    // The value itself is checked against an independent answer with the format constants.
    std::vector<uint8_t> stream = {20};
    // The item's stream form is rebuilt by hand, a size byte of 20 and then the 20 data bytes. The
    // MAC is made over these 21 bytes with dmmKey(), the default that a null key selects.
    stream.insert(stream.end(), data.begin(), data.end());
    TCNSImitMaker m(dmmKey(), nullptr, nullptr);
    ASSERT_EQ(0u, m.update(stream.data(), static_cast<unsigned>(stream.size())));
    uint8_t expected[8];
    ASSERT_EQ(0u, m.get(expected));
    EXPECT_EQ(0, std::memcmp(expected, fromZero, 8));
}

TEST(KeyBuffers, KeyDerivationAndXor)
{
    TCSBaseKey a;
    TCSBaseKey b;
    // A null password means the default one. The comparison uses the built-in text, so it holds
    // only while no password setting replaces it.
    ASSERT_TRUE(a.fromPassw(nullptr));
    ASSERT_TRUE(b.fromPassw("906150738"));
    EXPECT_EQ(contents(a), contents(b));
    EXPECT_EQ(32, a.getSize());
    // The text constructor derives a key from the password, as fromPassw() does, and does not
    // store the characters as key bytes.
    TCSBaseKey c("906150738");
    EXPECT_EQ(contents(a), contents(c));

    TCSBaseKey none;
    // No data is still valid input and gives a full 32-byte key.
    ASSERT_TRUE(none.fromData(nullptr, 0));
    EXPECT_EQ(32, none.getSize());

    const auto k32 = pattern(32);
    const auto k8 = pattern(8, 77);
    TCSBaseKey big(k32.data(), 32);
    TCSBaseKey small(k8.data(), 8);
    // The shorter operand is not repeated: bytes 0 to 7 are combined, and bytes 8 to 31 come
    // unchanged from the longer key.
    const TCSBaseKey x = big ^ small;
    ASSERT_EQ(32, x.getSize());
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(i < 8 ? (k32[i] ^ k8[i]) : k32[i], x.buffPtr()[i]) << i;
    }

    TCSBaseKey g;
    // With false, generate() fills only an empty key; with true it replaces the present one.
    ASSERT_EQ(0u, g.generate(false));
    const auto first = contents(g);
    EXPECT_EQ(32u, first.size());
    ASSERT_EQ(0u, g.generate(false)); // kept
    EXPECT_EQ(first, contents(g));
    ASSERT_EQ(0u, g.generate(true));
    EXPECT_NE(first, contents(g));
}

TEST(KeyBuffers, CopyCompareAndDefaults)
{
    const auto data = pattern(21);
    TCSBaseKey item(data.data(), 21);
    ASSERT_EQ(0u, item.encode(nullptr, nullptr));
    TCDynBuff copy;
    ASSERT_EQ(0u, copy.copy(item));
    // The copy holds the whole ciphertext but keeps the item's size, so it deciphers to the item.
    EXPECT_EQ(21, copy.getSize());
    EXPECT_EQ(24, copy.getFileSize());
    EXPECT_TRUE(copy.encoded());
    // This compares 24 bytes, past getSize(), because the last block cannot be deciphered unless
    // all of it was copied.
    EXPECT_EQ(0, std::memcmp(item.buffPtr(), copy.buffPtr(), 24));
    ASSERT_EQ(0u, copy.decode(nullptr, nullptr));
    EXPECT_EQ(data, contents(copy));

    // The first key is a prefix of the second, and the shorter one sorts first.
    TCStKey a(data.data(), 4);
    TCStKey b(data.data(), 5);
    EXPECT_LT(a.compare(b), 0);
    TCStKey c(data.data(), 4);
    EXPECT_TRUE(a == c);

    ASSERT_NE(nullptr, getDefKeyPtr());
    EXPECT_EQ(0, std::memcmp(getDefKeyPtr()->buffPtr(), dmmKey(), 32));
    EXPECT_EQ(32, getDefKeyPtr()->getSize());
    // There is no default S-block object: callers get null, the same value the tests pass for the
    // S-block.
    EXPECT_EQ(nullptr, getDefSblockPtr());
}

TEST(GostKey, FromBaseKeyAndIdentifier)
{
    const auto k32 = pattern(32);
    TCSBaseKey base(k32.data(), 32);
    TKvoGostKey g;
    ASSERT_EQ(0u, g.fromBaseKey(base));
    EXPECT_EQ(0, std::memcmp(g.key, k32.data(), 32));
    EXPECT_TRUE(g.idLow != 0 || g.idHigh != 0);

    // A base key of 20 bytes cannot fill the 32-byte key directly, so fromBaseKey() derives it as
    // fromData() would. The 32-byte key above was taken over as it stands.
    TCSBaseKey longer(k32.data(), 20);
    TKvoGostKey h;
    ASSERT_EQ(0u, h.fromBaseKey(longer));
    TCSBaseKey hashed;
    ASSERT_TRUE(hashed.fromData(k32.data(), 20));
    EXPECT_EQ(0, std::memcmp(h.key, hashed.buffPtr(), 32));

    TCSBaseKey out;
    g.toBaseKey(out);
    EXPECT_EQ(k32, contents(out));
    const uint32_t lo = g.idLow;
    // The key is already filled, so generate(false) must keep it together with its identifier.
    ASSERT_EQ(0u, g.generate(false));
    EXPECT_EQ(lo, g.idLow);
}
