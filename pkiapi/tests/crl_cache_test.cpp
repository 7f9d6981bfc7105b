// The CRL cache over an in-process database module that counts its reads: loading and the
// 20-second refresh on a test clock, delta CRLs and holds, revocation answers for records and
// certificate IDs, issuer lookup, CA chains, failures, questions from several threads while the
// database changes, and questions that meet a first load held in the middle.
#include <pkiapi/TKvoLibCrlList.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <baselib/journal.h>
#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/crl/crl_db_ids.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <testsupport/crl_gen.h>
#include <testsupport/db_module_parts.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/tz_scope.h>

#include "crl_cache_impl.h"
#include "db_module_impl.h"
#include "db_ops_impl.h"

namespace {

using testsupport::dbCloseSession;
using testsupport::dbOpenAnySession;

template <class T> T val(T v)
{
    return v;
}

// ---- the database module ------------------------------------------------------------------

struct StoredObject
{
    std::vector<std::uint8_t> der;
    std::int32_t status = 0; // a CRL's number
    std::string serial;
    std::string issuerKey;
    std::int32_t flags = 0;
};

/// Objects by class and ID text; counts the DER and record reads.
struct MemoryDb
{
    std::mutex lock;
    std::map<std::pair<int, std::string>, StoredObject> objects;
    std::atomic<int> derReads{0};
    std::atomic<int> recordReads{0};

    void put(int cls, const std::string& id, StoredObject o)
    {
        const std::lock_guard g(lock);
        objects[{cls, id}] = std::move(o);
    }
    void erase(int cls, const std::string& id)
    {
        const std::lock_guard g(lock);
        objects.erase({cls, id});
    }
};

MemoryDb* g_db = nullptr;

TKvoDBStatus dbGetObjectBLOB(TKvoDBSession, std::int32_t cls, const char* id, void* buffer,
                             std::uint32_t* size, void*, std::int32_t)
{
    ++g_db->derReads;
    const std::lock_guard g(g_db->lock);
    const auto it = g_db->objects.find({cls, id});
    if (it == g_db->objects.end()) {
        return KVO_E_DB_NO_DATA;
    }
    return testsupport::dbCopyDer(it->second.der, buffer, size);
}

TKvoDBStatus dbGetObjectDescriptor(TKvoDBSession, std::int32_t cls, const char* id, TKvo509ObjInfoEx* record,
                                   void*, std::int32_t)
{
    ++g_db->recordReads;
    const std::lock_guard g(g_db->lock);
    const auto it = g_db->objects.find({cls, id});
    if (it == g_db->objects.end()) {
        return KVO_E_DB_NO_DATA;
    }
    std::memset(record, 0, sizeof *record);
    record->Info.Size = KVO_REC_MODULE_SIZE;
    record->Info.ObjectClass = cls;
    record->Info.Status = it->second.status;
    record->Info.Flags = it->second.flags;
    std::snprintf(record->Info.SubjectKeyID, sizeof record->Info.SubjectKeyID, "%s", id);
    std::snprintf(record->Info.SerialNumber, sizeof record->Info.SerialNumber, "%s",
                  it->second.serial.c_str());
    std::snprintf(record->Info.IssuerKeyID, sizeof record->Info.IssuerKeyID, "%s",
                  it->second.issuerKey.c_str());
    return 0;
}

// The cache never searches or deletes: these answer a failure.
TKvoDBStatus dbSelectObjects(TKvoDBSession, const TKvo509ObjInfoEx*, std::int32_t, void*, TKvoDBSelectRowFn,
                             std::int32_t, const char*)
{
    return KVO_E_NOT_SUPPORTED;
}

// A write keeps the object under its class and ID with the record's status, as the module does.
TKvoDBStatus dbPutObject(TKvoDBSession, const TKvo509ObjInfoEx* record, std::int32_t, std::int32_t)
{
    const auto* der = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(record->DerAddress));
    StoredObject o;
    o.der.assign(der, der + record->DerLength);
    o.status = record->Info.Status;
    o.serial = record->Info.SerialNumber;
    o.issuerKey = record->Info.IssuerKeyID;
    o.flags = record->Info.Flags;
    g_db->put(record->Info.ObjectClass, record->Info.SubjectKeyID, std::move(o));
    return 0;
}

TKvoDBStatus dbDeleteObject(TKvoDBSession, std::int32_t, const char*)
{
    return KVO_E_NOT_SUPPORTED;
}

TKvoDBStatus dbLoadRecords(TKvoDBSession, const TKvoDBFilterInfoEx*, std::int32_t, void*, TKvoDBLoadRowFn,
                           std::uint32_t*, const char*, std::int32_t)
{
    return KVO_E_NOT_SUPPORTED;
}

// ---- issuers and CRLs ---------------------------------------------------------------------

std::string fixture(const char* name)
{
    return std::string(KVO_TEST_DATA) + "/crl_cache/" + name;
}

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::vector<std::uint8_t> out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c = 0;
        while ((c = std::fgetc(f)) != EOF) {
            out.push_back(static_cast<std::uint8_t>(c));
        }
        std::fclose(f);
    }
    return out;
}

/// A CA of the fixtures: its certificate, key and database ID (the key ID text).
struct Issuer
{
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    std::vector<std::uint8_t> keyId;
    std::string id;

    explicit Issuer(const char* name)
    {
        const auto pem = fileBytes(fixture((std::string(name) + "_cert.pem").c_str()));
        BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        cert = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
        BIO_free(b);
        const auto keyPem = fileBytes(fixture((std::string(name) + "_key.pem").c_str()));
        b = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
        key = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
        BIO_free(b);
        if (cert != nullptr) {
            const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(cert);
            keyId.assign(ski->data, ski->data + ski->length);
            static const char* digits = "0123456789ABCDEF";
            for (const std::uint8_t v : keyId) {
                id += digits[v >> 4];
                id += digits[v & 15];
            }
        }
    }
    ~Issuer()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    Issuer(const Issuer&) = delete;
    Issuer& operator=(const Issuer&) = delete;

    std::string deltaId() const { return getDeltaDBIDStr(TCString(id.c_str())).c_str(); }

    std::vector<std::uint8_t> certDer() const
    {
        unsigned char* der = nullptr;
        const int n = i2d_X509(cert, &der);
        std::vector<std::uint8_t> out(der, der + (n > 0 ? n : 0));
        OPENSSL_free(der);
        return out;
    }

    /// A CRL of this CA (a delta when baseNumber is above 0) signed with signer's key. Its next
    /// update lies long in the past: the cache must not care.
    std::vector<std::uint8_t> crl(long number, long baseNumber,
                                  const std::vector<testsupport::CrlGenEntry>& entries,
                                  const Issuer* signer = nullptr) const
    {
        testsupport::CrlGenParams p;
        p.issuerKeyId = keyId;
        p.crlNumber = number;
        p.baseCrlNumber = baseNumber;
        p.thisUpdate = 1700000000 + number;
        p.nextUpdate = 1700000000 + number + 60;
        const auto unsignedDer = testsupport::makeCrlDer(p, entries);
        const unsigned char* q = unsignedDer.data();
        X509_CRL* c = d2i_X509_CRL(nullptr, &q, static_cast<long>(unsignedDer.size()));
        X509_CRL_set_issuer_name(c, X509_get_subject_name(cert));
        X509_CRL_sign(c, (signer != nullptr ? signer : this)->key, EVP_sha256());
        unsigned char* der = nullptr;
        const int n = i2d_X509_CRL(c, &der);
        std::vector<std::uint8_t> out(der, der + (n > 0 ? n : 0));
        OPENSSL_free(der);
        X509_CRL_free(c);
        return out;
    }
};

testsupport::CrlGenEntry revoked(std::vector<std::uint8_t> serial, int reason, std::int64_t date = 1690000000)
{
    testsupport::CrlGenEntry e;
    e.serial = std::move(serial);
    e.reason = reason;
    e.revoked = date;
    return e;
}

// ---- the clock ----------------------------------------------------------------------------

std::atomic<std::int64_t> g_now{1800000000};

std::int64_t testClock()
{
    return g_now.load();
}

constexpr int kHold = 6;
constexpr int kRelease = 8;
constexpr int kKeyCompromise = 1;

// ---- a load held in the middle --------------------------------------------------------------

// How long a question that must not wait is given to answer; only a question that waits for a
// held load ever uses it up.
constexpr std::chrono::seconds kPatience{10};

/// Holds every first load of one issuer's list, once its CRL is read, until released (or until a
/// long bound, so that a failing test cannot hang).
class HeldLoads
{
public:
    explicit HeldLoads(const std::string& id)
    {
        State& s = state();
        const std::lock_guard g(s.lock);
        s.id = id;
        s.reached = 0;
        s.released = false;
        previous_ = kvo::pkiapi::setCrlLoadHook(hook);
    }
    ~HeldLoads()
    {
        release();
        kvo::pkiapi::setCrlLoadHook(previous_);
    }
    HeldLoads(const HeldLoads&) = delete;
    HeldLoads& operator=(const HeldLoads&) = delete;

    /// True once n loads of the issuer are held; false when limit passes first.
    bool waitForLoads(int n, std::chrono::milliseconds limit)
    {
        State& s = state();
        std::unique_lock g(s.lock);
        return s.changed.wait_for(g, limit, [&] { return s.reached >= n; });
    }
    void release()
    {
        State& s = state();
        const std::lock_guard g(s.lock);
        s.released = true;
        s.changed.notify_all();
    }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
        std::string id;
        int reached = 0;
        bool released = false;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static void hook(const char* idText)
    {
        State& s = state();
        std::unique_lock g(s.lock);
        if (s.id != idText) {
            return;
        }
        ++s.reached;
        s.changed.notify_all();
        s.changed.wait_for(g, std::chrono::seconds(60), [&] { return s.released; });
    }

    kvo::pkiapi::CrlLoadHook previous_ = nullptr;
};

using JournalRecordScope = testsupport::JournalRecorder;

class CrlCache : public ::testing::Test
{
public:
    void SetUp() override
    {
        g_db = &db_;
        g_now = 1800000000;
        previousClock_ = kvo::pkiapi::setCrlCacheClock(testClock);
        kvoDBSetModuleEntries(&entries_);
        ASSERT_EQ(0u, KvoDB_Open(&session_, "memory", 0));
        ASSERT_NE(nullptr, root_.cert);
        ASSERT_NE(nullptr, sub_.cert);
        ASSERT_NE(nullptr, other_.cert);
    }
    void TearDown() override
    {
        KvoDB_Close(session_);
        kvoDBSetModuleEntries(nullptr);
        kvo::pkiapi::setCrlCacheClock(previousClock_);
        g_db = nullptr;
    }

    /// Stores the issuer certificate and a base CRL under the issuer's ID.
    void storeBase(const Issuer& is, long number, const std::vector<testsupport::CrlGenEntry>& entries)
    {
        db_.put(kcnCertificate, is.id, StoredObject{is.certDer(), 0x2002, "", is.id, 0});
        db_.put(kcnCrl, is.id,
                StoredObject{is.crl(number, 0, entries), static_cast<std::int32_t>(number), "", "", 0});
    }
    void storeDelta(const Issuer& is, long number, long base,
                    const std::vector<testsupport::CrlGenEntry>& entries)
    {
        db_.put(kcnCrl, is.deltaId(),
                StoredObject{is.crl(number, base, entries), static_cast<std::int32_t>(number), "", "", 0});
    }

    /// A record naming the serial text and issuer key.
    static TKvo509ObjInfo record(const std::string& issuerKey, const char* serial)
    {
        TKvo509ObjInfo r;
        std::memset(&r, 0, sizeof r);
        r.Size = KVO_REC_CLIENT_SIZE;
        r.ObjectClass = kcnCertificate;
        std::snprintf(r.IssuerKeyID, sizeof r.IssuerKeyID, "%s", issuerKey.c_str());
        std::snprintf(r.SerialNumber, sizeof r.SerialNumber, "%s", serial);
        return r;
    }

    KvoStatus ask(TKvoLibCrlList& list, const Issuer& is, const char* serial,
                  TKvoCrlStatusRec* answer = nullptr)
    {
        const TKvo509ObjInfo r = record(is.id, serial);
        return list.checkRecord(session_, &r, answer);
    }

    /// The question asked from a session of its own, as another thread of the process asks it.
    KvoStatus askOnOwnSession(TKvoLibCrlList& list, const Issuer& is, const char* serial)
    {
        HKvoDB session = 0;
        if (KvoDB_Open(&session, "memory", 0) != 0) {
            return KVO_E_BAD_HANDLE;
        }
        const TKvo509ObjInfo r = record(is.id, serial);
        const KvoStatus st = list.checkRecord(session, &r, nullptr);
        KvoDB_Close(session);
        return st;
    }

    MemoryDb db_;
    TKvoDBModuleEntries entries_{dbOpenAnySession, dbCloseSession, dbGetObjectBLOB, dbGetObjectDescriptor,
                                 dbSelectObjects,  dbPutObject,    dbDeleteObject,  dbLoadRecords};
    HKvoDB session_ = 0;
    kvo::pkiapi::CrlCacheClock previousClock_ = nullptr;
    Issuer root_{"root"};
    Issuer sub_{"sub"};
    Issuer other_{"other"};
};

// A question inside 20 seconds of the last load must not touch the database; one at 20 seconds
// asks for the stored numbers and reads nothing more while they are unchanged; a new base number
// is read and answered after the next refresh only.
TEST_F(CrlCache, ReadsTheDatabaseOncePerTwentySeconds)
{
    storeBase(root_, 1, {revoked({0x10, 0x01}, kKeyCompromise)});
    TKvoLibCrlList list;

    TKvoCrlStatusRec answer{};
    answer.size = 0xA5A5A5A5u;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "1001", &answer));
    EXPECT_EQ(0xA5A5A5A5u, val(answer.size)); // the caller's word
    EXPECT_EQ(kKeyCompromise, val(answer.reason));
    EXPECT_EQ(0, val(answer.holdCount));
    EXPECT_EQ(0u, ask(list, root_, "1002")); // not listed
    const int ders = db_.derReads;
    const int records = db_.recordReads;
    EXPECT_EQ(2, ders); // base CRL and issuer certificate

    g_now += 19;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "1001"));
    EXPECT_EQ(ders, db_.derReads);
    EXPECT_EQ(records, db_.recordReads);

    // A new base arrives; the cache keeps answering from memory until 20 seconds have passed.
    storeBase(root_, 2, {revoked({0x10, 0x01}, kKeyCompromise), revoked({0x10, 0x02}, 4)});
    EXPECT_EQ(0u, ask(list, root_, "1002"));
    g_now += 1;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "1002"));
    EXPECT_GT(db_.recordReads, records);
    EXPECT_EQ(ders + 1, db_.derReads); // only the new base; the issuer certificate stays
    EXPECT_EQ(1, list.getCount());

    // Unchanged numbers: the records are read, the CRLs are not.
    g_now += 20;
    const int dersBefore = db_.derReads;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "1001"));
    EXPECT_EQ(dersBefore, db_.derReads);
}

// A CRL written through the database binding carries its CRL number in the record's status (it
// carried 0): the refresh finds the number unchanged and neither reads nor verifies it again.
TEST_F(CrlCache, ACrlWrittenThroughTheBindingIsNotReadAgain)
{
    db_.put(kcnCertificate, root_.id, StoredObject{root_.certDer(), 0x2002, "", root_.id, 0});
    std::vector<std::uint8_t> der = root_.crl(7, 0, {revoked({0x10, 0x01}, kKeyCompromise)});
    TKvoCrl crl;
    ASSERT_EQ(der.data() + der.size(), crl.d2i(der.data(), static_cast<int>(der.size())));
    ASSERT_EQ(0u, putObjectIntoBase(session_, crl, nullptr, 0, nullptr));
    {
        const std::lock_guard g(db_.lock);
        const auto stored = db_.objects.find({kcnCrl, root_.id});
        ASSERT_NE(db_.objects.end(), stored);
        EXPECT_EQ(7, stored->second.status);
    }

    TKvoLibCrlList list;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "1001"));
    const int ders = db_.derReads;
    g_now += 20;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "1001"));
    EXPECT_EQ(ders, db_.derReads);
}

// A hold is answered as revoked with its hold count; a delta releasing it answers not revoked,
// and the delta's new entries are added to the map without reading the base again.
TEST_F(CrlCache, DeltaReleasesAHoldAndAddsEntries)
{
    storeBase(root_, 1, {revoked({0x20, 0x01}, kHold), revoked({0x20, 0x02}, kKeyCompromise)});
    TKvoLibCrlList list;
    TKvoCrlStatusRec answer{};
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "2001", &answer));
    EXPECT_EQ(kHold, val(answer.reason));
    EXPECT_EQ(1, val(answer.holdCount));

    storeDelta(root_, 2, 1, {revoked({0x20, 0x01}, kRelease), revoked({0x20, 0x03}, 5)});
    g_now += 20;
    const int ders = db_.derReads;
    EXPECT_EQ(0u, ask(list, root_, "2001"));
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "2003"));
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "2002"));
    EXPECT_EQ(ders + 1, db_.derReads); // the delta alone
    TKvoCRLEntry* entry = list.findEntry(root_.id.c_str());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(4, entry->map().entryCount());
    EXPECT_EQ(2, entry->map().crlNumber());

    // Held again, and released again within one delta: the later entry decides, and every hold
    // counts.
    storeDelta(root_, 3, 1,
               {revoked({0x20, 0x01}, kRelease), revoked({0x20, 0x03}, 5), revoked({0x20, 0x01}, kHold),
                revoked({0x20, 0x04}, kHold), revoked({0x20, 0x04}, kRelease)});
    g_now += 20;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "2001", &answer));
    EXPECT_EQ(kHold, val(answer.reason));
    EXPECT_EQ(2, val(answer.holdCount));
    EXPECT_EQ(0u, ask(list, root_, "2004"));

    // An older delta in the database is not taken.
    storeDelta(root_, 2, 1, {});
    g_now += 20;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "2001"));
}

// The first load takes base and delta together; serial texts are matched in upper case; a long
// serial is found by its text.
TEST_F(CrlCache, FirstLoadTakesBaseAndDelta)
{
    const std::vector<std::uint8_t> longSerial = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                                  0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14};
    storeBase(root_, 5, {revoked({0x0A, 0xBC}, kHold), revoked(longSerial, 3)});
    storeDelta(root_, 6, 5, {revoked({0x0A, 0xBC}, kRelease), revoked({0x0D, 0xEF}, 0)});
    TKvoLibCrlList list;
    EXPECT_EQ(0u, ask(list, root_, "0ABC"));
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "0def"));
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "0102030405060708090A0B0C0D0E0F1011121314"));
    TKvo509LibRevInfo info;
    EXPECT_EQ(kRelease, list.findEntry(root_.id.c_str())->map().lookup("0ABC", &info));
    EXPECT_EQ(1, info.holdCount);
}

// Failures of the first load leave no entry; a CRL filed under another issuer's ID adds none
// either, however often it is asked about.
TEST_F(CrlCache, LoadFailures)
{
    struct Row
    {
        const char* name;
        void (*store)(CrlCache&);
        KvoStatus expected;
    };
    const Row rows[] = {
        {"no CRL for the issuer", [](CrlCache&) {}, KVO_E_CRL_REFERENCE},
        {"no issuer certificate",
         [](CrlCache& t) {
             t.storeBase(t.root_, 1, {});
             t.db_.erase(kcnCertificate, t.root_.id);
         },
         KVO_E_DB_NO_DATA},
        {"signed with another key",
         [](CrlCache& t) {
             t.storeBase(t.root_, 1, {});
             t.db_.put(kcnCrl, t.root_.id, StoredObject{t.root_.crl(1, 0, {}, &t.other_), 1, "", "", 0});
         },
         0xC0800021u},
        {"delta signed with another key",
         [](CrlCache& t) {
             t.storeBase(t.root_, 1, {});
             t.db_.put(kcnCrl, t.root_.deltaId(),
                       StoredObject{t.root_.crl(2, 1, {}, &t.other_), 2, "", "", 0});
         },
         0xC0800021u},
        {"another issuer's CRL under the ID",
         [](CrlCache& t) {
             t.storeBase(t.root_, 1, {});
             t.db_.put(kcnCrl, t.root_.id, StoredObject{t.other_.crl(1, 0, {}), 1, "", "", 0});
             t.db_.put(kcnCertificate, t.root_.id, StoredObject{t.other_.certDer(), 0x2002, "", "", 0});
         },
         KVO_E_UNKNOWN_ISSUER},
        {"not a CRL",
         [](CrlCache& t) {
             t.storeBase(t.root_, 1, {});
             t.db_.put(kcnCrl, t.root_.id, StoredObject{{0x30, 0x03, 0x02, 0x01, 0x00}, 1, "", "", 0});
         },
         KVO_E_DECODE_ASN1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        db_.objects.clear();
        row.store(*this);
        TKvoLibCrlList list;
        EXPECT_EQ(row.expected, ask(list, root_, "01"));
        EXPECT_EQ(row.expected, ask(list, root_, "01"));
        EXPECT_EQ(0, list.getCount());
    }
}

// A refresh that meets a missing base keeps the old answers but asks again on the next question;
// once the base is back, the entry answers from it.
TEST_F(CrlCache, FailedRefreshKeepsTheEntry)
{
    storeBase(root_, 1, {revoked({0x30}, kKeyCompromise)});
    TKvoLibCrlList list;
    EXPECT_EQ(KVO_E_CERT_REVOKED, ask(list, root_, "30"));
    db_.erase(kcnCrl, root_.id);
    g_now += 20;
    EXPECT_EQ(KVO_E_CRL_REFERENCE, ask(list, root_, "30"));
    TKvoCRLEntry* entry = list.findEntry(root_.id.c_str());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(0, entry->loadTime());
    TKvo509LibRevInfo info;
    EXPECT_EQ(kKeyCompromise, entry->map().lookup("30", &info));

    // A new base signed by someone else is refused; the old one keeps answering.
    db_.put(kcnCrl, root_.id, StoredObject{root_.crl(2, 0, {}, &other_), 2, "", "", 0});
    EXPECT_EQ(0xC0800021u, ask(list, root_, "30"));
    EXPECT_EQ(1, entry->longNumber());
    EXPECT_EQ(kKeyCompromise, entry->map().lookup("30", &info));

    storeBase(root_, 3, {});
    EXPECT_EQ(0u, ask(list, root_, "30"));
    EXPECT_EQ(1, list.getCount());
}

// Certificate IDs are resolved through their records; a start certificate answers by its issuer's
// record; an unknown ID or a loop of start certificates is an unknown issuer.
TEST_F(CrlCache, AnswersForCertificateIds)
{
    storeBase(sub_, 1, {revoked({0x44}, kKeyCompromise)});
    db_.put(kcnCertificate, "LEAF", StoredObject{{}, 0x2002, "44", sub_.id, 0});
    db_.put(kcnCertificate, "GOOD", StoredObject{{}, 0x2002, "45", sub_.id, 0});
    db_.put(kcnCertificate, "START", StoredObject{{}, 0x2008, "99", "LEAF", kvoRfStartCert});
    db_.put(kcnCertificate, "LOOP", StoredObject{{}, 0x2008, "98", "LOOP", kvoRfStartCert});
    TKvoLibCrlList list;
    TKvoCrlStatusRec answer{};
    EXPECT_EQ(KVO_E_CERT_REVOKED, list.checkCertificate(session_, "LEAF", &answer));
    EXPECT_EQ(kKeyCompromise, val(answer.reason));
    EXPECT_EQ(0u, list.checkCertificate(session_, "GOOD", nullptr));
    EXPECT_EQ(KVO_E_CERT_REVOKED, list.checkCertificate(session_, "START", nullptr));
    {
        JournalRecordScope journal;
        EXPECT_EQ(KVO_E_UNKNOWN_ISSUER, list.checkCertificate(session_, "MISSING", nullptr));
        EXPECT_EQ(KVO_E_UNKNOWN_ISSUER, list.checkCertificate(session_, "LOOP", nullptr));
        EXPECT_TRUE(journal.has(KVO_E_UNKNOWN_ISSUER));
    }
    EXPECT_EQ(KVO_E_MISSING_PARAM, list.checkRecord(session_, nullptr, nullptr));
}

// A revocation answer and the database record of the revocation request for the same event carry
// one date: the instant, as every date of the record. The answer gave the local wall clock, so in
// Kyiv it stood two hours after the record's date (1700007200 against 1700000000).
TEST_F(CrlCache, AnswerDatesAreInstantsAsTheRecordsAre)
{
    constexpr std::int32_t kRevoked = 1700000000;
    constexpr std::int32_t kInvalid = 1699990000;
    for (const char* zone : {"Europe/Kyiv", "America/New_York", "UTC"}) {
        SCOPED_TRACE(zone);
        const TzScope tz(zone);
        testsupport::CrlGenEntry e = revoked({0x44}, kKeyCompromise, kRevoked);
        e.invalidity = kInvalid;
        storeBase(sub_, 1, {e});
        db_.put(kcnCertificate, "LEAF", StoredObject{{}, 0x2002, "44", sub_.id, 0});
        TKvoLibCrlList list; // a map of its own, built in this zone
        TKvoCrlStatusRec answer{};
        ASSERT_EQ(KVO_E_CERT_REVOKED, list.checkCertificate(session_, "LEAF", &answer));
        EXPECT_EQ(kRevoked, val(answer.revocationDate));
        EXPECT_EQ(kInvalid, val(answer.invalidityDate));

        TKvo509Rev entry(TCASN1Integer(0x44L), TCASN1Time(static_cast<long>(kRevoked)));
        TKvoRevReq request(&entry);
        TKvoDBDescriptor stored;
        stored.assignObject(&request, 0, 0, 0, nullptr);
        EXPECT_EQ(val(answer.revocationDate), val(stored.RevokationDate));
    }
}

// Issuer certificates are found by subject key ID; initCAsChain gathers the valid CA certificates
// by its flags.
TEST_F(CrlCache, IssuerLookupAndCAChains)
{
    TKvoLibCrlList list;
    for (const Issuer* is : {&root_, &sub_, &other_}) {
        storeBase(*is, 1, {});
        ASSERT_EQ(0u, ask(list, *is, "01"));
    }
    const TCASN1OctetString subKey(sub_.keyId.data(), static_cast<int>(sub_.keyId.size()));
    TKvoCRLEntry* found = list.findIssuer(subKey);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(0, X509_cmp(sub_.cert, found->issuer().getCert()));
    TKvo509 copy;
    ASSERT_TRUE(list.copyIssuer(subKey, copy));
    EXPECT_EQ(0, X509_cmp(sub_.cert, copy.getCert()));
    EXPECT_NE(found->issuer().getCert(), copy.getCert()) << "a copy of its own";
    const std::uint8_t unknown[] = {1, 2, 3};
    EXPECT_EQ(nullptr, list.findIssuer(TCASN1OctetString(unknown, 3)));
    EXPECT_EQ(nullptr, list.findIssuer(TCASN1OctetString()));
    EXPECT_FALSE(list.copyIssuer(TCASN1OctetString(unknown, 3), copy));
    EXPECT_FALSE(list.copyIssuer(TCASN1OctetString(), copy));
    EXPECT_EQ(0, X509_cmp(sub_.cert, copy.getCert())) << "untouched when nothing is found";

    TKvo509 leaf(TCString(fixture("leaf_cert.pem").c_str()));
    ASSERT_FALSE(leaf.empty());
    struct Row
    {
        const char* name;
        unsigned flags;
        bool withLeaf;
        std::vector<const char*> subjects;
    };
    const Row rows[] = {
        {"no flags", 0, true, {}},
        {"own chain", kvoCacOwnChain, true, {"Cache Leaf", "Cache Sub CA", "Cache Root CA"}},
        {"every issuer", kvoCacAllIssuers, false, {"Cache Root CA", "Cache Sub CA", "Cache Other CA"}},
        {"self-issued", kvoCacSelfIssued, false, {"Cache Root CA", "Cache Other CA"}},
        {"same CA as the leaf's issuer", kvoCacSameCAChains, true, {"Cache Root CA", "Cache Sub CA"}},
        {"any CA without a certificate",
         kvoCacSameCAChains,
         false,
         {"Cache Root CA", "Cache Sub CA", "Cache Other CA"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCXCertsChain chain;
        const int n =
            list.initCAsChain(&chain, TCFlags<unsigned int>(row.flags), row.withLeaf ? &leaf : nullptr);
        EXPECT_EQ(static_cast<int>(row.subjects.size()), n);
        for (const char* subject : row.subjects) {
            bool present = false;
            for (int i = 0; i < chain.getCount(); ++i) {
                present = present || chain.at(i)->commonName() == subject;
            }
            EXPECT_TRUE(present) << subject;
        }
    }
}

// Issuer certificates are looked up for chain building (the process's cache, as chains of the
// context functions ask it) while other threads gather CA chains from the same cache, which
// updates the cached certificates' status as it goes: every lookup gets a whole copy of its own,
// and the run is clean under the thread sanitizer (the copy was once taken after the cache's lock
// was let go, beside a chain writing the status it copied).
TEST_F(CrlCache, IssuerLookupsConcurrentWithChainBuilding)
{
    struct FreshCache
    {
        FreshCache() { kvo::pkiapi::freeCrlCache(); }
        ~FreshCache() { kvo::pkiapi::freeCrlCache(); }
    } fresh;
    TKvoLibCrlList& list = TKvoLibCrlList::instance();
    const Issuer* issuers[] = {&root_, &sub_, &other_};
    for (const Issuer* is : issuers) {
        storeBase(*is, 1, {});
        ASSERT_EQ(0u, ask(list, *is, "01"));
    }
    constexpr int kRounds = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const unsigned flags : {unsigned{kvoCacAllIssuers}, unsigned{kvoCacSameCAChains}}) {
        threads.emplace_back([&list, &wrong, flags] {
            for (int i = 0; i < kRounds; ++i) {
                TCXCertsChain chain;
                if (list.initCAsChain(&chain, TCFlags<unsigned int>(flags), nullptr) != 3) {
                    ++wrong;
                }
            }
        });
    }
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const Issuer& is = *issuers[t % 3];
            ASN1_OCTET_STRING* keyId = ASN1_OCTET_STRING_new();
            ASN1_OCTET_STRING_set(keyId, is.keyId.data(), static_cast<int>(is.keyId.size()));
            for (int i = 0; i < kRounds; ++i) {
                TKvo509 issuer;
                if (kvo::pkiapi::cachedIssuer(issuer, keyId) != 0 ||
                    X509_cmp(is.cert, issuer.getCert()) != 0) {
                    ++wrong;
                }
            }
            ASN1_OCTET_STRING_free(keyId);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(0, wrong.load());
}

// Eight threads, each on its own session, ask about three issuers while another thread moves the
// clock and replaces CRLs in the database. Serials whose state never changes must always be
// answered the same; the run must be clean under the sanitizers.
TEST_F(CrlCache, ConcurrentQuestionsDuringRefreshes)
{
    const Issuer* issuers[] = {&root_, &sub_, &other_};
    for (const Issuer* is : issuers) {
        storeBase(*is, 1, {revoked({0x51}, kKeyCompromise), revoked({0x52}, kHold)});
    }
    TKvoLibCrlList list;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        for (long n = 2; n < 40; ++n) {
            for (const Issuer* is : issuers) {
                std::vector<testsupport::CrlGenEntry> entries = {revoked({0x51}, kKeyCompromise)};
                for (long k = 0; k < n; ++k) {
                    entries.push_back(revoked({0x60, static_cast<std::uint8_t>(k)}, k % 2 == 0 ? kHold : 4));
                }
                if (n % 2 == 0) {
                    storeBase(*is, n, entries);
                } else {
                    storeDelta(*is, n, n - 1,
                               {revoked({0x52}, kRelease), revoked({0x70, static_cast<std::uint8_t>(n)}, 4)});
                }
            }
            g_now += 21;
            std::this_thread::yield();
        }
        stop = true;
    });
    std::vector<std::thread> askers;
    for (int t = 0; t < 8; ++t) {
        askers.emplace_back([&, t] {
            HKvoDB session = 0;
            if (KvoDB_Open(&session, "memory", 0) != 0) {
                ++wrong;
                return;
            }
            int i = 0;
            while (!stop || i < 50) {
                const Issuer& is = *issuers[(t + i) % 3];
                const TKvo509ObjInfo revokedRec = record(is.id, "51");
                const TKvo509ObjInfo freeRec = record(is.id, "FF");
                if (list.checkRecord(session, &revokedRec, nullptr) != KVO_E_CERT_REVOKED ||
                    list.checkRecord(session, &freeRec, nullptr) != 0) {
                    ++wrong;
                }
                TKvoCRLEntry* entry = list.findEntry(is.id.c_str());
                TKvo509LibRevInfo info;
                if (entry != nullptr) {
                    entry->map().lookup("60", &info);
                }
                ++i;
            }
            KvoDB_Close(session);
        });
    }
    writer.join();
    for (std::thread& a : askers) {
        a.join();
    }
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(3, list.getCount());
}

// While one issuer's first load is held in the middle, questions about other issuers answer: one
// already cached and one loaded now. Loads of different issuers do not wait for each other.
TEST_F(CrlCache, OtherIssuersAnswerWhileAListLoads)
{
    storeBase(root_, 1, {revoked({0x10}, kKeyCompromise)});
    storeBase(sub_, 1, {revoked({0x20}, kKeyCompromise)});
    storeBase(other_, 1, {revoked({0x30}, kKeyCompromise)});
    TKvoLibCrlList list;
    ASSERT_EQ(KVO_E_CERT_REVOKED, ask(list, sub_, "20"));

    // Declared before the held loads: released first, then joined.
    std::future<KvoStatus> held;
    std::future<std::pair<KvoStatus, KvoStatus>> others;
    HeldLoads loads(root_.id);
    held = std::async(std::launch::async, [&] { return askOnOwnSession(list, root_, "10"); });
    EXPECT_TRUE(loads.waitForLoads(1, kPatience));
    others = std::async(std::launch::async, [&] {
        return std::make_pair(askOnOwnSession(list, sub_, "20"), askOnOwnSession(list, other_, "30"));
    });
    const bool answered = others.wait_for(kPatience) == std::future_status::ready;
    loads.release();
    EXPECT_TRUE(answered) << "a question about another issuer waited for the held load";
    EXPECT_EQ(KVO_E_CERT_REVOKED, held.get());
    const auto [cached, loadedMeanwhile] = others.get();
    EXPECT_EQ(KVO_E_CERT_REVOKED, cached);
    EXPECT_EQ(KVO_E_CERT_REVOKED, loadedMeanwhile);
    EXPECT_EQ(3, list.getCount());
}

// A second question about an issuer whose first load is under way waits for that load and answers
// from it: one entry, made from one read of the list and the issuer certificate.
TEST_F(CrlCache, QuestionsMeetingAFirstLoadShareIt)
{
    storeBase(root_, 1, {revoked({0x10}, kKeyCompromise)});
    TKvoLibCrlList list;
    std::future<KvoStatus> first;
    std::future<KvoStatus> second;
    HeldLoads loads(root_.id);
    first = std::async(std::launch::async, [&] { return askOnOwnSession(list, root_, "10"); });
    EXPECT_TRUE(loads.waitForLoads(1, kPatience));
    second = std::async(std::launch::async, [&] { return askOnOwnSession(list, root_, "10"); });
    // A load of its own by the second question would be held here too.
    EXPECT_FALSE(loads.waitForLoads(2, std::chrono::milliseconds(300)));
    loads.release();
    EXPECT_EQ(KVO_E_CERT_REVOKED, first.get());
    EXPECT_EQ(KVO_E_CERT_REVOKED, second.get());
    EXPECT_EQ(1, list.getCount());
    EXPECT_EQ(2, db_.derReads.load());
}

// For every serial of a base CRL and its deltas the map holds the fields of the serial's latest
// entry and the number of its hold entries, however often and in whatever order serials come back;
// the same whether the first load takes base and delta together or a later delta is added to a
// built map. Each entry's invalidity date is its own, so the fields show which entry was kept.
TEST_F(CrlCache, MapKeepsEachSerialsLatestEntryAndItsHolds)
{
    testsupport::CrlGenRandom rnd(20240611);
    const auto entries = [&](std::size_t n, std::int64_t start) {
        static const int kReasons[] = {-1, 0, kKeyCompromise, kHold, kHold, kRelease, 9};
        std::vector<testsupport::CrlGenEntry> out;
        for (std::size_t i = 0; i < n; ++i) {
            testsupport::CrlGenEntry e;
            e.serial = {0x40, static_cast<std::uint8_t>(rnd.next() % 48)};
            e.reason = kReasons[rnd.next() % 7];
            e.revoked = start + static_cast<std::int64_t>(i);
            e.invalidity = e.revoked - 86400;
            out.push_back(std::move(e));
        }
        return out;
    };
    const auto base = entries(3000, 1600000000);
    const auto delta = entries(700, 1610000000);
    const auto later = entries(900, 1620000000);

    struct Expected
    {
        int reason = 0;
        std::int64_t invalidity = 0;
        int holds = 0;
    };
    const auto expectedOf = [](std::initializer_list<const std::vector<testsupport::CrlGenEntry>*> lists) {
        std::map<std::string, Expected> out;
        for (const auto* list : lists) {
            for (const auto& e : *list) {
                char text[5];
                std::snprintf(text, sizeof text, "%02X%02X", e.serial[0], e.serial[1]);
                Expected& x = out[text];
                x.reason = e.reason < 0 ? 0 : e.reason;
                x.invalidity = e.invalidity;
                x.holds += e.reason == kHold ? 1 : 0;
            }
        }
        return out;
    };
    const auto check = [](TKvoLibCrlMap& map, const std::map<std::string, Expected>& expected) {
        EXPECT_EQ(static_cast<int>(expected.size()), map.getCount());
        for (const auto& [serial, x] : expected) {
            SCOPED_TRACE(serial);
            TKvo509LibRevInfo info;
            EXPECT_EQ(x.reason, map.lookup(serial.c_str(), &info));
            EXPECT_EQ(x.invalidity, val(info.invalidityDate));
            EXPECT_EQ(x.holds, val(info.holdCount));
        }
        EXPECT_EQ(-1, map.lookup("40FF", nullptr));
    };

    storeBase(root_, 1, base);
    storeDelta(root_, 2, 1, delta);
    TKvoLibCrlList list;
    ASSERT_EQ(0u, ask(list, root_, "01"));
    TKvoCRLEntry* entry = list.findEntry(root_.id.c_str());
    ASSERT_NE(nullptr, entry);
    {
        SCOPED_TRACE("first load of base and delta");
        check(entry->map(), expectedOf({&base, &delta}));
    }

    // A newer delta repeats the older one's entries and adds its own.
    std::vector<testsupport::CrlGenEntry> grown = delta;
    grown.insert(grown.end(), later.begin(), later.end());
    storeDelta(root_, 3, 1, grown);
    g_now += 20;
    ASSERT_EQ(0u, ask(list, root_, "01"));
    EXPECT_EQ(3, entry->map().crlNumber());
    {
        SCOPED_TRACE("delta added to the built map");
        check(entry->map(), expectedOf({&base, &delta, &later}));
    }
}

// The process has one cache.
TEST(CrlCacheList, OneListPerProcess)
{
    EXPECT_EQ(&TKvoLibCrlList::instance(), &TKvoLibCrlList::instance());
}

} // namespace
