// Changes of a loaded container through the client functions when its file cannot be written:
// the context is left holding what the file holds, so that the same call made again does the work
// again and saves it.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/status_codes.h>
#include <pkiapi/kvo_ca_api.h>
#include <pkiapi/kvo_keys_api.h>
#include <testsupport/softhsm.h>

#include "api_fixture.h"
#include "csp_handle_impl.h"
#include "saves_fail.h"

namespace {

using apifx::ApiFixture;
using apifx::OwnerKind;
using apifx::SavesFail;
using testsupport::readBytes;

__Kvo_CDSTUBigNum numOf(const TCIdentifier& id)
{
    __Kvo_CDSTUBigNum n{};
    n.length = static_cast<uint8_t>(id.getSize());
    std::memcpy(n.value, id.buffPtr(), static_cast<size_t>(id.getSize()));
    return n;
}

__Kvo_CDSTUBigNum keyIdOf(TKvo509Base& obj)
{
    return numOf(TCIdentifier(obj.getKeyID()));
}

// The identifier of the handle's first stored request.
__Kvo_CDSTUBigNum firstRequestId(HKvoCnt h)
{
    __Kvo_CDSTUBigNum id{};
    Kvo_EnumStorageRequests(
        h,
        [](void* user, const void*, int32_t, const __Kvo_CDSTUBigNum* item) -> int32_t {
            *static_cast<__Kvo_CDSTUBigNum*>(user) = *item;
            return 1;
        },
        &id);
    return id;
}

bool hasCertificate(HKvoCnt h, const __Kvo_CDSTUBigNum& id)
{
    uint32_t size = 0;
    return Kvo_GetStorageCertificate(h, nullptr, &size, &id) == 0;
}

bool hasRequest(HKvoCnt h, const __Kvo_CDSTUBigNum& id)
{
    uint32_t size = 0;
    return Kvo_GetStorageRequest(h, nullptr, &size, &id) == 0;
}

bool hasSblock(HKvoCnt h, const __Kvo_CDSTUBigNum* id, const uint8_t* sblock)
{
    uint8_t back[128] = {};
    return Kvo_GetStorageSblock(h, back, id) == 0 && std::memcmp(back, sblock, sizeof back) == 0;
}

int32_t newKeys(HKvoCnt h)
{
    int32_t n = -1;
    Kvo_GetPrivateKeysCount(h, &n, 1);
    return n;
}

// The change made twice on h while no file can be written: the first call fails, the second fails
// the same way (it did the work again, not "already stored" nor "missing"), and the file still
// holds before.
void expectFailsTwiceUnsaved(const std::function<KvoStatus(HKvoCnt)>& change, HKvoCnt h,
                             const std::string& file, const std::vector<uint8_t>& before)
{
    KvoStatus first = 0;
    KvoStatus again = 0;
    {
        SavesFail fail;
        first = change(h);
        again = change(h);
    }
    EXPECT_TRUE(bxl::isFailure(first)) << std::hex << first;
    EXPECT_EQ(first, again) << std::hex << again;
    EXPECT_EQ(before, readBytes(file));
}

struct Format
{
    const char* name;
    const char* file;
    bool native; // else PKCS#12, whose files have no place for S-blocks
};

class ContainerSaves : public ApiFixture, public ::testing::WithParamInterface<Format>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // A second owner gives a certificate and a request the owner's container does not hold.
        std::unique_ptr<TKvo509> other;
        ASSERT_NO_FATAL_FAILURE(saveOwner(dir_.file("other.nctx"), OwnerKind{"Other"}, &other));
        otherCertDer_ = apifx::derOf(*other);
        otherCertId_ = keyIdOf(*other);
        auto csp = apifx::newCsp(true);
        TKvo509Req req;
        ASSERT_EQ(0, req.generate(csp.get(), apifx::nameOf("Requester"), nullptr, false));
        otherReqDer_ = apifx::derOf(req);
        otherReqId_ = keyIdOf(req);
        rootId_ = keyIdOf(*root_);
        for (int i = 0; i < 128; ++i) {
            sblock_[i] = static_cast<uint8_t>((i * 5 + i / 16) & 0x0F);
        }
        sblockId_.length = 8;
        for (uint8_t i = 0; i < 8; ++i) {
            sblockId_.value[i] = static_cast<uint8_t>(0xA0 + i);
        }
        base_ = dir_.file(std::string("base") + GetParam().file);
        ASSERT_NO_FATAL_FAILURE(saveOwner(base_, OwnerKind{}));
    }

    // A copy of the owner's container in this test's format, named after the case.
    std::string ownerFile(const std::string& name)
    {
        const std::string file = dir_.file(name + GetParam().file);
        std::filesystem::copy_file(base_, file);
        return file;
    }

    std::string base_;

    std::vector<uint8_t> otherCertDer_;
    std::vector<uint8_t> otherReqDer_;
    __Kvo_CDSTUBigNum otherCertId_{};
    __Kvo_CDSTUBigNum otherReqId_{};
    __Kvo_CDSTUBigNum rootId_{};
    __Kvo_CDSTUBigNum sblockId_{};
    uint8_t sblock_[128] = {};
};

// Each change made while the file cannot be written: the call fails with the save's status, the
// file keeps its bytes and the context shows no change; the same call made again fails the same
// way (it did the work again, not "already stored" nor "missing"); once the file can be written
// it succeeds and the file holds the change.
TEST_P(ContainerSaves, AFailedSaveLeavesTheContextAsTheFileAndTheRetrySaves)
{
    struct Row
    {
        const char* name;
        std::function<KvoStatus(HKvoCnt)> prepare; // made and saved before, when given
        std::function<KvoStatus(HKvoCnt)> change;
        std::function<bool(HKvoCnt)> shows; // the change is seen through the handle
        bool inFile;                        // the format keeps what the change made
        // Else the native file only: a PKCS#12 file costs much time, and no bag is concerned.
        bool bothFormats = true;
    };
    __Kvo_CDSTUBigNum sblockId = sblockId_;
    __Kvo_CDSTUBigNum requestId{};
    const Row rows[] = {
        {"S-block added", nullptr, [&](HKvoCnt h) { return Kvo_AddStorageSblock(h, sblock_, &sblockId); },
         [&](HKvoCnt h) { return hasSblock(h, &sblockId, sblock_); }, GetParam().native},
        {"default S-block set", nullptr, [&](HKvoCnt h) { return Kvo_AddStorageSblock(h, sblock_, nullptr); },
         [&](HKvoCnt h) { return hasSblock(h, nullptr, sblock_); }, GetParam().native, false},
        {"S-block deleted", [&](HKvoCnt h) { return Kvo_AddStorageSblock(h, sblock_, &sblockId); },
         [&](HKvoCnt h) { return Kvo_DeleteStorageSblock(h, &sblockId); },
         [&](HKvoCnt h) { return !hasSblock(h, &sblockId, sblock_); }, true, false},
        {"certificate added", nullptr,
         [&](HKvoCnt h) {
             return Kvo_PutStorageCertificate(h, otherCertDer_.data(),
                                              static_cast<uint32_t>(otherCertDer_.size()));
         },
         [&](HKvoCnt h) { return hasCertificate(h, otherCertId_); }, true},
        {"certificate deleted", nullptr, [&](HKvoCnt h) { return Kvo_DeleteStorageCertificate(h, &rootId_); },
         [&](HKvoCnt h) { return !hasCertificate(h, rootId_); }, true},
        {"request added", nullptr,
         [&](HKvoCnt h) {
             return Kvo_GetPutStorageRequest(h, otherReqDer_.data(),
                                             static_cast<uint32_t>(otherReqDer_.size()));
         },
         [&](HKvoCnt h) { return hasRequest(h, otherReqId_); }, true},
        {"request deleted",
         [&](HKvoCnt h) {
             requestId = firstRequestId(h); // the request of next keys
             return requestId.length == 0 ? KVO_E_KEY_MISSING : KvoStatus{0};
         },
         [&](HKvoCnt h) { return Kvo_DeleteStorageRequest(h, &requestId); },
         [&](HKvoCnt h) { return !hasRequest(h, requestId); }, true},
    };
    for (const Row& row : rows) {
        if (!row.bothFormats && !GetParam().native) {
            continue;
        }
        SCOPED_TRACE(row.name);
        const std::string file = ownerFile(row.name);
        const HKvoCnt h = loaded(file);
        if (row.prepare) {
            ASSERT_EQ(0u, row.prepare(h));
        }
        const std::vector<uint8_t> before = readBytes(file);
        ASSERT_FALSE(row.shows(h));

        expectFailsTwiceUnsaved(row.change, h, file, before);
        EXPECT_FALSE(row.shows(h));

        EXPECT_EQ(0u, row.change(h));
        EXPECT_TRUE(row.shows(h));
        const HKvoCnt reread = loaded(file);
        EXPECT_EQ(row.inFile, row.shows(reread));
        EXPECT_EQ(0u, Kvo_DestroyCtx(reread));
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
    }
}

// The context's own store (the road of the viewer's registration, fetched and issued
// certificates) whose save fails takes its certificate back: the context holds what the file
// holds, and the store made again saves it. (The certificate stayed in the context, no longer
// marked as changed, while the store had answered failure.)
TEST_P(ContainerSaves, AStoreWhoseSaveFailsTakesItsCertificateBack)
{
    const std::string file = ownerFile("store");
    const HKvoCnt h = loaded(file);
    TKvo509Csp* csp = kvo::pkiapi::cspFromHandle(h);
    ASSERT_NE(nullptr, csp);
    const std::vector<uint8_t> before = readBytes(file);
    const auto size = static_cast<unsigned>(otherCertDer_.size());

    KvoStatus first = 0;
    {
        SavesFail fail;
        first = csp->putStorageCertificate(otherCertDer_.data(), size);
    }
    EXPECT_TRUE(bxl::isFailure(first)) << std::hex << first;
    EXPECT_EQ(before, readBytes(file));
    EXPECT_FALSE(hasCertificate(h, otherCertId_));
    EXPECT_FALSE(csp->container()->modified());
    EXPECT_EQ(0, csp->container()->updateCount());

    ASSERT_EQ(0u, csp->putStorageCertificate(otherCertDer_.data(), size));
    const HKvoCnt reread = loaded(file);
    EXPECT_TRUE(hasCertificate(reread, otherCertId_));
    EXPECT_EQ(0u, Kvo_DestroyCtx(reread));
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
}

// The planned key change makes next keys and their request: after a failed save the context has
// no next keys, so the change is made again (not refused as "next keys exist") and saved; so for
// each client function that changes the keys. (A PKCS#12 file keeps no default parameters to
// make keys under: the native file only.)
TEST_F(ApiFixture, AKeyChangeThatCannotBeSavedIsMadeAgain)
{
    OwnerKind kind;
    kind.withNextRequest = false;
    const std::string base = dir_.file("keys.nctx");
    ASSERT_NO_FATAL_FAILURE(saveOwner(base, kind));
    std::vector<unsigned char> request(65536);
    uint32_t size = 0;
    struct Row
    {
        const char* name;
        std::function<KvoStatus(HKvoCnt)> change;
    };
    const Row rows[] = {
        {"Kvo_ChangeCtxKeys without a buffer",
         [](HKvoCnt h) { return Kvo_ChangeCtxKeys(h, nullptr, nullptr); }},
        {"Kvo_ChangeDefaultKeys",
         [&](HKvoCnt h) {
             size = static_cast<uint32_t>(request.size());
             return Kvo_ChangeDefaultKeys(h, request.data(), &size);
         }},
        {"Kvo_ChangeCtxKeysEx without a database", [](HKvoCnt h) { return Kvo_ChangeCtxKeysEx(h, 0x20000); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir_.file(std::string(row.name) + ".nctx");
        std::filesystem::copy_file(base, file);
        const HKvoCnt h = loaded(file);
        ASSERT_EQ(0, newKeys(h));
        const std::vector<uint8_t> before = readBytes(file);

        expectFailsTwiceUnsaved(row.change, h, file, before);
        EXPECT_EQ(0, newKeys(h));
        int32_t requests = -1;
        EXPECT_EQ(0u, Kvo_GetStorageRequestsCount(h, &requests));
        EXPECT_EQ(0, requests);

        ASSERT_EQ(0u, row.change(h));
        EXPECT_GT(newKeys(h), 0);
        const HKvoCnt reread = loaded(file);
        EXPECT_EQ(newKeys(h), newKeys(reread));
        EXPECT_EQ(0u, Kvo_DestroyCtx(reread));
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
    }
}

// A password change that has to save and cannot: the container keeps its old password, so the
// change from it is made again and saved. The client function saves only a container that holds
// an unsaved change; the context's own change always saves.
TEST_P(ContainerSaves, APasswordChangeThatCannotBeSavedKeepsTheOldPassword)
{
    struct Row
    {
        const char* name;
        std::function<KvoStatus(HKvoCnt, TKvo509Csp&)> change;
    };
    const Row rows[] = {
        {"Kvo_ChangeCntPassword",
         [](HKvoCnt h, TKvo509Csp&) { return Kvo_ChangeCntPassword(h, apifx::kPassword, "Changed-pass-7"); }},
        {"TKvo509Csp::changePassword",
         [](HKvoCnt, TKvo509Csp& csp) { return csp.changePassword(apifx::kPassword, "Changed-pass-7"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = ownerFile(row.name);
        const HKvoCnt h = loaded(file);
        const std::vector<uint8_t> before = readBytes(file);
        TKvo509Csp* csp = kvo::pkiapi::cspFromHandle(h);
        ASSERT_NE(nullptr, csp);
        csp->container()->setModified(true);

        KvoStatus first = 0;
        {
            SavesFail fail;
            first = row.change(h, *csp);
        }
        EXPECT_TRUE(bxl::isFailure(first)) << std::hex << first;
        EXPECT_EQ(before, readBytes(file));
        EXPECT_TRUE(csp->container()->modified());

        ASSERT_EQ(0u, row.change(h, *csp));
        HKvoCnt reread = 0;
        ASSERT_EQ(0u, Kvo_CreateCtx(&reread));
        EXPECT_EQ(0u, Kvo_LoadCtx(reread, file.c_str(), "Changed-pass-7"));
        EXPECT_EQ(0u, Kvo_DestroyCtx(reread));
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ContainerSaves,
                         ::testing::Values(Format{"native", ".nctx", true}, Format{"pkcs12", ".pfx", false}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
