// Searching and enumerating through the module: hostile texts stored and found verbatim, the
// record matching rules against the client library's own over generated records, the extra
// condition's clauses, refused conditions, and the order of enumerated rows.
#include <algorithm>
#include <cstring>
#include <random>

#include "module_fixture.h"

namespace kvo509db_test {
namespace {

// Checks the module's searches against the client library's own matching, run over in-memory
// copies of the stored records, so most expected results are computed rather than written out. One
// test works on the bare session with a handful of awkward texts. The others build on a fixture
// that fills the session with pseudo-random records and keeps the copies in storing order. Filters
// go in through the fixture's select and load helpers, and key IDs identify the rows that come
// back. Results are sorted before comparing unless the order itself is under test.
constexpr std::int32_t kDay = 86400;
// Midnight, 1 March 2024 (UTC).
constexpr std::uint32_t kMidnight = 1709251200u;

// Takes its own copy, so the caller's list keeps its order. Repeated IDs survive the sort, so a
// row returned twice still shows as a difference.
std::vector<std::string> sorted(std::vector<std::string> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Relies on the numeric fields lying together between the two named constants; the profile ID lies
// apart and is tested by itself.
bool isNumberField(int bit)
{
    return (bit >= kvoFldNotBeforeDate && bit <= kvoFldFlags) || bit == kvoFldObjectPofileID;
}

// The text fields of the record, all of them.
std::vector<int> textFields()
{
    std::vector<int> fields;
    // The upper bound is inclusive, so a field numbered after the telephone number would be left
    // out until this limit moves.
    for (int bit = 0; bit <= kvoFldTelephoneNumber; ++bit) {
        if (bit != kvoFldObject && !isNumberField(bit)) {
            fields.push_back(bit);
        }
    }
    return fields;
}

// Each text fills the whole record, its key ID included, so the key later doubles as the value
// expected in each text field and in the object bytes.
TEST_F(DbSession, HostileTextsAreStoredAndFoundVerbatim)
{
    const char* const texts[] = {"'; DROP TABLE x;--", "%", "_", "*?", "a'b\"c", "100%_done", "\\"};
    const std::vector<int> fields = textFields();
    // Pins the result of textFields(): a change in the field numbering stops the test here instead
    // of silently narrowing what is covered.
    ASSERT_EQ(fields.size(), 25u);
    std::vector<TKvoDBDescriptor> stored;
    for (const char* text : texts) {
        TKvoDBDescriptor r(2);
        for (const int bit : fields) {
            r.setStrValue(bit, text);
        }
        r.initRowID();
        const std::vector<std::uint8_t> der(text, text + std::strlen(text));
        ASSERT_EQ(put(r, &der), 0u) << text;
        stored.push_back(r);
    }
    // Seven rows mean that no text ended a statement early and that no two texts were taken for
    // the same key.
    ASSERT_EQ(allIds(2).size(), std::size(texts)) << "the table is whole";

    for (const TKvoDBDescriptor& r : stored) {
        const char* id = r.SubjectKeyID;
        TKvo509ObjInfoEx got{};
        ASSERT_EQ(db.GetObjectDescriptor(session, 2, id, &got, nullptr, 0), 0u) << id;
        for (const int bit : fields) {
            TKvoDBDescriptor back;
            ASSERT_TRUE(back.fromModuleForm(&got));
            EXPECT_EQ(std::string(back.getStrValue(kvoFieldBit(bit)).c_str()), std::string(id)) << bit;
        }
        char buffer[64] = {};
        std::uint32_t size = sizeof buffer;
        ASSERT_EQ(db.GetObjectBLOB(session, 2, id, buffer, &size, nullptr, 0), 0u);
        EXPECT_EQ(std::string(buffer, size), std::string(id));

        // Each text as a search mask in each matched field finds what the client's rules find:
        // '%' and '_' are plain characters, '*' and '?' the wildcards.
        for (const int bit : fields) {
            TKvoDBDescriptor filter(2);
            filter.setStrValue(bit, id);
            std::vector<std::string> want;
            // The expected IDs come from matchFields over the stored copies. The stored texts
            // contain '*' and '?' themselves, so a text used as a mask may find more than its own
            // record.
            for (const TKvoDBDescriptor& other : stored) {
                if (other.matchFields(&filter, false)) {
                    want.emplace_back(other.SubjectKeyID);
                }
            }
            EXPECT_EQ(sorted(select(filter, false)), sorted(want)) << id << " in field " << bit;
        }
    }

    // These expectations are written out, so a mistake shared by the module and matchFields would
    // still show. A '%' mask must find one record, not seven, while "*?" needs at least one
    // character and so finds all seven.
    TKvoDBDescriptor filter(2);
    filter.setSubjectCommonName("%");
    EXPECT_EQ(select(filter, false), std::vector<std::string>{"%"});
    filter.setSubjectCommonName("_");
    EXPECT_EQ(select(filter, true), std::vector<std::string>{"_"});
    filter.setSubjectCommonName("'; DROP TABLE x;--");
    EXPECT_EQ(select(filter, false), std::vector<std::string>{"'; DROP TABLE x;--"});
    filter.setSubjectCommonName("*?");
    EXPECT_EQ(select(filter, false).size(), std::size(texts));
}

// Records over small alphabets so that filters hit some and miss others; code page 1251 names
// that differ in case only.
class Generated : public DbSession
{
protected:
    void SetUp() override
    {
        // The base opens the session that put() needs below.
        DbSession::SetUp();
        // The fixed seed gives the same records on each run. Each value is drawn in its own
        // statement, so adding or moving a draw changes the values that follow it.
        std::mt19937 rng(20241215);
        const char* const names[] = {"\xB2\xE2\xE0\xED",
                                     "\xB3\xE2\xE0\xED",
                                     "\xCF\xC5\xD2\xD0\xCE",
                                     "Petro",
                                     "PETRO",
                                     "ARM001",
                                     "ETK7",
                                     ""};
        const char* const serials[] = {"0A0B", "0a0b", "FF01", ""};
        const std::int32_t statuses[] = {0x2002, 0x2005, 0x2102, 0x1003, 0x1001};
        const std::int32_t flags[] = {0, 1, 0x800, 0x801, 0x4001};
        // The third and fourth dates fall well apart: 0x90000000 is beyond the signed 32-bit
        // range, so it turns negative in the record and orders correctly only when read as
        // unsigned. The first is 1709251200 - 864000 + 172800 = 1708560000, eight days before
        // kMidnight.
        const std::uint32_t dates[] = {kMidnight - 10 * kDay + 2 * kDay, kMidnight + 2 * kDay,
                                       kMidnight + 12 * kDay, 0x90000000u + 2 * kDay, 0};
        auto pick = [&rng](const auto& list) { return list[rng() % std::size(list)]; };
        for (int i = 0; i < 90; ++i) {
            // Of the 90 records, 30 get class 3 and 60 class 2, so a search that ignored the class
            // would return too much.
            TKvoDBDescriptor r(i % 3 == 0 ? 3 : 2);
            r.setSubjectKeyID(("K" + std::to_string(i)).c_str());
            r.setSubjectCommonName(pick(names));
            r.setSubjectOrganizationName(pick(names));
            r.setIssuerCommonName(pick(names));
            r.setSerialNumber(pick(serials));
            r.setTokenSerial(pick(names));
            r.setPSPNumber(pick(names));
            r.setLockPassword(pick(names));
            r.setTitle(pick(names));
            r.setStatus(pick(statuses));
            r.setFlags(pick(flags));
            // The cast comes before the subtraction, so the values are -1, 0 and 1 rather than a
            // wrapped unsigned number.
            r.setRevokeReason(static_cast<std::int32_t>(rng() % 3) - 1);
            r.setObjectPofileID(static_cast<std::int32_t>(rng() % 2));
            // Setting the lowest bit turns a drawn 0 into 1, so the registration date is never
            // zero here; the other three dates can be.
            r.setRegistrationDate(static_cast<std::int32_t>(pick(dates) | 1u));
            r.setNotBeforeDate(static_cast<std::int32_t>(pick(dates)));
            r.setNotAfterDate(static_cast<std::int32_t>(pick(dates)));
            r.setRevokationDate(static_cast<std::int32_t>(pick(dates)));
            r.initRowID();
            ASSERT_EQ(put(r), 0u);
            // Copied only after the write succeeded, and in storing order, which OrderModes
            // depends on.
            records.push_back(r);
        }
    }

    std::vector<TKvoDBDescriptor> records;
};

// Runs 300 random filters, each with and without regard to case, and compares the IDs with those
// matchFields picks from the copies. The generator has its own seed, so filters do not shift when
// the record generator changes.
TEST_F(Generated, SearchesMatchAsTheClientMatches)
{
    std::mt19937 rng(7);
    const char* const masks[] = {
        "\xB2\xE2\xE0\xED", "\xB3*", "P?TRO", "petro", "ARM*", "*7", "?", "*", "", "0A0B", "0a*", "%", "_"};
    const std::int32_t numbers[] = {0x2002, 0x2102, 1, 0x800, 0, -1, 0x4001};
    const int fields[] = {kvoFldSubjectCommonName,
                          kvoFldSubjectOrganizationName,
                          kvoFldIssuerCommonName,
                          kvoFldSerialNumber,
                          kvoFldTokenSerial,
                          kvoFldPSPNumber,
                          kvoFldLockPassword,
                          kvoFldTitle,
                          kvoFldStatus,
                          kvoFldFlags,
                          kvoFldRevokeReason,
                          kvoFldObjectPofileID,
                          kvoFldRegistrationDate};
    for (int round = 0; round < 300; ++round) {
        TKvoDBDescriptor filter(round % 4 == 0 ? 3 : 2);
        const int used = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < used; ++k) {
            // The same field can be drawn twice; the later value then takes its place, so a filter
            // may hold fewer conditions than used says.
            const int bit = fields[rng() % std::size(fields)];
            if (bit == kvoFldRegistrationDate) {
                // Takes the date of a stored record, because the values in numbers would seldom
                // equal a registration date.
                filter.setLongValue(bit, records[rng() % records.size()].RegistrationDate);
            } else if (isNumberField(bit)) {
                filter.setLongValue(bit, numbers[rng() % std::size(numbers)]);
            } else {
                filter.setStrValue(bit, masks[rng() % std::size(masks)]);
            }
            filter.UsedFields |= kvoFieldBit(bit); // an empty mask or 0 still selects
        }
        for (const bool ignoreCase : {false, true}) {
            std::vector<std::string> want;
            for (const TKvoDBDescriptor& r : records) {
                if (r.ObjectClass == filter.ObjectClass && r.matchFields(&filter, ignoreCase)) {
                    want.emplace_back(r.SubjectKeyID);
                }
            }
            EXPECT_EQ(sorted(select(filter, ignoreCase)), sorted(want))
                << "round " << round << " mask " << std::hex << filter.UsedFields << " case " << ignoreCase;
        }
    }
}

// For each case the filter writes its own extra condition, and the module must return the records
// that the filter's in-memory matching admits. The condition text is taken before the masks are
// cleaned and upper-cased for the module.
TEST_F(Generated, EnumerationClausesSelectAsTheClientFilters)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so a case's lambda cannot capture; it works from constants and
        // its argument.
        void (*set)(TKvoDBFilter&);
    };
    const Case cases[] = {
        {"registration from", [](TKvoDBFilter& f) { f.setRegistrationDateFrom(kMidnight); }},
        {"registration to", [](TKvoDBFilter& f) { f.setRegistrationDateTo(kMidnight); }},
        {"registration both",
         [](TKvoDBFilter& f) {
             // Of the stored registration dates, 1709424001 lies between these bounds, while
             // 1708560001 and 1710288001 lie outside.
             f.setRegistrationDateFrom(kMidnight);
             f.setRegistrationDateTo(kMidnight + 10 * kDay);
         }},
        {"not before from", [](TKvoDBFilter& f) { f.setNotBeforeDateFrom(kMidnight); }},
        {"not before to", [](TKvoDBFilter& f) { f.setNotBeforeDateTo(kMidnight); }},
        {"not after from (past 2038)", [](TKvoDBFilter& f) { f.setNotAfterDateFrom(0x90000000u); }},
        {"not after to", [](TKvoDBFilter& f) { f.setNotAfterDateTo(kMidnight + 20 * kDay); }},
        {"revocation from", [](TKvoDBFilter& f) { f.setRevokationDateFrom(1); }},
        {"revocation to", [](TKvoDBFilter& f) { f.setRevokationDateTo(kMidnight + 2 * kDay); }},
        {"to bound 0xFFFFFFFF", [](TKvoDBFilter& f) { f.setRegistrationDateTo(0xFFFFFFFFu); }},
        {"certificate states", [](TKvoDBFilter& f) { f.setStatusFlags(0x4000000u | 0x8000000u); }},
        {"certificate states, locked",
         [](TKvoDBFilter& f) { f.setStatusFlags(0x4000000u | 0x8000000u | kKvoStateLockFlag); }},
        {"lock only", [](TKvoDBFilter& f) { f.setStatusFlags(kKvoStateLockFlag); }},
        {"request states in a certificate filter",
         [](TKvoDBFilter& f) { f.setStatusFlags(0x40000u | 0x10000u); }},
        {"single status", [](TKvoDBFilter& f) { f.setStatus(0x2005); }},
        {"texts and bounds",
         [](TKvoDBFilter& f) {
             f.setSubjectCommonName("p?tro");
             f.setNotBeforeDateFrom(kMidnight);
         }},
        {"wildcard-only mask and states",
         [](TKvoDBFilter& f) {
             f.setIssuerCommonName("  *  ");
             f.setStatusFlags(0x2000000u | 0x4000000u);
         }},
    };
    for (const Case& c : cases) {
        TKvoDBFilter filter;
        filter.ObjectClass = 2;
        c.set(filter);
        // The records the client's filter admits once its wildcard-only masks are gone. A state
        // set names exact Status values, so a locked record is only in a set that asks for the
        // lock mark; a set with no state of the class asks for no record.
        TKvoDBFilter reference(filter);
        reference.removeDumbMasks();
        // Stays false for a filter without a state mask, so locked records are then judged by
        // matchRecFields alone.
        const bool setWithoutLock =
            filter.haseStatusMask() && (static_cast<std::uint32_t>(filter.Status) & kKvoStateLockFlag) == 0;
        TCString sql;
        filter.getAditionalSQLCondition(sql);
        const bool noState = std::strstr(sql.c_str(), " and 1=0") != nullptr;
        std::vector<std::string> want;
        for (const TKvoDBDescriptor& r : records) {
            if (r.ObjectClass == 2 && reference.matchRecFields(r) && !(setWithoutLock && r.isLocked()) &&
                !noState) {
                want.emplace_back(r.SubjectKeyID);
            }
        }
        // The module receives the cleaned masks in upper case, while the reference keeps "p?tro"
        // as written; both must select the same records.
        filter.removeDumbMasks();
        filter.toUpperCase();
        const std::vector<TKvo509ObjInfoEx> rows = load(filter, 2, sql.c_str());
        EXPECT_EQ(sorted(idsOf(rows)), sorted(want)) << c.name << ": \"" << sql.c_str() << "\"";
        // Mode 2 asks for no date order, so a date order can only come from the clause. The
        // comparison is unsigned to keep dates past 2038 newest.
        if (std::strstr(sql.c_str(), "order by") != nullptr) {
            for (std::size_t i = 1; i < rows.size(); ++i) {
                EXPECT_GE(static_cast<std::uint32_t>(rows[i - 1].Info.RegistrationDate),
                          static_cast<std::uint32_t>(rows[i].Info.RegistrationDate))
                    << c.name;
            }
        }
    }
}

TEST_F(Generated, ConditionsOutsideTheClientsClausesAreRefused)
{
    // Most entries are a small step away from an accepted clause: a missing or extra space,
    // another letter case, a repeated clause, a wrong sequence, or a number too long for 32 bits.
    // Loosening the accepted form for any of them fails here.
    const char* const refused[] = {
        " or 1=1",
        " and 1=1",
        " and 1=0 or 1=1",
        " and RegistrationDate >= 1; DROP TABLE x509objects",
        " and RegistrationDate >= 123456789012",
        " and RegistrationDate >= -5",
        " and RegistrationDate > 5",
        " and RegistrationDate >=5",
        " and registrationdate >= 5",
        " and Flags >= 1",
        " and Status in()",
        " and Status in(1,)",
        " and Status in(1 ,2)",
        " and BIN_AND(Status, 255)=255",
        " and 1=0 and 1=0",
        " and 1=0 and RegistrationDate >= 5",
        " order by RegistrationDate desc and 1=0",
        " order by RegistrationDate",
        " order by RegistrationDate desc order by RegistrationDate desc",
        " AND 1=0",
        "and 1=0",
        " and 1=0 ",
        " and Status in)",
        " and RegistrationDate >= 1 -- ",
        "'",
    };
    TKvoDBFilter filter;
    filter.ObjectClass = 2;
    for (const char* condition : refused) {
        // Passing &status turns off the helper's own success check; load() still verifies that the
        // row counter was set to 0 on refusal.
        TKvoDBStatus status = 0;
        EXPECT_TRUE(load(filter, 2, condition, &status).empty()) << condition;
        EXPECT_EQ(status, kStatementFailed) << condition;
        // The same text must be refused by SelectObjects too, since both entry points accept a
        // condition.
        select(filter, false, condition, &status);
        EXPECT_EQ(status, kStatementFailed) << condition;
    }
    const auto certificates = std::count_if(records.begin(), records.end(),
                                            [](const TKvoDBDescriptor& r) { return r.ObjectClass == 2; });
    EXPECT_EQ(load(filter, 2, nullptr).size(), static_cast<std::size_t>(certificates))
        << "no condition selects by the record alone; the table is whole";
}

TEST_F(Generated, OrderModes)
{
    TKvoDBFilter filter;
    filter.ObjectClass = 2;
    auto registration = [](const std::vector<TKvo509ObjInfoEx>& rows) {
        std::vector<std::uint32_t> dates;
        for (const TKvo509ObjInfoEx& r : rows) {
            dates.push_back(static_cast<std::uint32_t>(r.Info.RegistrationDate));
        }
        return dates;
    };
    // Dates are compared as unsigned values, and the emptiness check matters because an empty list
    // counts as sorted.
    const std::vector<std::uint32_t> oldestFirst = registration(load(filter, 0, ""));
    ASSERT_FALSE(oldestFirst.empty());
    EXPECT_TRUE(std::is_sorted(oldestFirst.begin(), oldestFirst.end()));
    std::vector<std::uint32_t> newestFirst = registration(load(filter, 1, ""));
    // Read backwards, newest-first rows must ascend; equal dates are allowed, and are common with
    // only five values to draw from.
    EXPECT_TRUE(std::is_sorted(newestFirst.rbegin(), newestFirst.rend()));
    newestFirst = registration(load(filter, 0, " order by RegistrationDate desc"));
    EXPECT_TRUE(std::is_sorted(newestFirst.rbegin(), newestFirst.rend())) << "the order clause wins";

    std::vector<std::string> stored;
    for (const TKvoDBDescriptor& r : records) {
        if (r.ObjectClass == 2) {
            stored.emplace_back(r.SubjectKeyID);
        }
    }
    // Compared unsorted on purpose: the IDs must come back as K1, K2, K4, K5 and so on, with the
    // class 3 records skipped.
    EXPECT_EQ(idsOf(load(filter, 2, "")), stored) << "mode 2 keeps the order of storing";
}

} // namespace
} // namespace kvo509db_test
