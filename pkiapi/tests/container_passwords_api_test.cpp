// Container passwords through the client functions, for a native and a PKCS#12 file: a container
// only ever changes from the password it is kept under and never takes one its loader refuses, so
// no function leaves a file nobody can open.
#include <pkiapi/kvo_keys_api.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/status_codes.h>
#include <pkiapi/kvo_ctx_api.h>
#include <testsupport/softhsm.h>

#include "api_fixture.h"

namespace {

using apifx::kPassword;

class ContainerPasswords : public apifx::ApiFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        file_ = dir_.file(std::string("owner") + GetParam());
        ASSERT_NO_FATAL_FAILURE(saveOwner(file_, apifx::OwnerKind{}));
        h_ = loaded(file_);
    }
    void TearDown() override
    {
        EXPECT_EQ(0u, Kvo_DestroyCtx(h_));
        ApiFixture::TearDown();
    }

    // The container is changed and saved as it stands (under the password it remembers).
    void changeAndSave()
    {
        ASSERT_EQ(0u, Kvo_PutStorageCertificate(h_, rootDer_.data(), static_cast<uint32_t>(rootDer_.size())));
    }

    // The load status of the file under password.
    KvoStatus loadsWith(const char* password)
    {
        HKvoCnt h = 0;
        EXPECT_EQ(0u, Kvo_CreateCtx(&h));
        const KvoStatus st = Kvo_LoadCnt(h, file_.c_str(), password);
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
        return st;
    }

    std::string file_;
    HKvoCnt h_ = 0;
};

// Kvo_DecodeCtx on a loaded (deciphered) container took any password and the next save keyed the
// file with it: the owner's password no longer opened it.
TEST_P(ContainerPasswords, ADecodedContainerKeepsItsPassword)
{
    EXPECT_EQ(KVO_E_DATA_PASSWORD, Kvo_DecodeCtx(h_, "typed wrong"));
    EXPECT_EQ(0u, Kvo_DecodeCtx(h_, kPassword));
    changeAndSave();
    EXPECT_EQ(0u, loadsWith(kPassword));
    EXPECT_GE(loadsWith("typed wrong"), bxl::kSeverityError);
}

// A PKCS#12 container took any old password (a native one refused it), and an empty or missing
// new password was taken and saved: the loader refuses every empty password.
TEST_P(ContainerPasswords, ChangesOnlyFromTheHeldPasswordToOneTheLoaderTakes)
{
    const std::vector<uint8_t> before = testsupport::readBytes(file_);
    struct Row
    {
        const char* name;
        const char* oldPassword;
        const char* newPassword;
        KvoStatus want;
    };
    const Row rows[] = {
        {"wrong old", "not it", "Other-2", KVO_E_WRONG_KEY},
        {"empty old", "", "Other-2", KVO_E_WRONG_KEY},
        {"null old", nullptr, "Other-2", KVO_E_WRONG_KEY},
        {"empty new", kPassword, "", KVO_E_EMPTY_PASSWORD},
        {"null new", kPassword, nullptr, KVO_E_EMPTY_PASSWORD},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.want, Kvo_ChangeCntPassword(h_, r.oldPassword, r.newPassword));
    }
    EXPECT_EQ(KVO_E_EMPTY_PASSWORD, Kvo_SetNewPassword(h_, ""));
    EXPECT_EQ(KVO_E_EMPTY_PASSWORD, Kvo_SetNewPassword(h_, nullptr));
    EXPECT_EQ(before, testsupport::readBytes(file_));
    // Nothing was re-keyed on the way: the next save is under the owner's password still.
    changeAndSave();
    EXPECT_EQ(0u, loadsWith(kPassword));

    ASSERT_EQ(0u, Kvo_ChangeCntPassword(h_, kPassword, "Other-2"));
    EXPECT_EQ(KVO_E_WRONG_KEY, Kvo_ChangeCntPassword(h_, kPassword, "Third-3")) << "the old one is gone";
    ASSERT_EQ(0u, Kvo_SetNewPassword(h_, "Other-2"));
    EXPECT_EQ(0u, loadsWith("Other-2"));
    EXPECT_GE(loadsWith(kPassword), bxl::kSeverityError);
    EXPECT_EQ(0u, Kvo_DecodeCtx(h_, "Other-2"));
    EXPECT_EQ(KVO_E_DATA_PASSWORD, Kvo_DecodeCtx(h_, kPassword));
}

INSTANTIATE_TEST_SUITE_P(FileKinds, ContainerPasswords, ::testing::Values(".nctx", ".pfx"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param + 1);
                         });

} // namespace
