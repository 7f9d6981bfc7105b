// Revocation records, serial keys, the CRL map against a brute-force scan, and the CRL cache
// buffer's stream and file forms.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/TCStringList.h>
#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/keys/key_defaults.h>
#include <pkicore/objects/crl/TCRevokeInfo.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/crl/TKvoCRLCacheBLOB.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/crl/TKvoCrlMap.h>
#include <pkicore/objects/crl/crl_db_ids.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <testsupport/crl_gen.h>
#include <testsupport/temp_dir.h>
#include <testsupport/tz_scope.h>

namespace {

using testsupport::CrlGenEntry;
using testsupport::CrlGenParams;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kT0 = 1600000000; // 2020-09-13 12:26:40 UTC, summer time in Kyiv (UTC+3)

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kLargeEntries = 15000; // the sanitizer build runs the same walk, smaller
#else
constexpr std::size_t kLargeEntries = 300000;
#endif

CrlGenEntry entry(Bytes serial, int reason, std::int64_t t, std::int64_t invalidity = 0)
{
    CrlGenEntry e;
    e.serial = std::move(serial);
    e.reason = reason;
    e.revoked = t;
    e.invalidity = invalidity;
    return e;
}

CrlGenParams params(std::uint8_t keyFill, long number, long base = 0)
{
    CrlGenParams p;
    p.issuerKeyId.assign(32, keyFill);
    p.crlNumber = number;
    p.baseCrlNumber = base;
    return p;
}

// A CRL object decoded from generated DER.
std::unique_ptr<TKvoCrl> crlOf(const CrlGenParams& p, const std::vector<CrlGenEntry>& entries)
{
    Bytes der = testsupport::makeCrlDer(p, entries);
    auto crl = std::make_unique<TKvoCrl>();
    EXPECT_NE(crl->d2i(der.data(), static_cast<int>(der.size())), nullptr);
    return crl;
}

using kvo::ossl::CrlPtr;

// The same DER decoded by OpenSSL alone, for records built from raw entries.
CrlPtr rawCrl(const CrlGenParams& p, const std::vector<CrlGenEntry>& entries)
{
    const Bytes der = testsupport::makeCrlDer(p, entries);
    const unsigned char* q = der.data();
    return CrlPtr(d2i_X509_CRL(nullptr, &q, static_cast<long>(der.size())));
}

ASN1_INTEGER* integerOf(const Bytes& content)
{
    ASN1_INTEGER* a = ASN1_INTEGER_new();
    ASN1_STRING_set(a, content.data(), static_cast<int>(content.size()));
    return a;
}

std::uint64_t keyOf(const Bytes& content)
{
    ASN1_INTEGER* a = integerOf(content);
    const std::uint64_t k = mapSerialNmber(a);
    ASN1_INTEGER_free(a);
    return k;
}

} // namespace

TEST(SerialKey, ShortSerialsAreTheirValueLongOnesAStableMac)
{
    struct Row
    {
        const char* name;
        Bytes serial;
        std::uint64_t key;
    };
    const Row rows[] = {
        {"two bytes", {0x01, 0x02}, 0x102},
        {"one byte", {0x7F}, 0x7F},
        {"eight bytes", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, 0x123456789ABCDEF0ull},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(keyOf(r.serial), r.key);
    }

    const Bytes nine = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    const std::uint64_t k = keyOf(nine);
    EXPECT_NE(k, 0u);
    EXPECT_EQ(keyOf(nine), k); // each serial on its own: no state carried between calls
    Bytes other = nine;
    other[8] = 0x0A;
    EXPECT_NE(keyOf(other), k); // the last byte counts
    EXPECT_NE(k, 0x0102030405060708ull);
    EXPECT_EQ(mapSerialNmber(nullptr), 0u);

    // The key is the MAC wrapper's value under the built-in key, read little-endian, in any thread.
    for (const Bytes& serial : {nine, Bytes(20, 0x5A), Bytes(33, 0x01)}) {
        TCNSImitMaker mac(dmmKey(), nullptr, nullptr);
        unsigned char out[8];
        ASSERT_EQ(mac.update(serial.data(), static_cast<unsigned>(serial.size())), 0u);
        ASSERT_EQ(mac.get(out), 0u);
        std::uint64_t want = 0;
        for (int i = 7; i >= 0; --i) {
            want = want << 8 | out[i];
        }
        EXPECT_EQ(keyOf(serial), want);
        std::uint64_t other = 0;
        std::thread([&] { other = keyOf(serial); }).join();
        EXPECT_EQ(other, want);
    }
}

TEST(RevokeInfo, FieldsFromARawEntryWithLocalAndUtcDates)
{
    TzScope kyiv("Europe/Kyiv");
    const std::vector<CrlGenEntry> entries = {
        entry({0x0A, 0xBC}, 6, kT0, kT0 - 86400),
        entry({0x01}, -1, kT0 + 60),
    };
    CrlPtr crl = rawCrl(params(0x11, 1), entries);
    ASSERT_TRUE(crl);
    X509_REVOKED* first = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl.get()), 0);
    X509_REVOKED* second = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl.get()), 1);

    const TCRevokeInfo a(first);
    EXPECT_STREQ(a.serial, "0ABC");
    EXPECT_EQ(a.reason, 6);
    EXPECT_EQ(a.revocationDate, kT0 + 3 * 3600); // local wall clock
    EXPECT_EQ(a.invalidityDate, kT0 - 86400);    // UTC
    char id[32];
    std::snprintf(id, sizeof id, "%llX", static_cast<unsigned long long>(getRevRecID(first)));
    EXPECT_STREQ(a.recId, id);

    const TCRevokeInfo b(second);
    EXPECT_EQ(b.reason, 0); // no reason code: 0, never -1
    EXPECT_EQ(b.invalidityDate, 0);

    TCRevokeInfo simple;
    simple.simpleSet(first);
    EXPECT_STREQ(simple.recId, "");
    EXPECT_STREQ(simple.serial, "0ABC");

    // The map record counts both dates in local time.
    const TKvo509RevInfo m(first);
    EXPECT_EQ(m.serialKey, 0xABCu);
    EXPECT_EQ(m.revocationDate, kT0 + 3 * 3600);
    EXPECT_EQ(m.invalidityDate, kT0 - 86400 + 3 * 3600);
}

// Two serials longer than the text field that share their first 20 bytes: cut to 40 characters
// they would become one record and one revocation would hide the other.
TEST(RevokeInfo, LongSerialsSharingABeginningStayApart)
{
    Bytes s1(24, 0x11);
    Bytes s2 = s1;
    s2[23] = 0x22;
    CrlPtr crl = rawCrl(params(0x11, 1), {entry(s1, 1, kT0), entry(s2, 6, kT0 + 1)});
    ASSERT_TRUE(crl);
    TCRevokeVector v(4);
    for (int i = 0; i < 2; ++i) {
        TCRevokeInfo r(sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl.get()), i));
        EXPECT_EQ(std::strlen(r.serial), 40u);
        v.insert(&r);
    }
    ASSERT_EQ(v.getCount(), 2);
    EXPECT_STRNE(v.at(0)->serial, v.at(1)->serial);
    // The full hexadecimal text of each finds its own record.
    EXPECT_EQ(v.getLastReason(std::string(48, '1').c_str()), 1);
    EXPECT_EQ(v.getLastReason((std::string(46, '1') + "22").c_str()), 6);
    EXPECT_EQ(v.getLastReason((std::string(46, '1') + "ZZ").c_str()), -1);
}

TEST(RevokeVector, SortedByTextKeepsTheFirstRecordOfASerial)
{
    TCRevokeVector v(1);
    const char* serials[] = {"0C", "0A", "0B", "0A"};
    int reason = 1;
    for (const char* s : serials) {
        TCRevokeInfo r;
        std::strcpy(r.serial, s);
        r.reason = reason++;
        v.insert(&r);
    }
    ASSERT_EQ(v.getCount(), 3);
    EXPECT_STREQ(v.at(0)->serial, "0A");
    EXPECT_STREQ(v.at(2)->serial, "0C");
    EXPECT_EQ(v.getLastReason("0A"), 2); // the later duplicate did not enter
    EXPECT_EQ(v.getLastReason("0D"), -1);
    EXPECT_EQ(v.getLastReason(nullptr), -1);
}

TEST(CrlDbIds, DeltaIdentifierIsTheFirstHalfOfALongOne)
{
    const std::string id64(64, 'A');
    const TCString delta = getDeltaDBIDStr(TCString(id64.c_str()));
    EXPECT_EQ(std::string(delta.c_str()), std::string(32, 'A'));
    EXPECT_TRUE(isDeltaCrlDBIDStr(delta.c_str()));
    EXPECT_FALSE(isDeltaCrlDBIDStr(id64.c_str()));
    const std::string id63(63, 'B');
    EXPECT_EQ(std::string(getDeltaDBIDStr(TCString(id63.c_str())).c_str()), id63);
    EXPECT_EQ(getDeltaDBIDStr(TCString(std::string(65, 'C').c_str())).length(), 32u);
}

TEST(CrlMap, LatestStateWinsAcrossAssignAndUpdate)
{
    const Bytes s = {0x05, 0x01};
    std::vector<CrlGenEntry> entries = {entry(s, 6, kT0), entry({0x07}, 1, kT0 + 1), entry(s, 8, kT0 + 2)};
    auto base = crlOf(params(0x21, 1), entries);
    TKvoCrlMap map;
    ASSERT_EQ(map.assign(*base), 0u);
    EXPECT_EQ(map.getLastReason(keyOf(s)), 8);
    EXPECT_EQ(map.getCount(), 2);
    EXPECT_EQ(map.lastNumRevoked(), 3);
    EXPECT_EQ(map.crlNumber(), 1);

    // The next base CRL of the issuer gains a new hold; only the new entries are read, so a change
    // made to an entry already taken is not seen.
    entries[1].reason = 5;
    entries.push_back(entry(s, 6, kT0 + 3));
    auto next = crlOf(params(0x21, 2), entries);
    ASSERT_EQ(map.update(*next), 0u);
    TKvo509RevInfo rec;
    EXPECT_EQ(map.getLastReason(keyOf(s), &rec), 6);
    EXPECT_EQ(rec.serialKey, keyOf(s));
    EXPECT_EQ(map.getLastReason(keyOf({0x07})), 1);
    EXPECT_EQ(map.lastNumRevoked(), 4);
    EXPECT_EQ(map.crlNumber(), 2);

    // A delta attached to the base adds its entries after the base's.
    auto delta = crlOf(params(0x21, 3, 2), {entry(s, 8, kT0 + 4), entry({0x09}, 4, kT0 + 5)});
    next->assignDeltaCrl(delta.get());
    ASSERT_EQ(map.update(*next), 0u);
    EXPECT_EQ(map.getLastReason(keyOf(s)), 8);
    EXPECT_EQ(map.getLastReason(keyOf({0x09})), 4);
    EXPECT_EQ(map.crlNumber(), 3);
    EXPECT_EQ(map.getCount(), 3);
}

TEST(CrlMap, RefusesDeltasAndOtherIssuersAndBadKeyTexts)
{
    auto base = crlOf(params(0x31, 1), {entry({0x01}, 6, kT0)});
    TKvoCrlMap map;
    ASSERT_EQ(map.update(*base), 0u); // the first update assigns
    EXPECT_EQ(map.getCount(), 1);

    auto delta = crlOf(params(0x31, 2, 1), {entry({0x02}, 1, kT0)});
    EXPECT_EQ(map.update(*delta), 0xC0800047u);
    auto other = crlOf(params(0x32, 5), {entry({0x01}, 8, kT0), entry({0x03}, 1, kT0)});
    EXPECT_EQ(map.update(*other), 0xC0800047u);
    EXPECT_EQ(map.getCount(), 1);
    EXPECT_EQ(map.getLastReason(1), 6);

    struct Row
    {
        const char* name;
        const char* text;
        int reason;
    };
    const Row rows[] = {{"hexadecimal key", "1", 6},
                        {"absent key", "2", -1},
                        {"not hexadecimal", "xyz", -2},
                        {"empty", "", -2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(map.getLastReason(TCString(r.text)), r.reason);
    }
    long current = 0;
    EXPECT_FALSE(map.isCompartibleReason(TCString("xyz"), 1, &current));
    EXPECT_EQ(current, -2);
    // On hold: a release may follow, a second hold may not.
    EXPECT_TRUE(map.isCompartibleReason(TCString("1"), 8, &current));
    EXPECT_EQ(current, 6);
    EXPECT_FALSE(map.isCompartibleReason(1, 6));

    map.clean();
    EXPECT_EQ(map.getCount(), 0);
    EXPECT_EQ(map.lastNumRevoked(), 0);
    EXPECT_FALSE(map.keyID().empty()); // the issuer binding stays
}

// The map against a plain walk over every entry in order, on a large CRL of 20-byte serials (keys
// are MACs) with holds and releases repeating serials, then again after a delta.
TEST(CrlMap, AgreesWithABruteForceScanOnALargeCrlAndDelta)
{
    TzScope utc("UTC");
    std::vector<CrlGenEntry> baseEntries = testsupport::makeEntries(kLargeEntries, 20, 7, 97);
    // A few short serials too: their keys are their values.
    for (std::size_t i = 0; i < 1000; ++i) {
        baseEntries[(i * 17) % baseEntries.size()].serial = {static_cast<std::uint8_t>(1 + i % 100),
                                                             static_cast<std::uint8_t>(i)};
    }
    std::vector<CrlGenEntry> deltaEntries = testsupport::makeEntries(1000, 20, 8, 0, kT0 + 10000000);
    for (std::size_t i = 0; i < deltaEntries.size(); i += 3) {
        deltaEntries[i].serial = baseEntries[(i * 7919) % baseEntries.size()].serial; // later states
        deltaEntries[i].reason = 8;
    }
    auto base = crlOf(params(0x41, 10), baseEntries);
    auto delta = crlOf(params(0x41, 11, 10), deltaEntries);

    struct Expected
    {
        int reason;
        std::int64_t revoked;
        std::int64_t invalidity;
    };
    auto check = [](TKvoCrlMap& map, const std::vector<const std::vector<CrlGenEntry>*>& lists) {
        std::map<Bytes, Expected> latest;
        for (const auto* list : lists) {
            for (const CrlGenEntry& e : *list) {
                latest[e.serial] = Expected{e.reason < 0 ? 0 : e.reason, e.revoked, e.invalidity};
            }
        }
        ASSERT_EQ(static_cast<std::size_t>(map.getCount()), latest.size()); // no two serials merged
        std::size_t wrong = 0;
        for (const auto& [serial, want] : latest) {
            TKvo509RevInfo rec;
            const int reason = map.getLastReason(keyOf(serial), &rec);
            if (reason != want.reason || rec.revocationDate != want.revoked ||
                rec.invalidityDate != want.invalidity) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u);
    };

    TKvoCrlMap map;
    ASSERT_EQ(map.assign(*base), 0u);
    check(map, {&baseEntries});
    base->assignDeltaCrl(delta.get());
    ASSERT_EQ(map.update(*base), 0u);
    EXPECT_EQ(static_cast<std::size_t>(map.lastNumRevoked()), kLargeEntries + 1000);
    check(map, {&baseEntries, &deltaEntries});

    TKvoCrlMap whole; // the same pair taken at once
    ASSERT_EQ(whole.assign(*base), 0u);
    check(whole, {&baseEntries, &deltaEntries});
}

namespace {

// A stream that takes at most `room` bytes in all, then comes up short.
class ShortStream : public TCMemoryIOStream
{
public:
    explicit ShortStream(unsigned room) : room_(room) {}
    int write(const void* buf, unsigned n) override
    {
        const unsigned take = n < room_ ? n : room_;
        room_ -= take;
        return take == 0 ? 0 : TCMemoryIOStream::write(buf, take);
    }

private:
    unsigned room_;
};

// Generated DER of exactly `size` bytes: the issuer name is padded to reach it.
Bytes derOfSize(std::size_t size, long number)
{
    CrlGenParams p = params(0x51, number);
    std::vector<CrlGenEntry> entries = {entry({0x01, 0x02}, 1, kT0)};
    p.issuerCN = "A";
    Bytes der = testsupport::makeCrlDer(p, entries);
    // Longer names also lengthen the length fields around them: a few rounds settle the size.
    for (int round = 0; round < 8 && der.size() != size; ++round) {
        const long want =
            static_cast<long>(p.issuerCN.size()) + static_cast<long>(size) - static_cast<long>(der.size());
        p.issuerCN.assign(static_cast<std::size_t>(want > 1 ? want : 1), 'A');
        der = testsupport::makeCrlDer(p, entries);
    }
    EXPECT_EQ(der.size(), size);
    return der;
}

} // namespace

TEST(CrlCacheBlob, StreamFormIsClassLengthDerNumber)
{
    const Bytes der = derOfSize(500, 12);
    Bytes copy = der;
    TKvoCrl crl;
    ASSERT_NE(crl.d2i(copy.data(), static_cast<int>(copy.size())), nullptr);
    TKvoCRLCacheBLOB blob;
    ASSERT_EQ(blob.cacheCRL(&crl), 0u);
    EXPECT_EQ(crl.blobRef(), &blob);
    EXPECT_EQ(blob.crlNumber(), 12);
    EXPECT_TRUE(blob.isActual(&crl));
    EXPECT_TRUE(blob.isTheSame(crl.getKeyIDStr()));

    TCMemoryIOStream out;
    ASSERT_EQ(blob.saveToStream(out), 0u);
    Bytes want = {0x06, 0x00, 0xF4, 0x01, 0x00, 0x00};
    want.insert(want.end(), der.begin(), der.end());
    want.insert(want.end(), {0x0C, 0x00, 0x00, 0x00});
    ASSERT_EQ(out.length(), 510u);
    const auto* got = static_cast<const std::uint8_t*>(out.bufferPtr());
    EXPECT_EQ(Bytes(got, got + out.length()), want);

    for (unsigned room : {0u, 5u, 6u, 505u}) {
        SCOPED_TRACE(room);
        ShortStream shortStream(room);
        EXPECT_EQ(blob.saveToStream(shortStream), 0xC0800033u);
    }
    // The mutex was released after each write: the buffer can still be locked here.
    ASSERT_EQ(blob.lock(), 0u);
    blob.unlock();
    crl.setBlobRef(nullptr);
}

TEST(CrlCacheBlob, EncodesOncePerNumberAndGrowsOnlyWhenTheDerOutgrowsIt)
{
    TKvoCRLCacheBLOB blob;
    EXPECT_FALSE(blob.isTheSame(TCString("")));
    auto crl = crlOf(params(0x61, 1), testsupport::makeEntries(10, 20, 1));
    EXPECT_FALSE(blob.isActual(crl.get()));
    ASSERT_EQ(blob.cacheCRL(crl.get()), 0u);
    // The first DER passes the initial 256 bytes: the block is its size plus the slack.
    const int room = blob.getAllocSize();
    EXPECT_EQ(room, crl->derSize() + 16384);
    const Bytes first(blob.buffPtr(), blob.buffPtr() + blob.getSize());

    // Same number, other entries: nothing is encoded again.
    auto sameNumber = crlOf(params(0x61, 1), testsupport::makeEntries(11, 20, 1));
    ASSERT_EQ(blob.cacheCRL(sameNumber.get()), 0u);
    EXPECT_EQ(Bytes(blob.buffPtr(), blob.buffPtr() + blob.getSize()), first);

    // A new number that still fits: encoded into the same block.
    auto second = crlOf(params(0x61, 2), testsupport::makeEntries(12, 20, 1));
    ASSERT_EQ(blob.cacheCRL(second.get()), 0u);
    EXPECT_EQ(blob.crlNumber(), 2);
    EXPECT_EQ(blob.getAllocSize(), room);
    EXPECT_EQ(blob.getSize(), second->derSize());

    // A larger CRL: the block grows to its DER plus the slack.
    auto big = crlOf(params(0x61, 3), testsupport::makeEntries(400, 20, 3));
    ASSERT_EQ(blob.cacheCRL(big.get()), 0u);
    EXPECT_EQ(blob.getAllocSize(), big->derSize() + 16384);
    EXPECT_EQ(blob.getSize(), big->derSize());
    for (auto* c : {crl.get(), sameNumber.get(), second.get(), big.get()}) {
        c->setBlobRef(nullptr);
    }
}

TEST(CrlCacheBlob, SaveWritesTheDerWholeOrNotAtAll)
{
    testsupport::TempDir dir;
    TKvoCRLCacheBLOB blob;
    const std::string path = dir.file("cached.crl");
    EXPECT_EQ(blob.save(path.c_str()), 0xC0800005u);

    const Bytes der = derOfSize(700, 4);
    Bytes copy = der;
    TKvoCrl crl;
    ASSERT_NE(crl.d2i(copy.data(), static_cast<int>(copy.size())), nullptr);
    ASSERT_EQ(blob.cacheCRL(&crl), 0u);
    ASSERT_EQ(blob.save(path.c_str()), 0u);
    std::ifstream in(path, std::ios::binary);
    const Bytes onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, der);

    // A folder that does not exist: an OS-facility failure, nothing written.
    const std::string bad = dir.file("missing/cached.crl");
    const KvoStatus st = blob.save(bad.c_str());
    EXPECT_EQ(st & 0xFFF00000u, 0xC0400000u);
    EXPECT_NE(st, 0xC0400000u);
    crl.setBlobRef(nullptr);
}

namespace {

// Serials of one byte repeat often: holds, releases and revocations of the same certificates.
std::vector<CrlGenEntry> repeatingEntries(std::size_t n, std::uint64_t seed)
{
    std::vector<CrlGenEntry> v = testsupport::makeEntries(n, 1, seed, 3);
    for (std::size_t i = 0; i < v.size(); i += 5) {
        v[i].revoked = v[i > 0 ? i - 1 : 0].revoked; // equal dates too
    }
    return v;
}

bool sameRecord(const TCRevokeInfo& a, const TCRevokeInfo& b)
{
    return std::strcmp(a.serial, b.serial) == 0 && a.reason == b.reason &&
           a.revocationDate == b.revocationDate && a.invalidityDate == b.invalidityDate &&
           std::strcmp(a.recId, b.recId) == 0;
}

void expectSameVectors(const TCSortedVector& got, const TCSortedVector& want)
{
    ASSERT_EQ(got.getCount(), want.getCount());
    for (int i = 0; i < got.getCount(); ++i) {
        EXPECT_TRUE(sameRecord(*static_cast<const TCRevokeInfo*>(got.at(i)),
                               *static_cast<const TCRevokeInfo*>(want.at(i))))
            << "record " << i;
    }
}

// One record at a time, as a sorted vector takes them: found records are replaced or kept.
void insertOne(TCSortedVector& v, TCRevokeInfo rec, bool replace)
{
    int index = 0;
    if (v.search(v.keyOf(&rec), index)) {
        if (replace) {
            v.atPut(index, &rec);
        }
        return;
    }
    v.atInsert(index, &rec);
}

} // namespace

// The vectors are filled by one sort and one merge; they must hold what inserting each record in
// turn gives, on lists where serials and dates repeat and the vector held records before.
TEST(CrlRecordVectors, EqualOneRecordAtATimeInsertion)
{
    const std::vector<CrlGenEntry> own = repeatingEntries(600, 21);
    const std::vector<CrlGenEntry> later = repeatingEntries(200, 22);
    auto base = crlOf(params(0x71, 1), own);
    auto delta = crlOf(params(0x71, 2, 1), later);
    base->assignDeltaCrl(delta.get());
    const int total = base->totalRev();
    ASSERT_EQ(total, 800);

    // Held before: a record of a serial the list has, with a reason no entry has.
    TCRevokeInfo held(base->at(0));
    held.reason = 77;

    TCRevokeVector last(4);
    last.insert(&held);
    TCRevokeVector lastWant(4);
    lastWant.insert(&held);
    const int lastCount = base->getLastReasonsVector(last);
    EXPECT_EQ(lastCount, last.getCount());
    for (int i = base->numRev() - 1; i >= 0; --i) {
        insertOne(lastWant, TCRevokeInfo(base->at(i)), false);
    }
    expectSameVectors(last, lastWant);
    EXPECT_EQ(last.find(held.serial)->reason, 77); // what v held stays

    TCRevokeVector info(4);
    info.insert(&held);
    TCRevokeVector infoWant(4);
    infoWant.insert(&held);
    TCStringList ids;
    const int infoCount = base->getRevokesInfo(info, ids, 100);
    EXPECT_EQ(infoCount, info.getCount());
    for (int i = 100; i < total; ++i) {
        insertOne(infoWant, TCRevokeInfo(base->at(i)), true);
    }
    expectSameVectors(info, infoWant);
    ASSERT_EQ(ids.count(), total - 100);
    EXPECT_EQ(std::string(ids[0].c_str()), std::string(TCRevokeInfo(base->at(100)).recId));

    const TCSortedVector rit = base->getRITVector();
    TCSortedVector ritWant = rit;
    ritWant.removeAll();
    for (int i = 0; i < base->numRev(); ++i) {
        insertOne(ritWant, TCRevokeInfo(base->at(i)), true);
    }
    expectSameVectors(rit, ritWant);
    base->assignDeltaCrl(nullptr);
}

TEST(CrlRecordVectors, CertVectorAndDeltaVectorFollowTheirRules)
{
    const Bytes s = {0x44};
    // Dates out of order, one date twice (reasons 6, then 1).
    auto crl = crlOf(params(0x72, 1), {entry(s, 6, kT0 + 20), entry({0x45}, 1, kT0), entry(s, 8, kT0 + 10),
                                       entry(s, 1, kT0 + 20), entry(s, 3, kT0 + 5)});
    ASN1_INTEGER* a = integerOf(s);
    const TCSortedVector cert = crl->getCertVector(TCASN1Integer(a));
    ASN1_INTEGER_free(a);
    ASSERT_EQ(cert.getCount(), 3);
    const auto* r = static_cast<const TCRevokeInfo*>(cert.getItems());
    EXPECT_EQ(r[0].reason, 3);
    EXPECT_EQ(r[1].reason, 8);
    EXPECT_EQ(r[2].reason, 6); // of equal dates the first entry stays

    // Against a base ordered by serial only: taken when the base lacks the serial, or holds it with
    // both reason and date different.
    TCRevokeVector base(4);
    for (const auto& [serial, reason, date] : {std::tuple{"44", 6, kT0 + 20}, std::tuple{"46", 1, kT0}}) {
        TCRevokeInfo rec;
        std::strcpy(rec.serial, serial);
        rec.reason = reason;
        rec.revocationDate = static_cast<std::int32_t>(date);
        base.insert(&rec);
    }
    TzScope utc("UTC");
    auto later = crlOf(params(0x72, 2), {entry({0x44}, 6, kT0 + 30), entry({0x44}, 1, kT0 + 40),
                                         entry({0x45}, 1, kT0), entry({0x46}, 1, kT0 + 1)});
    const TCSortedVector delta = later->getDeltaRITVector(base);
    ASSERT_EQ(delta.getCount(), 2);
    const auto* d = static_cast<const TCRevokeInfo*>(delta.getItems());
    EXPECT_STREQ(d[0].serial, "44");
    EXPECT_EQ(d[0].reason, 1); // same reason as the base's record: not taken
    EXPECT_STREQ(d[1].serial, "45");
}

TEST(CrlRecordVectors, CurrentReasonFillsTheRecord)
{
    TzScope utc("UTC");
    auto crl = crlOf(params(0x73, 1), {entry({0x51}, 6, kT0, kT0 - 5), entry({0x51}, 8, kT0 + 9)});
    ASN1_INTEGER* a = integerOf({0x51});
    TCRevokeInfo info;
    EXPECT_EQ(crl->getCurrentReason(TCASN1Integer(a), &info), 8);
    ASN1_INTEGER_free(a);
    EXPECT_STREQ(info.serial, "51");
    EXPECT_EQ(info.reason, 8);
    EXPECT_EQ(info.revocationDate, kT0 + 9);
    EXPECT_NE(info.recId[0], '\0');
}

// write() without PEM over an up-to-date cache buffer writes the buffer's bytes and leaves the
// remembered file state alone; a stale buffer is not used.
TEST(CrlCacheBlob, CrlWritesItsFileFromAnUpToDateBuffer)
{
    testsupport::TempDir dir;
    auto crl = crlOf(params(0x74, 5), {entry({0x01}, 1, kT0)});
    TKvoCRLCacheBLOB blob;
    EXPECT_FALSE(crl->haseCachedBLOB());
    ASSERT_EQ(blob.cacheCRL(crl.get()), 0u);
    EXPECT_TRUE(crl->haseCachedBLOB());
    const Bytes cached(blob.buffPtr(), blob.buffPtr() + blob.getSize());

    const std::string path = dir.file("from_cache.crl");
    crl->setModified(true);
    ASSERT_TRUE(crl->write(TCString(path.c_str()), false));
    EXPECT_TRUE(crl->modified()); // the direct write's bookkeeping did not run
    EXPECT_TRUE(crl->getFileName().isEmpty());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), cached);

    // Another object now refers to a buffer holding another number: it writes directly.
    auto other = crlOf(params(0x74, 6), {entry({0x02}, 1, kT0)});
    other->setBlobRef(&blob);
    EXPECT_FALSE(other->haseCachedBLOB());
    const std::string path2 = dir.file("direct.crl");
    ASSERT_TRUE(other->write(TCString(path2.c_str()), false));
    EXPECT_FALSE(other->modified());
    other->setBlobRef(nullptr);
    crl->setBlobRef(nullptr);
}

// The map's own halving must answer as the general sorted search does: the record of a present
// key, else the insertion point, with keys compared unsigned (MAC keys use the top bit).
TEST(CrlMapSearch, FindsKeysAndInsertionPointsOverTheWholeUnsignedRange)
{
    TKvoCrlMap map;
    const std::vector<std::uint64_t> keys = {0x8000000000000000ull, 5, 0xFFFFFFFFFFFFFFFFull, 1,
                                             0x7FFFFFFFFFFFFFFFull, 40};
    for (const std::uint64_t k : keys) {
        auto* rec = new TKvo509RevInfo();
        rec->serialKey = k;
        map.insert(rec);
    }
    ASSERT_EQ(map.getCount(), 6);
    for (int i = 1; i < map.getCount(); ++i) {
        EXPECT_LT(map.at(i - 1)->serialKey, map.at(i)->serialKey);
    }
    struct Case
    {
        std::uint64_t key;
        bool found;
        int index;
    };
    const Case cases[] = {
        {0, false, 0},
        {1, true, 0},
        {3, false, 1},
        {40, true, 2},
        {41, false, 3},
        {0x7FFFFFFFFFFFFFFFull, true, 3},
        {0x8000000000000000ull, true, 4},
        {0x8000000000000001ull, false, 5},
        {0xFFFFFFFFFFFFFFFFull, true, 5},
    };
    for (const Case& c : cases) {
        std::uint64_t key = c.key;
        int index = -1;
        EXPECT_EQ(map.search(&key, index), c.found) << std::hex << c.key;
        EXPECT_EQ(index, c.index) << std::hex << c.key;
    }
    TKvoCrlMap empty;
    std::uint64_t key = 7;
    int index = -1;
    EXPECT_FALSE(empty.search(&key, index));
    EXPECT_EQ(index, 0);
}
