// The container context as the PKI objects use it: signing keys from its source, handles of live
// contexts, refusals without keys, and the start-time rule of self-issued certificates.
#include <pkiapi/TKvo509Csp.h>

#include <ctime>

#include <gtest/gtest.h>

#include <baselib/udate.h>
#include <pkicore/ossl/dstu_engine.h>
#include <pkicore/ossl/kvo_nids.h>
#include <testsupport/tz_scope.h>

#include "test_csp.h"

namespace {

class ContainerContext : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

// The signing key comes from the source once and stays in the context's holder; getEvpPKey falls
// back to it for a certificate whose key the source does not know; a context without keys hands
// out an empty holder rather than failing later with a stale key.
TEST_F(ContainerContext, SigningKeyComesFromTheSource)
{
    TestCsp ctx(generateDstuKey());
    ASSERT_NE(nullptr, ctx.key());
    TVmEvpKey* held = ctx.get()->signPrivateKey();
    ASSERT_FALSE(held->empty());
    EXPECT_EQ(1, EVP_PKEY_eq(held->get(), ctx.key()));
    EXPECT_EQ(held, ctx.get()->signPrivateKey());

    TVmEvpKey own;
    EXPECT_EQ(&own, ctx.get()->getEvpPKey(&own, nullptr));
    EXPECT_EQ(1, EVP_PKEY_eq(own.get(), ctx.key()));

    EVP_PKEY* next = ctx.get()->velmarGetEVP_SignKey(true);
    EXPECT_EQ(nullptr, next);

    TKvo509Csp bare;
    EXPECT_TRUE(bare.empty());
    EXPECT_TRUE(bare.signPrivateKey()->empty());
    EXPECT_EQ(nullptr, bare.getSelfCrt());
    EXPECT_EQ(nullptr, bare.velmarGetEVP_EncodeKey(false));
}

// A copy answers from the same keys; duplicate into another context kind is refused.
TEST_F(ContainerContext, CopiesShareTheKeys)
{
    TestCsp ctx(generateDstuKey());
    TKvo509Csp copy(*ctx.get());
    EXPECT_EQ(1, EVP_PKEY_eq(copy.signPrivateKey()->get(), ctx.key()));
    TKvo509Csp target;
    EXPECT_EQ(0u, ctx.get()->duplicate(target));
    EXPECT_FALSE(target.signPrivateKey()->empty());

    TCNSBasicCSP other;
    EXPECT_EQ(0xC0800011u, ctx.get()->duplicate(other));
    EXPECT_EQ(0xC080000Fu, other.duplicate(target));
}

// Handles are registered once, found while the context lives and never found after it is gone
// (a stale handle must not reach freed memory).
TEST_F(ContainerContext, HandlesOfLiveContexts)
{
    std::uint32_t h = 0;
    {
        TKvo509Csp csp;
        EXPECT_EQ(17u, csp.containerType());
        h = csp.getUHandle();
        EXPECT_NE(0u, h);
        EXPECT_EQ(h, csp.initHandle());
        EXPECT_EQ(&csp, TCNSBasicCSP::fromHandle(h));
        TKvo509Csp second;
        EXPECT_NE(h, second.initHandle());
    }
    EXPECT_EQ(nullptr, TCNSBasicCSP::fromHandle(h));
    EXPECT_EQ(nullptr, TCNSBasicCSP::fromHandle(0));
}

// Without a container nothing can be stored or generated, and the answer says so.
TEST_F(ContainerContext, StoringWithoutAContainerFails)
{
    TKvo509Csp bare;
    TKvo509 cert;
    EXPECT_GE(bare.storeCertificate(&cert), 0xC0000000u);
    EXPECT_FALSE(bare.addCertificate(&cert));
    EXPECT_EQ(0xC0800005u, bare.storeCertificate(nullptr));
    EXPECT_GE(bare.generate(nullptr), 0xC0000000u);
    EXPECT_FALSE(bare.addRequest(nullptr, false));
}

// A start time earlier today becomes now; one on another day is kept, including late yesterday
// evening in a zone east of UTC, where the UTC date is still today's.
TEST_F(ContainerContext, StartTimeOnTodayBecomesNow)
{
    const TzScope tz("Europe/Kyiv");
    const long midnight = today(false);
    const long before = u_time(false);
    const long adjusted = ajustCertNBDate(midnight + 1);
    EXPECT_GE(adjusted, before);
    EXPECT_LE(adjusted, u_time(false));
    EXPECT_EQ(midnight - 1, ajustCertNBDate(midnight - 1));
    EXPECT_EQ(midnight - 86400 * 3, ajustCertNBDate(midnight - 86400 * 3));
    const long tomorrowNoon = midnight + 86400 + 12 * 3600;
    EXPECT_EQ(tomorrowNoon, ajustCertNBDate(tomorrowNoon));
}

} // namespace
