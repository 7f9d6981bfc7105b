// Helpers of the provider's tests: start-up and handles that free themselves.
#pragma once

#include <algprov/csp_init.h>

#include "csp_init_impl.h"

#include <gtest/gtest.h>

#include <utility>

namespace algprov_test {

/// Starts the provider; every test that makes contexts calls it first.
inline void startProvider()
{
    ASSERT_EQ(CSPInitialize(), CSP_OK);
}

/// Holds the provider in its state before start-up (not initialised, pool stopped, process-wide
/// generator unseeded) while it lives, and starts it again at the end, so the tests after it in
/// the same process find it running.
class ProviderDown
{
public:
    ProviderDown() { algprov::testResetProvider(); }
    ~ProviderDown() { EXPECT_EQ(CSPInitialize(), CSP_OK); }
    ProviderDown(const ProviderDown&) = delete;
    ProviderDown& operator=(const ProviderDown&) = delete;
};

/// A handle destroyed by the given function when the test ends.
template <CSPStatus (*Destroy)(CSPHandle)> class Owned
{
public:
    Owned() = default;
    ~Owned() { reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    CSPHandle* out()
    {
        reset();
        return &h_;
    }
    CSPHandle get() const { return h_; }
    void reset()
    {
        if (h_ != 0) {
            Destroy(h_);
            h_ = 0;
        }
    }
    CSPHandle release() { return std::exchange(h_, 0); }

private:
    CSPHandle h_ = 0;
};

} // namespace algprov_test
