// Handle table of the provider's contexts: handles stay distinct across table growth, and a
// handle whose slot was freed and reused is refused rather than reaching the new context.
#include "csp_handles_impl.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using algprov::CtxKind;

TEST(CspHandles, GrowthReuseAndKinds)
{
    // More than one chunk of slots, so the second chunk's lookups are exercised too.
    constexpr int kCount = 5000;
    std::vector<int> objects(kCount);
    std::vector<CSPHandle> handles;
    std::set<CSPHandle> distinct;
    for (int i = 0; i < kCount; ++i) {
        const CSPHandle h = algprov::handleRegister(CtxKind::Hash, &objects[i]);
        ASSERT_NE(h, 0u);
        handles.push_back(h);
        distinct.insert(h);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(algprov::handleLookup(handles[i], CtxKind::Hash), &objects[i]);
        ASSERT_EQ(algprov::handleLookup(handles[i], CtxKind::Cipher), nullptr)
            << "a hash handle is no cipher handle";
    }

    const CSPHandle old = handles[4321];
    ASSERT_EQ(algprov::handleRelease(old, CtxKind::Hash), &objects[4321]);
    EXPECT_EQ(algprov::handleRelease(old, CtxKind::Hash), nullptr) << "a second release must fail";
    int fresh = 0;
    const CSPHandle reused = algprov::handleRegister(CtxKind::Hash, &fresh);
    ASSERT_NE(reused, 0u);
    EXPECT_NE(reused, old);
    EXPECT_EQ(algprov::handleLookup(old, CtxKind::Hash), nullptr) << "a stale handle reached a reused slot";
    EXPECT_EQ(algprov::handleLookup(reused, CtxKind::Hash), &fresh);

    // Made-up values: beyond the table, in unused slots, with stray high bits.
    for (const CSPHandle h : {CSPHandle{0}, ~CSPHandle{0}, handles[0] ^ 0xFFFFFF00u,
                              handles[0] + (CSPHandle{1} << 32), CSPHandle{0x5A3C96E1u}}) {
        EXPECT_EQ(algprov::handleLookup(h, CtxKind::Hash), nullptr) << h;
    }

    algprov::handleRelease(reused, CtxKind::Hash);
    for (int i = 0; i < kCount; ++i) {
        if (i != 4321) {
            algprov::handleRelease(handles[i], CtxKind::Hash);
        }
    }
}

} // namespace
