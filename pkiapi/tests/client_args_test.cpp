// Every client function against what a careless or hostile caller passes: null in/out size
// pointers, sizes above INT_MAX (with a short buffer behind them), handles of another kind, null
// and empty passwords and names. Each is refused with its code: no crash, no success, nothing
// written.
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <baselib/status_codes.h>
#include <pkiapi/kvo_ca_api.h>
#include <pkiapi/kvo_ctx_api.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_init.h>
#include <pkiapi/kvo_keys_api.h>
#include <pkiapi/kvo_pchk.h>
#include <testsupport/softhsm.h>

#include "api_fixture.h"
#include "db_module_impl.h"

namespace {

// Fires a table of bad calls at live objects of the client library and compares each answer with
// one exact status code. The fixture binds the database module's functions taken from a shared
// library, then opens a context with its own database, a separate database, a checker and an empty
// context, so the rows have genuine handles of three kinds to mix up. The rows run in order on
// those shared objects, so a call that wrongly succeeded could spoil later rows. After the table,
// the test uses the same objects properly to show that the refusals left them working.
const std::string kTemplateFile = KVO_CRYPTO_TEMPLATE;
const std::string kCheckerTemplate = KVO_TEST_DATA "/checker_template.pft";
// Above INT_MAX: read as a signed length it is negative.
constexpr uint32_t kHuge = 0x80000000u;

// The certificate database module's entry points, bound in place of loading it by its setting.
TKvoDBModuleEntries sqliteModule()
{
    TKvoDBModuleEntries e{};
    // RTLD_NOW resolves the library's undefined functions here, so a missing dependency shows up
    // as a null handle and not in the middle of a test. The handle is not closed, because the
    // function pointers returned below are valid only while the library stays loaded.
    void* lib = ::dlopen(KVO_DB_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        // A failed load gives a table of null pointers, which SetUp notices through LoadRecords
        // before it binds anything.
        return e;
    }
    // dlsym returns an untyped pointer, so each cast must name the function type that belongs to
    // its entry name; the compiler cannot catch a mismatched pair. A name the library lacks gives
    // a null pointer.
    e.Initialize = reinterpret_cast<TKvoDBInitializeFn>(::dlsym(lib, KVO_DB_ENTRY_INITIALIZE));
    e.DeInitialize = reinterpret_cast<TKvoDBDeInitializeFn>(::dlsym(lib, KVO_DB_ENTRY_DEINITIALIZE));
    e.GetObjectBLOB = reinterpret_cast<TKvoDBGetObjectBLOBFn>(::dlsym(lib, KVO_DB_ENTRY_GET_OBJECT_BLOB));
    e.GetObjectDescriptor =
        reinterpret_cast<TKvoDBGetObjectDescriptorFn>(::dlsym(lib, KVO_DB_ENTRY_GET_OBJECT_DESCRIPTOR));
    e.SelectObjects = reinterpret_cast<TKvoDBSelectObjectsFn>(::dlsym(lib, KVO_DB_ENTRY_SELECT_OBJECTS));
    e.PutObject = reinterpret_cast<TKvoDBPutObjectFn>(::dlsym(lib, KVO_DB_ENTRY_PUT_OBJECT));
    e.DeleteObject = reinterpret_cast<TKvoDBDeleteObjectFn>(::dlsym(lib, KVO_DB_ENTRY_DELETE_OBJECT));
    e.LoadRecords = reinterpret_cast<TKvoDBLoadRecordsFn>(::dlsym(lib, KVO_DB_ENTRY_LOAD_RECORDS));
    return e;
}

// Holds one live object for each handle kind the rows confuse: handle_ from the base fixture and
// fresh_ are contexts, db_ is a database and checker_ a checker. fresh_ has nothing loaded, so it
// serves the rows that load or generate keys, while handle_ serves those that need a loaded
// context.
class ClientArgs : public apifx::ApiFixture
{
protected:
    static void SetUpTestSuite()
    {
        // This static method hides the base one, and GoogleTest calls only the version found
        // through ClientArgs, so the base setup must be called explicitly.
        ApiFixture::SetUpTestSuite();
        ASSERT_EQ(0u, Kvo_Initalize());
    }

    void SetUp() override
    {
        // Must come first: the lines below use handle_ and dir_, which the base fixture provides.
        ApiFixture::SetUp();
        entries_ = sqliteModule();
        // A fatal assertion in SetUp makes GoogleTest skip the test body, so no row runs without a
        // database module.
        ASSERT_NE(nullptr, entries_.LoadRecords);
        // Has to precede both database opens, which need the module. The address of a member is
        // passed, so it stays valid for the whole test; TearDown passes null before the object is
        // destroyed.
        kvoDBSetModuleEntries(&entries_);
        // A new database answers with a warning of the CRL cache: no failure.
        ASSERT_LT(Kvo_OpenDataBase(handle_, dir_.file("ctx.db").c_str(), 0, nullptr, nullptr),
                  bxl::kSeverityError);
        // A second file, apart from the context's ctx.db. No row stores anything through db_, so
        // it is still empty when the test queries it at the end.
        ASSERT_EQ(0u, KvoDB_Open(&db_, dir_.file("other.db").c_str(), 0));
        ASSERT_EQ(0u, Kvo_PCHK_CreateFromFile(&checker_, kCheckerTemplate.c_str()));
        // Codes below kSeverityError are accepted here, since the first choice of a profile may
        // answer with a warning. The test repeats the call at the end and then demands exactly 0.
        ASSERT_LT(Kvo_PCHK_SetProfileID(checker_, 0), bxl::kSeverityError);
        ASSERT_EQ(0u, Kvo_CreateCtx(&fresh_));
        tmpl_ = testsupport::readBytes(kTemplateFile);
        // Rows pass tmpl_.data() with a size, so an empty template would turn a test of the size
        // or password into a test of missing data.
        ASSERT_FALSE(tmpl_.empty());
    }

    void TearDown() override
    {
        // These three results are checks too: a handle that a wrong-kind destroy or close row had
        // really released would not give 0 here.
        EXPECT_EQ(0u, Kvo_DestroyCtx(fresh_));
        EXPECT_EQ(0u, Kvo_PCHK_Destroy(checker_));
        EXPECT_EQ(0u, KvoDB_Close(db_));
        ApiFixture::TearDown(); // closes the context's session
        // The base TearDown has already closed this session, so the stale number is dropped.
        handle_ = 0;
        // Comes last, after the databases are closed, because closing them may still call into the
        // module.
        kvoDBSetModuleEntries(nullptr);
    }

    TKvoDBModuleEntries entries_{};
    HKvoDB db_ = 0;
    uint32_t checker_ = 0;
    HKvoCnt fresh_ = 0;
    std::vector<uint8_t> tmpl_;
};

// Does nothing but give Kvo_EnumCertRights a valid callback, so that the size is the only bad
// argument in its row.
int32_t anyRight(const char*, const char*, const char*, void*)
{
    return 0;
}

// The same stand-by callback for Kvo_EnumCertExts, whose signature also carries the extension's
// bytes and their length.
int32_t anyExt(const char*, const char*, const char*, const unsigned char*, int32_t, void*)
{
    return 0;
}

TEST_F(ClientArgs, RefusedWithoutCrashOrSuccess)
{
    // Read before the first row, so that a save to this container by any refused call shows up as
    // a byte difference at the end.
    const std::vector<uint8_t> fileBefore = testsupport::readBytes(path_);
    // Points into certDer_, which must not be changed while the rows run. The huge rows pair this
    // same pointer with kHuge in place of certSize, so a call that trusted the length would run
    // far past the vector's end.
    const auto cert = static_cast<const void*>(certDer_.data());
    const auto certSize = static_cast<uint32_t>(certDer_.size());
    const std::string ownId = cert_->getKeyIDStr().c_str();
    // A well-formed one-byte key identifier, so that in the KvoDB_GetCertificate row the missing
    // size is what gets refused.
    __Kvo_CDSTUBigNum keyId{};
    keyId.length = 1;
    keyId.value[0] = 0xAB;
    std::vector<uint8_t> buf(64);
    char text[64] = {};
    // Matches both text and buf, 64 bytes each, so rows that pass &size describe their buffer
    // truthfully and must fail for another reason.
    uint32_t size = sizeof text;
    // kHuge needs a variable here because in/out sizes go by pointer. Four rows share it without
    // resetting it, so they rely on a refused call leaving the value alone.
    uint32_t huge = kHuge;
    TKvo509ObjInfo record{};
    KvoRec_Clear(&record);
    // Only a path; no file is created here. The generate rows with a usable name all aim at it, so
    // one existence check at the end covers them.
    const std::string newFile = dir_.file("new.nctx");
    const HKvoCnt h = handle_;

    struct Row
    {
        const char* name;
        // The exact code, not just any failure, since similar mistakes get different answers: a
        // null new password expects KVO_E_EMPTY_PASSWORD, a null old one KVO_E_WRONG_KEY, and the
        // time stamp row KVO_E_NOT_SUPPORTED despite its null size.
        KvoStatus want;
        // Each lambda has its own type, so std::function lets them share one array. They capture
        // by reference and run only in the loop below, so every local they use must be declared
        // before the table and outlive it.
        std::function<KvoStatus()> call;
    };
    const Row rows[] = {
        // A null in/out size: 0xC0800005. The key changes once went on to write through it.
        {"GetX509Object null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetX509Object(h, buf.data(), nullptr, 3); }},
        {"GetX509ObjectView null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetX509ObjectView(h, text, nullptr, 3, 0); }},
        {"GetX509ObjectBufView null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetX509ObjectBufView(cert, certSize, text, nullptr, 2, 0); }},
        {"GetDefRootCertificate null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetDefRootCertificate(h, buf.data(), nullptr); }},
        {"GetStorageCertificate null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetStorageCertificate(h, buf.data(), nullptr, nullptr); }},
        {"GetStorageRequest null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetStorageRequest(h, buf.data(), nullptr, nullptr); }},
        {"GetCtxCertificate null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetCtxCertificate(h, buf.data(), nullptr, ownId.c_str()); }},
        {"ChangeDefaultKeys null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_ChangeDefaultKeys(h, buf.data(), nullptr); }},
        {"ChangeDefaultKeysEx null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_ChangeDefaultKeysEx(h, buf.data(), nullptr, 1); }},
        {"ChangeCtxKeys null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_ChangeCtxKeys(h, buf.data(), nullptr); }},
        {"GetDefKeysRequest null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetDefKeysRequest(h, buf.data(), nullptr); }},
        {"GetDefKeysRequest size question without a size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetDefKeysRequest(h, nullptr, nullptr); }},
        {"GetDefKeysRequestEx null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetDefKeysRequestEx(h, buf.data(), nullptr, 1); }},
        {"AddDSTU4145EncodeKeys null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_AddDSTU4145EncodeKeys(h, buf.data(), nullptr); }},
        {"ProduseRevokeRequestCertNoDB null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_ProduseRevokeRequestCertNoDB(h, 1, 0, 0, cert, certSize, buf.data(), nullptr); }},
        {"GetDBX509Object null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetDBX509Object(h, 2, buf.data(), nullptr, ownId.c_str()); }},
        {"KvoDB_GetX509Object null size", KVO_E_MISSING_PARAM,
         [&] { return KvoDB_GetX509Object(db_, 2, ownId.c_str(), buf.data(), nullptr, nullptr); }},
        {"KvoDB_GetCertificate null size", KVO_E_MISSING_PARAM,
         [&] { return KvoDB_GetCertificate(db_, &keyId, buf.data(), nullptr, nullptr); }},
        {"PCHK_GetParamList null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_PCHK_GetParamList(checker_, text, nullptr, 3, ','); }},
        {"PCHK_GetDomainParameters null size", KVO_E_MISSING_PARAM,
         [&] { return Kvo_PCHK_GetDomainParameters(checker_, 0, 0x20000, buf.data(), nullptr); }},
        {"CreateNSKZTimeStampReq null size", KVO_E_NOT_SUPPORTED,
         [&] { return Kvo_CreateNSKZTimeStampReq(h, cert, certSize, buf.data(), nullptr); }},

        // An input size above INT_MAX over a short buffer: 0xC0800005, nothing read past it.
        {"GenerateKeys huge template", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GenerateKeys(fresh_, tmpl_.data(), kHuge, 0, "", newFile.c_str(), "Secret-1"); }},
        {"PCHK_Create huge template", KVO_E_MISSING_PARAM,
         [&] {
             // Receives the new checker's handle. The call is expected to fail, so there is
             // nothing to destroy afterwards.
             uint32_t made = 0;
             return Kvo_PCHK_Create(&made, tmpl_.data(), kHuge);
         }},
        {"GetX509ObjectBufView huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetX509ObjectBufView(cert, kHuge, text, &size, 2, 0); }},
        {"GetX509ObjectBufDescriptor huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetX509ObjectBufDescriptor(cert, kHuge, &record, 2); }},
        {"EnumCertRights huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_EnumCertRights(cert, kHuge, anyRight, nullptr); }},
        {"CheckCertRight huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_CheckCertRight(cert, kHuge, "any"); }},
        {"EnumCertExts huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_EnumCertExts(cert, kHuge, "2.5.29.15", anyExt, nullptr); }},
        {"GetDHEncodeKeyCrt huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetDHEncodeKeyCrt(h, cert, kHuge, buf.data(), nullptr, nullptr); }},
        {"PutStorageCertificate huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_PutStorageCertificate(h, cert, kHuge); }},
        {"GetPutStorageRequest huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetPutStorageRequest(h, cert, kHuge); }},
        {"PutCtxCertificate huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_PutCtxCertificate(h, cert, kHuge); }},
        {"ProduseRevokeRequestCert huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_ProduseRevokeRequestCert(h, 1, 0, 0, cert, kHuge); }},
        {"ProduseLockRequestCert huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_ProduseLockRequestCert(h, 1, cert, kHuge); }},
        {"ProduseRevokeRequestCertNoDB huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_ProduseRevokeRequestCertNoDB(h, 1, 0, 0, cert, kHuge, buf.data(), &size); }},
        {"SaveRequestInDB huge DER", KVO_E_MISSING_PARAM,
         [&] { return Kvo_SaveRequestInDB(h, cert, kHuge); }},

        // A buffer said to hold more than INT_MAX bytes: 0xC0800005.
        {"GetX509Object huge room", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetX509Object(h, buf.data(), &huge, 3); }},
        {"GetStorageCertificate huge room", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetStorageCertificate(h, buf.data(), &huge, nullptr); }},
        {"GetDefKeysRequest huge room", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GetDefKeysRequest(h, buf.data(), &huge); }},
        {"KvoDB_GetX509Object huge room", KVO_E_MISSING_PARAM,
         [&] { return KvoDB_GetX509Object(db_, 2, ownId.c_str(), buf.data(), &huge, nullptr); }},
        {"PCHK_GetParamCaption huge room", KVO_E_MISSING_PARAM,
         [&] { return Kvo_PCHK_GetParamCaption(checker_, "MAIL", text, kHuge); }},
        {"PCHK_CheckParamString huge room", KVO_E_MISSING_PARAM,
         [&] { return Kvo_PCHK_CheckParamString(checker_, "MAIL=a@b.c", text, kHuge); }},

        // A handle of another kind: 0xC080001D, whatever the number.
        {"context function, database handle", KVO_E_BAD_HANDLE, [&] { return Kvo_GetCntType(db_); }},
        {"context function, checker handle", KVO_E_BAD_HANDLE,
         [&] { return Kvo_LoadCtx(checker_, path_.c_str(), apifx::kPassword); }},
        {"Kvo_DestroyCtx of a database handle", KVO_E_BAD_HANDLE, [&] { return Kvo_DestroyCtx(db_); }},
        {"Kvo_DestroyCtx of a checker handle", KVO_E_BAD_HANDLE, [&] { return Kvo_DestroyCtx(checker_); }},
        {"KvoDB_Close of a context handle", KVO_E_BAD_HANDLE, [&] { return KvoDB_Close(h); }},
        {"KvoDB_Close of a checker handle", KVO_E_BAD_HANDLE, [&] { return KvoDB_Close(checker_); }},
        {"database read, context handle", KVO_E_BAD_HANDLE,
         [&] { return KvoDB_GetX509Object(h, 2, ownId.c_str(), buf.data(), &size, nullptr); }},
        {"Kvo_PCHK_Destroy of a context handle", KVO_E_BAD_HANDLE, [&] { return Kvo_PCHK_Destroy(h); }},
        {"Kvo_PCHK_Destroy of a database handle", KVO_E_BAD_HANDLE, [&] { return Kvo_PCHK_Destroy(db_); }},
        {"GenerateKeysEx, context handle as checker", KVO_E_BAD_HANDLE,
         [&] { return Kvo_GenerateKeysEx(fresh_, h, 0, "", newFile.c_str(), "Secret-1", 0); }},

        // Null and empty passwords and names.
        {"LoadCtx null password", KVO_E_EMPTY_PASSWORD,
         [&] { return Kvo_LoadCtx(fresh_, path_.c_str(), nullptr); }},
        {"LoadCtx empty password", KVO_E_EMPTY_PASSWORD,
         [&] { return Kvo_LoadCtx(fresh_, path_.c_str(), ""); }},
        {"DecodeCtx null password", KVO_E_DATA_PASSWORD, [&] { return Kvo_DecodeCtx(h, nullptr); }},
        {"DecodeCtx empty password", KVO_E_DATA_PASSWORD, [&] { return Kvo_DecodeCtx(h, ""); }},
        {"ChangeCntPassword null new", KVO_E_EMPTY_PASSWORD,
         [&] { return Kvo_ChangeCntPassword(h, apifx::kPassword, nullptr); }},
        {"ChangeCntPassword empty new", KVO_E_EMPTY_PASSWORD,
         [&] { return Kvo_ChangeCntPassword(h, apifx::kPassword, ""); }},
        {"ChangeCntPassword null old", KVO_E_WRONG_KEY,
         [&] { return Kvo_ChangeCntPassword(h, nullptr, "Other-1"); }},
        {"SetNewPassword null", KVO_E_EMPTY_PASSWORD, [&] { return Kvo_SetNewPassword(h, nullptr); }},
        {"SetNewPassword empty", KVO_E_EMPTY_PASSWORD, [&] { return Kvo_SetNewPassword(h, ""); }},
        {"GenerateKeys null password", KVO_E_EMPTY_PASSWORD,
         [&] {
             // The template goes with its true size and the file name is usable, which leaves the
             // null password as the only reason to refuse.
             return Kvo_GenerateKeys(fresh_, tmpl_.data(), static_cast<uint32_t>(tmpl_.size()), 0, "",
                                     newFile.c_str(), nullptr);
         }},
        {"GenerateKeysEx empty password", KVO_E_EMPTY_PASSWORD,
         [&] { return Kvo_GenerateKeysEx(fresh_, checker_, 0, "", newFile.c_str(), "", 0); }},
        {"GenerateKeys null name", KVO_E_MISSING_PARAM,
         [&] {
             // The counterpart of the password row: template and password are good, only the file
             // name is null.
             return Kvo_GenerateKeys(fresh_, tmpl_.data(), static_cast<uint32_t>(tmpl_.size()), 0, "",
                                     nullptr, "Secret-1");
         }},
        {"GenerateKeysEx empty name", KVO_E_MISSING_PARAM,
         [&] { return Kvo_GenerateKeysEx(fresh_, checker_, 0, "", "", "Secret-1", 0); }},
    };
    for (const Row& r : rows) {
        // All rows fail at the same source line, so the trace is what tells which one did.
        SCOPED_TRACE(r.name);
        // EXPECT rather than ASSERT, so one wrong answer does not hide the rows after it.
        EXPECT_EQ(r.want, r.call());
    }

    // Nothing was made, changed or saved; every object is still usable.
    EXPECT_FALSE(std::filesystem::exists(newFile));
    EXPECT_EQ(fileBefore, testsupport::readBytes(path_));
    EXPECT_EQ(KVO_CNT_TYPE, Kvo_GetCntType(h));
    // The original password must still be accepted after the rows that tried to change it through
    // this handle.
    EXPECT_EQ(0u, Kvo_DecodeCtx(h, apifx::kPassword));
    // A correct call on the database handle, with 64 bytes of room. KVO_E_DB_NO_DATA means the
    // lookup itself ran and found no such record, unlike the refusals for a bad size or handle
    // above.
    EXPECT_EQ(KVO_E_DB_NO_DATA, KvoDB_GetX509Object(db_, 2, ownId.c_str(), buf.data(), &size, nullptr));
    EXPECT_EQ(0u, Kvo_PCHK_SetProfileID(checker_, 0)); // the profile it has: nothing to do
    // Opens the file again in a separate context, which shows that the container on disk can still
    // be loaded and not only that the session in memory survived. The test owns this handle and
    // destroys it below.
    const HKvoCnt reread = loaded(path_);
    EXPECT_EQ(KVO_CNT_TYPE, Kvo_GetCntType(reread));
    EXPECT_EQ(0u, Kvo_DestroyCtx(reread));
}

} // namespace
