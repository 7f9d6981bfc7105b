// Certification and database work on contexts over the SQLite database module: a test CA, an
// administrator it certified and a user with a pending request; confirming and issuing, revocation
// and lock requests, revocation answers from a stored CRL, fetching issued certificates, and a
// database write that fails half-way through an issue.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/TCStringList.h>
#include <baselib/status_codes.h>
#include <baselib/udate.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/kvo509db.h>
#include <pkiapi/kvo_ca_api.h>
#include <pkiapi/kvo_ctx_api.h>
#include <pkiapi/kvo_init.h>
#include <pkiapi/kvo_keys_api.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "api_fixture.h"
#include "db_module_impl.h"
#include "saves_fail.h"

namespace {

constexpr std::uint32_t kInjectedFailure = 0xC0B01002u;

using apifx::derOf;
using apifx::kDay;
using apifx::nameOf;
using apifx::ownObjectDer;
using apifx::val;

std::unique_ptr<TKvo509Csp> newCsp()
{
    return apifx::newCsp(true);
}

// ---- the SQLite module, with a switch that makes its writes fail -------------------------------

TKvoDBModuleEntries g_module{};
TKvoDBModuleEntries g_entries{};
bool g_failPuts = false;

TKvoDBStatus failablePut(TKvoDBSession session, const TKvo509ObjInfoEx* record, int32_t mode, int32_t update)
{
    return g_failPuts ? kInjectedFailure : g_module.PutObject(session, record, mode, update);
}

bool bindSqliteModule()
{
    void* lib = ::dlopen(KVO_DB_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        return false;
    }
    g_module.Initialize = reinterpret_cast<TKvoDBInitializeFn>(::dlsym(lib, KVO_DB_ENTRY_INITIALIZE));
    g_module.DeInitialize = reinterpret_cast<TKvoDBDeInitializeFn>(::dlsym(lib, KVO_DB_ENTRY_DEINITIALIZE));
    g_module.GetObjectBLOB =
        reinterpret_cast<TKvoDBGetObjectBLOBFn>(::dlsym(lib, KVO_DB_ENTRY_GET_OBJECT_BLOB));
    g_module.GetObjectDescriptor =
        reinterpret_cast<TKvoDBGetObjectDescriptorFn>(::dlsym(lib, KVO_DB_ENTRY_GET_OBJECT_DESCRIPTOR));
    g_module.SelectObjects =
        reinterpret_cast<TKvoDBSelectObjectsFn>(::dlsym(lib, KVO_DB_ENTRY_SELECT_OBJECTS));
    g_module.PutObject = reinterpret_cast<TKvoDBPutObjectFn>(::dlsym(lib, KVO_DB_ENTRY_PUT_OBJECT));
    g_module.DeleteObject = reinterpret_cast<TKvoDBDeleteObjectFn>(::dlsym(lib, KVO_DB_ENTRY_DELETE_OBJECT));
    g_module.LoadRecords = reinterpret_cast<TKvoDBLoadRecordsFn>(::dlsym(lib, KVO_DB_ENTRY_LOAD_RECORDS));
    g_entries = g_module;
    g_entries.PutObject = failablePut;
    return g_module.PutObject != nullptr && g_module.LoadRecords != nullptr;
}

// ---- a certificate whose registration fails ------------------------------------------------------

// For one scope the registration of one certificate fails, once: the new-keys activator, which a
// container runs when it has taken a certificate into its list, answers a failure the first time
// the container holds that certificate. Every other registration runs the library's activator.
class RegistrationFails
{
public:
    explicit RegistrationFails(TKvo509& cert)
    {
        keyId() = TCIdentifier(cert.getKeyID());
        failedFlag() = false;
        library() = TCBaseUserKeysContext::setNewKeysActivator(&run);
    }
    ~RegistrationFails()
    {
        TCBaseUserKeysContext::setNewKeysActivator(library());
        keyId() = TCIdentifier();
    }
    RegistrationFails(const RegistrationFails&) = delete;
    RegistrationFails& operator=(const RegistrationFails&) = delete;

    static bool failed() { return failedFlag(); }

private:
    static KvoStatus run(TKvo509Csp* csp)
    {
        if (!failedFlag() && csp != nullptr && csp->container()->findCert(keyId()) != nullptr) {
            failedFlag() = true;
            return KVO_E_OPERATION;
        }
        return library() != nullptr ? library()(csp) : 0;
    }
    static TCIdentifier& keyId()
    {
        static TCIdentifier id;
        return id;
    }
    static bool& failedFlag()
    {
        static bool flag = false;
        return flag;
    }
    static TCBaseUserKeysContext::TKvoNewKeysActivator& library()
    {
        static TCBaseUserKeysContext::TKvoNewKeysActivator fn = nullptr;
        return fn;
    }
};

// ---- PKI material -------------------------------------------------------------------------------

TKvo509ObjInfo emptyRecord()
{
    TKvo509ObjInfo r;
    KvoRec_Clear(&r);
    return r;
}

std::vector<unsigned char> algorithmDer(const X509_ALGOR* alg)
{
    unsigned char* p = nullptr;
    const int n = alg != nullptr ? i2d_X509_ALGOR(alg, &p) : 0;
    std::vector<unsigned char> out;
    if (n > 0) {
        out.assign(p, p + n);
    }
    OPENSSL_free(p);
    return out;
}

// True when the certificate's extended key usage names the purpose.
bool hasPurpose(const TKvo509& cert, int nid)
{
    auto* eku = static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(cert.getCert(), NID_ext_key_usage, nullptr, nullptr));
    bool found = false;
    for (int i = 0; eku != nullptr && i < sk_ASN1_OBJECT_num(eku); ++i) {
        found = found || Kvo_OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i)) == nid;
    }
    EXTENDED_KEY_USAGE_free(eku);
    return found;
}

// A profile of that number registered for the scope, unless one is registered already. The client
// set-up runs first, as it does in every client: a profile registered before it would name the
// built-in profile's identifier after itself for the rest of the process.
class ProfileScope
{
public:
    ProfileScope(const char* name, int number) : number_(number)
    {
        EXPECT_EQ(0u, Kvo_Initalize());
        if (getXProfileInt(number) == nullptr) {
            registerXProfile(new TCXProfileDescriptor(name, name, "", number, "CN"));
            mine_ = true;
        }
    }
    ~ProfileScope()
    {
        if (mine_) {
            unRegisterXProfile(number_);
        }
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    int number_;
    bool mine_ = false;
};

// Rights an administrator's certificate carries, as extended key usage purposes.
const std::initializer_list<int> kAllRights = {KVO_NID_UAExtKeyUsage_RA, KVO_NID_velmarIssueStartCerts,
                                               KVO_NID_velmarConfirmRevRec};

// The shared world (a CA valid 100 years here, an owner loaded to handle_) with an administrator
// the CA certified, the database with both and a CRL of the CA, and a user with a pending request
// saved to its file.
class CaApi : public apifx::ApiFixture
{
protected:
    CaApi() { rootDays_ = 100 * 365; }

    static void SetUpTestSuite()
    {
        apifx::ApiFixture::SetUpTestSuite();
        static const bool bound = bindSqliteModule();
        ASSERT_TRUE(bound);
    }

    void SetUp() override
    {
        apifx::ApiFixture::SetUp();
        buildPki(365 * kDay);
    }

    // An administrator valid for life from an hour ago, and the rest of the world above.
    void buildPki(long life)
    {
        life_ = life;
        g_failPuts = false;
        Kvo_SetCAMode(0);
        kvoDBSetModuleEntries(&g_entries);

        admin_ = certified("Administrator", kAllRights);
        ASSERT_NE(nullptr, admin_->getSelfCrt());
        adminH_ = admin_->initHandle();

        dbPath_ = dir_.file("objects.db");
        ASSERT_EQ(0u, Kvo_OpenDataBase(adminH_, dbPath_.c_str(), 0, nullptr, nullptr));
        db_ = admin_->dbSession();
        ASSERT_NE(0u, db_);
        ASSERT_EQ(0u, putObjectIntoBase(db_, *root_, nullptr, 0, nullptr));
        ASSERT_EQ(0u, putObjectIntoBase(db_, *admin_->getSelfCrt(), root_.get(), 0, nullptr));

        // A certificate of the CA that its CRL lists as revoked (key compromise).
        victimCsp_ = newCsp();
        TKvo509Req victimReq;
        ASSERT_EQ(0, victimReq.generate(victimCsp_.get(), nameOf("Victim"), nullptr, false));
        victim_ = std::make_unique<TKvo509>(&victimReq);
        ASSERT_EQ(0u, ca_->produceCertificate(victim_.get(), now_ - 3600, now_ + 365 * kDay));
        ASSERT_EQ(0u, putObjectIntoBase(db_, *victim_, root_.get(), 0, nullptr));
        TKvoCrl crl;
        ASSERT_TRUE(crl.addRev(TKvo509Rev(victim_.get(), 1, now_ - 60, 0)));
        ASSERT_EQ(0, crl.issue(ca_.get(), now_ + kDay, now_ - 120));
        ASSERT_EQ(0u, putObjectIntoBase(db_, crl, root_.get(), 0, nullptr));

        user_ = newCsp();
        TKvo509Req userReq;
        ASSERT_EQ(0, userReq.generate(user_.get(), nameOf("User"), nullptr, false));
        userPath_ = dir_.file("user.nctx");
        ASSERT_EQ(0u, user_->container()->save(userPath_.c_str(), "user password"));
        user_->container()->setModified(false);
        userH_ = user_->initHandle();
        userKeyId_ = user_->getSelfReq()->getKeyIDStr().c_str();
    }

    void TearDown() override
    {
        g_failPuts = false;
        Kvo_CloseDataBase(adminH_);
        Kvo_CloseDataBase(userH_);
        user_.reset();
        admin_.reset();
        kvoDBSetModuleEntries(nullptr);
        Kvo_SetCAMode(0);
        apifx::ApiFixture::TearDown();
    }

    // A context with a certificate of the CA carrying the purposes given, in force now.
    std::unique_ptr<TKvo509Csp> certified(const char* cn, std::initializer_list<int> purposes)
    {
        auto csp = newCsp();
        TKvo509Req req;
        EXPECT_EQ(0, req.generate(csp.get(), nameOf(cn), nullptr, false));
        TKvo509 cert(&req);
        for (const int nid : purposes) {
            cert.addEKUFlag(nid);
        }
        EXPECT_EQ(0u, ca_->produceCertificate(&cert, now_ - 3600, now_ + life_));
        EXPECT_TRUE(csp->addCertificate(root_.get()));
        EXPECT_TRUE(csp->addCertificate(&cert));
        return csp;
    }

    // The stored record of a certificate by its key ID text.
    TKvo509ObjInfo storedRecord(const std::string& id, int objectClass = 2)
    {
        TKvo509ObjInfo r = emptyRecord();
        EXPECT_EQ(0u, Kvo_GetDBX509Record(adminH_, objectClass, id.c_str(), &r)) << id;
        return r;
    }

    // A certificate for the user's request stored in the database only (not in the user's
    // container): a start certificate of the administrator (an administrator issues no other), or
    // one of the CA.
    std::string storeUserCertificate(bool start)
    {
        TKvo509 cert(user_->getSelfReq());
        TKvo509Csp& issuer = start ? *admin_ : *ca_;
        EXPECT_EQ(0u, issuer.produceCertificate(&cert, now_ - 3600, now_ + 30 * kDay));
        EXPECT_EQ(start, cert.isStart());
        EXPECT_EQ(0u, putObjectIntoBase(db_, cert, issuer.getSelfCrt(), 0, nullptr));
        return cert.getKeyIDStr().c_str();
    }

    // An owner's container without a request for next keys, saved as name in the test's folder: its
    // certificate (out: cert) stored in the database, and the container loaded into a new handle
    // (out: h) with the database open.
    void openCertifiedOwner(const std::string& name, std::unique_ptr<TKvo509>& cert, HKvoCnt& h)
    {
        const std::string path = dir_.file(name);
        apifx::OwnerKind kind;
        kind.withNextRequest = false;
        ASSERT_NO_FATAL_FAILURE(saveOwner(path, kind, &cert));
        ASSERT_EQ(0u, putObjectIntoBase(db_, *cert, root_.get(), 0, nullptr));
        h = loaded(path);
        ASSERT_EQ(0u, Kvo_OpenDataBase(h, dbPath_.c_str(), 0, nullptr, nullptr));
    }

    // The requests (class 8) the database holds: key ID text and status.
    std::map<std::string, int> storedRequests()
    {
        TKvo509ObjInfo filter = emptyRecord();
        filter.ObjectClass = 8;
        std::map<std::string, int> out;
        const auto collect = [](void* user, const TKvo509ObjInfo* r) {
            (*static_cast<std::map<std::string, int>*>(user))[r->SubjectKeyID] = r->Status;
        };
        EXPECT_EQ(0u, Kvo_EnumDBX509Objects(adminH_, &filter, &out, collect));
        return out;
    }

    long life_ = 0;
    std::unique_ptr<TKvo509Csp> admin_;
    HKvoCnt adminH_ = 0;
    std::string dbPath_;
    HKvoDB db_ = 0;
    std::unique_ptr<TKvo509Csp> victimCsp_;
    std::unique_ptr<TKvo509> victim_;
    std::unique_ptr<TKvo509Csp> user_;
    HKvoCnt userH_ = 0;
    std::string userPath_;
    std::string userKeyId_;
};

// The rights test reads the own certificate's purposes; an empty context has no rights at all.
TEST_F(CaApi, AdministratorRightsFollowTheOwnCertificate)
{
    auto noRevoke = certified("No revocations", {KVO_NID_UAExtKeyUsage_RA, KVO_NID_velmarIssueStartCerts});
    TKvo509Csp empty;
    struct Row
    {
        HKvoCnt handle;
        uint32_t rights;
        KvoStatus expected;
    };
    const Row rows[] = {
        {adminH_, 1, 0},
        {adminH_, 7, 0},
        {noRevoke->initHandle(), 3, 0},
        {noRevoke->initHandle(), 4, 0xC0800023u},
        {userH_, 1, 0xC0800025u}, // a request, no certificate
        {empty.initHandle(), 1, 0xC0800025u},
        {0, 1, 0xC080001Du},
        {adminH_ ^ 0x10u, 1, 0xC080001Du},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rights);
        EXPECT_EQ(r.expected, Kvo_CheckAdminCtx(r.handle, r.rights));
        EXPECT_EQ(r.expected, Kvo_CheckAdminCtxInt(r.handle, r.rights));
    }
    EXPECT_EQ(1, Kvo_SetCAMode(5));
    EXPECT_EQ(0, Kvo_SetCAMode(0));
}

// Confirming wraps the request in a signed request of the administrator, stored with 4097, and
// gives the user the signed form and the root; the user's file holds them afterwards.
TEST_F(CaApi, ConfirmStoresTheSignedRequestAs4097)
{
    ASSERT_EQ(0u, Kvo_ConfirmUserRequest(adminH_, userH_, KVO_CONFIRM_REQUEST, 0, "lock it"));
    const TKvo509ObjInfo rec = storedRecord(userKeyId_, 8);
    EXPECT_EQ(4097, val(rec.Status));
    EXPECT_STREQ("lock it", rec.LockPassword);
    EXPECT_EQ(8, user_->container()->getRequestClass(userKeyId_.c_str()));
    EXPECT_NE(nullptr, user_->getRootCACrt());

    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(userPath_.c_str(), "user password"));
    EXPECT_EQ(8, saved.getRequestClass(userKeyId_.c_str()));
    EXPECT_NE(nullptr, saved.getRootCrtBuff());
    EXPECT_EQ(0, saved.updateCount());
}

// An issue runs from the moment of issue to the local midnight that began the day plus days; the
// end is counted in 64 bits, so 30000 days end past 2100 instead of wrapping.
TEST_F(CaApi, IssueRunsFromNowToMidnightPlusDays)
{
    for (const int32_t days : {365, 30000}) {
        SCOPED_TRACE(days);
        if (days != 365) {
            TearDown();
            apifx::ApiFixture::SetUp();
            buildPki((days + 2) * kDay);
        }
        const long before = static_cast<long>(std::time(nullptr));
        ASSERT_EQ(0u, Kvo_ConfirmUserRequestInt(adminH_, userH_, KVO_CONFIRM_ISSUE, days, nullptr));
        const long after = static_cast<long>(std::time(nullptr));
        TKvo509* cert = user_->container()->findCert(TCIdentifier(user_->getSelfCrt() != nullptr
                                                                      ? user_->getSelfCrt()->getKeyID()
                                                                      : user_->getSelfNewCrt()->getKeyID()));
        ASSERT_NE(nullptr, cert);
        EXPECT_GE(cert->getNotBefore_time(false), before);
        EXPECT_LE(cert->getNotBefore_time(false), after);
        EXPECT_EQ(static_cast<std::int64_t>(today(false)) + static_cast<std::int64_t>(days) * kDay,
                  static_cast<std::int64_t>(cert->getNotAfter_time(false)));
        EXPECT_EQ(0, cert->x509verify(admin_->getSelfCrt()));
        TKvo509ObjInfo stored = emptyRecord();
        EXPECT_EQ(0u, Kvo_GetDBX509Record(adminH_, 2, userKeyId_.c_str(), &stored));
    }
}

// Days of 0 or less and unknown operations are refused before anything changes.
TEST_F(CaApi, BadDaysAndOperationsChangeNothing)
{
    const auto file = testsupport::readBytes(userPath_);
    struct Row
    {
        uint32_t flags;
        int32_t days;
        KvoStatus expected;
    };
    for (const Row r : {Row{2, 0, 0xC0800005u}, Row{2, -1, 0xC0800005u}, Row{3, 365, 0xC080000Fu},
                        Row{0, 365, 0xC080000Fu}}) {
        SCOPED_TRACE(r.flags);
        EXPECT_EQ(r.expected, Kvo_ConfirmUserRequestInt(adminH_, userH_, r.flags, r.days, nullptr));
    }
    EXPECT_EQ(file, testsupport::readBytes(userPath_));
    EXPECT_NE(nullptr, user_->getSelfReq());
    EXPECT_EQ(0xC080001Du, Kvo_ConfirmUserRequestInt(adminH_, 0, KVO_CONFIRM_REQUEST, 0, nullptr));
    EXPECT_EQ(0xC080001Du, Kvo_ConfirmUserRequestA(adminH_, userH_ ^ 0x40000000u));
}

// A database write that fails half-way leaves the user's file byte for byte and its container as
// it was: no bracket left open, the request still pending, nothing added; the next change saves.
TEST_F(CaApi, FailedDatabaseWriteLeavesTheUserAsItWas)
{
    const auto file = testsupport::readBytes(userPath_);
    TCBaseUserKeysContext* c = user_->container();
    const int certs = c->list(4)->getCount();
    for (const uint32_t op : {KVO_CONFIRM_REQUEST, KVO_CONFIRM_ISSUE}) {
        SCOPED_TRACE(op);
        g_failPuts = true;
        EXPECT_EQ(kInjectedFailure, Kvo_ConfirmUserRequestInt(adminH_, userH_, op, 365, nullptr));
        g_failPuts = false;
        c = user_->container();
        EXPECT_EQ(file, testsupport::readBytes(userPath_));
        EXPECT_EQ(0, c->updateCount());
        EXPECT_FALSE(c->modified());
        EXPECT_EQ(3, c->getRequestClass(userKeyId_.c_str()));
        EXPECT_EQ(certs, c->list(4)->getCount());
        EXPECT_NE(nullptr, c->newSignKey());
        EXPECT_EQ(nullptr, user_->getSelfCrt());
    }
    // The container is not held back: the same issue now goes through and is saved.
    ASSERT_EQ(0u, Kvo_ConfirmUserRequestInt(adminH_, userH_, KVO_CONFIRM_ISSUE, 365, nullptr));
    EXPECT_NE(file, testsupport::readBytes(userPath_));
}

// A revocation request is made once per certificate; the administrator's status (4100, or 4099
// in CA mode) is the answer. Reason 6 is a lock request; reason 8 asks for a lock that is not there.
// The request is named by serial, date and reason, so the repeated one carries the same date: two
// "now" requests a second apart are two requests.
TEST_F(CaApi, RevocationRequestsAreMadeOnce)
{
    const std::string id = storeUserCertificate(false);
    TKvo509ObjInfo rec = storedRecord(id);
    ASSERT_EQ(8194, val(rec.Status));
    const auto revoked = static_cast<int32_t>(std::time(nullptr) - 3600);
    EXPECT_EQ(0xC080004Bu, Kvo_ProduseRevokeRequest(adminH_, 8, 0, 0, &rec));
    EXPECT_EQ(0x1004u, Kvo_ProduseRevokeRequest(adminH_, 1, revoked, 0, &rec));
    EXPECT_EQ(0xC080004Cu, Kvo_ProduseRevokeRequest(adminH_, 1, revoked, 0, &rec));

    Kvo_SetCAMode(1);
    auto other = certified("Other", {});
    const std::vector<unsigned char> der = derOf(*other->getSelfCrt());
    ASSERT_EQ(0u, putObjectIntoBase(db_, *other->getSelfCrt(), root_.get(), 0, nullptr));
    EXPECT_EQ(0x1003u,
              Kvo_ProduseRevokeRequestCert(adminH_, 6, 0, 0, der.data(), static_cast<uint32_t>(der.size())));
    EXPECT_EQ(0xC080000Du, Kvo_ProduseRevokeRequestCert(adminH_, 1, 0, 0, der.data(), 10));

    // Records the request may not come from.
    TKvo509ObjInfo small = rec;
    small.Size = 2408;
    TKvo509ObjInfo ca = rec;
    ca.Flags |= 0x2000000;
    TKvo509ObjInfo expired = rec;
    expired.Status = 8198;
    EXPECT_EQ(0xC080004Bu, Kvo_ProduseRevokeRequest(adminH_, 1, 0, 0, &small));
    EXPECT_EQ(0xC080004Bu, Kvo_ProduseRevokeRequest(adminH_, 1, 0, 0, &ca));
    EXPECT_EQ(0xC080004Bu, Kvo_ProduseRevokeRequest(adminH_, 1, 0, 0, &expired));
    EXPECT_EQ(0xC080004Bu, Kvo_ProduseLockRequest(adminH_, 3, &rec));
}

// A start certificate is locked and unlocked in its record alone: Status bit 0x100 and nothing
// else changes, in the caller's record and in the database.
TEST_F(CaApi, LockingAStartCertificateChangesOnlyItsStatusBit)
{
    const std::string id = storeUserCertificate(true);
    TKvo509ObjInfo rec = storedRecord(id);
    ASSERT_NE(0, rec.Flags & 8);
    const TKvo509ObjInfo before = rec;

    ASSERT_EQ(0u, Kvo_ProduseLockRequest(adminH_, 1, &rec));
    TKvo509ObjInfo locked = storedRecord(id);
    EXPECT_EQ(before.Status | 0x100, val(locked.Status));
    EXPECT_EQ(val(locked.Status), val(rec.Status));
    locked.Status = before.Status;
    EXPECT_EQ(0, std::memcmp(&before, &locked, sizeof before));

    EXPECT_EQ(0xC080004Bu, Kvo_ProduseLockRequest(adminH_, 1, &rec));
    ASSERT_EQ(0u, Kvo_ProduseRevokeRequest(adminH_, 8, 0, 0, &rec));
    EXPECT_EQ(val(before.Status), val(storedRecord(id).Status));
    // A start certificate is never revoked outright.
    EXPECT_EQ(0xC080004Bu, Kvo_ProduseRevokeRequest(adminH_, 1, 0, 0, &rec));
}

// The revocation request without the database: a size question, a short buffer, then a request
// that verifies with the administrator's certificate.
TEST_F(CaApi, RevocationRequestWithoutTheDatabase)
{
    const std::vector<unsigned char> der = derOf(*victim_);
    const auto n = static_cast<uint32_t>(der.size());
    uint32_t size = 0;
    ASSERT_EQ(0u, Kvo_ProduseRevokeRequestCertNoDB(adminH_, 1, 0, 0, der.data(), n, nullptr, &size));
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> buf(size - 1, 0xAA);
    uint32_t small = size - 1;
    EXPECT_EQ(0xC0800006u,
              Kvo_ProduseRevokeRequestCertNoDB(adminH_, 1, 0, 0, der.data(), n, buf.data(), &small));
    EXPECT_EQ(std::vector<unsigned char>(size - 1, 0xAA), buf);
    buf.resize(size + 10);
    uint32_t room = size + 10;
    ASSERT_EQ(0u, Kvo_ProduseRevokeRequestCertNoDB(adminH_, 1, 0, 0, der.data(), n, buf.data(), &room));
    TKvoRevReq req;
    ASSERT_NE(nullptr, req.d2i(buf.data(), static_cast<int>(room)));
    EXPECT_EQ(0, req.x509verify(admin_->getSelfCrt()));

    EXPECT_EQ(0xC0800005u,
              Kvo_ProduseRevokeRequestCertNoDB(adminH_, 1, 0, 0, der.data(), n, buf.data(), nullptr));
    EXPECT_EQ(0xC080000Du, Kvo_ProduseRevokeRequestCertNoDB(adminH_, 1, 0, 0, der.data(), 7, nullptr, &size));
    const std::vector<unsigned char> rootDer = derOf(*root_);
    EXPECT_EQ(0xC080004Bu,
              Kvo_ProduseRevokeRequestCertNoDB(adminH_, 1, 0, 0, rootDer.data(),
                                               static_cast<uint32_t>(rootDer.size()), nullptr, &size));
}

// The CRL stored in the database answers: its certificate is revoked, with reason and date, by
// key ID and by record; the administrator's own certificate is not.
TEST_F(CaApi, ACertificateOnAStoredCrlIsRevoked)
{
    const std::string victimId = victim_->getKeyIDStr().c_str();
    uint32_t words[3] = {};
    EXPECT_EQ(0xC080002Cu, Kvo_CheckCertCRLStatus(adminH_, victimId.c_str(), words));
    EXPECT_EQ(1u, words[0]);
    EXPECT_NE(0u, words[1]);
    TKvoCrlStatusRec answer{};
    answer.size = 77;
    EXPECT_EQ(0xC080002Cu, Kvo_CheckCertCRLStatusEx(adminH_, victimId.c_str(), &answer));
    EXPECT_EQ(77u, answer.size);
    EXPECT_EQ(1, answer.reason);
    const TKvo509ObjInfo rec = storedRecord(victimId);
    EXPECT_EQ(0xC080002Cu, Kvo_CheckRecCRLStatus(adminH_, &rec, nullptr));

    const std::string adminId = admin_->getSelfCrt()->getKeyIDStr().c_str();
    EXPECT_EQ(0u, Kvo_CheckCertCRLStatus(adminH_, adminId.c_str(), nullptr));
    const TKvo509ObjInfo adminRec = storedRecord(adminId);
    EXPECT_EQ(0u, Kvo_CheckRecCRLStatus(adminH_, &adminRec, nullptr));
}

// A program that asked about a CRL (so the cache holds the CA's certificate and CRL), then cleans the
// crypto library up itself and ends: the library's unload step must not free them through the
// torn-down crypto library. The body of a child process; ends the process itself, past the
// fixture's tear-down, as such a program would.
class ChildProcess : public CaApi
{
};

TEST_F(ChildProcess, AskACrlCleanTheCryptoLibraryUpAndEnd)
{
    const char* const child = std::getenv("KVO_CHILD");
    if (child == nullptr || std::strcmp(child, "AskACrlCleanTheCryptoLibraryUpAndEnd") != 0) {
        GTEST_SKIP() << "the body of a child process";
    }
    const std::string victimId = victim_->getKeyIDStr().c_str();
    if (Kvo_CheckCertCRLStatus(adminH_, victimId.c_str(), nullptr) != 0xC080002Cu) {
        std::_Exit(2);
    }
    OPENSSL_cleanup();
    std::exit(0);
}

TEST(CaApiExit, AChildProcessThatCleansTheCryptoLibraryUpEndsClean)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd =
        "env KVO_CHILD=AskACrlCleanTheCryptoLibraryUpAndEnd '" + self +
        "' --gtest_filter=ChildProcess.AskACrlCleanTheCryptoLibraryUpAndEnd >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(cmd.c_str()));
}

// Fetching issued certificates: none stored yet, then the one the CA stored; a container without
// pending requests asks nothing.
TEST_F(CaApi, IssuedCertificatesAreFetchedFromTheDatabase)
{
    ASSERT_EQ(0u, Kvo_OpenDataBase(userH_, dbPath_.c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(0x80800004u, Kvo_CheckRegisterNewCert(userH_));
    storeUserCertificate(false);
    EXPECT_EQ(0x40800001u, Kvo_CheckRegisterNewCert(userH_));
    EXPECT_NE(nullptr, user_->container()->findCert(TCIdentifier(user_->getSelfCrt()->getKeyID())));
    EXPECT_EQ(0, user_->container()->updateCount());
    EXPECT_EQ(0u, Kvo_CheckRegisterNewCert(userH_));

    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(userPath_.c_str(), "user password"));
    EXPECT_NE(nullptr, saved.getSelfActCrtBuff());
}

// Certificates fetched from the database and stored together: when that save fails none of them
// stays in the context (the request they answer is back), so the next call fetches them again and
// saves; before, it found no request left to ask for and saved nothing.
TEST_F(CaApi, IssuedCertificatesThatCannotBeSavedAreFetchedAgain)
{
    ASSERT_EQ(0u, Kvo_OpenDataBase(userH_, dbPath_.c_str(), 0, nullptr, nullptr));
    storeUserCertificate(false);
    const auto before = testsupport::readBytes(userPath_);
    KvoStatus first = 0;
    {
        apifx::SavesFail fail;
        first = Kvo_CheckRegisterNewCert(userH_);
    }
    EXPECT_GE(first, bxl::kSeverityError);
    EXPECT_EQ(before, testsupport::readBytes(userPath_));
    EXPECT_EQ(nullptr, user_->getSelfCrt());
    EXPECT_NE(nullptr, user_->getSelfReq());

    EXPECT_EQ(0x40800001u, Kvo_CheckRegisterNewCert(userH_));
    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(userPath_.c_str(), "user password"));
    EXPECT_NE(nullptr, saved.getSelfActCrtBuff());
}

// Two fetched certificates, the second of which cannot be registered: the answer agrees with the
// user's file. The certificate registered first stays pending in the call's bracket and is saved
// when it closes (the failing store used to withdraw that bracket with its save, and "registered"
// was answered for a certificate the file lacked).
TEST_F(CaApi, AFetchedCertificateThatFailsKeepsTheOnesBeforeIt)
{
    // A second pending request, after the user's own: one of a key of another context.
    auto other = newCsp();
    TKvo509Req otherReq;
    ASSERT_EQ(0, otherReq.generate(other.get(), nameOf("Other"), nullptr, false));
    ASSERT_TRUE(user_->addRequest(&otherReq, false));
    TCStringList pending;
    ASSERT_EQ(2, user_->getReqsIDList(pending));
    ASSERT_STREQ(userKeyId_.c_str(), pending.at(0)->c_str()) << "the user's own request is fetched first";

    storeUserCertificate(false);
    TKvo509 otherCert(&otherReq);
    ASSERT_EQ(0u, ca_->produceCertificate(&otherCert, now_ - 3600, now_ + 30 * kDay));
    ASSERT_EQ(0u, putObjectIntoBase(db_, otherCert, ca_->getSelfCrt(), 0, nullptr));
    ASSERT_EQ(0u, Kvo_OpenDataBase(userH_, dbPath_.c_str(), 0, nullptr, nullptr));

    KvoStatus answer = 0;
    {
        RegistrationFails fails(otherCert);
        answer = Kvo_CheckRegisterNewCert(userH_);
        EXPECT_TRUE(RegistrationFails::failed());
    }
    EXPECT_EQ(0x40800001u, answer);
    EXPECT_EQ(0, user_->container()->updateCount());
    EXPECT_FALSE(user_->container()->modified());

    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(userPath_.c_str(), "user password"));
    EXPECT_NE(nullptr, saved.getSelfActCrtBuff());
    EXPECT_EQ(-1, saved.getRequestClass(userKeyId_.c_str()));
    // The failed one is not there, and the request it answers stays.
    EXPECT_EQ(nullptr, saved.findCert(TCIdentifier(otherCert.getKeyID())));
    EXPECT_NE(-1, saved.getRequestClass(otherReq.getKeyIDStr().c_str()));
}

// The one fetched certificate cannot be registered: "no new certificates" is answered, and the
// user's file agrees: it holds no certificate and still the request. (The certificate the failed
// store had taken in stayed in the container and the call's close saved it.)
TEST_F(CaApi, AFetchedCertificateThatFailsIsNeitherAnsweredNorSaved)
{
    TKvo509 cert(user_->getSelfReq());
    ASSERT_EQ(0u, ca_->produceCertificate(&cert, now_ - 3600, now_ + 30 * kDay));
    ASSERT_EQ(0u, putObjectIntoBase(db_, cert, ca_->getSelfCrt(), 0, nullptr));
    ASSERT_EQ(0u, Kvo_OpenDataBase(userH_, dbPath_.c_str(), 0, nullptr, nullptr));

    KvoStatus answer = 0;
    {
        RegistrationFails fails(cert);
        answer = Kvo_CheckRegisterNewCert(userH_);
        EXPECT_TRUE(RegistrationFails::failed());
    }
    EXPECT_EQ(KVO_W_NO_NEW_CERTS, answer);
    EXPECT_EQ(nullptr, user_->container()->findCert(TCIdentifier(cert.getKeyID())));
    EXPECT_EQ(0, user_->container()->updateCount());
    EXPECT_FALSE(user_->container()->modified());

    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(userPath_.c_str(), "user password"));
    EXPECT_EQ(nullptr, saved.findCert(TCIdentifier(cert.getKeyID())));
    EXPECT_NE(-1, saved.getRequestClass(userKeyId_.c_str()));

    // Registered once it can be: the same call answers and saves it.
    EXPECT_EQ(KVO_I_CERTS_REGISTERED, Kvo_CheckRegisterNewCert(userH_));
    TCBaseUserKeysContext again;
    ASSERT_EQ(0u, again.load(userPath_.c_str(), "user password"));
    EXPECT_NE(nullptr, again.findCert(TCIdentifier(cert.getKeyID())));
}

// An issue stores the certificate's chain in the user's container, each certificate in a bracket
// of its own inside the issue's. The root's registration failing after the others were stored
// leaves them pending, and the issue's answer agrees with the user's file: the certificate is
// there and the request it answers gone (the issue used to answer 0 with the file unchanged).
TEST_F(CaApi, AnIssuedChainIsSavedWhenOneOfItsCertificatesFails)
{
    KvoStatus answer = 0;
    {
        RegistrationFails fails(*root_);
        answer = Kvo_ConfirmUserRequestInt(adminH_, userH_, KVO_CONFIRM_ISSUE, 365, nullptr);
        EXPECT_TRUE(RegistrationFails::failed());
    }
    ASSERT_EQ(0u, answer);
    EXPECT_EQ(0, user_->container()->updateCount());

    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(userPath_.c_str(), "user password"));
    EXPECT_TRUE(saved.getSelfActCrtBuff() != nullptr || saved.getSelfNewCrtBuff() != nullptr);
    EXPECT_NE(nullptr, saved.findCert(TCIdentifier(admin_->getSelfCrt()->getKeyID())));
    EXPECT_EQ(-1, saved.getRequestClass(userKeyId_.c_str()));
}

// Deleting an issued object needs the administrator that issued it; enumeration sees the rest.
TEST_F(CaApi, OnlyTheIssuerDeletesAnIssuedObject)
{
    const std::string id = storeUserCertificate(true);
    const TKvo509ObjInfo mine = storedRecord(id);
    const TKvo509ObjInfo notMine = storedRecord(victim_->getKeyIDStr().c_str());
    EXPECT_EQ(0xC080002Eu, Kvo_DeleteIssuedObject(adminH_, &notMine));
    ASSERT_EQ(0u, Kvo_DeleteIssuedObject(adminH_, &mine));
    TKvo509ObjInfo gone = emptyRecord();
    EXPECT_NE(0u, Kvo_GetDBX509Record(adminH_, 2, id.c_str(), &gone));

    TKvo509ObjInfo filter = emptyRecord();
    filter.ObjectClass = 2;
    std::vector<std::string> ids;
    const auto collect = [](void* user, const TKvo509ObjInfo* r) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(r->SubjectKeyID);
    };
    ASSERT_EQ(0u, Kvo_EnumDBX509Objects(adminH_, &filter, &ids, collect));
    EXPECT_EQ(3u, ids.size()); // root, administrator, victim
    for (const std::string& s : ids) {
        EXPECT_NE(id, s);
    }

    std::vector<unsigned char> buf(8);
    uint32_t size = 0;
    EXPECT_EQ(0u, Kvo_GetDBX509Object(adminH_, 2, nullptr, &size, victim_->getKeyIDStr().c_str()));
    EXPECT_EQ(derOf(*victim_).size(), size);
    EXPECT_EQ(0xC0800005u, Kvo_GetDBX509Object(adminH_, 2, buf.data(), nullptr, id.c_str()));
}

// Confirming without issue: the request signed by the administrator is stored with 4100, or 4099
// in CA mode, and the user gets the signed form and the root.
TEST_F(CaApi, ConfirmWithoutIssueStoresTheAdministratorsStatus)
{
    ASSERT_EQ(0u, Kvo_ConfirmUserRequestA(adminH_, userH_));
    EXPECT_EQ(4100, val(storedRecord(userKeyId_, 8).Status));
    EXPECT_EQ(8, user_->container()->getRequestClass(userKeyId_.c_str()));
    EXPECT_NE(nullptr, user_->getRootCACrt());

    Kvo_SetCAMode(1);
    auto second = newCsp();
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(second.get(), nameOf("Second user"), nullptr, false));
    ASSERT_EQ(0u, Kvo_ConfirmUserRequestA(adminH_, second->initHandle()));
    EXPECT_EQ(4099, val(storedRecord(req.getKeyIDStr().c_str(), 8).Status));

    // A user with a certificate and no request for a new key-agreement key has nothing to confirm.
    apifx::OwnerKind kind;
    kind.withNextRequest = false;
    const std::string path = dir_.file("certified.nctx");
    ASSERT_NO_FATAL_FAILURE(saveOwner(path, kind));
    const HKvoCnt certified = loaded(path);
    EXPECT_EQ(0xC0800016u, Kvo_ConfirmUserRequestA(adminH_, certified));
    EXPECT_EQ(0xC0800016u, Kvo_ConfirmUserRequestInt(adminH_, certified, KVO_CONFIRM_REQUEST, 0, nullptr));
    EXPECT_EQ(0u, Kvo_DestroyCtx(certified));
}

// A signed request is stored once it verifies with its issuer's certificate from the database.
TEST_F(CaApi, SignedRequestsAreStoredWhenTheirIssuerIsKnown)
{
    std::vector<unsigned char> der = ownObjectDer(handle_, 2);
    ASSERT_FALSE(der.empty());
    const auto size = static_cast<uint32_t>(der.size());
    EXPECT_EQ(0xC080000Du, Kvo_SaveRequestInDB(adminH_, der.data(), 9));
    EXPECT_EQ(0xC080002Bu, Kvo_SaveRequestInDB(adminH_, der.data(), size));
    ASSERT_EQ(0u, putObjectIntoBase(db_, *cert_, root_.get(), 0, nullptr));
    ASSERT_EQ(0u, Kvo_SaveRequestInDB(adminH_, der.data(), size));
    TKvoSignedReq req;
    ASSERT_NE(nullptr, req.d2i(der.data(), static_cast<int>(size)));
    EXPECT_EQ(0, val(storedRecord(req.getDBIDStr().c_str(), 8).Status));
    EXPECT_EQ(0xC080001Du, Kvo_SaveRequestInDB(0, der.data(), size));
}

// A key change with the database stores the next keys' request, signed with the owner's
// certificate, with 4101 (the owner's profile is neither 110 nor 111).
TEST_F(CaApi, KeyChangesStoreTheNextKeysRequest)
{
    ASSERT_EQ(0u, putObjectIntoBase(db_, *cert_, root_.get(), 0, nullptr));
    struct Row
    {
        const char* name;
        bool db;
    };
    for (const Row r : {Row{"db", true}, Row{"ex", false}}) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<TKvo509> cert;
        HKvoCnt h = 0;
        ASSERT_NO_FATAL_FAILURE(openCertifiedOwner(std::string("plain-") + r.name + ".nctx", cert, h));
        ASSERT_EQ(0u, r.db ? Kvo_ChangeCtxKeysDB(h) : Kvo_ChangeCtxKeysEx(h, 0x20000));
        std::vector<unsigned char> der = ownObjectDer(h, 2);
        ASSERT_FALSE(der.empty());
        TKvoSignedReq req;
        ASSERT_NE(nullptr, req.d2i(der.data(), static_cast<int>(der.size())));
        EXPECT_EQ(0, req.x509verify(cert.get()));
        EXPECT_EQ(4101, val(storedRecord(req.getDBIDStr().c_str(), 8).Status));
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
    }
}

// A key change with the database whose save fails leaves no next keys behind and stores no
// request; made again it changes the keys, saves them and stores the request.
TEST_F(CaApi, AKeyChangeWithTheDatabaseThatCannotBeSavedIsMadeAgain)
{
    std::unique_ptr<TKvo509> cert;
    HKvoCnt h = 0;
    ASSERT_NO_FATAL_FAILURE(openCertifiedOwner("unsaved.nctx", cert, h));
    const std::size_t stored = storedRequests().size();
    KvoStatus first = 0;
    {
        apifx::SavesFail fail;
        first = Kvo_ChangeCtxKeysDB(h);
    }
    EXPECT_GE(first, bxl::kSeverityError);
    int32_t keys = -1;
    EXPECT_EQ(0u, Kvo_GetPrivateKeysCount(h, &keys, 1));
    EXPECT_EQ(0, keys);
    EXPECT_EQ(stored, storedRequests().size());

    ASSERT_EQ(0u, Kvo_ChangeCtxKeysDB(h));
    EXPECT_EQ(stored + 1, storedRequests().size());
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
}

// A user asking for a sign key and a key-agreement key of its own gets one certificate: it carries
// the key-agreement purpose and the key-agreement key's parameters, and the key-agreement key and
// its request are gone. A database write that fails first leaves all of it as it was.
TEST_F(CaApi, IssueMergesTheKeyAgreementRequestIntoOneCertificate)
{
    // A user without default key-agreement parameters: its key-agreement key is a key of its own.
    user_ = apifx::newCsp(false);
    TKvo509Req userReq;
    ASSERT_EQ(0, userReq.generate(user_.get(), nameOf("User"), nullptr, false));
    userKeyId_ = userReq.getKeyIDStr().c_str();
    userH_ = user_->initHandle();
    TCBaseUserKeysContext* c = user_->container();
    ASSERT_EQ(nullptr, c->newEncodeKey());
    TCIdentifier kaId;
    ASSERT_EQ(0u, user_->generateNewEncodeKeysEx(&kaId, nullptr));
    TX509v3ExtList kaExts;
    kaExts.chageKU(0x10, 0x3); // keyAgreement, not digitalSignature / nonRepudiation
    TKvo509Req kaReq;
    ASSERT_EQ(0, kaReq.createFromCSP(user_.get(), kaId, nameOf("User"), &kaExts, 2));
    const std::string kaIdText = kaReq.getKeyIDStr().c_str();
    ASSERT_NE(userKeyId_, kaIdText);
    ASSERT_NE(nullptr, c->findEncodeReqBuff(true));
    X509_ALGOR* kaAlg = nullptr;
    ASSERT_EQ(1, X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &kaAlg, kaReq.getX509_PUBKEY()));
    const std::vector<unsigned char> kaPars = algorithmDer(kaAlg);
    ASSERT_FALSE(kaPars.empty());
    ASSERT_EQ(0u, c->save(userPath_.c_str(), "user password"));
    c->setModified(false);
    const auto file = testsupport::readBytes(userPath_);

    g_failPuts = true;
    EXPECT_EQ(kInjectedFailure, Kvo_ConfirmUserRequestInt(adminH_, userH_, KVO_CONFIRM_ISSUE, 365, nullptr));
    g_failPuts = false;
    c = user_->container();
    EXPECT_EQ(file, testsupport::readBytes(userPath_));
    EXPECT_EQ(0, c->updateCount());
    EXPECT_FALSE(c->modified());
    EXPECT_NE(nullptr, c->findCertReq(kaId, true));
    EXPECT_NE(nullptr, c->findPrivateEncodeKey(&kaId));
    EXPECT_NE(nullptr, c->findEncodeReqBuff(true));
    EXPECT_EQ(3, c->getRequestClass(userKeyId_.c_str()));
    EXPECT_EQ(nullptr, user_->getSelfCrt());
    EXPECT_EQ(nullptr, user_->getSelfNewCrt());

    ASSERT_EQ(0u, Kvo_ConfirmUserRequestInt(adminH_, userH_, KVO_CONFIRM_ISSUE, 365, nullptr));
    c = user_->container();
    TKvo509* cert = user_->getSelfCrt() != nullptr ? user_->getSelfCrt() : user_->getSelfNewCrt();
    ASSERT_NE(nullptr, cert);
    EXPECT_EQ(userKeyId_, cert->getKeyIDStr().c_str());
    EXPECT_TRUE(hasPurpose(*cert, KVO_NID_genKAKeys));
    X509_ALGOR* carried = cert->extensions()->getKAExtPars();
    EXPECT_EQ(kaPars, algorithmDer(carried));
    X509_ALGOR_free(carried);
    EXPECT_EQ(0, cert->x509verify(admin_->getSelfCrt()));
    EXPECT_EQ(nullptr, c->findCertReq(kaId, true));
    EXPECT_EQ(nullptr, c->findPrivateEncodeKey(&kaId));

    // One certificate stored, for the sign key; none for the key-agreement key.
    TKvo509ObjInfo stored = emptyRecord();
    EXPECT_EQ(0u, Kvo_GetDBX509Record(adminH_, 2, userKeyId_.c_str(), &stored));
    EXPECT_NE(0u, Kvo_GetDBX509Record(adminH_, 2, kaIdText.c_str(), &stored));

    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(userPath_.c_str(), "user password"));
    EXPECT_EQ(nullptr, saved.findCertReq(kaId, true));
    EXPECT_EQ(nullptr, saved.findPrivateEncodeKey(&kaId));
    TKvo509* savedCert = saved.findCert(TCIdentifier(cert->getKeyID()));
    ASSERT_NE(nullptr, savedCert);
    EXPECT_TRUE(hasPurpose(*savedCert, KVO_NID_genKAKeys));
}

// A key change of the chosen kinds stores each new key's signed request with the status the
// signer's profile asks (4100 for profiles 110 and 111, else 4101), each journalled once; one
// next key serving both roles has one request.
TEST_F(CaApi, NextKeyRequestsCarryTheSignersStatusAndAreJournalled)
{
    const ProfileScope registration("pfTestRegistration", 110);
    const ProfileScope operatorProfile("pfTestOperator", 111);
    const std::string signLine =
        "Запроc на сертификат очередных ключей ЭЦП владельца \"Owner\" успешно сохранен в базу данных";
    const std::string kaLine =
        "Запроc на сертификат очередных ключей связи владельца \"Owner\" успешно сохранен в базу данных";
    const std::string dbLine =
        "Запроc на сертификат очередных ключей владельца \"Owner\" успешно сохранен в базу данных";
    struct Row
    {
        const char* name;
        const char* profile;
        uint32_t flags;  // 0: Kvo_ChangeCtxKeysDB
        bool encodePars; // false: the key-agreement key is a key of its own
        int status;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"key agreement", nullptr, 0x10000, true, 4101, {kaLine}},
        {"key agreement, profile 110", "1.3.6.1.4.1.7845.2.1.12.110", 0x10000, true, 4100, {kaLine}},
        {"own key agreement key", nullptr, 0x10000, false, 4101, {kaLine}},
        {"both, profile 111", "1.3.6.1.4.1.7845.2.1.12.111", 0x30000, false, 4100, {signLine, kaLine}},
        {"both", nullptr, 0x30000, false, 4101, {signLine, kaLine}},
        {"both, one key for both roles: one request", nullptr, 0x30000, true, 4101, {signLine}},
        {"database", nullptr, 0, true, 4101, {dbLine}},
        {"database, profile 110", "1.3.6.1.4.1.7845.2.1.12.110", 0, true, 4100, {dbLine}},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir_.file("changing-" + std::to_string(n++) + ".nctx");
        std::unique_ptr<TKvo509> cert;
        apifx::OwnerKind kind;
        kind.withNextRequest = false;
        kind.profileOid = r.profile;
        kind.encodePars = r.encodePars;
        ASSERT_NO_FATAL_FAILURE(saveOwner(path, kind, &cert));
        ASSERT_EQ(0u, putObjectIntoBase(db_, *cert, root_.get(), 0, nullptr));
        const HKvoCnt h = loaded(path);
        ASSERT_EQ(0u, Kvo_OpenDataBase(h, dbPath_.c_str(), 0, nullptr, nullptr));
        const std::map<std::string, int> before = storedRequests();
        std::vector<std::string> lines;
        {
            const testsupport::JournalRecorder journal;
            ASSERT_EQ(0u, r.flags != 0 ? Kvo_ChangeCtxKeysEx(h, r.flags) : Kvo_ChangeCtxKeysDB(h));
            for (const auto& l : testsupport::JournalRecorder::lines()) {
                if (l.first == 0x4080001Cu) {
                    lines.push_back(l.second);
                }
            }
        }
        EXPECT_EQ(r.lines, lines);
        std::map<std::string, int> added;
        for (const auto& [id, status] : storedRequests()) {
            if (before.count(id) == 0) {
                added[id] = status;
            }
        }
        EXPECT_EQ(r.lines.size(), added.size());
        for (const auto& [id, status] : added) {
            EXPECT_EQ(r.status, status) << id;
            uint32_t size = 0;
            ASSERT_EQ(0u, Kvo_GetDBX509Object(adminH_, 8, nullptr, &size, id.c_str()));
            std::vector<unsigned char> der(size);
            ASSERT_EQ(0u, Kvo_GetDBX509Object(adminH_, 8, der.data(), &size, id.c_str()));
            TKvoSignedReq req;
            ASSERT_NE(nullptr, req.d2i(der.data(), static_cast<int>(size)));
            EXPECT_EQ(0, req.x509verify(cert.get()));
        }
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
    }
}

// A key change with the database needs the owner's certificate in force: one that ended gives
// 0xC080002C, and neither the keys, the file nor the database change.
TEST_F(CaApi, KeyChangeWithTheDatabaseNeedsACertificateInForce)
{
    {
        const std::string path = dir_.file("ended.nctx");
        std::unique_ptr<TKvo509> cert;
        apifx::OwnerKind kind;
        kind.fromDays = -3;
        kind.days = 1;
        kind.withNextRequest = false;
        ASSERT_NO_FATAL_FAILURE(saveOwner(path, kind, &cert));
        ASSERT_NE(0, cert->checkDate());
        ASSERT_EQ(0u, putObjectIntoBase(db_, *cert, root_.get(), 0, nullptr));
        const HKvoCnt h = loaded(path);
        ASSERT_EQ(0u, Kvo_OpenDataBase(h, dbPath_.c_str(), 0, nullptr, nullptr));
        const auto file = testsupport::readBytes(path);
        const std::map<std::string, int> before = storedRequests();
        int32_t newKeys = -1;
        ASSERT_EQ(0u, Kvo_GetPrivateKeysCount(h, &newKeys, 1));
        EXPECT_EQ(0xC080002Cu, Kvo_ChangeCtxKeysDB(h));
        EXPECT_EQ(file, testsupport::readBytes(path));
        EXPECT_EQ(before, storedRequests());
        int32_t after = -1;
        ASSERT_EQ(0u, Kvo_GetPrivateKeysCount(h, &after, 1));
        EXPECT_EQ(newKeys, after);
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
    }
}

// Functions that need a session refuse a context without one; records below 2409 bytes are
// refused before anything else.
TEST_F(CaApi, NoSessionAndShortRecords)
{
    TKvo509ObjInfo rec = storedRecord(victim_->getKeyIDStr().c_str());
    TKvo509ObjInfo small = rec;
    small.Size = 2408;
    TKvoCrlStatusRec answer{};
    uint32_t size = 0;
    const auto noop = [](void*, const TKvo509ObjInfo*) {};
    EXPECT_EQ(0xC080004Bu, Kvo_GetDBX509Record(adminH_, 2, "00", &small));
    EXPECT_EQ(0xC080004Bu, Kvo_CheckRecCRLStatus(adminH_, &small, &answer));
    EXPECT_EQ(0xC080004Bu, Kvo_DeleteIssuedObject(adminH_, &small));
    EXPECT_EQ(0xC080004Bu, Kvo_EnumDBX509Objects(adminH_, &small, nullptr, noop));
    EXPECT_EQ(0xC080004Bu, Kvo_ProduseLockRequest(adminH_, 1, &small));

    ASSERT_EQ(0u, Kvo_CloseDataBase(adminH_));
    EXPECT_EQ(0u, admin_->dbSession());
    const char* id = "00";
    for (const KvoStatus st :
         {Kvo_GetDBX509Record(adminH_, 2, id, &rec), Kvo_GetDBX509Object(adminH_, 2, nullptr, &size, id),
          Kvo_CheckCertCRLStatus(adminH_, id, nullptr), Kvo_CheckRecCRLStatus(adminH_, &rec, &answer),
          Kvo_DeleteIssuedObject(adminH_, &rec), Kvo_EnumDBX509Objects(adminH_, &rec, nullptr, noop),
          Kvo_ProduseRevokeRequest(adminH_, 1, 0, 0, &rec), Kvo_ProduseLockRequest(adminH_, 1, &rec),
          Kvo_CheckRegisterNewCert(adminH_), Kvo_ChangeCtxKeysDB(adminH_)}) {
        EXPECT_EQ(0xC0800025u, st);
    }
    EXPECT_EQ(0xC080001Du, Kvo_CloseDataBase(0));
    EXPECT_EQ(0xC080001Du, Kvo_OpenDataBaseInt(0, dbPath_.c_str(), 0, nullptr, nullptr));
}

} // namespace
