// Null pointers given to the number-record helpers, the whole-block MAC of the forwarding library
// and the hash wrapper: each reports its failure and touches nothing, where it once crashed.
#include <cstdint>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <pkiapi/TCNSG3411Hash.h>
#include <pkicore/keys/dstu_support.h>

TEST(NullArguments, EachIsRefusedAndNothingChanges)
{
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t key[32] = {0x5A};
    uint8_t mac[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    const uint8_t macBefore[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    __Kvo_CDSTUBigNum num;
    std::memset(&num, 0, sizeof num);
    num.length = 3;
    uint8_t out[8] = {};
    int len = 0x77;

    struct Row
    {
        const char* name;
        std::function<bool()> refused;
    };
    const Row rows[] = {
        {"makeImit: null data", [&] { return Kvo_makeImit(nullptr, 2, key, mac) == CSP_ERR_BAD_ARG; }},
        {"makeImit: null data, no blocks",
         [&] { return Kvo_makeImit(nullptr, 0, key, mac) == CSP_ERR_BAD_ARG; }},
        {"makeImit: null key", [&] { return Kvo_makeImit(data, 2, nullptr, mac) == CSP_ERR_BAD_ARG; }},
        {"makeImit: null key, no blocks",
         [&] { return Kvo_makeImit(data, 0, nullptr, mac) == CSP_ERR_BAD_ARG; }},
        {"makeImit: null MAC", [&] { return Kvo_makeImit(data, 2, key, nullptr) == CSP_ERR_BAD_ARG; }},
        {"makeImit: null MAC, no blocks",
         [&] { return Kvo_makeImit(data, 0, key, nullptr) == CSP_ERR_BAD_ARG; }},
        {"BNGet: null number", [&] { return Kvo_BNGet(nullptr, out, &len, 0) == nullptr; }},
        {"BNGet: null length", [&] { return Kvo_BNGet(&num, out, nullptr, 1) == nullptr; }},
        {"BNSet: null number", [&] { return Kvo_BNSet(nullptr, data, 3, 0) == nullptr; }},
        {"BNSet: null number, reversed", [&] { return Kvo_BNSet(nullptr, data, 300, 1) == nullptr; }},
        {"G3411Hash getHash: null",
         [&] {
             TCNSG3411Hash hash;
             return hash.update(data, sizeof data) == 0 && !hash.getHash(nullptr);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(0, std::memcmp(mac, macBefore, sizeof mac)) << "a refused MAC call changed the value";
        EXPECT_EQ(0x77, len) << "a refused call wrote the length";
        EXPECT_EQ(3, num.length);
    }
    EXPECT_EQ(0, std::memcmp(out, "\0\0\0\0\0\0\0\0", sizeof out));
    // The refusal is for null pointers only: the same call with all of them given succeeds.
    EXPECT_EQ(0, Kvo_makeImit(data, 0, key, mac));
}

TEST(NullArguments, HashWrapperRefusesANullOutputBeforeFinishing)
{
    // A null output gives false and leaves the message open: the data added afterwards still
    // counts, so the value equals the hash of all of it.
    const uint8_t a[3] = {'a', 'b', 'c'};
    TCNSG3411Hash h, whole;
    ASSERT_EQ(0, h.update(a, 2));
    EXPECT_FALSE(h.getHash(nullptr));
    EXPECT_TRUE(h.isEmpty());
    ASSERT_EQ(0, h.update(a + 2, 1));
    ASSERT_EQ(0, whole.update(a, 3));
    uint8_t v1[32], v2[32];
    ASSERT_TRUE(h.getHash(v1));
    ASSERT_TRUE(whole.getHash(v2));
    EXPECT_EQ(0, std::memcmp(v1, v2, sizeof v1));
    EXPECT_FALSE(h.getHash(nullptr)) << "a finished hash still has nowhere to put its value";
}
