// The stored container "golden.nctx" (password "пароль") is what the independent reference model
// writes from the description in data/golden_nctx/; it loads, saves again to the same bytes, and the
// model's reader recomputes its key check, deciphers its keys and checks its MAC.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/code_page.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "nctx_fixture.h"

namespace {

const std::string kGolden = std::string(KVO_TEST_DATA) + "/golden.nctx";
const std::string kModel = std::string(KVO_REFERENCE_TOOLS) + "/nctx_ref.py";
const std::string kDescription = std::string(KVO_TEST_DATA) + "/golden_nctx/container.json";

// The model's container from the description, under its own password or the one given.
std::vector<uint8_t> modelWrites(const testsupport::TempDir& dir, const std::string& name,
                                 const std::string& password = {})
{
    std::string out;
    const std::string cmd = "python3 '" + kModel + "' --write '" + kDescription + "' '" + dir.file(name) +
                            "'" + (password.empty() ? std::string() : " '" + password + "'") + " 2>&1";
    EXPECT_EQ(0, testsupport::runShell(cmd, &out)) << out;
    return testsupport::readBytes(dir.file(name));
}

class NctxGolden : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

TEST_F(NctxGolden, LoadsAndSavesAgainToTheSameBytes)
{
    KVO_NEEDS_CP1251_LITERALS();
    TCBaseUserKeysContext c;
    ASSERT_EQ(0u, c.load(kGolden.c_str(), "пароль"));
    EXPECT_NE(nullptr, c.actSignKey());
    EXPECT_NE(nullptr, c.actEncodeKey());
    EXPECT_NE(nullptr, c.newSignKey());
    EXPECT_NE(nullptr, c.getDefSignPars());
    EXPECT_FALSE(c.getDefSblock() == nullptr);
    // The request answers the new sign key, the certificate the active one.
    ASSERT_EQ(1, c.list(KVO_LIST_REQUESTS)->getCount());
    ASSERT_EQ(1, c.list(KVO_LIST_CERTS)->getCount());
    EXPECT_EQ(c.list(KVO_LIST_REQUESTS)->atGet(0), c.getSelfReqBuff());
    EXPECT_EQ(c.list(KVO_LIST_CERTS)->atGet(0), c.getSelfActCrtBuff());
    EXPECT_EQ(testsupport::readBytes(kGolden), nctx::streamBytes(c, "пароль"));
    EXPECT_EQ(0xC0800018u, c.load(kGolden.c_str(), "Пароль"));
}

// The stored file is the model's output (made again with the command in data/README). Under
// another password the model's container loads here and saves again to the model's bytes, so the
// key derivation, encipherment and MAC agree beyond the one stored file.
TEST_F(NctxGolden, TheReferenceModelWritesIt)
{
    KVO_NEEDS_CP1251_LITERALS();
    testsupport::TempDir dir;
    EXPECT_EQ(testsupport::readBytes(kGolden), modelWrites(dir, "model.nctx"));
    const std::vector<uint8_t> other = modelWrites(dir, "other.nctx", "другой");
    ASSERT_FALSE(other.empty());
    TCBaseUserKeysContext c;
    ASSERT_EQ(0u, c.load(dir.file("other.nctx").c_str(), "другой"));
    ASSERT_EQ(1, c.list(KVO_LIST_REQUESTS)->getCount());
    ASSERT_EQ(1, c.list(KVO_LIST_CERTS)->getCount());
    EXPECT_EQ(other, nctx::streamBytes(c, "другой"));
    EXPECT_EQ(0xC0800018u, c.load(dir.file("other.nctx").c_str(), "пароль"));
}

TEST_F(NctxGolden, AnIndependentModelReadsIt)
{
    KVO_NEEDS_CP1251_LITERALS();
    std::string out;
    ASSERT_EQ(0, testsupport::runShell("python3 '" + kModel + "' '" + kGolden + "' 'пароль' 2>&1", &out))
        << out;
    EXPECT_NE(std::string::npos, out.find("ok: 3 keys, 1 requests, 1 certificates")) << out;
    // A container written here, with its keys, passes the same model.
    testsupport::TempDir dir;
    TCBaseUserKeysContext c;
    nctx::fill(c);
    ASSERT_EQ(0u, c.save(dir.file("fresh.nctx").c_str(), "другой"));
    ASSERT_EQ(0, testsupport::runShell(
                     "python3 '" + kModel + "' '" + dir.file("fresh.nctx") + "' 'другой' 2>&1", &out))
        << out;
    EXPECT_NE(std::string::npos, out.find("1 requests, 1 certificates")) << out;
    // A wrong password, and a changed byte of the plain certificate, are refused by the model too.
    EXPECT_NE(0, testsupport::runShell("python3 '" + kModel + "' '" + kGolden + "' 'wrong' 2>&1", &out));
    std::vector<uint8_t> bytes = testsupport::readBytes(dir.file("fresh.nctx"));
    TCSBaseBuff* cert = c.list(KVO_LIST_CERTS)->atGet(0);
    const auto at =
        std::search(bytes.begin(), bytes.end(), cert->buffPtr(), cert->buffPtr() + cert->getSize());
    ASSERT_NE(bytes.end(), at);
    *(at + cert->getSize() - 1) ^= 0x01;
    {
        std::ofstream f(dir.file("changed.nctx"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_NE(0, testsupport::runShell(
                     "python3 '" + kModel + "' '" + dir.file("changed.nctx") + "' 'другой' 2>&1", &out));
    EXPECT_NE(std::string::npos, out.find("MAC")) << out;
}

} // namespace
