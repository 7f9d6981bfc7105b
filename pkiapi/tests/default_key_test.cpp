// The wrappers' built-in default key is a constant: given no key, the MAC and cipher wrappers give
// the same bytes in every process. The answers come from an independent model; ctest runs these
// cases a second time with environment variables that once replaced the key set.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <pkiapi/TCNSG28147Cipher.h>
#include <pkiapi/TCNSImitMaker.h>
#include <testsupport/vectors.h>

namespace {

testsupport::VectorCase only(const char* group)
{
    const auto cases = testsupport::readVectors(KVO_TEST_DATA "/default_key.vec", group);
    EXPECT_EQ(1u, cases.size()) << group;
    return cases.empty() ? testsupport::VectorCase{} : cases.front();
}

} // namespace

TEST(FormatConstants, MacWithoutAKeyUsesTheBuiltInKey)
{
    const auto c = only("wrapper_mac");
    const auto data = c.bytes("Data");
    TCNSImitMaker m(nullptr, nullptr, nullptr);
    ASSERT_EQ(0u, m.update(data.data(), static_cast<unsigned>(data.size())));
    uint8_t mac[8];
    ASSERT_EQ(0u, m.get(mac));
    EXPECT_EQ(testsupport::toHex(c.bytes("Mac")), testsupport::toHex(mac, 8));
}

TEST(FormatConstants, CipherWithoutAKeyUsesTheBuiltInKey)
{
    const auto c = only("wrapper_cipher");
    auto data = c.bytes("Plain");
    TCNSG28147Cipher enc(1, nullptr, nullptr, nullptr, nullptr); // simple replacement, encrypting
    ASSERT_EQ(0u, enc.cipher(data.data(), static_cast<unsigned>(data.size())));
    EXPECT_EQ(testsupport::toHex(c.bytes("Cipher")), testsupport::toHex(data));
}
