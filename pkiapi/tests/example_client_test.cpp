// The example client, a C program of the public headers, run against an owner container: every
// step it takes goes as a client expects.
#include <string>

#include <gtest/gtest.h>

#include <testsupport/softhsm.h>

#include "api_fixture.h"

namespace {

class ExampleClient : public apifx::ApiFixture
{
};

TEST_F(ExampleClient, RunsAgainstAnOwnerContainer)
{
    const std::string path = dir_.file("client.nctx");
    ASSERT_NO_FATAL_FAILURE(saveOwner(path, apifx::OwnerKind{.eku = "clientAuth, emailProtection"}));
    std::string out;
    const int rc = testsupport::runShell(
        std::string("'") + KVO_EXAMPLE_CLIENT + "' '" + path + "' '" + apifx::kPassword + "'", &out);
    EXPECT_EQ(0, rc) << out;
    EXPECT_NE(std::string::npos, out.find("all steps passed")) << out;
}

} // namespace
