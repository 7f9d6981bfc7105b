// Client functions on contexts: handles made, checked and given back; loading, duplicating and
// decoding containers behind them.
#include <pkiapi/kvo_ctx_api.h>

#include <gtest/gtest.h>

#include <baselib/status_codes.h>
#include <testsupport/code_page.h>
#include <testsupport/softhsm.h>

#include "api_fixture.h"

namespace {

using apifx::ApiFixture;

TEST(CtxApi, CreateTakesOnlyTheContextTypes)
{
    struct Row
    {
        uint32_t type;
        KvoStatus want;
    };
    for (const Row row :
         {Row{0, 0}, Row{17, 0}, Row{5, 0xC0800011u}, Row{1, 0xC0800011u}, Row{18, 0xC0800011u}}) {
        SCOPED_TRACE(row.type);
        HKvoCnt h = 0x5A5A5A5Au;
        ASSERT_EQ(row.want, Kvo_CreateCnt(&h, row.type));
        if (row.want != 0) {
            EXPECT_EQ(0x5A5A5A5Au, h); // nothing written
            continue;
        }
        EXPECT_NE(0u, h);
        EXPECT_EQ(17u, Kvo_GetCntType(h));
        EXPECT_EQ(0u, Kvo_DestroyCnt(h));
    }
    EXPECT_EQ(0xC0800005u, Kvo_CreateCtx(nullptr));
}

// Zero, destroyed, bit-flipped and foreign handles are refused by every function that takes one.
TEST(CtxApi, BadHandlesAreRefused)
{
    HKvoCnt live = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&live));
    HKvoCnt gone = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&gone));
    ASSERT_EQ(0u, Kvo_DestroyCtx(gone));

    for (const HKvoCnt bad :
         {HKvoCnt{0}, gone, live ^ 1u, live ^ 0x10000u, live ^ 0x80000000u, HKvoCnt{0x12345678u}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(0xC080001Du, Kvo_GetCntType(bad));
        EXPECT_EQ(0xC080001Du, Kvo_LoadCtx(bad, "x.nctx", "p"));
        EXPECT_EQ(0xC080001Du, Kvo_LoadCnt(bad, "x.nctx", "p"));
        EXPECT_EQ(0xC080001Du, Kvo_DecodeCtx(bad, "p"));
        HKvoCnt out = 0;
        EXPECT_EQ(0xC080001Du, Kvo_DuplicateCtx(&out, bad));
        EXPECT_EQ(0u, out);
        EXPECT_EQ(0xC080001Du, Kvo_DestroyCtx(bad));
        unsigned char buf[8];
        uint32_t size = sizeof buf;
        EXPECT_EQ(0xC080001Du, Kvo_GetX509Object(bad, buf, &size, 3));
        EXPECT_EQ(0xC080001Du, Kvo_CheckObjectRight(bad, "clientAuth", 3));
    }
    EXPECT_EQ(17u, Kvo_GetCntType(live)); // the flipped handles left the live one alone
    EXPECT_EQ(0u, Kvo_DestroyCtx(live));
    EXPECT_EQ(0xC080001Du, Kvo_DestroyCtx(live));
}

class CtxApiLoad : public ApiFixture
{
};

// A wrong password or a missing file fails the load and leaves the handle valid and its context
// empty; the right password loads the same handle afterwards.
TEST_F(CtxApiLoad, FailedLoadKeepsTheHandle)
{
    HKvoCnt h = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&h));
    EXPECT_GE(Kvo_LoadCtx(h, path_.c_str(), "wrong"), bxl::kSeverityError);
    EXPECT_EQ(17u, Kvo_GetCntType(h));
    uint32_t size = 0;
    EXPECT_EQ(0xC0800019u, Kvo_GetX509Object(h, nullptr, &size, 3));
    EXPECT_GE(Kvo_LoadCtx(h, dir_.file("missing.nctx").c_str(), apifx::kPassword), bxl::kSeverityError);
    EXPECT_EQ(0u, Kvo_LoadCtx(h, path_.c_str(), apifx::kPassword));
    EXPECT_EQ(0u, Kvo_GetX509Object(h, nullptr, &size, 3));
    EXPECT_EQ(certDer_.size(), size);
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
}

// A container whose next keys have a valid certificate loads with 0x40800005 and saves them in
// force; loaded again, nothing is due.
TEST_F(CtxApiLoad, LoadPutsDueNextKeysIntoForce)
{
    const std::string path = dir_.file("due.nctx");
    ASSERT_NO_FATAL_FAILURE(saveOwner(path, apifx::OwnerKind{.nextKeysDue = true}));
    KvoStatus st = 0;
    HKvoCnt h = loaded(path, &st);
    EXPECT_EQ(0x40800005u, st);
    uint32_t size = 0;
    EXPECT_EQ(0u, Kvo_GetX509Object(h, nullptr, &size, 3)); // the certificate of active keys now
    EXPECT_EQ(0xC0800019u, Kvo_GetX509Object(h, nullptr, &size, 4));
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));

    // Kvo_LoadCnt alone leaves them waiting.
    HKvoCnt plain = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&plain));
    const std::string path2 = dir_.file("due2.nctx");
    ASSERT_NO_FATAL_FAILURE(saveOwner(path2, apifx::OwnerKind{.nextKeysDue = true}));
    EXPECT_EQ(0u, Kvo_LoadCnt(plain, path2.c_str(), apifx::kPassword));
    EXPECT_EQ(0u, Kvo_GetX509Object(plain, nullptr, &size, 4));
    EXPECT_EQ(0u, Kvo_DestroyCtx(plain));

    h = loaded(path, &st);
    EXPECT_EQ(0u, st);
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
}

// A duplicate holds the same objects and lives on its own; a copy of an empty context fails but
// its handle stays valid.
TEST_F(CtxApiLoad, DuplicateCopiesTheContainer)
{
    KVO_NEEDS_CP1251_LITERALS();
    EXPECT_EQ(0xC0800005u, Kvo_DuplicateCtx(nullptr, handle_));
    HKvoCnt copy = 0;
    ASSERT_EQ(0u, Kvo_DuplicateCtx(&copy, handle_));
    ASSERT_NE(0u, copy);
    ASSERT_NE(handle_, copy);
    EXPECT_EQ(reinterpret_cast<void*>(&Kvo_DuplicateCnt), reinterpret_cast<void*>(&Kvo_DuplicateCtx));
    EXPECT_EQ(0u, Kvo_DestroyCtx(handle_));
    handle_ = 0;
    std::vector<unsigned char> der(8192);
    auto size = static_cast<uint32_t>(der.size());
    ASSERT_EQ(0u, Kvo_GetX509Object(copy, der.data(), &size, 3));
    der.resize(size);
    EXPECT_EQ(certDer_, der);
    EXPECT_EQ(0u, Kvo_DestroyCtx(copy));

    HKvoCnt empty = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&empty));
    HKvoCnt fromEmpty = 0;
    Kvo_DuplicateCnt(&fromEmpty, empty); // an empty container copies or fails: the handle lives
    EXPECT_NE(0u, fromEmpty);
    EXPECT_EQ(17u, Kvo_GetCntType(fromEmpty));
    EXPECT_EQ(0u, Kvo_DestroyCtx(fromEmpty));
    EXPECT_EQ(0u, Kvo_DestroyCtx(empty));
}

// Decoding a loaded container leaves its file as it was.
TEST_F(CtxApiLoad, DecodeLeavesTheFile)
{
    KVO_NEEDS_CP1251_LITERALS();
    const auto before = testsupport::readBytes(path_);
    EXPECT_EQ(reinterpret_cast<void*>(&Kvo_DecodeCnt), reinterpret_cast<void*>(&Kvo_DecodeCtx));
    EXPECT_EQ(0u, Kvo_DecodeCtx(handle_, apifx::kPassword));
    EXPECT_EQ(before, testsupport::readBytes(path_));
}

} // namespace
