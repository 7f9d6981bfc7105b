// Test environment: the algorithm provider started and its generator seeded before any test, as
// the provider's own start-up does in a running system (calling it again changes nothing). Linked
// into the test programs of algbridge and of the libraries over it.
#include <gtest/gtest.h>

#include <algbridge/algbridge.h>

namespace {

class ProviderStart : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_EQ(0, Kvo_CSPInitialize());
        ASSERT_EQ(0, Kvo_DSTUCSPInitialize());
    }
};

const ::testing::Environment* const gProviderStart = ::testing::AddGlobalTestEnvironment(new ProviderStart);

} // namespace
