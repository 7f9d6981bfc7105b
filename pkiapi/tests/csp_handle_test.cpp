// Container handles as clients pass them: only a live context's own handle reaches it.
#include "csp_handle_impl.h"

#include <gtest/gtest.h>

#include <memory>

using kvo::pkiapi::cspFromHandle;
using kvo::pkiapi::withCsp;

// Checks that a context's handle resolves through lookup and guarded call until the context is
// destroyed, and that the guard returns a status even when the body throws.
TEST(CspHandle, OnlyALiveContextsOwnHandleReachesIt)
{
    auto csp = std::make_unique<TKvo509Csp>();
    const HKvoCnt h = csp->initHandle();
    ASSERT_NE(0u, h);
    EXPECT_EQ(csp.get(), cspFromHandle(h));
    for (const HKvoCnt bad : {HKvoCnt{0}, h ^ 1u, h ^ 0x80000000u, ~h}) {
        EXPECT_EQ(nullptr, cspFromHandle(bad)) << std::hex << bad;
    }
    csp.reset();
    EXPECT_EQ(nullptr, cspFromHandle(h));
    // The body would answer 0, so this status can only come from the guard.
    EXPECT_EQ(KVO_E_BAD_HANDLE, withCsp(h, [](TKvo509Csp&) { return KvoStatus{0}; }));
}

TEST(CspHandle, GuardMapsWhatTheBodyThrows)
{
    TKvo509Csp csp;
    const HKvoCnt h = csp.initHandle();
    EXPECT_EQ(0u, withCsp(h, [](TKvo509Csp&) { return KvoStatus{0}; }));
    // The return type must be spelled out: a lambda that only throws would deduce void.
    EXPECT_EQ(KVO_E_NO_MEMORY, withCsp(h, [](TKvo509Csp&) -> KvoStatus { throw std::bad_alloc(); }));
}
