// S-block byte forms, the S-block item and identifiers.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/asn1.h>

#include <algbridge/algbridge.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/key_defaults.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <testsupport/pattern.h>
#include <testsupport/vectors.h>

#include "mem_stream.h"

namespace {

std::vector<uint8_t> unpackedSblock(uint32_t seed)
{
    std::vector<uint8_t> v = testsupport::pattern(128, seed);
    for (auto& b : v) {
        b &= 0x0F;
    }
    return v;
}

} // namespace

TEST(SblockForms, PackedAndRowPairFormsRoundTrip)
{
    const auto sb = unpackedSblock(11);
    uint8_t packed[64];
    packSblockData(packed, sb.data());
    EXPECT_EQ((sb[0] << 4) | sb[1], packed[0]); // entry 2k high, 2k+1 low
    EXPECT_EQ((sb[126] << 4) | sb[127], packed[63]);
    std::vector<uint8_t> back(128);
    unpackSblockData(packed, back.data());
    EXPECT_EQ(sb, back);

    uint8_t rowpair[64];
    vlm2nki_sblock(rowpair, sb.data());
    EXPECT_EQ((sb[16 + 3] << 4) | sb[3], rowpair[3]); // row 0 low nibble, row 1 high nibble
    EXPECT_EQ((sb[112 + 15] << 4) | sb[96 + 15], rowpair[63]);
    std::vector<uint8_t> again(128);
    nki2vlm_sblock(rowpair, again.data());
    EXPECT_EQ(sb, again);
}

TEST(SblockItem, EmptinessGetSetAndCopy)
{
    TCSBlock sb;
    EXPECT_TRUE(sb.empty());
    EXPECT_EQ(nullptr, sb.get());

    const auto unpacked = unpackedSblock(5);
    sb.set(unpacked.data());
    EXPECT_EQ(64, sb.getSize());
    ASSERT_NE(nullptr, sb.get());
    EXPECT_EQ(0, std::memcmp(sb.get(), unpacked.data(), 128));
    EXPECT_EQ(sb.get(), sb.getUnpacked()); // the cipher is given the unpacked entries
    ASSERT_TRUE(sb.initID());
    EXPECT_TRUE(sb.haseID());
    EXPECT_EQ(8, sb.getID()->getSize());

    TCSBlock idOnly;
    *idOnly.getID() = *sb.getID();
    EXPECT_FALSE(idOnly.empty()); // an identifier alone is not empty

    TCSBlock copy;
    ASSERT_EQ(0u, copy.copy(sb));
    EXPECT_EQ(sb.i64ID(), copy.i64ID());
    EXPECT_EQ(0, std::memcmp(copy.get(), unpacked.data(), 128));

    TCSBaseKey plain(unpacked.data(), 64);
    ASSERT_EQ(0u, copy.copy(plain)); // not an S-block: nothing is taken
    EXPECT_EQ(0, std::memcmp(copy.get(), unpacked.data(), 128));

    MemStream s;
    ASSERT_EQ(0u, sb.write(MemStream::write, &s));
    EXPECT_EQ(1u + 8u + 1u + 64u, s.bytes.size());
    TCSBlock read;
    ASSERT_EQ(0u, read.read(MemStream::read, &s));
    EXPECT_EQ(sb.i64ID(), read.i64ID());
    EXPECT_EQ(0, std::memcmp(read.get(), unpacked.data(), 128));
}

TEST(SblockItem, ShortItemFromAStreamIsNoSblock)
{
    // An S-block item of fewer than 64 bytes (a damaged container) once had its 128 entries
    // unpacked from 64 bytes read past the item's few.
    MemStream s;
    s.bytes = {8, 1, 2, 3, 4, 5, 6, 7, 8, 3, 0xAB, 0xCD, 0xEF};
    TCSBlock sb;
    ASSERT_EQ(0u, sb.read(MemStream::read, &s));
    EXPECT_EQ(3, sb.getSize());
    EXPECT_EQ(nullptr, sb.get());
    EXPECT_EQ(nullptr, sb.getUnpacked());
    uint8_t out[128];
    EXPECT_EQ(nullptr, sb.unpack_to(out));
}

TEST(SblockItem, DefaultSblockObject)
{
    EXPECT_EQ(nullptr, getDefSblockPtr());
    const auto unpacked = unpackedSblock(9);
    setDefSblock(unpacked.data());
    ASSERT_NE(nullptr, getDefSblockPtr());
    EXPECT_EQ(0, std::memcmp(getDefSblockPtr()->get(), unpacked.data(), 128));
    setDefSblock(nullptr);
    EXPECT_EQ(nullptr, getDefSblockPtr());
}

// Entries come from callers as bytes; packing keeps four bits of each, so a larger entry would
// store another S-block than the one given. Refused with the item (and the process default)
// unchanged; a null S-block empties the item instead of ending the process.
TEST(SblockItem, EntriesAboveFifteenAreRefusedAndNullEmpties)
{
    const auto good = unpackedSblock(21);
    struct Row
    {
        const char* name;
        int index;
        uint8_t value;
    };
    const Row rows[] = {
        {"16 in an even entry", 0, 0x10},
        {"17 in an odd entry", 1, 0x11},
        {"0x80 in the last entry", 127, 0x80},
        {"0xFF in the middle", 70, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bad = good;
        bad[static_cast<size_t>(row.index)] = row.value;

        TCSBlock fresh;
        EXPECT_EQ(0xC0800005u, fresh.set(bad.data()));
        EXPECT_TRUE(fresh.empty());

        TCSBlock held;
        ASSERT_EQ(0u, held.set(good.data()));
        EXPECT_EQ(0xC0800005u, held.set(bad.data()));
        ASSERT_NE(nullptr, held.get());
        EXPECT_EQ(0, std::memcmp(held.get(), good.data(), 128));

        setDefSblock(good.data());
        setDefSblock(bad.data());
        ASSERT_NE(nullptr, getDefSblockPtr());
        EXPECT_EQ(0, std::memcmp(getDefSblockPtr()->get(), good.data(), 128));
        setDefSblock(nullptr);
    }

    TCSBlock sb;
    ASSERT_EQ(0u, sb.set(good.data()));
    ASSERT_TRUE(sb.initID());
    EXPECT_EQ(0u, sb.set(nullptr));
    EXPECT_TRUE(sb.empty());
    EXPECT_EQ(nullptr, sb.get());
}

TEST(Identifier, SixtyFourBitValueIsLittleEndian)
{
    TCIdentifier id(static_cast<uint64_t>(0x0102030405060708ull));
    ASSERT_EQ(8, id.getSize());
    const uint8_t expected[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(id.buffPtr(), expected, 8));
    EXPECT_EQ(0x0102030405060708ull, id.getIn64());
}

// The MAC identifier is keyed with the data's own first 32 bytes (zero-padded) and MACs all of it
// under the default S-block; the answers come from an independent model, so a wrong key, S-block,
// padding or byte order of the number fails a row.
TEST(Identifier, MacIdentifierKnownAnswers)
{
    const auto cases = testsupport::readVectors(KVO_TEST_DATA "/key_defaults.vec", "identifier_mac");
    ASSERT_EQ(3u, cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const auto data = c.bytes("Data");
        const auto mac = c.bytes("Mac");
        uint64_t expected = 0;
        for (int i = 7; i >= 0; --i) {
            expected = (expected << 8) | mac[i]; // the MAC's bytes in memory order, least significant first
        }
        TCIdentifier id;
        ASSERT_TRUE(id.asImit(data.data(), static_cast<int>(data.size()), false));
        EXPECT_EQ(expected, id.getIn64());
        EXPECT_EQ(expected, imitID64(data.data(), static_cast<int>(data.size())));
    }
    TCIdentifier random1;
    TCIdentifier random2;
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_TRUE(random1.asImit(data, 4, true));
    ASSERT_TRUE(random2.asImit(data, 4, true));
    EXPECT_NE(random1.getIn64(), random2.getIn64());
}

// A public key's identifier is the GOST 34.311 hash of the DER OCTET STRING around it (long
// lengths included), under the default S-block or the one given; independent answers.
TEST(Identifier, PublicKeyHashKnownAnswers)
{
    const auto cases = testsupport::readVectors(KVO_TEST_DATA "/key_defaults.vec", "public_key_hash");
    ASSERT_EQ(3u, cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const auto key = c.bytes("Key");
        const auto expected = c.bytes("Hash");
        std::vector<uint8_t> sblock;
        if (c.has("Sblock")) {
            sblock = c.bytes("Sblock");
        }
        TCIdentifier id;
        ASSERT_TRUE(id.asG34310Hesh(key.data(), static_cast<int>(key.size()),
                                    sblock.empty() ? nullptr : sblock.data()));
        ASSERT_EQ(32, id.getSize());
        EXPECT_EQ(testsupport::toHex(expected), testsupport::toHex(id.buffPtr(), 32));
    }
}

// Identifiers taken from and given back as OCTET STRING values keep their bytes exactly; a
// missing string makes an empty identifier rather than a read through null.
TEST(Identifier, OctetStringForms)
{
    const unsigned char bytes[] = {0x10, 0x00, 0xFF, 0x7E, 0x01};
    const TCASN1OctetString os(bytes, sizeof bytes);
    const TCIdentifier fromValue(os);
    ASSERT_EQ(static_cast<int>(sizeof bytes), fromValue.getSize());
    EXPECT_EQ(0, std::memcmp(bytes, fromValue.buffPtr(), sizeof bytes));

    ASN1_OCTET_STRING* raw = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(raw, bytes, sizeof bytes);
    const TCIdentifier fromRaw(raw);
    ASN1_OCTET_STRING_free(raw);
    EXPECT_EQ(0, std::memcmp(bytes, fromRaw.buffPtr(), sizeof bytes));
    EXPECT_EQ(0, TCIdentifier(static_cast<const ASN1_STRING*>(nullptr)).getSize());

    const TCASN1OctetString back = fromRaw.get();
    ASSERT_EQ(static_cast<int>(sizeof bytes), back.getLength());
    EXPECT_EQ(0, std::memcmp(bytes, back.getData(), sizeof bytes));

    TCIdentifier other(uint64_t{42});
    other.set(os);
    EXPECT_EQ(static_cast<int>(sizeof bytes), other.getSize());
    EXPECT_EQ(0, std::memcmp(bytes, other.buffPtr(), sizeof bytes));
}
