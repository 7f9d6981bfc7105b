// Search filters: the additional SQL condition, state sets, bounds and in-memory matching, filter
// XML, edit entries, the module form and unique filters.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <pkiapi/TKvoDBFilter.h>
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/tz_scope.h>

namespace {

// Packed record members are read by value: gtest would bind a reference to them.
template <class T> T val(T v)
{
    return v;
}

// Copies the text into a std::string so that gtest compares characters and prints them on failure;
// comparing the result of c_str() directly would compare pointers.
std::string str(const TCString& s)
{
    return s.c_str();
}

// An exact multiple of 86400 (19676 days), so the end of its day is easy to work out: 1700006400 +
// 86400 = 1700092800, the number the SQL table expects.
constexpr std::uint32_t kMidnight = 1700006400; // 2023-11-15 00:00:00 UTC

// The element written by toXML, as text, parsed back into a fresh tree.
std::string written(TCXMLNode& node)
{
    TCString line;
    node.putString(line, "", 0, nullptr);
    return line.c_str();
}

} // namespace

// Each row fills a fresh filter and compares the whole SQL text, so the order of the conditions,
// the spacing and the trailing "order by" all count. The text begins with " and" because it is
// meant to be added to a condition that already exists.
TEST(DbFilter, SqlConditionTable)
{
    struct Row
    {
        const char* name;
        unsigned objectClass;
        std::uint32_t status; // 0: Status unused
        // Indexed as bound() numbers them: 0 and 1 not-before from and to, 2 and 3 not-after, 4
        // and 5 revocation, 6 and 7 registration. A 0 means no bound, and no condition is expected
        // for it.
        std::uint32_t bounds[8];
        const char* sql;
    };
    // State flags turn into status numbers: 0x4000000 gives 8194 (0x2002), 0x8000000 gives 8197
    // (0x2005), and the lock flag 0x40000000 adds 256, hence 8450 and 8453. Flags that do not
    // belong to the object class give " and 1=0", which selects nothing. Only the registration
    // upper bound is moved by a day (8 becomes 86408); for 0xFFFFFFFF the sum 4295053695 needs
    // more than 32 bits. Registration conditions come first although their indexes are last, and
    // only they bring the ordering.
    const Row rows[] = {
        {"valid and revoked certificates", 2, 0x4000000 | 0x8000000, {}, " and Status in(8194,8197)"},
        {"the same locked", 2, 0x4000000 | 0x8000000 | 0x40000000, {}, " and Status in(8450,8453)"},
        {"only the lock", 2, 0x40000000, {}, " and BIN_AND(Status, 256)=256"},
        {"request flags in a certificate filter", 2, 0x10000 | 0x20000, {}, " and 1=0"},
        {"certificate flags in a request filter", 3, 0x4000000, {}, " and 1=0"},
        {"lock and foreign flags", 2, 0x40000000 | 0x10000, {}, " and 1=0"},
        {"request states", 3, 0x10000 | 0x40000 | 0x1000000, {}, " and Status in(4097,4099,4105)"},
        {"single status is no set", 2, 0x2002, {}, ""},
        {"registration to includes its day",
         2,
         0,
         {0, 0, 0, 0, 0, 0, 0, kMidnight},
         " and RegistrationDate <= 1700092800 order by RegistrationDate desc"},
        {"last representable day does not wrap",
         2,
         0,
         {0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu},
         " and RegistrationDate <= 4295053695 order by RegistrationDate desc"},
        {"every bound in order",
         2,
         0x4000000,
         {1, 2, 3, 4, 5, 6, 7, 8},
         " and RegistrationDate >= 7 and RegistrationDate <= 86408 and NotBeforeDate >= 1"
         " and NotBeforeDate <= 2 and NotAfterDate >= 3 and NotAfterDate <= 4"
         " and RevokationDate >= 5 and RevokationDate <= 6 and Status in(8194)"
         " order by RegistrationDate desc"},
        {"not-after only, no order", 2, 0, {0, 0, 0, 1000, 0, 0, 0, 0}, " and NotAfterDate <= 1000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvoDBFilter f;
        f.ObjectClass = static_cast<std::int32_t>(r.objectClass);
        // Status is set only when the row has one, because the check at the end of the loop
        // expects the Status bit to stay clear in rows without it.
        if (r.status != 0) {
            f.setStatus(static_cast<std::int32_t>(r.status));
        }
        // All eight setters run in every row, also with 0, so the table covers a zero bound
        // staying out of the SQL as well.
        f.setNotBeforeDateFrom(r.bounds[0]);
        f.setNotBeforeDateTo(r.bounds[1]);
        f.setNotAfterDateFrom(r.bounds[2]);
        f.setNotAfterDateTo(r.bounds[3]);
        f.setRevokationDateFrom(r.bounds[4]);
        f.setRevokationDateTo(r.bounds[5]);
        f.setRegistrationDateFrom(r.bounds[6]);
        f.setRegistrationDateTo(r.bounds[7]);
        // Taken before the condition is built: for a set, the Status bit of UsedFields must be
        // clear afterwards, so the answer should not hang on what that call leaves behind.
        const bool isSet = f.haseStatusMask();
        TCString sql;
        f.getAditionalSQLCondition(sql);
        EXPECT_EQ(r.sql, str(sql));
        // A set leaves the module's matching; a single status stays a value to match.
        EXPECT_EQ(r.status != 0 && !isSet, (val(f.UsedFields) & kvoFieldBit(kvoFldStatus)) != 0);
    }
}

// Whatever a user types into the fields, the condition holds numbers only: the texts travel in
// the record, where the module binds them.
TEST(DbFilter, UserTextsNeverReachTheCondition)
{
    TKvoDBFilter f(0);
    f.ObjectClass = 2;
    // The four texts hold an SQL quote with a statement, the two SQL LIKE wildcards and the two
    // wildcards of file-style masks. None of them may show up in the condition compared below.
    f.setSubjectCommonName("'; DROP TABLE x;--");
    f.setSerialNumber("%");
    f.setSubjectKeyID("_");
    f.setExternalUserID("*?");
    f.setStatus(0x4000000);
    f.setRegistrationDateFrom(10);
    TCString sql;
    f.getAditionalSQLCondition(sql);
    EXPECT_EQ(" and RegistrationDate >= 10 and Status in(8194) order by RegistrationDate desc", str(sql));
    // The text must come back unchanged from the filter itself: it is left out of the SQL, not
    // escaped or cut.
    EXPECT_EQ("'; DROP TABLE x;--", str(f.getStrValue(kvoFieldBit(kvoFldSubjectCommonName))));
}

// A status is held in one of two forms: a plain state such as 0x1003, or a set of flags with one
// bit for each state. These checks fix when one turns into the other and how the lock (0x100 in a
// state, 0x40000000 among the flags) goes with both.
TEST(DbFilter, StateFlags)
{
    TKvoDBFilter f;
    f.setStatus(0x1003);
    EXPECT_FALSE(f.haseStatusMask());
    EXPECT_EQ(0x40000u, f.getStatusFlags());
    // Locking a plain state adds 0x40000000 to the answer and keeps the state's own flag: 0x40000
    // becomes 0x40040000.
    f.lock(true);
    EXPECT_EQ(0x40040000u, f.getStatusFlags());
    EXPECT_TRUE(TKvoDBFilter::isStatusOf(0x1003, 0x40000));
    EXPECT_FALSE(TKvoDBFilter::isStatusOf(0x1003, 0x20000));
    f.setStatus(0x2003); // a state without a flag
    // With no flag to map to, the state itself is returned, so a caller can get a plain number
    // here instead of a flag.
    EXPECT_EQ(0x2003u, f.getStatusFlags());

    // One state flag with the lock is not a set: it collapses to the plain state 0x2005 with the
    // lock bit 0x100, that is 0x2105.
    f.setStatusFlags(0x8000000 | 0x40000000);
    EXPECT_EQ(0x2005 | 0x100, val(f.Status));
    f.setStatusFlags(0x4000000 | 0x8000000); // a set is kept as it is
    EXPECT_EQ(0x4000000 | 0x8000000, val(f.Status));
    EXPECT_TRUE(f.haseStatusMask());
    EXPECT_EQ(0x4000000u | 0x8000000u, f.getStatusFlags());

    // The mapping takes exactly one state flag. Two flags at once (0x30000000 is 0x10000000 and
    // 0x20000000) and the lock flag alone name no single state, and both give 0.
    EXPECT_EQ(0x2007u, TKvoDBFilter::mapFlagsToStatus(0x20000000));
    EXPECT_EQ(0u, TKvoDBFilter::mapFlagsToStatus(0x30000000));
    EXPECT_EQ(0u, TKvoDBFilter::mapFlagsToStatus(0x40000000));
    // Only bits inside the given limits count: three of the four set bits lie between 0x2000000
    // and 0x40000000, and 0x1 lies below. The next line shows that a lower limit of 0 counts
    // nothing, even with every bit of the value set.
    EXPECT_EQ(3, countBits(0x4000000 | 0x8000000 | 0x20000000 | 0x1, 0x2000000, 0x40000000));
    EXPECT_EQ(0, countBits(0xFFFFFFFF, 0, 0xFFFFFFFF));
}

// The filter's Size has to stay that of the module form through construction, copying and filling
// from a plain record, since it is what marks the data as a filter on the way back.
TEST(DbFilter, ConstructionAndCopies)
{
    TKvoDBFilter f(2);
    EXPECT_EQ(0, val(f.ObjectClass)); // kept: a new filter has no class
    EXPECT_EQ(KVO_FILTER_MODULE_SIZE, val(f.Size));
    EXPECT_TRUE(f.empty());
    f.setSubjectCommonName("x");
    f.setNotAfterDateTo(50);
    EXPECT_FALSE(f.empty());

    TKvoDBFilter g(f);
    // Mask 1 reads the subject common name, the field set on the source above; the tests below use
    // the same short form.
    EXPECT_EQ("x", str(g.getStrValue(1)));
    EXPECT_EQ(50u, g.bound(3));
    EXPECT_EQ(kvoRngNotAfterTo, g.rangeFlags().getFlags());
    EXPECT_EQ(KVO_FILTER_MODULE_SIZE, val(g.Size));

    TKvoDBDescriptor record(2);
    record.setSerialNumber("01");
    g.copyFrom(&record); // from a plain record: no bounds
    EXPECT_EQ(0u, g.rangeFlags().getFlags());
    EXPECT_EQ("01", str(g.getStrValue(kvoFieldBit(kvoFldSerialNumber))));
    // The source record is smaller in kind than a filter, and its Size must not be carried over
    // with its fields.
    EXPECT_EQ(KVO_FILTER_MODULE_SIZE, val(g.Size));

    TKvoDBFilterInfoEx module{};
    // The outward form carries the range flags and bounds beside the record, so a round trip
    // through it must give back both the texts and the bounds.
    f.toModuleForm(module);
    EXPECT_EQ(KVO_FILTER_MODULE_SIZE, val(module.Record.Info.Size));
    EXPECT_EQ(kvoRngNotAfterTo, val(module.RangeFlags));
    EXPECT_EQ(50u, val(module.Bounds[3]));
    TKvoDBFilter back;
    ASSERT_TRUE(back.fromModuleForm(&module));
    EXPECT_EQ(50u, back.bound(3));
    EXPECT_EQ("x", str(back.getStrValue(1)));
    // Nothing but Size is changed, so the refusal rests on that one member: contents that were
    // accepted a moment ago are now turned down.
    module.Record.Info.Size = KVO_REC_MODULE_SIZE; // a record is no filter
    EXPECT_FALSE(back.fromModuleForm(&module));
}

// The in-memory match should select what the filter asks for without a database. First each bound
// is tried alone, then state sets are combined with a name mask and the lock.
TEST(DbFilter, MatchRecordBoundsAndStateSets)
{
    // No revocation date is set. The row with a revocation lower bound of 1 relies on this: a
    // record without the date must not pass.
    TKvoDBDescriptor record(2);
    record.setRegistrationDate(1000);
    record.setNotAfterDate(5000);
    record.setStatus(0x2002);
    record.setSubjectCommonName("Ivanov");

    struct Row
    {
        const char* name;
        int bound;
        std::uint32_t value;
        bool match;
    };
    // Bounds include their own value at both ends: 1000 matches from 1000 and to 1000, but not
    // from 1001 or to 999. The registration upper bound is compared as given here, without the day
    // that the SQL text adds.
    const Row rows[] = {
        {"registration from equal", 6, 1000, true},  {"registration from above", 6, 1001, false},
        {"registration to equal", 7, 1000, true},    {"registration to below", 7, 999, false},
        {"not-after from", 2, 5001, false},          {"not-after to", 3, 5000, true},
        {"revocation from excludes 0", 4, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvoDBFilter f;
        // The numbers are the bound indexes used by bound(), so the default branch stands for 7,
        // the registration upper bound.
        switch (r.bound) {
        case 2:
            f.setNotAfterDateFrom(r.value);
            break;
        case 3:
            f.setNotAfterDateTo(r.value);
            break;
        case 4:
            f.setRevokationDateFrom(r.value);
            break;
        case 6:
            f.setRegistrationDateFrom(r.value);
            break;
        default:
            f.setRegistrationDateTo(r.value);
            break;
        }
        // Both ways of matching must agree on bounds, so every row is put to each of them.
        EXPECT_EQ(r.match, f.matchRecord(record));
        EXPECT_EQ(r.match, f.matchRecFields(record));
    }

    TKvoDBFilter set;
    set.ObjectClass = 2;
    set.setStatusFlags(0x4000000 | 0x8000000);
    // The mask is lower case while the record holds "Ivanov", so a match needs both the trailing
    // wildcard and a comparison that ignores case.
    set.setSubjectCommonName("iv*");
    EXPECT_TRUE(set.matchRecFields(record));
    // The record's state 0x2002 belongs to flag 0x4000000, which this set lacks; the name still
    // matches, so the state alone causes the refusal.
    set.setStatusFlags(0x8000000 | 0x2000000);
    EXPECT_FALSE(set.matchRecFields(record));
    set.setStatusFlags(0x4000000 | 0x40000000 | 0x8000000); // locked ones only
    EXPECT_FALSE(set.matchRecFields(record));
    // Locking the record adds 0x100 to its state, giving 0x2102, and the set with the lock flag
    // now accepts it.
    record.lock(true);
    EXPECT_TRUE(set.matchRecFields(record));
    // As the SQL condition selects: a set without the lock flag leaves locked records out, and
    // request states asked of certificates (" and 1=0") select nothing.
    set.setStatusFlags(0x4000000 | 0x8000000);
    EXPECT_FALSE(set.matchRecFields(record));
    record.lock(false);
    EXPECT_TRUE(set.matchRecFields(record));
    // Two request flags make a set, but the record is of class 2, so no state it could have would
    // be in it.
    set.setStatusFlags(0x10000 | 0x20000);
    EXPECT_FALSE(set.matchRecFields(record));
}

TEST(DbFilter, XmlKeepsOnlyWhatIsSet)
{
    // A fixed zone keeps the date text independent of the machine. In Kyiv kMidnight is 02:00, so
    // a lost time or a conversion done on one side only would show when the bound is read back.
    TzScope tz("Europe/Kyiv");
    TKvoDBFilter f;
    f.ObjectClass = 2;
    f.setNotAfterDateTo(kMidnight);
    f.setSubjectCommonName("Ivanov");
    f.setStatus(0x4000000);
    TCXMLNode node("filter", nullptr);
    ASSERT_EQ(0, f.toXML(&node));
    EXPECT_NE(nullptr, node.value("NotAfterDateTo"));
    EXPECT_EQ(nullptr, node.value("NotAfterDateFrom"));
    // Class 2 decides the attribute name: the same status goes out as "CertStatus", and
    // "ReqStatus" must not appear next to it.
    EXPECT_NE(nullptr, node.value("CertStatus"));
    EXPECT_EQ(nullptr, node.value("ReqStatus"));
    EXPECT_EQ(nullptr, node.value("Title"));
    EXPECT_NE(nullptr, node.value("Class"));

    TKvoDBFilter back; // class 0 reads "CertStatus" too
    ASSERT_EQ(0, back.fromXML(&node));
    EXPECT_EQ(kvoRngNotAfterTo, back.rangeFlags().getFlags());
    EXPECT_EQ(kMidnight, back.bound(3));
    EXPECT_EQ("Ivanov", str(back.getStrValue(1)));
    // The set comes back as the flag 0x4000000 and not as the state 0x2002, so writing and reading
    // do not change its form.
    EXPECT_EQ(0x4000000, val(back.Status));
    // Compared for equality, so a field that was never set must not become used through reading.
    EXPECT_EQ(kvoFieldBit(kvoFldSubjectCommonName) | kvoFieldBit(kvoFldStatus), val(back.UsedFields));
    EXPECT_EQ(0, val(back.ObjectClass)); // "Class" is written, never read
    EXPECT_NE(0, back.fromXML(nullptr));
}

TEST(DbFilter, XmlParentsAndNumbers)
{
    TCXMLNodeParser p(false);
    p.setDirectives(false);
    // "Flags" stands only on the parent, "Title" and the date only on the child, and the common
    // name on both. One read of the child therefore shows inheritance, own values and which side
    // wins.
    TCString xml(
        "<rules SubjectCommonName=\"parent\" Flags=\"5\"><rule SubjectCommonName=\"child\" Title=\"T\""
        " RegistrationDateFrom=\"1000\"/></rules>");
    ASSERT_EQ(0, p.doParse(xml));
    TCXMLNode* child = p.rootPtr()->at(0);
    ASSERT_NE(nullptr, child);
    TKvoDBFilter f;
    ASSERT_EQ(0, f.fromXML(child));
    EXPECT_EQ("parent", str(f.getStrValue(1))); // the parent's value wins
    EXPECT_EQ("T", str(f.getStrValue(kvoFieldBit(kvoFldTitle))));
    EXPECT_EQ(5, val(f.Flags));
    EXPECT_EQ(1000u, f.bound(6)); // no date text: read as a number
    EXPECT_EQ(kvoRngRegistrationFrom, f.rangeFlags().getFlags());
}

// Hostile texts survive the filter's XML written out as text and parsed again.
TEST(DbFilter, HostileTextsThroughXml)
{
    // Besides SQL and mask characters there are two texts with XML markup: an unescaped "<", "&"
    // or quote in an attribute would break the parse or alter the value.
    const char* const texts[] = {"'; DROP TABLE x;--", "%", "_", "*?", "a<b>&c", "q\"q"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TKvoDBFilter f;
        f.setSubjectCommonName(text);
        f.setExternalUserID(text);
        f.setSubjectKeyID(text);
        TCXMLNode node("filter", nullptr);
        f.toXML(&node);
        TCXMLNodeParser p(false);
        p.setDirectives(false);
        // Going through text matters here: reading the node tree directly would never exercise the
        // escaping.
        TCString xml(written(node).c_str());
        ASSERT_EQ(0, p.doParse(xml)) << xml.c_str();
        TKvoDBFilter back;
        ASSERT_EQ(0, back.fromXML(p.rootPtr()));
        EXPECT_EQ(text, str(back.getStrValue(kvoFieldBit(kvoFldSubjectCommonName))));
        EXPECT_EQ(text, str(back.getStrValue(kvoFieldBit(kvoFldExternalUserID))));
        EXPECT_EQ(text, str(back.getStrValue(kvoFieldBit(kvoFldSubjectKeyID))));
    }
}

// The access-control filter adds its own numbers to those of the base filter. They lie in acFields
// (1 issuer status, 2 issuer flags, 4 previous flags, 5 request date flags), each with a range
// flag that tells whether it is set.
TEST(DbFilter, AccessControlFilter)
{
    TKvoACFilter f;
    f.NBDays = 7;
    f.setIssuerStatus(0x4000000);
    f.setPrevFlags(3);
    f.setReqDateCheckFlags(0x80000);
    f.setSubjectCommonName("x");
    TCXMLNode node("ac", nullptr);
    ASSERT_EQ(0, f.toXML(&node));
    EXPECT_NE(nullptr, node.value("NBDays"));
    EXPECT_EQ(nullptr, node.value("IssuerPofileID"));

    TKvoACFilter back;
    ASSERT_EQ(0, back.fromXML(&node));
    EXPECT_EQ(7u, back.NBDays);
    EXPECT_EQ(0x4000000u, back.acFields[1]);
    EXPECT_EQ(3u, back.acFields[4]);
    EXPECT_EQ(0x80000u, back.acFields[5]);
    // NBDays and the common name are set too but add no range flag; the equality makes sure only
    // the three flagged numbers do.
    EXPECT_EQ(kvoRngIssuerStatus | kvoRngPrevFlags | kvoRngReqDateFlags, back.rangeFlags().getFlags());

    TKvoACFilter copy(back);
    EXPECT_EQ(7u, copy.NBDays);
    EXPECT_EQ(3u, copy.acFields[4]);
    EXPECT_EQ("x", str(copy.getStrValue(1)));
    // Clearing has to reset the added numbers as well as the base fields, or the filter would not
    // count as empty.
    copy.clear();
    EXPECT_EQ(0u, copy.NBDays);
    EXPECT_TRUE(copy.empty());
}

TEST(DbFilter, EditEntriesRoundTrip)
{
    TzScope tz("Europe/Kyiv");
    TCXEditsEntry root("filter");
    TCXEditsList* list = root.getSubEntries();
    // The entries are made first, with empty values: their names and types are the form that the
    // filter fills in and later reads from.
    list->addValue("SubjectCommonName", "", xvtStr);
    list->addValue("CertStatus", "", xvtInt);
    list->addValue("Title", "", xvtStr);
    list->addValue("RegistrationDateFrom", "", xvtDateTime);
    list->addValue("NotAfterDateTo", "", xvtDateTime);

    TKvoDBFilter f;
    f.ObjectClass = 2;
    f.setSubjectCommonName("Ivanov");
    f.setStatus(0x2002);
    f.setRegistrationDateFrom(kMidnight);
    ASSERT_TRUE(f.setEntryValues(&root));
    EXPECT_EQ("Ivanov", str(list->findByName("SubjectCommonName", false)->Value()));
    // An unused field or bound leaves its entry empty, not "0", so that reading the form back does
    // not put it into use.
    EXPECT_EQ("", str(list->findByName("Title", false)->Value()));
    EXPECT_EQ("", str(list->findByName("NotAfterDateTo", false)->Value()));

    TKvoDBFilter back;
    back.ObjectClass = 2;
    ASSERT_TRUE(back.getEntryValues(&root));
    EXPECT_EQ("Ivanov", str(back.getStrValue(1)));
    EXPECT_EQ(0x2002, val(back.Status));
    EXPECT_EQ(kvoFieldBit(kvoFldSubjectCommonName) | kvoFieldBit(kvoFldStatus), val(back.UsedFields));
    EXPECT_EQ(kvoRngRegistrationFrom, back.rangeFlags().getFlags());
    // The expected bound goes through the same pair of conversions, to local time and back,
    // instead of being taken as kMidnight. The test thus asks only that the entries change nothing
    // beyond that.
    TKvoDBFilter local;
    local.setRegistrationDateFrom(kMidnight);
    local.toLocalDatesPars();
    local.toGMTDatePars();
    EXPECT_EQ(local.bound(6), back.bound(6));
}

TEST(DbFilter, UniqueFilters)
{
    // The descriptors have to be set up before findFBFields is asked for them.
    initFBDescriptors();
    ASSERT_NE(nullptr, findFBFields("KvoDBFields"));
    ASSERT_NE(nullptr, findFBFields("CertStatus"));
    ASSERT_NE(nullptr, findFBFields("PrevCertStatus"));
    // Values are named by the decimal state: "8197" is 0x2005, and its value is the flag
    // 0x8000000, the same pair as in the state mapping above.
    EXPECT_EQ(0x8000000u, findFBFields("CertStatus")->valueByName("8197"));

    TKvoDBDescriptor record(2);
    record.setSubjectKeyID("AB");
    record.setSubjectCommonName("Ivanov");

    TKvoDBFilter f;
    // A plus sign joins fields that must all be present in the record; one missing field fails the
    // whole combination.
    TCString names("SubjectKeyID+SerialNumber");
    EXPECT_FALSE(initUniqueFilter(record, names, f)); // no serial in the record
    TCString unknown("NoSuchField");
    EXPECT_FALSE(initUniqueFilter(record, unknown, f));
    // A new filter, so nothing left by the two failed attempts can get into the exact comparison
    // of UsedFields.
    TKvoDBFilter g;
    TCString both("SubjectKeyID+SubjectCommonName");
    ASSERT_TRUE(initUniqueFilter(record, both, g));
    EXPECT_EQ(kvoFieldBit(kvoFldSubjectKeyID) | kvoFieldBit(kvoFldSubjectCommonName), val(g.UsedFields));
    EXPECT_EQ(2, val(g.ObjectClass));

    TCCollection<TKvoDBFilter> list(4, 4);
    // Commas separate independent combinations, and blanks around them are ignored. The first
    // needs the missing serial number and is skipped without stopping the rest, so two filters are
    // added, in the order of the names.
    EXPECT_EQ(2, initUniqueFilterList(record, " SubjectKeyID+SerialNumber , SubjectKeyID, SubjectCommonName",
                                      &list));
    ASSERT_EQ(2, list.getCount());
    EXPECT_EQ(kvoFieldBit(kvoFldSubjectKeyID), val(list.at(0)->UsedFields));
    EXPECT_EQ(kvoFieldBit(kvoFldSubjectCommonName), val(list.at(1)->UsedFields));
}

// An entry holding what its read does not take makes the read answer false, and its field or bound
// stays unused: a number that is none ("xyz"), a flags word or set member that names no flag, a
// date that is no day of the calendar (31 February), a time that is no time of day (24:60). Each
// answered true with the field silently dropped, or the time carried into the next hour or day. An empty
// entry and a flags word of 0 only leave the field unused.
TEST(DbFilter, EntriesThatDoNotReadAreReported)
{
    const TzScope tz("Europe/Kyiv");
    initFBDescriptors();
    ASSERT_NE(nullptr, findFBFields("Flags"));
    // The rows below use "fl0" as a known flag name; if it were absent, they would fail for a
    // reason unrelated to reading entries.
    ASSERT_NE(nullptr, findFBFields("Flags")->fieldByName("fl0"));
    struct Row
    {
        const char* name;
        const char* entry;
        TCEditsEntryType type;
        const char* value;
        bool ok;
        bool used; // the field or bound is in use afterwards
    };
    // The entry's type decides how its text is read, so "5" is accepted as a number but refused in
    // a text entry. The pairs sit at the edges: 29 February is a day in 2024 and not in 2025, and
    // April ends at 30. Rows with ok true and used false are the empty ones: nothing was wrong,
    // and nothing was set.
    const Row rows[] = {
        {"number", "Flags", xvtInt, "5", true, true},
        {"empty number", "Flags", xvtInt, "", true, false},
        {"number that is none", "Flags", xvtInt, "xyz", false, false},
        {"number of a text entry", "Flags", xvtStr, "5", false, false},
        {"status that is none", "CertStatus", xvtInt, "valid", false, false},
        {"flags word by name", "Flags", xvtFlags, "fl0", true, true},
        {"flags word 0", "Flags", xvtFlags, "0", true, false},
        {"flags word naming no flag", "Flags", xvtFlags, "xyz", false, false},
        {"set", "Flags", xvtSet, "fl0", true, true},
        {"set with a member naming no flag", "Flags", xvtSet, "fl0,xyz", false, false},
        {"date and time", "RegistrationDateFrom", xvtDateTime, "20250228101112", true, true},
        {"29 February of a leap year", "RegistrationDateFrom", xvtDateTime, "20240229000000", true, true},
        {"29 February of another year", "RegistrationDateFrom", xvtDateTime, "20250229000000", false, false},
        {"31 February", "RegistrationDateFrom", xvtDateTime, "20250231000000", false, false},
        {"31 April as a date", "NotAfterDateTo", xvtDate, "20250431000000", false, false},
        {"date that is none", "NotAfterDateTo", xvtDateTime, "tomorrow", false, false},
        {"blank date", "NotAfterDateTo", xvtDateTime, "", true, false},
        {"time of day", "NotAfterDateTo", xvtTime, "235959", true, true},
        {"time that is no time of day", "NotAfterDateTo", xvtTime, "246000", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCXEditsEntry root("filter");
        root.getSubEntries()->addValue("SubjectCommonName", "Ivanov", xvtStr);
        root.getSubEntries()->addValue(r.entry, r.value, r.type);
        TKvoDBFilter f;
        f.ObjectClass = 2;
        EXPECT_EQ(r.ok, f.getEntryValues(&root));
        EXPECT_EQ("Ivanov", str(f.getStrValue(1))) << "the other entries are read";
        // The entry name tells bounds from fields: "Date" occurs in both date entries and in
        // neither "Flags" nor "CertStatus". The bit computed next has a meaning only for the
        // former.
        const bool bound = std::strstr(r.entry, "Date") != nullptr;
        const std::uint32_t bit =
            std::strcmp(r.entry, "RegistrationDateFrom") == 0 ? kvoRngRegistrationFrom : kvoRngNotAfterTo;
        if (bound) {
            EXPECT_EQ(r.used, f.rangeFlags().checkFlags(bit));
            // The value is checked along with its flag, so a refused date must leave no number
            // behind in the bound; 6 is registration from, 3 is not-after to.
            EXPECT_EQ(r.used, f.bound(std::strcmp(r.entry, "RegistrationDateFrom") == 0 ? 6 : 3) != 0);
        } else {
            const int field = std::strcmp(r.entry, "Flags") == 0 ? kvoFldFlags : kvoFldStatus;
            EXPECT_EQ(r.used, (f.UsedFields & kvoFieldBit(field)) != 0);
        }
    }

    // The access-control filter's own numbers likewise.
    TCXEditsEntry root("filter");
    root.getSubEntries()->addValue("NBDays", "7", xvtInt);
    // The bad entry stands between two good ones, so the check on PrevCertFlags shows that reading
    // goes on after a failure.
    root.getSubEntries()->addValue("IssuerFlags", "xyz", xvtInt);
    root.getSubEntries()->addValue("PrevCertFlags", "3", xvtInt);
    TKvoACFilter ac;
    EXPECT_FALSE(ac.getEntryValues(&root));
    EXPECT_EQ(7u, ac.NBDays);
    EXPECT_FALSE(ac.rangeFlags().checkFlags(kvoRngIssuerFlags));
    EXPECT_EQ(0u, ac.acFields[2]);
    EXPECT_TRUE(ac.rangeFlags().checkFlags(kvoRngPrevFlags));
    EXPECT_EQ(3u, ac.acFields[4]);
    // Only the bad entry is corrected and the same filter reads again, so an earlier failure must
    // not stick to the filter.
    root.getSubEntries()->findByName("IssuerFlags", false)->setValue("4");
    EXPECT_TRUE(ac.getEntryValues(&root));
    EXPECT_EQ(4u, ac.acFields[2]);
}

// The algorithms a filter names: one field an object, named by the short name that the filter's
// AlgorithmID holds and captioned with its long name. The short and the long name of each were two
// fields, so a list offered every algorithm twice (the signature algorithm's long name stood for a
// value no filter holds).
TEST(DbFilter, AlgorithmDescriptorHasOneFieldPerObject)
{
    initFBDescriptors();
    const TCFlagsBoxDescriptor* algs = findFBFields("AlgorithmID");
    ASSERT_NE(nullptr, algs);
    ASSERT_EQ(2, algs->values().getCount());
    // The order matters: entry i of the list is compared with field i of the descriptor.
    const int nids[] = {KVO_NID_DSTUkeyFormat_PB, 6};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(nids[i]);
        const TCFBoxField* field = algs->values().at(i);
        EXPECT_STREQ(Kvo_OBJ_nid2sn(nids[i]), field->name.c_str());
        EXPECT_STREQ(Kvo_OBJ_nid2ln(nids[i]), field->caption.c_str());
        // Despite its name, the mask holds the object's whole number and not a single bit: 6 would
        // be two bits. It has to be compared for equality.
        EXPECT_EQ(static_cast<std::uint64_t>(nids[i]), field->mask);
        TKvoDBFilter f;
        f.setAlgID(nids[i]);
        // Closes the circle: the filter stores the number as a name, and looking that name up in
        // the descriptor must give the same number back.
        EXPECT_EQ(static_cast<std::uint64_t>(nids[i]),
                  algs->valueByName(f.getStrValue(kvoFieldBit(kvoFldAlgorithmID)).c_str()));
    }
}
