// The token-access library over a real PKCS#11 module (SoftHSM 2) with a token made for each
// test by softhsm2-util; pkcs11-tool reads back what the library writes and writes what it reads.
#include <testsupport/fake_module.h>

#include <testsupport/pattern.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char kModule[] = MEDKIT_SOFTHSM_MODULE;
constexpr char kUserPin[] = "1234";

using testsupport::runShell;

class SoftHsmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string out;
        ASSERT_EQ(token.init(kUserPin, &out), 0) << out;
        ASSERT_EQ(medkit_create_ctx_pkcs11_generic(&ctx, 4, kModule), 0u);
        // SoftHSM also lists the free slot of its next token: take the one labelled "kvo".
        ScmSlotId e[4];
        std::uint32_t n = 4;
        ASSERT_EQ(medkit_get_media_list(ctx, e, &n), 0u);
        for (std::uint32_t i = 0; i < n; ++i) {
            ScmMediaInfo info{};
            info.cbSize = sizeof info;
            if (medkit_get_media_info(ctx, &e[i], &info) == 0 && std::string(info.label) == "kvo") {
                EXPECT_EQ(info.mediaType, 4u);
                EXPECT_STREQ(info.manufacturer, "SoftHSM project");
                entry = e[i];
                found = true;
            }
        }
        ASSERT_TRUE(found) << "the initialised token is listed";
    }
    void TearDown() override
    {
        if (ctx != nullptr) {
            EXPECT_EQ(medkit_destroy_ctx(ctx), 0u);
        }
    }

    void openAndLogin(const char* pin = kUserPin, int readOnly = 0)
    {
        ASSERT_EQ(medkit_open_session(ctx, &entry, readOnly), 0u);
        ASSERT_EQ(medkit_login(ctx, pin), 0u);
    }

    std::string tool(const std::string& args, const char* pin = kUserPin) { return token.tool(args, pin); }

    // The data objects pkcs11-tool sees after a login, as its listing prints them.
    int dataObjects(std::string* listing = nullptr, const char* pin = kUserPin)
    {
        std::string out;
        EXPECT_EQ(runShell(tool("--list-objects --type data", pin), &out), 0) << out;
        if (listing != nullptr) {
            *listing = out;
        }
        int n = 0;
        for (std::size_t p = out.find("Data object"); p != std::string::npos;
             p = out.find("Data object", p + 1)) {
            ++n;
        }
        return n;
    }

    std::vector<std::uint8_t> toolRead()
    {
        int status = 0;
        std::string out;
        const auto bytes = token.readContainer(kUserPin, &status, &out);
        EXPECT_EQ(status, 0) << out;
        return bytes;
    }

    testsupport::TempDir dir;
    testsupport::SoftHsmToken token{dir, kModule};
    ConfScope conf{dir.file("medkit.conf")};
    medkit_ctx ctx = nullptr;
    ScmSlotId entry{};
    bool found = false;
};

// A private container written by the library is one private data object "key_container" of
// application "kvx509" that another program reads back byte for byte; a rewrite leaves one object
// holding the new bytes, whether the token updates the value in place or the object is replaced.
TEST_F(SoftHsmTest, WriteRewriteAndCrossRead)
{
    openAndLogin();
    const auto first = testsupport::pattern(3000, 1);
    ASSERT_EQ(medkit_write_container(ctx, 1, first.data(), static_cast<std::uint32_t>(first.size())), 0u);
    std::string listing;
    EXPECT_EQ(dataObjects(&listing), 1);
    EXPECT_NE(listing.find("label:          'key_container'"), std::string::npos) << listing;
    EXPECT_NE(listing.find("application:    'kvx509'"), std::string::npos) << listing;
    EXPECT_NE(listing.find("private"), std::string::npos) << listing;
    EXPECT_EQ(toolRead(), first);

    std::vector<std::uint8_t> back(4000);
    std::uint32_t len = static_cast<std::uint32_t>(back.size());
    ASSERT_EQ(medkit_read_container(ctx, back.data(), &len), 0u);
    back.resize(len);
    EXPECT_EQ(back, first);

    const auto second = testsupport::pattern(2100, 2);
    ASSERT_EQ(medkit_write_container(ctx, 1, second.data(), static_cast<std::uint32_t>(second.size())), 0u);
    EXPECT_EQ(dataObjects(), 1);
    EXPECT_EQ(toolRead(), second);

    // Changing the privacy replaces the object too; without a login a public one is still seen.
    ASSERT_EQ(medkit_write_container(ctx, 0, first.data(), static_cast<std::uint32_t>(first.size())), 0u);
    EXPECT_EQ(dataObjects(&listing), 1);
    EXPECT_EQ(listing.find("private"), std::string::npos) << listing;
    EXPECT_EQ(toolRead(), first);
}

// A container written by another program reads back through the library; deleting it leaves none.
TEST_F(SoftHsmTest, ReadsWhatAnotherProgramWrote)
{
    const auto data = testsupport::pattern(1500, 3);
    {
        std::ofstream f(dir.file("in.bin"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    std::string out;
    ASSERT_EQ(runShell(tool("--write-object '" + dir.file("in.bin") +
                            "' --type data --label key_container --application-label kvx509 --private"),
                       &out),
              0)
        << out;
    openAndLogin();
    std::uint32_t len = 0;
    ASSERT_EQ(medkit_get_container_size(ctx, &len), 0u);
    ASSERT_EQ(len, data.size());
    std::vector<std::uint8_t> back(len - 1);
    len = static_cast<std::uint32_t>(back.size());
    EXPECT_EQ(medkit_read_container(ctx, back.data(), &len), MEDKIT_E_P11_BUFFER) << "one byte short";
    EXPECT_EQ(len, data.size());
    back.resize(len);
    ASSERT_EQ(medkit_read_container(ctx, back.data(), &len), 0u);
    EXPECT_EQ(back, data);

    ASSERT_EQ(medkit_delete_container(ctx), 0u);
    EXPECT_EQ(medkit_delete_container(ctx), MEDKIT_E_NO_CONTAINER);
    EXPECT_EQ(dataObjects(), 0);
}

TEST_F(SoftHsmTest, PinChangeWrongPinAndReadOnlySession)
{
    ASSERT_EQ(medkit_open_session(ctx, &entry, 0), 0u);
    EXPECT_EQ(medkit_login(ctx, "0000"), 0xC90000A0u);
    ASSERT_EQ(medkit_login(ctx, kUserPin), 0u);
    ASSERT_EQ(medkit_change_pin(ctx, kUserPin, "56789"), 0u);
    std::string out;
    EXPECT_EQ(runShell(tool("--list-objects", "56789"), &out), 0) << out;
    EXPECT_NE(runShell(tool("--list-objects", kUserPin), &out), 0) << "the old PIN no longer logs in";

    ASSERT_EQ(medkit_open_session(ctx, &entry, 1), 0u);
    EXPECT_EQ(medkit_write_container(ctx, 0, "abc", 3), 0xC90000B5u) << "read-only session";
    EXPECT_EQ(dataObjects(nullptr, "56789"), 0);
}

} // namespace
