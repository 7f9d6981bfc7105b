// The GOST 28147 cipher and MAC wrappers and the GOST 34.311 hash wrapper.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <pkiapi/TCNSG28147Cipher.h>
#include <pkiapi/TCNSG3411Hash.h>
#include <pkiapi/TCNSImitMaker.h>

#include <testsupport/pattern.h>

#include "default_key_impl.h"

namespace {

// The qualified call is needed: an unqualified one would name this wrapper again and recurse
// without end. What the wrapper adds is the default seed 7, which most tests use for their data.
std::vector<uint8_t> pattern(std::size_t n, uint32_t seed = 7)
{
    return testsupport::pattern(n, seed);
}

// The wrappers and the provider take the key and the start vector as bare pointers with no length,
// so the sizes here must stay 32 bytes for the key and 8 for the vector. Seeds 99 and 5 differ
// from the data's default seed 7.
const std::vector<uint8_t> kKey = pattern(32, 99);
const std::vector<uint8_t> kSync = pattern(8, 5);

// The provider's MAC of data (padded with zeros) under key, computed without the wrapper.
std::vector<uint8_t> providerMac(const uint8_t* key, const std::vector<uint8_t>& data)
{
    CSPHandle h = 0;
    // EXPECT is used throughout because an ASSERT can only stand in a function that returns void;
    // a failed step is recorded and the helper still returns its 8 bytes.
    EXPECT_EQ(0, Kvo_CSPImitCreateCtx(&h, nullptr, key));
    EXPECT_EQ(0, Kvo_CSPImitUpdate(h, data.data(), data.size()));
    std::vector<uint8_t> mac(8);
    uint32_t len = 8;
    EXPECT_EQ(0, Kvo_CSPImitFinal(h, mac.data(), &len));
    Kvo_CSPImitDestroyCtx(h);
    return mac;
}

// The reference digest, made by the provider's calls alone, so a fault in the hash wrapper cannot
// also be in the expected value. The whole input goes in at once, while the tests feed the wrapper
// in pieces.
std::vector<uint8_t> providerHash(const std::vector<uint8_t>& data)
{
    CSPHandle h = 0;
    EXPECT_EQ(0, Kvo_CSPG3411CreateCtx(&h, nullptr));
    EXPECT_EQ(0, Kvo_CSPG3411Update(h, data.data(), data.size()));
    std::vector<uint8_t> out(32);
    uint32_t len = 32;
    EXPECT_EQ(0, Kvo_CSPG3411Final(h, out.data(), &len));
    Kvo_CSPG3411DestroyCtx(h);
    return out;
}

} // namespace

// The low digit picks the operation: 1 to 3 give flag 0x1 with 0x100, 0x200 or 0x400, and 4 to 6
// give flag 0x2 with the same three. 0x10 adds the MAC flag 0x4, and 0x20 adds no flag. So 0x36 is
// 0x20, 0x10 and 6, giving 0x402 + 0x4 = 0x406, while 0x17 keeps only 0x4 because 7 names no
// operation.
TEST(CipherWrapper, MapModeTable)
{
    struct Row
    {
        unsigned mode;
        uint32_t flags;
    };
    const Row rows[] = {
        {0x1, 0x101}, {0x2, 0x201}, {0x3, 0x401}, {0x4, 0x102}, {0x5, 0x202},  {0x6, 0x402},  {0x12, 0x205},
        {0x7, 0},     {0x0, 0},     {0x17, 0x4},  {0x10, 0x4},  {0x21, 0x101}, {0x36, 0x406},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(r.flags, TCNSG28147Cipher::mapMode(r.mode));
    }
}

// A mode naming no operation is refused instead of giving a context that silently does nothing.
TEST(CipherWrapper, UnknownModeIsAnError)
{
    // One object goes through every refusal and then takes a valid mode, so a refused call must
    // leave neither a context behind nor a state that blocks the next initCtx.
    TCNSG28147Cipher c;
    for (const unsigned mode : {0u, 7u, 0xFu, 0x20u}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(0xC1002712u, c.initCtx(mode, kKey.data(), nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, c.context());
    }
    EXPECT_EQ(0u, c.initCtx(0x10, kKey.data(), nullptr, nullptr, nullptr)); // MAC only is a mode
    EXPECT_NE(0u, c.context());
}

TEST(CipherWrapper, RoundTripsInEveryModeWithMacOverThePlaintext)
{
    const auto plain = pattern(64);
    for (const unsigned enc : {1u, 2u, 3u}) {
        SCOPED_TRACE(enc);
        auto data = plain;
        // Mode enc encrypts and enc + 3 decrypts the same way: for enc 2 the modes are 0x12 and
        // 0x15. The cipher works in place, so plain is kept apart for comparison. Equal MACs on
        // both sides show that it is taken over the plaintext, before encryption and after
        // decryption.
        TCNSG28147Cipher e(enc | 0x10, kKey.data(), kSync.data(), nullptr, nullptr);
        ASSERT_EQ(0u, e.cipher(data.data(), static_cast<unsigned>(data.size())));
        EXPECT_NE(plain, data);
        uint8_t macEnc[8];
        ASSERT_EQ(0u, e.getImit(macEnc));

        TCNSG28147Cipher d((enc + 3) | 0x10, kKey.data(), kSync.data(), nullptr, nullptr);
        ASSERT_EQ(0u, d.cipher(data.data(), static_cast<unsigned>(data.size())));
        EXPECT_EQ(plain, data);
        uint8_t macDec[8];
        ASSERT_EQ(0u, d.getImit(macDec));
        EXPECT_EQ(0, std::memcmp(macEnc, macDec, 8));
    }
}

TEST(CipherWrapper, DefaultKeyRandomKeyAndStatuses)
{
    TCNSG28147Cipher withDefault(1, nullptr, nullptr, nullptr, nullptr);
    uint8_t key[32];
    ASSERT_EQ(0u, withDefault.getKey(key));
    EXPECT_EQ(0, std::memcmp(key, kvo::pkiapi::wrapperDefaultKey(), 32));

    // With no key given, bit 0x20 makes the wrapper generate one instead of taking the built-in
    // key.
    TCNSG28147Cipher random(0x21, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(0u, random.getKey(key));
    EXPECT_NE(0, std::memcmp(key, kvo::pkiapi::wrapperDefaultKey(), 32));

    auto data = pattern(20);
    const auto before = data;
    TCNSG28147Cipher gamma(2, kKey.data(), kSync.data(), nullptr, nullptr);
    // 20 bytes are two whole 8-byte blocks and 4 bytes over. The call reports the odd length, and
    // the check below covers just those last 4 bytes.
    EXPECT_EQ(0xC1002717u, gamma.cipher(data.data(), 20));
    EXPECT_EQ(0, std::memcmp(before.data() + 16, data.data() + 16, 4)); // tail untouched

    TCNSG28147Cipher none;
    EXPECT_EQ(0xC100271Du, none.cipher(data.data(), 8));
    EXPECT_EQ(0xC100271Du, none.begin());
    EXPECT_EQ(0xC100271Du, none.getImit(key));

    // The provider does not duplicate cipher contexts: the code comes through as it is.
    TCNSG28147Cipher copy;
    EXPECT_EQ(0xC1002712u, gamma.duplicate(copy));
    EXPECT_EQ(0u, copy.context());
}

TEST(CipherWrapper, BeginRestartsTheGamma)
{
    auto first = pattern(24);
    auto second = first;
    TCNSG28147Cipher c(2, kKey.data(), kSync.data(), nullptr, nullptr);
    // Both buffers start as the same 24 bytes. Without begin the second call would go on with the
    // gamma after byte 24 and give other output.
    ASSERT_EQ(0u, c.cipher(first.data(), 24));
    ASSERT_EQ(0u, c.begin());
    ASSERT_EQ(0u, c.cipher(second.data(), 24));
    EXPECT_EQ(first, second);
}

// The start value has no effect: stored MACs were all made from 0.
TEST(ImitMaker, StartValueHasNoEffectAndMatchesTheProvider)
{
    const auto data = pattern(37);
    const auto expected = providerMac(kKey.data(), data);
    const uint8_t zero[8] = {};
    const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The cast gives the list one element type: a bare nullptr beside the two arrays would leave
    // the type undeducible.
    for (const uint8_t* start : {static_cast<const uint8_t*>(nullptr), zero, other}) {
        TCNSImitMaker m(kKey.data(), nullptr, start);
        // The split at 10 falls inside the second 8-byte block, so the context has to carry 2
        // bytes over to the next update. The 37 bytes in all end in a block of 5, which also
        // exercises the padding.
        ASSERT_EQ(0u, m.update(data.data(), 10));
        ASSERT_EQ(0u, m.update(data.data() + 10, 27));
        uint8_t mac[8];
        ASSERT_EQ(0u, m.get(mac));
        EXPECT_EQ(expected, std::vector<uint8_t>(mac, mac + 8));
    }
}

TEST(ImitMaker, NullKeyIsTheBuiltInKeyAndMissingContextIsReported)
{
    const auto data = pattern(16);
    TCNSImitMaker m(nullptr, nullptr, nullptr);
    ASSERT_EQ(0u, m.update(data.data(), 16));
    uint8_t mac[8];
    ASSERT_EQ(0u, m.get(mac));
    EXPECT_EQ(providerMac(kvo::pkiapi::wrapperDefaultKey(), data), std::vector<uint8_t>(mac, mac + 8));

    TCNSImitMaker none;
    EXPECT_EQ(0u, none.context());
    EXPECT_EQ(0xC100271Du, none.update(data.data(), 16));
    EXPECT_EQ(0xC100271Du, none.get(mac));
    EXPECT_EQ(0xC100271Du, none.begin());
    TCNSImitMaker target;
    EXPECT_EQ(0xC100271Du, none.duplicate(target));
}

TEST(ImitMaker, DuplicateCopiesTheRunningContextNotTheData)
{
    const auto data = pattern(16);
    // m takes no data before it is duplicated, so the copy's MAC must be that of data alone under
    // kKey. This shows that the key passes over with the context, into an object that had no
    // context of its own.
    TCNSImitMaker m(kKey.data(), nullptr, nullptr);
    TCNSImitMaker copy;
    ASSERT_EQ(0u, m.duplicate(copy));
    EXPECT_NE(0u, copy.context());
    ASSERT_EQ(0u, copy.update(data.data(), 16));
    uint8_t mac[8];
    ASSERT_EQ(0u, copy.get(mac));
    EXPECT_EQ(providerMac(kKey.data(), data), std::vector<uint8_t>(mac, mac + 8));
}

TEST(HashWrapper, KeepsItsValueUntilBegin)
{
    const auto data = pattern(100);
    TCNSG3411Hash h;
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(0u, h.getSize());
    ASSERT_EQ(0u, h.update(data.data(), 60)); // starts the context itself
    ASSERT_EQ(0u, h.update(data.data() + 60, 40));
    const uint8_t* first = h.get();
    ASSERT_NE(nullptr, first);
    // The bytes are copied out before get is called again, so the comparison does not depend on
    // what the second call does to the buffer behind the first pointer.
    const std::vector<uint8_t> value(first, first + 32);
    EXPECT_EQ(providerHash(data), value);
    EXPECT_EQ(32u, h.getSize());
    const uint8_t* second = h.get();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(value, std::vector<uint8_t>(second, second + 32));

    ASSERT_EQ(0u, h.begin());
    EXPECT_TRUE(h.isEmpty());
}

TEST(HashWrapper, EqualityAndSetHash)
{
    TCNSG3411Hash a;
    TCNSG3411Hash b;
    EXPECT_FALSE(a == b); // two empty hashes are never equal
    EXPECT_TRUE(a != b);

    TCNSG3411Hash none;
    EXPECT_EQ(0xC0800007u, a.setHash(none));

    const auto data = pattern(10);
    ASSERT_EQ(0u, a.update(data.data(), 10));
    // get finishes the hash, and setHash needs a finished value: an object without one is refused
    // above with 0xC0800007.
    ASSERT_NE(nullptr, a.get());
    ASSERT_EQ(0u, b.setHash(a));
    EXPECT_TRUE(a == b);

    // A set value stays the value: data added later does not finish over it.
    ASSERT_EQ(0u, b.update(data.data(), 10));
    EXPECT_TRUE(a == b);

    TCNSG3411Hash c;
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // A value shorter than 32 bytes is filled up with zeros, so here bytes 5 to 31 must read 0.
    ASSERT_EQ(0u, c.setHash(five, 5));
    uint8_t out[32];
    ASSERT_TRUE(c.getHash(out));
    EXPECT_EQ(0, std::memcmp(out, five, 5));
    for (int i = 5; i < 32; ++i) {
        EXPECT_EQ(0, out[i]);
    }
    ASSERT_EQ(0u, c.getCurrHash(out));
    EXPECT_EQ(0, std::memcmp(out, five, 5));
}

TEST(HashWrapper, CopiesDuplicateTheRunningContext)
{
    const auto data = pattern(70);
    TCNSG3411Hash h;
    // The hash works on 32-byte blocks, so 33 bytes leave one byte pending in the context, which
    // both copies must carry. Each object then takes the remaining 37 bytes itself; if they shared
    // a context, that tail would be hashed three times.
    ASSERT_EQ(0u, h.update(data.data(), 33));
    TCNSG3411Hash copy(h);
    TCNSG3411Hash dup;
    ASSERT_EQ(0u, h.duplicate(dup));
    ASSERT_EQ(0u, h.update(data.data() + 33, 37));
    ASSERT_EQ(0u, copy.update(data.data() + 33, 37));
    ASSERT_EQ(0u, dup.update(data.data() + 33, 37));
    ASSERT_NE(nullptr, h.get());
    ASSERT_NE(nullptr, copy.get());
    // end finishes the hash explicitly and hash then reads the value, where get above does both. h
    // and copy must be finished before they are compared, since two empty hashes are unequal.
    ASSERT_EQ(0u, dup.end());
    EXPECT_TRUE(h == copy);
    EXPECT_EQ(providerHash(data), std::vector<uint8_t>(dup.hash(), dup.hash() + 32));

    TCNSG3411Hash empty;
    TCNSG3411Hash fromEmpty(empty);
    EXPECT_EQ(0u, fromEmpty.context());
    EXPECT_TRUE(fromEmpty.isEmpty());
    // Duplicating an empty hash succeeds, unlike the MAC wrapper, which answers 0xC100271D when it
    // has no context.
    EXPECT_EQ(0u, empty.duplicate(fromEmpty));
}
