// Database sessions over a database module made of functions of this program: binding and use
// count, handles, the read loop, reads, writes, search and enumeration, as the module sees them.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/status_codes.h>
#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/kvo_ctx_api.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_db_login.h>
#include <pkiapi/kvo_pchk.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <testsupport/crl_gen.h>
#include <testsupport/env_scope.h>
#include <testsupport/temp_dir.h>

#include "db_module_impl.h"

namespace {

// Packed record members are read by value: gtest binds references to its arguments.
template <typename T> T val(T v)
{
    return v;
}

// ---- a scripted module ---------------------------------------------------------------------------

struct StoredObject
{
    std::vector<std::uint8_t> der;
    TKvo509ObjInfoEx record{};
};

struct FakeModule
{
    int initCalls = 0, deinitCalls = 0, blobCalls = 0, descriptorCalls = 0, selectCalls = 0, putCalls = 0,
        deleteCalls = 0, loadCalls = 0;
    TKvoDBStatus initResult = 0;
    TKvoDBSession nextSession = 7;
    std::string user, password, charset, path;

    // GetObjectBLOB: the object of (class, id); or, when lie is set, "too small" with lieSize.
    std::map<std::pair<int, std::string>, StoredObject> objects;
    bool lie = false;
    std::uint32_t lieSize = 0;
    bool claimLonger = false; // success with a length above the buffer's size
    std::vector<std::uint32_t> blobSizesAsked;
    int lastClass = -1;
    std::string lastId;
    void* lastExtra = nullptr;

    // SelectObjects rows and what it was given.
    std::vector<std::string> selectRows;
    TKvo509ObjInfoEx selectFilter{};
    int selectIgnoreCase = -1, selectPassThrough = -1;
    std::string selectSql = "unset";

    // LoadRecords rows and what it was given.
    std::vector<TKvo509ObjInfoEx> loadRows;
    TKvoDBFilterInfoEx loadFilter{};
    int loadOrder = -1, loadFlags = -1;
    std::string loadSql;

    // PutObject: what it was given.
    TKvo509ObjInfoEx putRecord{};
    std::vector<std::uint8_t> putDer;
    int putMode = -1, putUpdate = -1;
};

FakeModule* g_fake = nullptr;

TKvoDBStatus fakeInitialize(TKvoDBSession* session, int32_t, const char* path, const char* user,
                            const char* password, const char* charset)
{
    ++g_fake->initCalls;
    g_fake->path = path;
    g_fake->user = user;
    g_fake->password = password;
    g_fake->charset = charset;
    if (bxl::isFailure(g_fake->initResult)) {
        return g_fake->initResult;
    }
    *session = g_fake->nextSession++;
    return g_fake->initResult;
}

TKvoDBStatus fakeDeInitialize(TKvoDBSession)
{
    ++g_fake->deinitCalls;
    return 0;
}

TKvoDBStatus fakeGetObjectBLOB(TKvoDBSession, int32_t objectClass, const char* idText, void* buffer,
                               uint32_t* size, void* extra, int32_t)
{
    ++g_fake->blobCalls;
    g_fake->blobSizesAsked.push_back(*size);
    g_fake->lastClass = objectClass;
    g_fake->lastId = idText;
    g_fake->lastExtra = extra;
    if (g_fake->lie) {
        *size = g_fake->lieSize;
        return KVO_E_DB_NO_ROOM;
    }
    const auto it = g_fake->objects.find({objectClass, idText});
    if (it == g_fake->objects.end()) {
        return 0xC0B01001u;
    }
    const auto& der = it->second.der;
    if (*size < der.size()) {
        *size = static_cast<std::uint32_t>(der.size());
        return KVO_E_DB_NO_ROOM;
    }
    std::memcpy(buffer, der.data(), der.size());
    *size = g_fake->claimLonger ? *size + 1 : static_cast<std::uint32_t>(der.size());
    return 0;
}

TKvoDBStatus fakeGetObjectDescriptor(TKvoDBSession, int32_t objectClass, const char* idText,
                                     TKvo509ObjInfoEx* record, void* extra, int32_t)
{
    ++g_fake->descriptorCalls;
    g_fake->lastClass = objectClass;
    g_fake->lastId = idText;
    g_fake->lastExtra = extra;
    const auto it = g_fake->objects.find({objectClass, idText});
    if (it == g_fake->objects.end()) {
        return 0xC0B01001u;
    }
    *record = it->second.record;
    return 0;
}

TKvoDBStatus fakeSelectObjects(TKvoDBSession, const TKvo509ObjInfoEx* filter, int32_t ignoreCase,
                               void* userContext, TKvoDBSelectRowFn row, int32_t passThrough, const char* sql)
{
    ++g_fake->selectCalls;
    g_fake->selectFilter = *filter;
    g_fake->selectIgnoreCase = ignoreCase;
    g_fake->selectPassThrough = passThrough;
    g_fake->selectSql = sql;
    for (const auto& r : g_fake->selectRows) {
        row(userContext, r.c_str());
    }
    return 0x40B00001u; // an informational code still counts as success
}

TKvoDBStatus fakePutObject(TKvoDBSession, const TKvo509ObjInfoEx* record, int32_t mode, int32_t update)
{
    ++g_fake->putCalls;
    g_fake->putRecord = *record;
    const auto* der = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(record->DerAddress));
    g_fake->putDer.assign(der, der + record->DerLength);
    g_fake->putMode = mode;
    g_fake->putUpdate = update;
    return 0;
}

TKvoDBStatus fakeDeleteObject(TKvoDBSession, int32_t objectClass, const char* idText)
{
    ++g_fake->deleteCalls;
    g_fake->lastClass = objectClass;
    g_fake->lastId = idText;
    return 0xC0B01001u;
}

TKvoDBStatus fakeLoadRecords(TKvoDBSession, const TKvoDBFilterInfoEx* filter, int32_t order,
                             void* userContext, TKvoDBLoadRowFn row, uint32_t* counter, const char* sql,
                             int32_t flags)
{
    ++g_fake->loadCalls;
    g_fake->loadFilter = *filter;
    g_fake->loadOrder = order;
    g_fake->loadFlags = flags;
    g_fake->loadSql = sql;
    for (const auto& r : g_fake->loadRows) {
        row(userContext, &r);
        ++*counter;
    }
    return 0;
}

constexpr TKvoDBModuleEntries kFakeEntries = {fakeInitialize,          fakeDeInitialize,  fakeGetObjectBLOB,
                                              fakeGetObjectDescriptor, fakeSelectObjects, fakePutObject,
                                              fakeDeleteObject,        fakeLoadRecords};

class DbSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_fake = &fake;
        kvoDBSetModuleEntries(&entries);
    }
    void TearDown() override
    {
        for (HKvoDB h : open_) {
            KvoDB_Close(h);
        }
        EXPECT_EQ(kvoDBModuleUseCount(), 0);
        EXPECT_FALSE(kvoDBModuleLoaded());
        kvoDBSetModuleEntries(nullptr);
        g_fake = nullptr;
    }

    HKvoDB openDb()
    {
        HKvoDB h = 0;
        EXPECT_EQ(KvoDB_Open(&h, "/db/path", 0), 0u);
        open_.push_back(h);
        return h;
    }
    void forget(HKvoDB h) { std::erase(open_, h); }

    FakeModule fake;
    TKvoDBModuleEntries entries = kFakeEntries;
    std::vector<HKvoDB> open_;
};

std::string text(const char* field)
{
    return std::string(field);
}

// ---- binding, handles ----------------------------------------------------------------------------

// The module stays while any session is bound; freeing it early would leave a session calling into
// unloaded code, keeping it forever would leak it.
TEST_F(DbSession, ModuleIsHeldWhileAnySessionIsBound)
{
    EXPECT_FALSE(kvoDBModuleLoaded());
    HKvoDB a = 0, b = 0;
    ASSERT_EQ(KvoDB_OpenEx(&a, "/db/one", 3, "user", "secret"), 0u);
    ASSERT_EQ(KvoDB_Open(&b, "/db/two", 0), 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(kvoDBModuleUseCount(), 2);
    EXPECT_EQ(fake.charset, "WIN1251");
    EXPECT_EQ(KvoDB_Close(a), 0u);
    EXPECT_TRUE(kvoDBModuleLoaded());
    EXPECT_EQ(kvoDBModuleUseCount(), 1);
    EXPECT_EQ(KvoDB_Close(b), 0u);
    EXPECT_FALSE(kvoDBModuleLoaded());
    EXPECT_EQ(fake.initCalls, 2);
    EXPECT_EQ(fake.deinitCalls, 2);
}

TEST_F(DbSession, NullLoginTakesTheDefaultLogin)
{
    const testsupport::EnvScope user("KVO_DB_USER", nullptr);
    const testsupport::EnvScope password("KVO_DB_PASSWORD", nullptr);
    openDb();
    EXPECT_EQ(fake.user, "sysdba");
    EXPECT_EQ(fake.password, std::string(defaultDBPassword().c_str()));
    HKvoDB h = 0;
    ASSERT_EQ(KvoDB_OpenEx(&h, "/db", 0, "clerk", nullptr), 0u);
    open_.push_back(h);
    EXPECT_EQ(fake.user, "clerk");
    EXPECT_EQ(fake.password, std::string(defaultDBPassword().c_str()));
}

// A failed open leaves no handle, no session and no use of the module behind it.
TEST_F(DbSession, FailedOpensReleaseEverything)
{
    struct Row
    {
        const char* name;
        const char* path;
        TKvoDBStatus initResult;
        KvoStatus expected;
    };
    const Row rows[] = {
        {"empty path", "", 0, KVO_E_MISSING_PARAM},
        {"null path", nullptr, 0, KVO_E_MISSING_PARAM},
        {"login refused", "/db", 0xC0B0100Cu, 0xC0B0100Cu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fake.initResult = r.initResult;
        HKvoDB h = 0x1234;
        EXPECT_EQ(KvoDB_Open(&h, r.path, 0), r.expected);
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(kvoDBModuleUseCount(), 0);
        EXPECT_FALSE(kvoDBModuleLoaded());
    }
    EXPECT_EQ(fake.deinitCalls, 0);
}

// A failed bind must not take a use from a session that holds the module.
TEST_F(DbSession, MissingEntryGives45AndKeepsOtherSessionsBound)
{
    const HKvoDB held = openDb();
    kvoDBSetModuleEntries(nullptr);
    TKvoDBModuleEntries partial = kFakeEntries;
    partial.LoadRecords = nullptr;
    entries = partial;
    kvoDBSetModuleEntries(&entries);
    // The module is already held: the new session takes the same entries, so rebinding with a
    // table missing one must fail without touching the first session's use.
    HKvoDB h = 0x99;
    EXPECT_EQ(KvoDB_Open(&h, "/db", 0), KVO_E_NO_MODULE_ENTRY);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(kvoDBModuleUseCount(), 1);
    EXPECT_TRUE(kvoDBModuleLoaded());
    EXPECT_EQ(KvoDB_Close(held), 0u);
    forget(held);
}

TEST(DbModuleFile, MissingModuleAndMissingEntriesFromRealFiles)
{
    kvoDBSetModuleEntries(nullptr);
    struct Row
    {
        const char* name;
        std::string file;
        KvoStatus expected;
    };
    const Row rows[] = {
        {"no such file", "/nonexistent/libKvo509db.so", KVO_E_NO_MODULE},
        // A real shared object that exports none of the eight entries.
        {"device plug-in", std::string(KVO_PLUGIN_DIR) + "/libfakedev.so", KVO_E_NO_MODULE_ENTRY},
    };
    const testsupport::EnvScope module(kKvoDBModuleSetting, nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        module.set(r.file.c_str());
        HKvoDB h = 5;
        EXPECT_EQ(KvoDB_Open(&h, "/db", 0), r.expected);
        EXPECT_EQ(h, 0u);
        EXPECT_FALSE(kvoDBModuleLoaded());
        EXPECT_EQ(kvoDBModuleUseCount(), 0);
    }
}

// Every function that takes a handle refuses 0, a made-up handle and a closed one, without calling
// the module.
TEST_F(DbSession, BadHandlesAreRefusedEverywhere)
{
    const HKvoDB closed = openDb();
    ASSERT_EQ(KvoDB_Close(closed), 0u);
    forget(closed);
    const HKvoDB live = openDb();
    EXPECT_NE(live, closed) << "a closed handle is never given out again";

    TKvo509ObjInfo rec{};
    KvoRec_Clear(&rec);
    std::uint8_t buf[16];
    std::uint32_t size = sizeof buf;
    __Kvo_CDSTUBigNum id{};
    id.length = 1;
    id.value[0] = 0xAB;
    TKvoCrl crl;
    const int before = fake.blobCalls + fake.descriptorCalls + fake.selectCalls + fake.putCalls;
    for (const HKvoDB h : {HKvoDB{0}, closed, live ^ 0x40000000u, HKvoDB{0xFFFFFFFF}}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(KvoDB_Close(h), KVO_E_BAD_HANDLE);
        EXPECT_EQ(KvoDB_GetX509ObjDescriptor(h, 2, "AB", &rec), KVO_E_BAD_HANDLE);
        EXPECT_EQ(KvoDB_GetCertificateDescriptor(h, &id, &rec, nullptr), KVO_E_BAD_HANDLE);
        EXPECT_EQ(KvoDB_GetX509Object(h, 2, "AB", buf, &size, nullptr), KVO_E_BAD_HANDLE);
        EXPECT_EQ(KvoDB_GetCertificate(h, &id, buf, &size, nullptr), KVO_E_BAD_HANDLE);
        EXPECT_EQ(KvoDB_SearchCertificates(
                      h, &rec, [](void*, const __Kvo_CDSTUBigNum*) {}, nullptr, 0, false),
                  KVO_E_BAD_HANDLE);
        EXPECT_EQ(loadObjectFromBase(h, crl, "AB"), KVO_E_BAD_HANDLE);
        EXPECT_EQ(putObjectIntoBase(h, crl, nullptr, 0, nullptr), KVO_E_BAD_HANDLE);
        EXPECT_EQ(putRecordIntoBase(h, &rec), KVO_E_BAD_HANDLE);
        EXPECT_EQ(loadChain(h, nullptr, nullptr), KVO_E_BAD_HANDLE);
    }
    EXPECT_EQ(fake.blobCalls + fake.descriptorCalls + fake.selectCalls + fake.putCalls, before);
    EXPECT_EQ(TKvoDBCtx::fromHandle(live)->handle(), live);
}

// Calls every kind's functions with the handles of the other kinds, then ends the process with the
// number of wrong answers.
[[noreturn]] void crossKindCallsAndExit()
{
    int wrong = 0;
    const auto expect = [&wrong](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "wrong: %s\n", what);
            ++wrong;
        }
    };
    HKvoCnt ctx = 0;
    HKvoDB db = 0;
    std::uint32_t checker = 0;
    expect(Kvo_CreateCtx(&ctx) == 0, "a context");
    expect(KvoDB_Open(&db, "/db/path", 0) == 0, "a session");
    expect(Kvo_PCHK_CreateFromFile(&checker, KVO_TEST_DATA "/checker_template.pft") == 0, "a checker");
    expect(ctx != db && ctx != checker && db != checker, "three numbers");
    for (const std::uint32_t other : {db, checker}) {
        expect(Kvo_GetCntType(other) == KVO_E_BAD_HANDLE, "Kvo_GetCntType of another kind");
        expect(Kvo_LoadCtx(other, "/no/such.nctx", "x") == KVO_E_BAD_HANDLE, "Kvo_LoadCtx of another kind");
        expect(Kvo_DestroyCtx(other) == KVO_E_BAD_HANDLE, "Kvo_DestroyCtx of another kind");
    }
    for (const std::uint32_t other : {ctx, checker}) {
        expect(KvoDB_Close(other) == KVO_E_BAD_HANDLE, "KvoDB_Close of another kind");
    }
    for (const std::uint32_t other : {ctx, db}) {
        expect(Kvo_PCHK_SetProfileID(other, 0) == KVO_E_BAD_HANDLE, "Kvo_PCHK_SetProfileID of another kind");
        expect(Kvo_PCHK_Destroy(other) == KVO_E_BAD_HANDLE, "Kvo_PCHK_Destroy of another kind");
    }
    // Each object outlived the other kinds' calls.
    expect(Kvo_GetCntType(ctx) == KVO_CNT_TYPE, "the context lives");
    expect(KvoDB_Close(db) == 0, "the session lives");
    expect(Kvo_PCHK_Destroy(checker) == 0, "the checker lives");
    expect(Kvo_DestroyCtx(ctx) == 0, "the context goes");
    std::fflush(stderr);
    std::_Exit(wrong);
}

// The first context and the first database session of a process were the same number (one mask,
// two counters): Kvo_DestroyCtx of the session's handle destroyed the live context and KvoDB_Close
// of the context's handle closed the session. Run in a process of its own, where every kind's
// numbering starts.
TEST_F(DbSession, HandleKindsNeverShareANumber)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts the program anew
    EXPECT_EXIT(crossKindCallsAndExit(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// ---- the read loop -------------------------------------------------------------------------------

std::vector<std::uint8_t> largeCrl(std::size_t atLeast)
{
    testsupport::CrlGenParams p;
    p.issuerKeyId = {1, 2, 3, 4};
    std::vector<testsupport::CrlGenEntry> entries;
    std::vector<std::uint8_t> der;
    for (unsigned i = 1; der.size() < atLeast; ++i) {
        testsupport::CrlGenEntry e;
        e.serial = {static_cast<std::uint8_t>(0x10 + (i >> 16 & 0x3F)), static_cast<std::uint8_t>(i >> 8),
                    static_cast<std::uint8_t>(i)};
        e.revoked = 1700000000 + i;
        e.reason = 1;
        entries.push_back(e);
        if (entries.size() % 64 == 0) {
            der = testsupport::makeCrlDer(p, entries);
        }
    }
    return der;
}

// An object above the first buffer is read with one growth to the size the module asks and a
// second call; the buffer then keeps that size.
TEST_F(DbSession, LargeObjectGrowsTheBufferOnce)
{
    const auto der = largeCrl(40000);
    ASSERT_GE(der.size(), 40000u);
    fake.objects[{6, "0A0B"}].der = der;
    const HKvoDB h = openDb();
    TKvoDBCtx* s = TKvoDBCtx::fromHandle(h);
    EXPECT_EQ(s->bufferSize(), TKvoDBCtx::kInitialBufferSize);
    TKvoCrl crl;
    ASSERT_EQ(loadObjectFromBase(h, crl, "0A0B"), 0u);
    EXPECT_EQ(fake.blobCalls, 2);
    EXPECT_EQ(fake.blobSizesAsked,
              (std::vector<std::uint32_t>{16384, static_cast<std::uint32_t>(der.size())}));
    EXPECT_EQ(s->bufferSize(), der.size());
    EXPECT_EQ(fake.lastClass, 6) << "the object's own class is asked for";
    EXPECT_GT(crl.derSize(), 0);

    // A smaller object reuses the grown buffer.
    fake.objects[{6, "01"}].der = largeCrl(100);
    TKvoCrl small;
    ASSERT_EQ(loadObjectFromBase(h, small, "01"), 0u);
    EXPECT_EQ(fake.blobCalls, 3);
    EXPECT_EQ(s->bufferSize(), der.size());
}

// A module that keeps answering "too small" must not hold the caller forever or make it allocate
// whatever it names.
TEST_F(DbSession, LyingModuleEndsTheReadLoop)
{
    struct Row
    {
        const char* name;
        std::uint32_t asked;
        int calls;
        std::uint32_t bufferAfter;
    };
    const Row rows[] = {
        {"asks the size it has", 16384, 1, 16384},
        {"asks less", 100, 1, 16384},
        {"asks zero", 0, 1, 16384},
        {"asks over 64 MiB", 64u * 1024u * 1024u + 1, 1, 16384},
        {"asks more, then the same again", 20000, 2, 20000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const HKvoDB h = openDb();
        fake.blobCalls = 0;
        fake.lie = true;
        fake.lieSize = r.asked;
        TKvoCrl crl;
        EXPECT_EQ(loadObjectFromBase(h, crl, "01"), KVO_E_BUFFER_TOO_SMALL);
        EXPECT_EQ(fake.blobCalls, r.calls);
        EXPECT_EQ(TKvoDBCtx::fromHandle(h)->bufferSize(), r.bufferAfter);
        KvoDB_Close(h);
        forget(h);
    }
}

TEST_F(DbSession, ReadFailuresOfObjects)
{
    const HKvoDB h = openDb();
    TKvoCrl crl;
    // The module's failure comes back unchanged.
    EXPECT_EQ(loadObjectFromBase(h, crl, "77"), 0xC0B01001u);
    // Bytes that are no CRL.
    fake.objects[{6, "01"}].der = {0x30, 0x03, 0x02, 0x01, 0x05};
    EXPECT_EQ(loadObjectFromBase(h, crl, "01"), KVO_E_DECODE_ASN1);
    // A module claiming more bytes than the buffer holds is not believed.
    fake.objects[{6, "02"}].der = largeCrl(100);
    fake.claimLonger = true;
    EXPECT_EQ(loadObjectFromBase(h, crl, "02"), KVO_E_READ);
    EXPECT_EQ(loadObjectFromBase(h, crl, nullptr), KVO_E_MISSING_PARAM);
}

// The DER read into a caller's buffer: the class asked is the class read (0 meaning certificate);
// a short buffer says how much is needed.
TEST_F(DbSession, DerReadIntoTheCallersBuffer)
{
    fake.objects[{2, "AB01"}].der = {1, 2, 3, 4, 5};
    fake.objects[{6, "AB01"}].der = {9, 9};
    const HKvoDB h = openDb();
    int extra = 0;
    struct Row
    {
        const char* name;
        int objectClass;
        std::vector<std::uint8_t> expected;
    };
    const Row rows[] = {{"class 0 is a certificate", 0, {1, 2, 3, 4, 5}},
                        {"certificate", 2, {1, 2, 3, 4, 5}},
                        {"CRL", 6, {9, 9}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::uint8_t buf[8] = {};
        std::uint32_t size = sizeof buf;
        ASSERT_EQ(KvoDB_GetX509Object(h, r.objectClass, "AB01", buf, &size, &extra), 0u);
        EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + size), r.expected);
        EXPECT_EQ(fake.lastExtra, &extra);
    }
    std::uint8_t small[2];
    std::uint32_t size = sizeof small;
    EXPECT_EQ(KvoDB_GetX509Object(h, 2, "AB01", small, &size, nullptr), KVO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 5u);

    __Kvo_CDSTUBigNum id{};
    id.length = 2;
    id.value[0] = 0xAB;
    id.value[1] = 0x01;
    std::uint8_t buf[8];
    size = sizeof buf;
    ASSERT_EQ(KvoDB_GetCertificate(h, &id, buf, &size, nullptr), 0u);
    EXPECT_EQ(fake.lastId, "AB01");
    EXPECT_EQ(fake.lastClass, 2);
    EXPECT_EQ(size, 5u);
}

// ---- records -------------------------------------------------------------------------------------

// The client gets a clean 2409-byte record whatever the module wrote into the wider form: size word
// 2409, texts terminated, the mask as its fields say.
TEST_F(DbSession, RecordReadGivesACleanClientRecord)
{
    TKvo509ObjInfoEx stored{};
    stored.Info.Size = KVO_REC_MODULE_SIZE;
    stored.Info.UsedFields = ~std::uint64_t{0};
    stored.Info.ObjectClass = 2;
    std::memset(stored.Info.SubjectCommonName, 'N', sizeof stored.Info.SubjectCommonName);
    std::strcpy(stored.Info.SubjectKeyID, "AB01");
    stored.Info.Status = 0x2002;
    stored.DerAddress = 0xDEADBEEF;
    stored.RowID = 42;
    fake.objects[{2, "AB01"}].record = stored;

    const HKvoDB h = openDb();
    TKvo509ObjInfo rec;
    std::memset(&rec, 0xEE, sizeof rec);
    ASSERT_EQ(KvoDB_GetX509ObjDescriptor(h, 0, "AB01", &rec), 0u);
    EXPECT_EQ(val(rec.Size), KVO_REC_CLIENT_SIZE);
    EXPECT_EQ(text(rec.SubjectCommonName), std::string(128, 'N'));
    EXPECT_EQ(text(rec.SubjectKeyID), "AB01");
    EXPECT_EQ(val(rec.UsedFields), kvoFieldBit(kvoFldSubjectCommonName) | kvoFieldBit(kvoFldSubjectKeyID) |
                                       kvoFieldBit(kvoFldStatus));
    EXPECT_EQ(rec.Title[0], 0) << "no byte of the caller's old record is left";

    __Kvo_CDSTUBigNum id{};
    id.length = 2;
    id.value[0] = 0xAB;
    id.value[1] = 0x01;
    int extra = 0;
    ASSERT_EQ(KvoDB_GetCertificateDescriptor(h, &id, &rec, &extra), 0u);
    EXPECT_EQ(fake.lastExtra, &extra);
    EXPECT_EQ(fake.lastClass, 2);

    // A record with a size word below a record's is refused, the caller's record untouched.
    fake.objects[{2, "AB01"}].record.Info.Size = 100;
    std::memset(&rec, 0xEE, sizeof rec);
    EXPECT_EQ(KvoDB_GetX509ObjDescriptor(h, 2, "AB01", &rec), KVO_E_READ);
    EXPECT_EQ(val(rec.Size), 0xEEEEEEEEu);
    EXPECT_EQ(KvoDB_GetX509ObjDescriptor(h, 2, "FFFF", &rec), 0xC0B01001u);
}

TEST_F(DbSession, RecordWriteGivesTheModuleARowIdAndTheFieldsMask)
{
    TKvo509ObjInfo rec;
    KvoRec_Clear(&rec);
    rec.ObjectClass = 2;
    KvoRec_setSubjectKeyID(&rec, "AB01");
    KvoRec_setTitle(&rec, "Title");
    rec.UsedFields = 0; // the mask follows the fields, not the caller
    const HKvoDB h = openDb();
    ASSERT_EQ(putRecordIntoBase(h, &rec), 0u);
    EXPECT_EQ(val(fake.putRecord.Info.Size), KVO_REC_MODULE_SIZE);
    EXPECT_EQ(val(fake.putRecord.Info.UsedFields),
              kvoFieldBit(kvoFldSubjectKeyID) | kvoFieldBit(kvoFldTitle));
    TKvoDBDescriptor expected(2);
    expected.setSubjectKeyID("AB01");
    expected.initRowID();
    EXPECT_EQ(val(fake.putRecord.RowID), expected.rowID());
    EXPECT_NE(val(fake.putRecord.RowID), 0u);
    EXPECT_EQ(val(fake.putRecord.DerAddress), 0u);
    EXPECT_EQ(val(fake.putRecord.DerLength), 0u);
    EXPECT_EQ(fake.putMode, 0);
    EXPECT_EQ(fake.putUpdate, 1);

    rec.Size = KVO_REC_CLIENT_SIZE - 1;
    EXPECT_EQ(putRecordIntoBase(h, &rec), KVO_E_MISSING_PARAM);
    EXPECT_EQ(putRecordIntoBase(h, nullptr), KVO_E_MISSING_PARAM);
    EXPECT_EQ(fake.putCalls, 1);
}

TEST_F(DbSession, ObjectWriteCarriesItsDer)
{
    const auto der = largeCrl(300);
    TKvoCrl crl;
    auto copy = der;
    ASSERT_NE(crl.d2i(copy.data(), static_cast<int>(copy.size())), nullptr);
    const HKvoDB h = openDb();
    ASSERT_EQ(putObjectIntoBase(h, crl, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(fake.putDer, der);
    EXPECT_EQ(val(fake.putRecord.Info.ObjectClass), 6);
    EXPECT_EQ(fake.putRecord.Info.IssuerEMail[0], 0);
    EXPECT_NE(val(fake.putRecord.Info.RegistrationDate), 0);
}

// A CRL of the issuer with key ID keyId whose DER is exactly size bytes (above 16 MiB): its filler
// signature takes up the length. Every length of the list's frame is then written in four bytes, so
// the list grows byte for byte with the signature.
std::unique_ptr<TKvoCrl> crlOfSize(std::size_t size, const std::vector<std::uint8_t>& keyId, long number)
{
    testsupport::CrlGenParams p;
    p.issuerKeyId = keyId;
    p.crlNumber = number;
    p.signatureSize = size - 4096;
    p.signatureSize += size - testsupport::makeCrlDer(p, {}).size();
    std::vector<std::uint8_t> der = testsupport::makeCrlDer(p, {});
    auto crl = std::make_unique<TKvoCrl>();
    if (der.size() != size || crl->d2i(der.data(), static_cast<int>(der.size())) == nullptr) {
        return nullptr;
    }
    return crl;
}

// The database module links the client library; loading it loads a second copy of the library beside
// this program's, and closing its last session unloads that copy again. The key containers' activator
// of new keys stays this program's: the copy once left its own behind, and the next container that
// registered an own certificate called into unloaded code.
TEST(DbModuleUnload, LeavesTheKeyActivatorAsItWas)
{
    const TCBaseUserKeysContext::TKvoNewKeysActivator before =
        TCBaseUserKeysContext::setNewKeysActivator(nullptr);
    TCBaseUserKeysContext::setNewKeysActivator(before);
    ASSERT_NE(before, nullptr);
    {
        kvoDBSetModuleEntries(nullptr);
        const testsupport::EnvScope module(kKvoDBModuleSetting, KVO_DB_MODULE_FILE);
        const testsupport::TempDir dir;
        HKvoDB h = 0;
        ASSERT_EQ(KvoDB_Open(&h, dir.file("objects.db").c_str(), 0), 0u);
        EXPECT_EQ(KvoDB_Close(h), 0u);
    }
    EXPECT_EQ(TCBaseUserKeysContext::setNewKeysActivator(before), before);
}

// An object longer than a read takes would be stored and never read back: the write refuses it
// with the system's "file too large" and stores nothing, neither under a new ID nor over the object
// stored before; an object of exactly the read's limit is stored and read back. Over the database
// module itself.
TEST(DbObjectSize, WriteRefusesWhatNoReadTakes)
{
    kvoDBSetModuleEntries(nullptr);
    const testsupport::EnvScope module(kKvoDBModuleSetting, KVO_DB_MODULE_FILE);
    const testsupport::TempDir dir;
    HKvoDB h = 0;
    ASSERT_EQ(KvoDB_Open(&h, dir.file("objects.db").c_str(), 0), 0u);
    const std::vector<std::uint8_t> keyId = {0xB1, 0x6C, 0x41};
    const char* id = "B16C41";
    constexpr std::size_t kLimit = TKvoDBCtx::kMaxObjectSize;
    const KvoStatus tooLarge = bxl::osStatus(EFBIG);

    const std::unique_ptr<TKvoCrl> over = crlOfSize(kLimit + 1, keyId, 2);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(putObjectIntoBase(h, *over, nullptr, 0, nullptr), tooLarge);
    TKvo509ObjInfo record;
    EXPECT_EQ(KvoDB_GetX509ObjDescriptor(h, 6, id, &record), KVO_E_DB_NO_DATA);

    {
        const std::unique_ptr<TKvoCrl> atLimit = crlOfSize(kLimit, keyId, 1);
        ASSERT_NE(atLimit, nullptr);
        ASSERT_EQ(putObjectIntoBase(h, *atLimit, nullptr, 0, nullptr), 0u);
    }
    EXPECT_EQ(putObjectIntoBase(h, *over, nullptr, 0, nullptr), tooLarge);
    TKvoCrl back;
    ASSERT_EQ(loadObjectFromBase(h, back, id), 0u);
    EXPECT_EQ(back.derSize(), static_cast<int>(kLimit));
    EXPECT_EQ(back.longNumber(), 1);
    ASSERT_EQ(KvoDB_GetX509ObjDescriptor(h, 6, id, &record), 0u);
    EXPECT_EQ(val(record.Status), 1);
    EXPECT_EQ(KvoDB_Close(h), 0u);
}

// A revocation request is stored under the owner of the certificate it revokes.
TEST_F(DbSession, RevocationRequestTakesTheRevokedCertificatesOwner)
{
    TKvo509ObjInfo revoked;
    KvoRec_Clear(&revoked);
    revoked.ObjectClass = 2;
    KvoRec_setSubjectKeyID(&revoked, "C0FFEE");
    KvoRec_setSubjectCommonName(&revoked, "Owner");
    KvoRec_setSubjectOrganizationName(&revoked, "Org");
    KvoRec_setSubjectOrganizationalUnitName(&revoked, "Unit");
    KvoRec_setSubjectUID(&revoked, "UID-1");
    KvoRec_setTitle(&revoked, "Clerk");
    KvoRec_setIssuerKeyID(&revoked, "1551");
    KvoRec_setFlags(&revoked, 0x22);
    TKvoRevReq request;
    const HKvoDB h = openDb();
    ASSERT_EQ(putObjectIntoBase(h, request, nullptr, 0, &revoked), 0u);
    const TKvo509ObjInfo& got = fake.putRecord.Info;
    EXPECT_EQ(val(got.ObjectClass), 9);
    EXPECT_EQ(text(got.ExternalUserID), "C0FFEE");
    EXPECT_EQ(text(got.SubjectCommonName), "Owner");
    EXPECT_EQ(text(got.SubjectOrganizationName), "Org");
    EXPECT_EQ(text(got.SubjectOrganizationalUnitName), "Unit");
    EXPECT_EQ(text(got.SubjectUID), "UID-1");
    EXPECT_EQ(text(got.Title), "Clerk");
    EXPECT_EQ(text(got.IssuerSerialNumber), "1551");
    EXPECT_EQ(val(got.Flags), 0x22);
}

TEST_F(DbSession, DeleteNamesTheRecordsClassAndKeyId)
{
    TKvo509ObjInfo rec;
    KvoRec_Clear(&rec);
    rec.ObjectClass = 3;
    KvoRec_setSubjectKeyID(&rec, "'; DROP TABLE x;--");
    const HKvoDB h = openDb();
    EXPECT_EQ(TKvoDBCtx::fromHandle(h)->deleteObject(&rec), 0xC0B01001u);
    EXPECT_EQ(fake.lastClass, 3);
    EXPECT_EQ(fake.lastId, "'; DROP TABLE x;--");
}

// ---- search and enumeration ----------------------------------------------------------------------

// Key IDs come back as number records; texts that are no identifier are passed over.
TEST_F(DbSession, SearchTurnsKeyIdTextsIntoNumbers)
{
    fake.selectRows = {"AB01", "xyz", "AB0G", "", "00FF10"};
    TKvo509ObjInfo filter;
    KvoRec_Clear(&filter);
    KvoRec_setSubjectCommonName(&filter, "Iv*");
    const HKvoDB h = openDb();
    std::vector<std::vector<std::uint8_t>> got;
    const auto collect = [](void* user, const __Kvo_CDSTUBigNum* n) {
        static_cast<std::vector<std::vector<std::uint8_t>>*>(user)->emplace_back(n->value,
                                                                                 n->value + n->length);
    };
    ASSERT_EQ(KvoDB_SearchCertificates(h, &filter, collect, &got, 17, true), 0u);
    EXPECT_EQ(got, (std::vector<std::vector<std::uint8_t>>{{0xAB, 0x01}, {0x00, 0xFF, 0x10}}));
    EXPECT_EQ(val(fake.selectFilter.Info.Size), KVO_REC_MODULE_SIZE);
    EXPECT_EQ(val(fake.selectFilter.Info.ObjectClass), 2) << "class 0 searches certificates";
    EXPECT_EQ(text(fake.selectFilter.Info.SubjectCommonName), "Iv*");
    EXPECT_EQ(val(fake.selectFilter.Info.UsedFields), kvoFieldBit(kvoFldSubjectCommonName));
    EXPECT_EQ(fake.selectIgnoreCase, 1);
    EXPECT_EQ(fake.selectPassThrough, 17);
    EXPECT_EQ(fake.selectSql, "");
    ASSERT_EQ(KvoDB_SearchCertificates(h, &filter, collect, &got, 0, false), 0u);
    EXPECT_EQ(fake.selectIgnoreCase, 0);
}

struct EnumRow
{
    std::vector<TKvo509ObjInfo> rows;
};

void collectRecord(void* user, const TKvo509ObjInfo* record)
{
    static_cast<EnumRow*>(user)->rows.push_back(*record);
}

TEST_F(DbSession, EnumerationOrderModes)
{
    const HKvoDB h = openDb();
    TKvo509ObjInfo filter;
    KvoRec_Clear(&filter);
    const std::pair<int, int> modes[] = {{1, 0}, {2, 1}, {3, 2}, {0, 2}, {-1, 2}};
    for (const auto& [mode, order] : modes) {
        SCOPED_TRACE(mode);
        EnumRow got;
        ASSERT_EQ(TKvoDBCtx::fromHandle(h)->enumerate(&filter, collectRecord, &got, mode, 5, nullptr), 0u);
        EXPECT_EQ(fake.loadOrder, order);
        EXPECT_EQ(fake.loadFlags, 5);
    }
}

// The filter reaches the module as the module filter form: class 0 as certificates, the date
// ranges in the condition text only, texts upper-cased and wildcard-only texts dropped; rows come
// back as clean client records.
TEST_F(DbSession, EnumerationFilterAndRows)
{
    TKvo509ObjInfo filter;
    KvoRec_Clear(&filter);
    KvoRec_setSubjectCommonName(&filter, "\xB3\xE2\xE0\xED*"); // "іван*" in code page 1251
    KvoRec_setSubjectOrganizationName(&filter, " * ");
    KvoRec_setStatus(&filter, 0x2002);
    TKvoDBDateRanges ranges{};
    ranges.RegistrationFrom = 1000;
    ranges.NotAfterTo = 0xFFFFFFFFu;

    TKvo509ObjInfoEx good{};
    good.Info.Size = KVO_REC_MODULE_SIZE;
    good.Info.ObjectClass = 2;
    std::memset(good.Info.SubjectKeyID, 'A', sizeof good.Info.SubjectKeyID);
    good.DerAddress = 0x1234;
    TKvo509ObjInfoEx shortRow = good;
    shortRow.Info.Size = 2000;
    fake.loadRows = {good, shortRow, good};

    const HKvoDB h = openDb();
    EnumRow got;
    ASSERT_EQ(TKvoDBCtx::fromHandle(h)->enumerate(&filter, collectRecord, &got, 3, 0, &ranges), 0u);
    const TKvoDBFilterInfoEx& f = fake.loadFilter;
    EXPECT_EQ(val(f.Record.Info.Size), KVO_FILTER_MODULE_SIZE);
    EXPECT_EQ(val(f.Record.Info.ObjectClass), 2);
    EXPECT_EQ(text(f.Record.Info.SubjectCommonName), "\xB2\xC2\xC0\xCD*");
    EXPECT_EQ(f.Record.Info.SubjectOrganizationName[0], 0);
    EXPECT_EQ(val(f.Record.Info.UsedFields) & kvoFieldBit(kvoFldSubjectOrganizationName), 0u);
    EXPECT_NE(val(f.Record.RowID), 0u);
    EXPECT_EQ(fake.loadSql, " and RegistrationDate >= 1000 and NotAfterDate <= 4294967295 order by "
                            "RegistrationDate desc");
    ASSERT_EQ(got.rows.size(), 2u) << "the row with a short size word is passed over";
    EXPECT_EQ(got.rows[0].Size, KVO_REC_CLIENT_SIZE);
    EXPECT_EQ(text(got.rows[0].SubjectKeyID), std::string(64, 'A'));

    EXPECT_EQ(TKvoDBCtx::fromHandle(h)->enumerate(&filter, nullptr, nullptr, 3, 0, nullptr),
              KVO_E_MISSING_PARAM);
}

TEST_F(DbSession, ChainWithoutCertificate)
{
    const HKvoDB h = openDb();
    TCXCertsChain chain;
    EXPECT_EQ(loadChain(h, &chain, nullptr), KVO_E_NO_CERTIFICATE);
}

// ---- record setters ------------------------------------------------------------------------------

// Each setter touches its own field and bit only; the result tells set from cleared.
TEST(DbRecordSetters, EachSetterOwnsOneBit)
{
    using TextSetter = uint32_t (*)(TKvo509ObjInfo*, const char*);
    struct Row
    {
        const char* name;
        TextSetter set;
        int bit;
        std::size_t offset;
        std::size_t width;
    };
#define ROW(fn, field)                                                                                       \
    {                                                                                                        \
#fn, KvoRec_##fn, kvoFld##field, offsetof(TKvo509ObjInfo, field), sizeof(TKvo509ObjInfo::field)      \
    }
    const Row rows[] = {
        ROW(setSubjectCommonName, SubjectCommonName),
        ROW(setSubjectOrganizationName, SubjectOrganizationName),
        ROW(setSubjectOrganizationalUnitName, SubjectOrganizationalUnitName),
        ROW(setSubjectUID, SubjectUID),
        ROW(setIssuerCommonName, IssuerCommonName),
        ROW(setIssuerOrganizationName, IssuerOrganizationName),
        ROW(setIssuerOrganizationalUnitName, IssuerOrganizationalUnitName),
        ROW(setIssuerSerialNumber, IssuerSerialNumber),
        ROW(setSubjectEMail, SubjectEMail),
        ROW(setSerialNumber, SerialNumber),
        ROW(setIssuerUID, IssuerUID),
        ROW(setSubjectKeyID, SubjectKeyID),
        ROW(setIssuerKeyID, IssuerKeyID),
        {"setObjectBasePolicy", KvoRec_setObjectBasePolicy, kvoFldAlgorithmID,
         offsetof(TKvo509ObjInfo, AlgorithmID), sizeof(TKvo509ObjInfo::AlgorithmID)},
        ROW(setExternalUserID, ExternalUserID),
        ROW(setEDRPOUCode, EDRPOUCode),
        ROW(setDRFOUCode, DRFOUCode),
        ROW(setPSPNumber, PSPNumber),
        ROW(setTokenSerial, TokenSerial),
        ROW(setLockPassword, LockPassword),
        ROW(setCardID, CardID),
        ROW(setTitle, Title),
    };
#undef ROW
    const std::string longText(300, 'x');
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvo509ObjInfo rec;
        KvoRec_Clear(&rec);
        rec.UsedFields = std::uint64_t{1} << 40; // a foreign bit stays
        const auto bit = static_cast<std::uint32_t>(kvoFieldBit(r.bit));
        EXPECT_EQ(r.set(&rec, longText.c_str()), bit);
        const char* field = reinterpret_cast<const char*>(&rec) + r.offset;
        EXPECT_EQ(std::string(field), std::string(r.width - 1, 'x'));
        EXPECT_EQ(val(rec.UsedFields), (std::uint64_t{1} << 40) | kvoFieldBit(r.bit));
        TKvo509ObjInfo cleared = rec;
        EXPECT_EQ(r.set(&cleared, ""), ~bit);
        EXPECT_EQ(val(cleared.UsedFields), std::uint64_t{1} << 40);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&cleared) + r.offset,
                              std::string(r.width, '\0').data(), r.width),
                  0);
        EXPECT_EQ(r.set(&cleared, nullptr), ~bit);
    }
}

TEST(DbRecordSetters, NumbersUnzrAndTelephone)
{
    using NumberSetter = uint32_t (*)(TKvo509ObjInfo*, int32_t);
    const std::pair<NumberSetter, int> numbers[] = {
        {KvoRec_setNotBeforeDate, kvoFldNotBeforeDate},
        {KvoRec_setNotAfterDate, kvoFldNotAfterDate},
        {KvoRec_setRevokationDate, kvoFldRevokationDate},
        {KvoRec_setRegistrationDate, kvoFldRegistrationDate},
        {KvoRec_setStatus, kvoFldStatus},
        {KvoRec_setRevokeReason, kvoFldRevokeReason},
        {KvoRec_setFlags, kvoFldFlags},
        {KvoRec_setObjectPofileID, kvoFldObjectPofileID},
    };
    for (const auto& [set, bit] : numbers) {
        SCOPED_TRACE(bit);
        TKvo509ObjInfo rec;
        KvoRec_Clear(&rec);
        EXPECT_EQ(set(&rec, -5), static_cast<std::uint32_t>(kvoFieldBit(bit)));
        EXPECT_EQ(val(rec.UsedFields), kvoFieldBit(bit));
        EXPECT_EQ(set(&rec, 0), ~static_cast<std::uint32_t>(kvoFieldBit(bit)));
        EXPECT_EQ(val(rec.UsedFields), 0u);
    }
    TKvo509ObjInfo rec;
    KvoRec_Clear(&rec);
    KvoRec_setRegistrationDate(&rec, 0);
    EXPECT_EQ(val(rec.RegistrationDate), 0) << "0 stays 0, no current time";

    // Unzr and TelephoneNumber leave the mask alone; the default mask then counts them.
    EXPECT_EQ(KvoRec_setUnzr(&rec, "19900101-01234"), 0u);
    EXPECT_EQ(KvoRec_setTelephoneNumber(&rec, "+380441234567"), 0u);
    EXPECT_EQ(val(rec.UsedFields), 0u);
    EXPECT_EQ(text(rec.Unzr), "19900101-01234");
    EXPECT_EQ(KvoRec_setUsedFieldsDef(&rec), 0u);
    EXPECT_EQ(val(rec.UsedFields), kvoFieldBit(kvoFldUnzr) | kvoFieldBit(kvoFldTelephoneNumber));
}

TEST(DbRecordSetters, DefaultMaskLeavesOutTheUnsearchedFields)
{
    TKvo509ObjInfo rec;
    KvoRec_Clear(&rec);
    KvoRec_setTitle(&rec, "Title");
    KvoRec_setTokenSerial(&rec, "T-1");
    KvoRec_setLockPassword(&rec, "pw");
    KvoRec_setCardID(&rec, "card");
    std::strcpy(rec.IssuerEMail, "ca@example.org");
    rec.UsedFields = ~std::uint64_t{0};
    EXPECT_EQ(KvoRec_setUsedFieldsDef(&rec), 0u);
    EXPECT_EQ(val(rec.UsedFields), 0u);

    KvoRec_setSubjectCommonName(&rec, "A");
    KvoRec_setStatus(&rec, 0x2002);
    KvoRec_setPSPNumber(&rec, "P");
    EXPECT_EQ(KvoRec_setUsedFieldsDef(&rec),
              static_cast<std::uint32_t>(kvoFieldBit(kvoFldSubjectCommonName) | kvoFieldBit(kvoFldStatus) |
                                         kvoFieldBit(kvoFldPSPNumber)));
}

TEST(DbRecordSetters, BinaryKeyIdsAndClear)
{
    TKvo509ObjInfo rec;
    std::memset(&rec, 0x5A, sizeof rec);
    EXPECT_EQ(KvoRec_Clear(&rec), &rec);
    EXPECT_EQ(val(rec.Size), KVO_REC_CLIENT_SIZE);
    EXPECT_EQ(val(rec.UsedFields), 0u);
    EXPECT_EQ(rec.TelephoneNumber[sizeof rec.TelephoneNumber - 1], 0);

    __Kvo_CDSTUBigNum id{};
    id.length = 2;
    id.value[0] = 0xAB;
    id.value[1] = 0x01;
    KvoRec_setSubjectKeyIDBin(&rec, &id);
    EXPECT_EQ(text(rec.SubjectKeyID), "AB01");
    EXPECT_EQ(val(rec.UsedFields), kvoFieldBit(kvoFldSubjectKeyID));
    id.length = 40; // 80 hexadecimal digits are cut to the field
    KvoRec_setIssuerKeyIDBin(&rec, &id);
    EXPECT_EQ(std::strlen(rec.IssuerKeyID), sizeof rec.IssuerKeyID - 1);
    EXPECT_EQ(val(rec.UsedFields), kvoFieldBit(kvoFldSubjectKeyID) | kvoFieldBit(kvoFldIssuerKeyID));
}

// Every record function answers a null record as the other client functions answer a null
// argument (they once wrote through it). The two that return nothing only return; the clear gives
// no record back.
TEST(DbRecordSetters, ANullRecordIsRefused)
{
    struct Row
    {
        const char* name;
        std::uint32_t (*call)();
    };
#define TEXT_ROW(fn)                                                                                         \
    {                                                                                                        \
#fn, [] { return KvoRec_##fn(nullptr, "text"); }                                                     \
    }
#define NUMBER_ROW(fn)                                                                                       \
    {                                                                                                        \
#fn, [] { return KvoRec_##fn(nullptr, 7); }                                                          \
    }
    const Row rows[] = {
        TEXT_ROW(setSubjectCommonName),
        TEXT_ROW(setSubjectOrganizationName),
        TEXT_ROW(setSubjectOrganizationalUnitName),
        TEXT_ROW(setSubjectUID),
        TEXT_ROW(setIssuerCommonName),
        TEXT_ROW(setIssuerOrganizationName),
        TEXT_ROW(setIssuerOrganizationalUnitName),
        TEXT_ROW(setIssuerSerialNumber),
        TEXT_ROW(setSubjectEMail),
        TEXT_ROW(setSerialNumber),
        TEXT_ROW(setIssuerUID),
        TEXT_ROW(setSubjectKeyID),
        TEXT_ROW(setIssuerKeyID),
        NUMBER_ROW(setNotBeforeDate),
        NUMBER_ROW(setNotAfterDate),
        NUMBER_ROW(setRevokationDate),
        NUMBER_ROW(setRegistrationDate),
        NUMBER_ROW(setStatus),
        NUMBER_ROW(setRevokeReason),
        NUMBER_ROW(setFlags),
        TEXT_ROW(setObjectBasePolicy),
        TEXT_ROW(setExternalUserID),
        TEXT_ROW(setEDRPOUCode),
        NUMBER_ROW(setObjectPofileID),
        TEXT_ROW(setDRFOUCode),
        TEXT_ROW(setPSPNumber),
        TEXT_ROW(setTokenSerial),
        TEXT_ROW(setLockPassword),
        TEXT_ROW(setCardID),
        TEXT_ROW(setTitle),
        TEXT_ROW(setUnzr),
        TEXT_ROW(setTelephoneNumber),
        {"setUsedFieldsDef", [] { return KvoRec_setUsedFieldsDef(nullptr); }},
    };
#undef TEXT_ROW
#undef NUMBER_ROW
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(), KVO_E_MISSING_PARAM);
    }
    __Kvo_CDSTUBigNum id{};
    id.length = 2;
    id.value[0] = 0xAB;
    KvoRec_setSubjectKeyIDBin(nullptr, &id);
    KvoRec_setIssuerKeyIDBin(nullptr, &id);
    EXPECT_EQ(KvoRec_Clear(nullptr), nullptr);
}

} // namespace
