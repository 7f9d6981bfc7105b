// A C client of the public headers: the plain device functions and the signed envelope's DER
// functions had no C declaration, so C clients declared them by hand.
#include <vector>

#include <gtest/gtest.h>

#include <pkiapi/kvo_keys_api.h>

#include "api_fixture.h"
#include "c_client_calls.h"

namespace {

using CClient = apifx::ApiFixture;

TEST_F(CClient, DeviceAndEnvelopeFunctionsFromC)
{
    uint32_t size = 0;
    ASSERT_EQ(KVO_E_BUFFER_TOO_SMALL, Kvo_GetDefKeysRequest(handle_, nullptr, &size)); // the size it needs
    std::vector<unsigned char> envelope(size);
    ASSERT_EQ(0u, Kvo_GetDefKeysRequest(handle_, envelope.data(), &size));
    EXPECT_EQ(0, cClientCalls(envelope.data(), static_cast<long>(size)));
}

} // namespace
