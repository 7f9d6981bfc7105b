// DSTU 4145 key agreement: both sides derive one shared key on every standard curve, with and
// without checks and cofactors; peer points in every octet form; bad peers refused.
#include "dstu_test_support.h"

using namespace dstutest;

namespace {

// Plays both parties of a key agreement in one process. The fixture gives each test two contexts,
// and setBoth loads them with the same curve and cofactor and then generates a separate key pair
// in each. The tests exchange public points between the contexts, in compressed and uncompressed
// form, and compare the results or expect a refusal. Parameters have to be set before keys are
// generated, and a refused public key costs the context its keys, so they are generated again
// where needed.
class DstuAgree : public DstuTest
{
protected:
    void SetUp() override
    {
        DstuTest::SetUp();
        ASSERT_EQ(DSTUDHCreateCtx(&a, nullptr), CSP_OK);
        ASSERT_EQ(DSTUDHCreateCtx(&b, nullptr), CSP_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(DSTUDHDestroyCtx(a), CSP_OK);
        EXPECT_EQ(DSTUDHDestroyCtx(b), CSP_OK);
        DstuTest::TearDown();
    }
    // Returns void because the ASSERT macros can only be used in such functions.
    void setBoth(std::uint32_t curve, std::uint32_t cofactor, int32_t check)
    {
        __Kvo_CDSTUDomainParams p;
        ASSERT_EQ(DSTUGetStdCurve(curve, &p), CSP_OK);
        ASSERT_EQ(DSTUDHSetParamsEx(a, &p, cofactor, check), CSP_OK);
        ASSERT_EQ(DSTUDHSetParamsEx(b, &p, cofactor, check), CSP_OK);
        ASSERT_EQ(DSTUDHGenerateKeys(a), CSP_OK);
        ASSERT_EQ(DSTUDHGenerateKeys(b), CSP_OK);
    }
    CSPHandle a = 0, b = 0;
};

} // namespace

TEST_F(DstuAgree, BothSidesDeriveTheSameKeyOnEveryCurve)
{
    for (std::uint32_t curve = 1; curve <= 10; ++curve) {
        for (const std::uint32_t cofactor : {1U, 2U}) {
            SCOPED_TRACE("curve " + std::to_string(curve) + " cofactor " + std::to_string(cofactor));
            setBoth(curve, cofactor, 0);
            __Kvo_CDSTUPoint qa, qb;
            // The two sides export different forms, compressed for a and uncompressed for b, so
            // each curve exercises both kinds of peer point. The shared key calls below likewise
            // run once with the peer check and once without.
            ASSERT_EQ(DSTUDHGetPublicKey(a, &qa, 1), CSP_OK);
            ASSERT_EQ(DSTUDHGetPublicKey(b, &qb, 0), CSP_OK);
            EXPECT_EQ(qb.y.length, 0); // octet form: everything in x
            std::uint8_t ka[32], kb[32];
            ASSERT_EQ(DSTUDHGetSharedKey(a, &qb, 1, ka), CSP_OK);
            ASSERT_EQ(DSTUDHGetSharedKey(b, &qa, 0, kb), CSP_OK);
            EXPECT_EQ(testsupport::toHex(ka, 32), testsupport::toHex(kb, 32));
            __Kvo_CDSTUBigNum xa, xb;
            ASSERT_EQ(DSTUDHGetSharedParam(a, &qb, 0, &xa), CSP_OK);
            ASSERT_EQ(DSTUDHGetSharedParam(b, &qa, 0, &xb), CSP_OK);
            __Kvo_CDSTUDomainParams p;
            ASSERT_EQ(DSTUGetStdCurve(curve, &p), CSP_OK);
            // Bytes needed for a field element of m bits, rounded up: m = 163 gives 170 / 8 = 21.
            // The shared parameter is one byte longer, 22 here, for the leading 0x02 or 0x03.
            const unsigned fb = (algprov::loadLe32(p.m) + 7) / 8;
            EXPECT_EQ(xa.length, fb + 1);
            EXPECT_TRUE(xa.value[0] == 0x02 || xa.value[0] == 0x03);
            EXPECT_EQ(hexOf(xa), hexOf(xb));
            // The shared point in DSTU form carries the same x.
            __Kvo_CDSTUPoint s;
            ASSERT_EQ(DSTUDHGetSharedPoint(a, &qb, 0, &s, 0, 1), CSP_OK);
            // Dropping two hex digits removes that leading byte and leaves the bare x.
            EXPECT_EQ(hexOf(s.x), hexOf(xa).substr(2));
        }
    }
}

TEST_F(DstuAgree, PublicKeyFormsAreAcceptedAgain)
{
    setBoth(7, 1, 1);
    __Kvo_CDSTUPoint packed, full;
    ASSERT_EQ(DSTUDHGetPublicKey(a, &packed, 1), CSP_OK);
    ASSERT_EQ(DSTUDHGetPublicKey(a, &full, 0), CSP_OK);
    EXPECT_EQ(full.x.value[0], 0x04);
    // Curve 7 has m = 257, so a coordinate takes 33 bytes; the uncompressed form is the 0x04 byte,
    // x and y, 67 in all.
    EXPECT_EQ(full.x.length, 2 * 33 + 1);
    // Here b takes over a's public key: given the full form it must export the packed one, and
    // below the reverse, where y has to be recovered from x and the first byte.
    ASSERT_EQ(DSTUDHSetPublicKey(b, &full, 1), CSP_OK);
    __Kvo_CDSTUPoint back;
    ASSERT_EQ(DSTUDHGetPublicKey(b, &back, 1), CSP_OK);
    EXPECT_EQ(hexOf(back.x), hexOf(packed.x));
    ASSERT_EQ(DSTUDHSetPublicKey(b, &packed, 1), CSP_OK);
    ASSERT_EQ(DSTUDHGetPublicKey(b, &back, 0), CSP_OK);
    EXPECT_EQ(hexOf(back.x), hexOf(full.x));
    // Cofactor read back.
    __Kvo_CDSTUDomainParams p;
    // Starts at 0 so that the 1 expected below can only come from the call.
    std::uint32_t cof = 0;
    ASSERT_EQ(DSTUDHGetParamsEx(a, &p, &cof, 1), CSP_OK);
    EXPECT_EQ(cof, 1U);
}

TEST_F(DstuAgree, MalformedPeersAreRefused)
{
    setBoth(1, 1, 0);
    __Kvo_CDSTUPoint packed, full;
    ASSERT_EQ(DSTUDHGetPublicKey(b, &packed, 1), CSP_OK);
    ASSERT_EQ(DSTUDHGetPublicKey(b, &full, 0), CSP_OK);
    struct Row
    {
        const char* name;
        __Kvo_CDSTUPoint peer;
        CSPStatus want;
    };
    // Takes the point by value, so packed and full stay valid and each row carries a single
    // defect.
    auto edit = [](__Kvo_CDSTUPoint q, auto fn) {
        fn(q);
        return q;
    };
    // On curve 1 (m = 163) the packed point has 22 bytes and the full one 43, so the first two
    // rows make 23 and 42. Flipping the last bit of the full form changes y while x stays, which
    // breaks the curve equation. The top byte of x uses only its low 3 bits (163 - 160), so 0x08
    // sets the first bit beyond the field.
    const Row rows[] = {
        {"0x02 with one byte too many", edit(packed, [](auto& q) { q.x.length += 1; }), DSTU_ERR_BAD_POINT},
        {"0x04 with an odd count", edit(full, [](auto& q) { q.x.length -= 1; }), DSTU_ERR_BAD_POINT},
        {"unknown first byte", edit(packed, [](auto& q) { q.x.value[0] = 0x05; }), DSTU_ERR_BAD_POINT},
        {"empty x", edit(packed, [](auto& q) { q.x.length = 0; }), DSTU_ERR_BAD_POINT},
        {"off the curve", edit(full, [](auto& q) { q.x.value[q.x.length - 1] ^= 1; }), DSTU_ERR_BAD_POINT},
        {"x over m bits", edit(packed, [](auto& q) { q.x.value[1] |= 0x08; }), DSTU_ERR_BAD_POINT},
    };
    std::uint8_t key[32];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(DSTUDHGenerateKeys(a), CSP_OK); // a refused public key forgets both keys
        // This call comes before DSTUDHSetPublicKey because the refusal there drops the keys it
        // needs.
        EXPECT_EQ(DSTUDHGetSharedKey(a, &r.peer, 0, key), r.want);
        EXPECT_EQ(DSTUDHSetPublicKey(a, &r.peer, 0), r.want);
    }
    // The point (0, sqrt(B)) lies on the curve but has order 2: the check refuses it, and
    // without the check the shared point is the point at infinity.
    __Kvo_CDSTUPoint two = packed;
    // Clears the 21 bytes of x and keeps the length of 22, so the encoding itself is well formed.
    std::memset(two.x.value + 1, 0, 21);
    two.x.value[0] = 0x02;
    // The last row above left a without keys.
    ASSERT_EQ(DSTUDHGenerateKeys(a), CSP_OK);
    const CSPStatus unchecked = DSTUDHGetSharedKey(a, &two, 0, key);
    // The private key is random: an even multiple of a point of order 2 is infinity and an odd one
    // is the point itself, so either status is accepted.
    EXPECT_TRUE(unchecked == DSTU_ERR_BAD_POINT || unchecked == CSP_OK);
    EXPECT_EQ(DSTUDHGetSharedKey(a, &two, 1, key), DSTU_ERR_BAD_POINT);
    EXPECT_EQ(DSTUDHGetSharedKey(a, nullptr, 0, key), DSTU_ERR_BAD_ARG);
    EXPECT_EQ(DSTUDHGetSharedKey(a, &packed, 0, nullptr), DSTU_ERR_BAD_ARG);
    EXPECT_EQ(DSTUDHSetParamsEx(a, nullptr, 3, 0), DSTU_ERR_BAD_ARG);
    __Kvo_CDSTUDomainParams p;
    ASSERT_EQ(DSTUGetStdCurve(1, &p), CSP_OK);
    // With a valid curve the cofactor 3 is the only thing left to refuse.
    EXPECT_EQ(DSTUDHSetParamsEx(a, &p, 3, 0), DSTU_ERR_BAD_ARG);
}
