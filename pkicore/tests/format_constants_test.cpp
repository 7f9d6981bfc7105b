// The key layer's format constants: the built-in default container key and key-derivation password
// give the same stored bytes in every process. The answers come from an independent model; ctest
// runs these cases a second time with environment variables that once replaced the values set.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/key_defaults.h>
#include <testsupport/vectors.h>

namespace {

std::vector<uint8_t> contents(const TCSBaseBuff& b)
{
    return std::vector<uint8_t>(b.buffPtr(), b.buffPtr() + b.getSize());
}

testsupport::VectorCase only(const char* group)
{
    const auto cases = testsupport::readVectors(KVO_TEST_DATA "/key_defaults.vec", group);
    EXPECT_EQ(1u, cases.size()) << group;
    return cases.empty() ? testsupport::VectorCase{} : cases.front();
}

} // namespace

// Items given no key are enciphered under the built-in container key; dmmKey and the default key
// object hold the same bytes.
TEST(FormatConstants, ContainerKeyEnciphersKnownBytes)
{
    const auto c = only("container_key");
    const auto plain = c.bytes("Plain");
    TCSBaseKey item(plain.data(), static_cast<int>(plain.size()));
    ASSERT_EQ(0u, item.encode(nullptr, nullptr));
    EXPECT_EQ(testsupport::toHex(c.bytes("Cipher")), testsupport::toHex(contents(item)));

    TCSBaseKey viaKeyBytes(plain.data(), static_cast<int>(plain.size()));
    TCSBaseKey key(dmmKey(), 32);
    ASSERT_EQ(0u, viaKeyBytes.encode(&key, nullptr));
    EXPECT_EQ(contents(item), contents(viaKeyBytes));
    ASSERT_NE(nullptr, getDefKeyPtr());
    ASSERT_EQ(32, getDefKeyPtr()->getSize());
    EXPECT_EQ(0, std::memcmp(getDefKeyPtr()->buffPtr(), dmmKey(), 32));
}

// An item's MAC under no key of its own covers its stream form (length byte, then the bytes) under
// the built-in container key.
TEST(FormatConstants, ItemMacUnderTheContainerKey)
{
    const auto c = only("item_mac");
    const auto bytes = c.bytes("Item");
    TCSBaseKey item(bytes.data(), static_cast<int>(bytes.size()));
    uint8_t mac[8] = {};
    ASSERT_NE(nullptr, item.makeHash(mac, nullptr, nullptr));
    EXPECT_EQ(testsupport::toHex(c.bytes("Mac")), testsupport::toHex(mac, 8));
}

// A null password stands for the built-in one: both derive the hash of its text.
TEST(FormatConstants, NullPasswordDerivesTheBuiltInKey)
{
    const auto c = only("key_password");
    const std::string expected = testsupport::toHex(c.bytes("Key"));
    TCSBaseKey fromNull;
    ASSERT_TRUE(fromNull.fromPassw(nullptr));
    EXPECT_EQ(expected, testsupport::toHex(contents(fromNull)));
    TCSBaseKey fromText;
    ASSERT_TRUE(fromText.fromPassw(c.text("Password").c_str()));
    EXPECT_EQ(expected, testsupport::toHex(contents(fromText)));
}
