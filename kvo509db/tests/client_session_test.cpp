// The client library's database sessions over this module, end to end: records and objects stored
// and read back, hostile texts kept verbatim, and enumeration selecting what the in-memory filter
// match selects.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/TKvoDBFilter.h>
#include <pkiapi/kvo_db_api.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <testsupport/crl_gen.h>
#include <testsupport/temp_dir.h>

namespace {

// Packed record members are read by value: gtest binds references to its arguments.
template <typename T> T val(T v)
{
    return v;
}

// SearchTakesPatternCharactersLiterally pairs these with its key IDs by position and loops over
// exactly four, so a change of order or number must be made there too.
const char* const kHostileTexts[] = {"'; DROP TABLE x;--", "%", "_", "*?"};

// Opens a database file in the test's own temporary directory before each test and closes it
// afterwards, so no test sees another's records.
class ClientSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv(kKvoDBModuleSetting, KVO_DB_MODULE, 1);
        ::unsetenv("KVO_DB_USER");
        ::unsetenv("KVO_DB_PASSWORD");
        path = dir.file("objects.db");
        // The environment must be set before this call. The user and password variables are
        // removed so that values from the surrounding shell cannot influence the run.
        ASSERT_EQ(KvoDB_Open(&db, path.c_str(), 0), 0u);
        ASSERT_NE(db, 0u);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // handle to close.
        if (db != 0) {
            EXPECT_EQ(KvoDB_Close(db), 0u);
        }
        ::unsetenv(kKvoDBModuleSetting);
    }

    TKvoDBCtx& session() { return *TKvoDBCtx::fromHandle(db); }

    // Returns the selected key IDs sorted, so that comparisons do not depend on the order in which
    // rows arrive.
    std::vector<std::string> enumerateIds(const TKvo509ObjInfo& filter, const TKvoDBDateRanges* ranges)
    {
        std::vector<std::string> ids;
        // The lambda captures nothing, so it converts to a plain function pointer; the result list
        // travels through the user pointer instead.
        const auto collect = [](void* user, const TKvo509ObjInfo* r) {
            static_cast<std::vector<std::string>*>(user)->emplace_back(r->SubjectKeyID);
        };
        // An EXPECT, because the ASSERT macros return void and cannot be used in a function that
        // returns a value.
        EXPECT_EQ(session().enumerate(&filter, collect, &ids, 3, 0, ranges), 0u);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    testsupport::TempDir dir;
    std::string path;
    HKvoDB db = 0;
};

TKvo509ObjInfo certificateRecord(const char* keyId)
{
    TKvo509ObjInfo r;
    KvoRec_Clear(&r);
    r.ObjectClass = 2;
    KvoRec_setSubjectKeyID(&r, keyId);
    return r;
}

// Hostile texts in the key ID and in every text field are stored as data: read back byte for byte,
// and the table they name is still there.
TEST_F(ClientSession, HostileTextsRoundTripVerbatim)
{
    // A harmless record stored first as a witness: if one of the texts ran as SQL and damaged the
    // table, the lookup of "ABCD" after the loop would fail.
    const TKvo509ObjInfo plain = certificateRecord("ABCD");
    ASSERT_EQ(putRecordIntoBase(db, &plain), 0u);
    using TextSetter = uint32_t (*)(TKvo509ObjInfo*, const char*);
    // The setters share one signature, so one loop can put the same text in each field. The key ID
    // is absent here because certificateRecord sets it.
    const TextSetter setters[] = {
        KvoRec_setSubjectCommonName,
        KvoRec_setSubjectOrganizationName,
        KvoRec_setSubjectOrganizationalUnitName,
        KvoRec_setSubjectUID,
        KvoRec_setIssuerCommonName,
        KvoRec_setIssuerOrganizationName,
        KvoRec_setIssuerOrganizationalUnitName,
        KvoRec_setIssuerSerialNumber,
        KvoRec_setSubjectEMail,
        KvoRec_setSerialNumber,
        KvoRec_setIssuerUID,
        KvoRec_setIssuerKeyID,
        KvoRec_setObjectBasePolicy,
        KvoRec_setExternalUserID,
        KvoRec_setEDRPOUCode,
        KvoRec_setDRFOUCode,
        KvoRec_setPSPNumber,
        KvoRec_setTokenSerial,
        KvoRec_setCardID,
        KvoRec_setTitle,
        KvoRec_setUnzr,
        KvoRec_setTelephoneNumber,
    };
    for (const char* text : kHostileTexts) {
        SCOPED_TRACE(text);
        TKvo509ObjInfo r = certificateRecord(text);
        for (const TextSetter set : setters) {
            set(&r, text);
        }
        ASSERT_EQ(putRecordIntoBase(db, &r), 0u);
        TKvo509ObjInfo back;
        // The record was stored with class 2 but is asked for with class 0, and the key ID alone
        // must find it.
        ASSERT_EQ(KvoDB_GetX509ObjDescriptor(db, 0, text, &back), 0u);
        r.UsedFields = back.UsedFields; // recomputed from the fields on the way in and out
        // Compares the whole structure, including the bytes behind each text's terminator, so
        // leftovers in a field's tail would fail the test as well.
        EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
        EXPECT_EQ(std::string(back.TelephoneNumber), text);
    }
    TKvo509ObjInfo back;
    EXPECT_EQ(KvoDB_GetX509ObjDescriptor(db, 2, "ABCD", &back), 0u);
    // "*?" names one object exactly, never a pattern.
    EXPECT_NE(KvoDB_GetX509ObjDescriptor(db, 2, "*", &back), 0u);
}

// A search for a text with SQL pattern characters finds only the record holding that text.
TEST_F(ClientSession, SearchTakesPatternCharactersLiterally)
{
    // Each ID is four hex digits, two bytes, which is the length the search callback below turns
    // back into text.
    const char* const ids[] = {"0A01", "0A02", "0A03", "0A04"};
    for (int i = 0; i < 4; ++i) {
        TKvo509ObjInfo r = certificateRecord(ids[i]);
        KvoRec_setSubjectCommonName(&r, kHostileTexts[i]);
        ASSERT_EQ(putRecordIntoBase(db, &r), 0u);
    }
    // This name holds neither '%' nor '_'. Were '%' taken as an SQL pattern, the search for it
    // would return this record too.
    TKvo509ObjInfo r = certificateRecord("0B00");
    KvoRec_setSubjectCommonName(&r, "100 percent");
    ASSERT_EQ(putRecordIntoBase(db, &r), 0u);

    // Runs one search by common name and returns the sorted key IDs of the certificates found.
    const auto search = [&](const char* cn) {
        TKvo509ObjInfo filter;
        KvoRec_Clear(&filter);
        KvoRec_setSubjectCommonName(&filter, cn);
        std::vector<std::string> found;
        const auto collect = [](void* user, const __Kvo_CDSTUBigNum* n) {
            char hex[8];
            // Bytes 0x0A and 0x01 become "0A01". A number of another length is recorded as "?",
            // which equals none of the expected IDs.
            std::snprintf(hex, sizeof hex, "%02X%02X", n->value[0], n->value[1]);
            static_cast<std::vector<std::string>*>(user)->push_back(n->length == 2 ? hex : "?");
        };
        EXPECT_EQ(KvoDB_SearchCertificates(db, &filter, collect, &found, 0, true), 0u);
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(search("'; DROP TABLE x;--"), (std::vector<std::string>{"0A01"}));
    EXPECT_EQ(search("%"), (std::vector<std::string>{"0A02"}));
    EXPECT_EQ(search("_"), (std::vector<std::string>{"0A03"}));
    // '*' and '?' are this system's own wildcards.
    EXPECT_EQ(search("*?"), (std::vector<std::string>{"0A01", "0A02", "0A03", "0A04", "0B00"}));
    // Only "100 percent" has a 1 in it, so the mask must leave out the four pattern texts.
    EXPECT_EQ(search("1*"), (std::vector<std::string>{"0B00"}));
}

// An object above the session's first buffer is stored and read back whole through one growth.
TEST_F(ClientSession, LargeObjectStoredAndLoaded)
{
    testsupport::CrlGenParams p;
    p.issuerKeyId = {0x51, 0x52, 0x53, 0x54};
    std::vector<testsupport::CrlGenEntry> entries;
    for (unsigned i = 1; i <= 1300; ++i) {
        testsupport::CrlGenEntry e;
        // The counter is spread over two bytes to keep the serials distinct: entry 1300 is 0x0514
        // and gets 11 05 14. One byte alone would repeat after 256 entries.
        e.serial = {0x11, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        e.revoked = 1700000000 + i;
        e.reason = 1;
        entries.push_back(e);
    }
    auto der = testsupport::makeCrlDer(p, entries);
    // Guards the test's own premise: with a smaller list the object might fit the first buffer and
    // no growth would take place.
    ASSERT_GT(der.size(), 40000u);
    TKvoCrl crl;
    ASSERT_NE(crl.d2i(der.data(), static_cast<int>(der.size())), nullptr);
    ASSERT_EQ(putObjectIntoBase(db, crl, nullptr, 0, nullptr), 0u);

    TKvoDBDescriptor stored;
    // Derives the record from the CRL only to learn the key ID under which the object is to be
    // found.
    stored.assignObject(&crl, 0, 0, 0, nullptr);
    const std::string id = stored.SubjectKeyID;
    ASSERT_FALSE(id.empty());
    TKvoCrl back;
    ASSERT_EQ(loadObjectFromBase(db, back, id.c_str()), 0u);
    // The buffer must have grown to exactly the object's length, not to a rounded or doubled size.
    EXPECT_EQ(session().bufferSize(), der.size());
    std::vector<std::uint8_t> again(der.size());
    // On the way in, size is the room in the buffer; on the way out, it is the object's length.
    std::uint32_t size = static_cast<std::uint32_t>(again.size());
    ASSERT_EQ(KvoDB_GetX509Object(db, 6, id.c_str(), again.data(), &size, nullptr), 0u);
    EXPECT_EQ(again, der);
    // A buffer said to hold 10 bytes must be refused, with size set to the full length so that a
    // caller can allocate and try again.
    size = 10;
    EXPECT_EQ(KvoDB_GetX509Object(db, 6, id.c_str(), again.data(), &size, nullptr), KVO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, der.size());
}

// Each clause the enumeration condition can carry selects exactly the records the in-memory match
// of the same filter admits.
TEST_F(ClientSession, EnumerationEqualsTheInMemoryMatch)
{
    // The latest registration date is kBase + 39 * 172800 = 1606739200, and the other dates also
    // stay below the signed 32-bit limit, so the casts below keep their values.
    constexpr std::uint32_t kBase = 1600000000;
    // Registration dates two days apart: the condition's "to" takes in the whole last day.
    constexpr std::uint32_t kStep = 2 * 86400;
    const std::int32_t states[] = {0x2001, 0x2002, 0x2005, 0x2006, 0x2007};
    // The fixed seed gives the same records on each run. Adding or moving a gen() call changes the
    // values drawn after it, and with them what the rows below select.
    std::mt19937 gen(20261215);
    std::vector<TKvoDBDescriptor> records;
    for (int i = 0; i < 120; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%04X", 0x1000 + i);
        TKvo509ObjInfo r = certificateRecord(id);
        // Forty records get each name. The capital in "Alpha" against the lower case of "alpine"
        // makes the name masks below depend on case being ignored.
        KvoRec_setSubjectCommonName(&r, (i % 3 == 0) ? "Alpha" : (i % 3 == 1) ? "alpine" : "Beta");
        KvoRec_setRegistrationDate(&r, static_cast<std::int32_t>(kBase + kStep * (gen() % 40)));
        KvoRec_setNotBeforeDate(&r, static_cast<std::int32_t>(kBase + gen() % 1000000));
        // Starts above the latest possible not-before date, kBase + 999999, so each validity
        // period ends after it begins.
        KvoRec_setNotAfterDate(&r, static_cast<std::int32_t>(kBase + 1000000 + gen() % 1000000));
        std::int32_t status = states[gen() % 5];
        if (gen() % 4 == 0) {
            status |= kKvoStatusLockMark;
        }
        KvoRec_setStatus(&r, status);
        // The lock mark is taken off for the comparison, so locked records in this state get a
        // revocation date too. The others get none, which is why middle() skips zeros.
        if ((status & ~kKvoStatusLockMark) == 0x2005) {
            KvoRec_setRevokationDate(&r, static_cast<std::int32_t>(kBase + 2000000 + gen() % 100000));
        }
        ASSERT_EQ(putRecordIntoBase(db, &r), 0u);
        TKvoDBDescriptor d;
        // The same record is kept in descriptor form, the form the in-memory match takes, to work
        // out the expected result later.
        ASSERT_TRUE(d.fromClientForm(&r));
        records.push_back(d);
    }
    // Returns the middle one of the sorted non-zero values; for 120 values that is index 60. The
    // bound is thus a date some record really has, which tests equality at the edge and leaves
    // records on both sides. At least one value must be non-zero.
    const auto middle = [&](auto fieldOf) {
        std::vector<std::uint32_t> v;
        for (const auto& d : records) {
            const auto value = static_cast<std::uint32_t>(fieldOf(d));
            if (value != 0) {
                v.push_back(value);
            }
        }
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const std::uint32_t reg = middle([](const TKvoDBDescriptor& d) { return d.RegistrationDate; });
    const std::uint32_t nb = middle([](const TKvoDBDescriptor& d) { return d.NotBeforeDate; });
    const std::uint32_t na = middle([](const TKvoDBDescriptor& d) { return d.NotAfterDate; });
    const std::uint32_t rev = middle([](const TKvoDBDescriptor& d) { return d.RevokationDate; });

    struct Row
    {
        const char* name;
        TKvoDBDateRanges ranges;
        std::uint32_t stateSet; // 0: none
        const char* commonName; // null: none
    };
    // The ranges are filled by position: after a first value left at 0 come the from and to bounds
    // of registration, not-before, not-after and revocation. A zero means no bound.
    const Row rows[] = {
        {"registration from", {0, reg, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr},
        {"registration to", {0, 0, reg, 0, 0, 0, 0, 0, 0}, 0, nullptr},
        {"not-before from", {0, 0, 0, nb, 0, 0, 0, 0, 0}, 0, nullptr},
        {"not-before to", {0, 0, 0, 0, nb, 0, 0, 0, 0}, 0, nullptr},
        {"not-after from", {0, 0, 0, 0, 0, na, 0, 0, 0}, 0, nullptr},
        {"not-after to", {0, 0, 0, 0, 0, 0, na, 0, 0}, 0, nullptr},
        {"revocation from", {0, 0, 0, 0, 0, 0, 0, rev, 0}, 0, nullptr},
        {"revocation to", {0, 0, 0, 0, 0, 0, 0, 0, rev}, 0, nullptr},
        {"valid", {}, 0x4000000, nullptr},
        {"valid or revoked", {}, 0x4000000 | 0x8000000, nullptr},
        {"valid and locked", {}, 0x4000000 | kKvoStateLockFlag, nullptr},
        {"locked only", {}, kKvoStateLockFlag, nullptr},
        {"request states of certificates", {}, 0x10000 | 0x40000, nullptr},
        {"name mask", {}, 0, "alp*"},
        {"everything at once", {0, reg, 0, 0, 0, 0, na, 0, 0}, 0x4000000 | 0x2000000, "al?ha"},
    };
    int nonEmpty = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TKvo509ObjInfo filter;
        KvoRec_Clear(&filter);
        // A field is set only when the row uses it, so that each row tests its own clauses and no
        // others.
        if (row.stateSet != 0) {
            KvoRec_setStatus(&filter, static_cast<std::int32_t>(row.stateSet));
        }
        if (row.commonName != nullptr) {
            KvoRec_setSubjectCommonName(&filter, row.commonName);
        }
        const std::vector<std::string> got = enumerateIds(filter, &row.ranges);

        TKvoDBFilter expectedFilter;
        // The expected side starts from the same client filter, so the two results can differ only
        // in how the filter is applied.
        ASSERT_TRUE(expectedFilter.fromClientForm(&filter));
        // The filter passed to the enumeration names no class; here it is set to 2, the class of
        // each record this test stores.
        expectedFilter.ObjectClass = 2;
        const TKvoDBDateRanges& b = row.ranges;
        // Pairs each bound with the setter that applies it, so that the loop below can skip the
        // zero ones.
        const std::pair<std::uint32_t, void (TKvoDBFilter::*)(std::uint32_t)> bounds[] = {
            {b.RegistrationFrom, &TKvoDBFilter::setRegistrationDateFrom},
            {b.RegistrationTo, &TKvoDBFilter::setRegistrationDateTo},
            {b.NotBeforeFrom, &TKvoDBFilter::setNotBeforeDateFrom},
            {b.NotBeforeTo, &TKvoDBFilter::setNotBeforeDateTo},
            {b.NotAfterFrom, &TKvoDBFilter::setNotAfterDateFrom},
            {b.NotAfterTo, &TKvoDBFilter::setNotAfterDateTo},
            {b.RevokationFrom, &TKvoDBFilter::setRevokationDateFrom},
            {b.RevokationTo, &TKvoDBFilter::setRevokationDateTo},
        };
        for (const auto& [value, set] : bounds) {
            if (value != 0) {
                (expectedFilter.*set)(value);
            }
        }
        std::vector<std::string> expected;
        for (const auto& d : records) {
            if (expectedFilter.matchRecFields(d)) {
                expected.emplace_back(d.SubjectKeyID);
            }
        }
        std::sort(expected.begin(), expected.end());
        // Both lists are sorted and may hold repeats, so a record returned twice fails as surely
        // as one missing.
        EXPECT_EQ(got, expected);
        // Counts the rows that select something; the final check allows at most three of the
        // fifteen to come out empty.
        nonEmpty += expected.empty() ? 0 : 1;
    }
    // The table would prove little if most clauses selected nothing.
    EXPECT_GE(nonEmpty, 12);
}

} // namespace
