// Container item lists: every key and S-block list type round-trips byte-exact, lists of types
// without an item class refuse to read, certificate and request items refuse DER that does not
// decode, reads that fail leave the list as it was, lookups, enumerations, encipherment, one MAC
// over all items, copies, and the certificate item's data.
#include <pkicore/keys/TCSBaseKeysList.h>

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/TCX509ObjBuffer.h>

#include "mem_stream.h"

namespace {

// The sum wraps at 256, so each seed gives a run of rising bytes from its own start. Seed 102
// gives 3162, which is 90 modulo 256, and the run goes 90, 91, 92.
std::vector<uint8_t> bytesOf(int n, uint8_t seed)
{
    std::vector<uint8_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<std::size_t>(i)] = static_cast<uint8_t>(seed * 31 + i);
    }
    return v;
}

// One seed fixes everything: the data come from the seed, the identifier from seed + 100, and the
// type is the seed itself. The tests rely on this to find a key by identifier or type. The list it
// is inserted into takes the object over.
TCPrivateKey* makeKey(uint8_t seed)
{
    auto* key = new TCPrivateKey(0);
    TCBaseDomainPars pars;
    pars.setAlgWord(0x180);
    key->setDomainPars(&pars, false);
    key->setData(bytesOf(32, seed).data(), 32);
    key->getID()->setData(bytesOf(8, static_cast<uint8_t>(seed + 100)).data(), 8);
    key->setType(seed);
    return key;
}

TCSBlock* makeSBlock(uint8_t seed)
{
    uint8_t entries[128];
    for (int i = 0; i < 128; ++i) {
        // The mask keeps entries within 0 to 15, and each run of 16 holds every value once. The
        // seed only shifts the run: seed 1 starts 1, 2, 3 and ends 15, 0.
        entries[i] = static_cast<uint8_t>((i + seed) & 0x0F);
    }
    auto* sb = new TCSBlock();
    sb->set(entries);
    sb->initID();
    return sb;
}

// The item class has to match the list type, so S-block lists get S-blocks and the others get
// private keys. The item at index i is made from seed i + 1.
void fill(TCSBaseKeysList& list, int n)
{
    for (int i = 0; i < n; ++i) {
        if (list.getType() == KVO_LIST_SBLOCKS) {
            list.insert(makeSBlock(static_cast<uint8_t>(i + 1)));
        } else {
            list.insert(makeKey(static_cast<uint8_t>(i + 1)));
        }
    }
}

std::vector<uint8_t> streamOf(const TCSBaseKeysList& list)
{
    MemStream s;
    EXPECT_EQ(0u, list.write(&MemStream::write, &s));
    return s.bytes;
}

// Item creator for types the list has no class for. It returns a new object on each call, which
// the reading list then owns.
TCSBaseBuff* makeDyn(int, void*)
{
    return new TCDynBuff();
}

TEST(KeysList, EveryItemTypeRoundTripsByteExact)
{
    for (uint8_t type :
         {KVO_LIST_NEW_KEYS, KVO_LIST_KEYS, KVO_LIST_SBLOCKS, KVO_LIST_STORAGE_KEYS, KVO_LIST_PREV_KA_KEYS}) {
        SCOPED_TRACE(static_cast<int>(type));
        // The type sits in the low bits of the first byte. The extra 0x30 checks that the upper
        // bits also survive writing and reading.
        TCSBaseKeysList list(static_cast<uint8_t>(0x30 | type));
        fill(list, 3);
        const auto bytes = streamOf(list);
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(0x30 | type, bytes[0]);
        // The count takes two bytes after the type byte, low byte first, so three items give 03
        // 00.
        EXPECT_EQ(3, bytes[1] | (bytes[2] << 8));
        TCSBaseKeysList back;
        MemStream s;
        s.bytes = bytes;
        ASSERT_EQ(0u, back.read(&MemStream::read, &s));
        // The read must stop exactly at the end of the list, as whatever follows in a container
        // starts there.
        EXPECT_EQ(bytes.size(), s.pos);
        EXPECT_EQ(0x30 | type, back.typeByte());
        ASSERT_EQ(3, back.getCount());
        EXPECT_EQ(bytes, streamOf(back));
    }
    // Types without an item class of their own take the creator's items.
    TCSBaseKeysList ext(9);
    ext.setExtCerator(&makeDyn, nullptr);
    auto* item = new TCDynBuff();
    item->setData("abc", 3);
    ext.insert(item);
    const auto bytes = streamOf(ext);
    TCSBaseKeysList back(9);
    // The creator is not part of the stream, so the reading list needs its own before read();
    // without one, type 9 is refused.
    back.setExtCerator(&makeDyn, nullptr);
    MemStream s;
    s.bytes = bytes;
    ASSERT_EQ(0u, back.read(&MemStream::read, &s));
    EXPECT_EQ(bytes, streamOf(back));
    // An empty list writes nothing.
    EXPECT_TRUE(streamOf(TCSBaseKeysList(2)).empty());
}

TEST(KeysList, ReadsThatFailLeaveTheListAsItWas)
{
    TCSBaseKeysList keys(KVO_LIST_KEYS);
    fill(keys, 2);
    // A valid stream, from which one row below drops the last byte so that the failure comes only
    // in the final item.
    const auto good = streamOf(keys);
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        KvoStatus expected;
    };
    const Row rows[] = {
        {"nothing", {}, 0xC0800002u},
        {"type byte only", {0x02}, 0xC0800002u},
        {"count cut", {0x02, 0x01}, 0xC0800002u},
        {"count past the items", {0x02, 0xFF, 0xFF, 0x00, 0x01, 0xAA}, 0xC0800002u},
        {"last item cut", {good.begin(), good.end() - 1}, 0xC0800002u},
        {"type 9 without a creator", {0x09, 0x01, 0x00, 0x00}, 0xC0800011u},
        {"type 0 without a creator", {0x00, 0x01, 0x00, 0x00}, 0xC0800011u},
        {"certificates: empty DER", {0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0xC080000Du},
        {"requests: empty DER", {0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0xC080000Du},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The target starts with an item of its own. If a failing read had already taken over the
        // type or cleared the items, the two streams would differ.
        TCSBaseKeysList list(KVO_LIST_SBLOCKS);
        fill(list, 1);
        const auto before = streamOf(list);
        MemStream s;
        s.bytes = row.bytes;
        EXPECT_EQ(row.expected, list.read(&MemStream::read, &s));
        EXPECT_EQ(before, streamOf(list));
    }
}

TEST(KeysList, WritesRefuseMoreItemsThanTheCountCarries)
{
    TCSBaseKeysList list(9);
    // 0x10000 is one more than the two-byte count can carry, and it would wrap to 0.
    for (int i = 0; i < 0x10000; ++i) {
        list.insert(new TCDynBuff());
    }
    MemStream s;
    EXPECT_EQ(0xC0800003u, list.write(&MemStream::write, &s));
    EXPECT_TRUE(s.bytes.empty());
    list.deleteBuffAt(0);
    EXPECT_EQ(0u, list.write(&MemStream::write, &s));
    // Each empty buffer writes just its four-byte size, so 65535 items and the 3-byte header make
    // 262143 bytes. The refused write before it must have left the stream empty for this to hold.
    EXPECT_EQ(3u + 0xFFFF * 4, s.bytes.size());
}

// A nonzero return stops the enumeration and becomes its result. Keys made by fill() have types 1,
// 2, 3, so the walk ends at the second call.
int stopAtType2(void* user, TCPrivateKey* key)
{
    ++*static_cast<int*>(user);
    return key != nullptr && key->getType() == 2 ? 1 : 0;
}

// Counts items that are not private keys: the enumeration passes null for them and does not skip
// them.
int countNulls(void* user, TCPrivateKey* key)
{
    if (key == nullptr) {
        ++*static_cast<int*>(user);
    }
    return 0;
}

int sumSizes(void* user, const void*, int size, const __Kvo_CDSTUBigNum* id)
{
    *static_cast<int*>(user) += size + id->length;
    return 0;
}

TEST(KeysList, LookupsAndEnumerations)
{
    TCSBaseKeysList keys(KVO_LIST_KEYS);
    fill(keys, 3);
    // 102 is 2 + 100, the identifier seed of the second key, hence index 1.
    TCIdentifier id(bytesOf(8, 102).data(), 8);
    EXPECT_EQ(1, keys.indexById(id));
    EXPECT_EQ(keys.at(1), keys.findById(id));
    // Seed 1 made the first key's data, not its identifier; the identifiers use seeds 101 to 103.
    EXPECT_EQ(-1, keys.indexById(TCIdentifier(bytesOf(8, 1).data(), 8)));
    EXPECT_EQ(nullptr, keys.atGet(3));
    EXPECT_EQ(nullptr, keys.atGet(-1));
    EXPECT_NE(nullptr, keys.asPrivateKey(0));
    EXPECT_EQ(nullptr, keys.asSblock(0));
    int calls = 0;
    EXPECT_EQ(1, keys.enumeratePKeys(&calls, &stopAtType2));
    EXPECT_EQ(2, calls);
    int total = 0;
    // A walk that no callback stops returns -1. Here it visits three items of 32 data bytes and 8
    // identifier bytes, 120 in total.
    EXPECT_EQ(-1, keys.enumerate(&total, &sumSizes));
    EXPECT_EQ(3 * (32 + 8), total);

    TCSBaseKeysList sblocks(KVO_LIST_SBLOCKS);
    fill(sblocks, 2);
    EXPECT_NE(nullptr, sblocks.asSblock(1));
    EXPECT_EQ(nullptr, sblocks.asPrivateKey(1));
    int nulls = 0;
    EXPECT_EQ(-1, sblocks.enumeratePKeys(&nulls, &countNulls));
    EXPECT_EQ(2, nulls);

    keys.deleteBuffAt(1);
    EXPECT_EQ(2, keys.getCount());
    EXPECT_EQ(-1, keys.indexById(id));
    keys.setType(5);
    EXPECT_EQ(5, keys.getType());
}

TEST(KeysList, EncipheringAndOneMacOverAllItems)
{
    TCSBaseKeysList keys(KVO_LIST_KEYS);
    fill(keys, 3);
    // Taken while the items are plain, so the comparison after encode(), recode() and decode()
    // shows that the contents came back unchanged.
    const uint32_t crc = keys.crc32(1);
    uint8_t mac1[8] = {};
    ASSERT_NE(nullptr, keys.makeHash(mac1, nullptr, nullptr));

    // Every item counts: a change in the first one changes the MAC.
    TCSBaseKeysList other(KVO_LIST_KEYS);
    fill(other, 3);
    // The first item is changed on purpose. An item's own makeHash() ignores the start value, so
    // running it item by item would leave only the last item's MAC and miss this change.
    other.at(0)->buffPtr()[0] ^= 1;
    uint8_t mac2[8] = {};
    ASSERT_NE(nullptr, other.makeHash(mac2, nullptr, nullptr));
    EXPECT_NE(0, std::memcmp(mac1, mac2, 8));
    // Flipping the same bit again restores the item, and two lists built alike must then give the
    // same MAC.
    other.at(0)->buffPtr()[0] ^= 1;
    ASSERT_NE(nullptr, other.makeHash(mac2, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(mac1, mac2, 8));

    TCSBaseKey key("list key");
    ASSERT_EQ(0u, keys.encode(&key, nullptr));
    for (int i = 0; i < keys.getCount(); ++i) {
        EXPECT_TRUE(keys.at(i)->encoded());
    }
    TCSBaseKey newKey("new key");
    ASSERT_EQ(0u, keys.recode(&key, &newKey, nullptr));
    ASSERT_EQ(0u, keys.decode(&newKey, nullptr));
    EXPECT_EQ(crc, keys.crc32(1));

    TCSBaseKeysList copy;
    // The target is a default list, so both its type and its items have to come from the source.
    ASSERT_EQ(0u, copy.copy(keys));
    EXPECT_EQ(streamOf(keys), streamOf(copy));
    EXPECT_EQ(KVO_LIST_KEYS, copy.getType());
}

TEST(KeysList, ObjectBufferData)
{
    TCX509ObjBuffer buf;
    buf.setData(bytesOf(40, 3).data(), 40);
    struct Row
    {
        const char* name;
        int room;
        bool withOut;
        KvoStatus expected;
        int expectedLen;
    };
    const Row rows[] = {
        {"size query", 0, false, 0u, 40},    {"room too small", 39, true, 0xC0800006u, 40},
        {"exact room", 40, true, 0u, 40},    {"more room", 100, true, 0u, 40},
        {"length only", 100, false, 0u, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> out(100, 0xEE);
        // The length goes both ways: it brings in the room available and returns the size needed,
        // 40, even when the room is too small or there is no output buffer.
        int len = row.room;
        EXPECT_EQ(row.expected, buf.getData(row.withOut ? out.data() : nullptr, &len));
        EXPECT_EQ(row.expectedLen, len);
        const bool copied = row.expected == 0 && row.withOut;
        // The 0xEE filler cannot pass for the data, which start with 3 * 31 = 93 (0x5D). The bytes
        // must match only when the call succeeded and had a buffer to fill.
        EXPECT_EQ(copied, std::memcmp(out.data(), bytesOf(40, 3).data(), 40) == 0);
    }
    EXPECT_EQ(0xC0800005u, buf.getData(nullptr, nullptr));
    MemStream s;
    ASSERT_EQ(0u, buf.write(&MemStream::write, &s));
    TCX509ObjBuffer back;
    // Writing takes any bytes, but this class does not read them back by itself. The status is the
    // one a list gives for a type without a creator.
    EXPECT_EQ(0xC0800011u, back.read(&MemStream::read, &s));
}

} // namespace
