// Time values: calendar checks, the two-digit-year form, the UTCTime copy, fields and texts.
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/err.h>

#include <baselib/udate.h>
#include <pkicore/objects/asn1/TCASN1Time.h>

#include <testsupport/tz_scope.h>

namespace {

// Copies by stored length rather than up to a terminator, so zero bytes inside a value survive;
// the test of `realloc` compares fifteen of them. A null value gives "(none)", which turns a
// missing value into a failed comparison instead of a read through null.
std::string textOf(const ASN1_STRING* v)
{
    if (v == nullptr) {
        return "(none)";
    }
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v)),
                       static_cast<std::size_t>(ASN1_STRING_length(v)));
}

TCASN1Time timeOf(const char* text)
{
    TCASN1Time t;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value; a refused text is reported and the test goes on with `t` as it is.
    EXPECT_TRUE(t.setString(text)) << text;
    return t;
}

// A value held as a UTCTime, as decoding DER that carries one leaves it.
TCASN1Time utcValue(const char* text)
{
    // The detour through DER is needed because constructing from an ASN1_UTCTIME converts it to a
    // GeneralizedTime, while `d2i` keeps the encoded type.
    ASN1_UTCTIME* u = ASN1_UTCTIME_new();
    EXPECT_EQ(ASN1_UTCTIME_set_string(u, text), 1) << text;
    // Must start as null: that makes OpenSSL allocate the output block, which is released with
    // OPENSSL_free once it is decoded.
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_TIME(u, &der);
    ASN1_UTCTIME_free(u);
    TCASN1Time t;
    t.d2i(der, n);
    OPENSSL_free(der);
    EXPECT_EQ(ASN1_STRING_type(t.value()), V_ASN1_UTCTIME);
    return t;
}

SYSTEMTIME fields(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<std::uint16_t>(y);
    st.wMonth = static_cast<std::uint16_t>(m);
    st.wDay = static_cast<std::uint16_t>(d);
    st.wHour = static_cast<std::uint16_t>(h);
    st.wMinute = static_cast<std::uint16_t>(mi);
    st.wSecond = static_cast<std::uint16_t>(s);
    return st;
}

} // namespace

TEST(Asn1Time, CalendarFieldsThatNameNoRealTimeAreRefused)
{
    // Each row breaks one calendar rule. 1900 divides by 100 but not by 400, so it has no 29
    // February, while 2000 divides by 400 and is accepted further down.
    const struct
    {
        const char* name;
        int y, m, d, h, mi, s;
    } bad[] = {
        {"30 February", 2024, 2, 30, 0, 0, 0}, {"29 February, common year", 2023, 2, 29, 0, 0, 0},
        {"31 April", 2024, 4, 31, 0, 0, 0},    {"month 13", 2024, 13, 1, 0, 0, 0},
        {"day 0", 2024, 1, 0, 0, 0, 0},        {"hour 24", 2024, 1, 1, 24, 0, 0},
        {"second 60", 2024, 1, 1, 0, 0, 60},   {"five-digit year", 12024, 1, 1, 0, 0, 0},
        {"negative year", -1, 1, 1, 0, 0, 0},  {"1900 is no leap year", 1900, 2, 29, 0, 0, 0},
    };
    for (const auto& r : bad) {
        SCOPED_TRACE(r.name);
        // Starting from a valid time shows that a refused `set` leaves the earlier value in place.
        TCASN1Time t = timeOf("20200101000000Z");
        // ERR_get_error returns the oldest queued error, so the queue is emptied first to make
        // sure the entry read below comes from `set`.
        ERR_clear_error();
        EXPECT_FALSE(t.set(r.y, r.m, r.d, r.h, r.mi, r.s));
        EXPECT_EQ(textOf(t.value()), "20200101000000Z");
        const unsigned long e = ERR_get_error();
        EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_ASN1);
        EXPECT_EQ(ERR_GET_REASON(e), kAsn1InvalidTimeFormat);
    }
    TCASN1Time t;
    ASSERT_TRUE(t.set(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(textOf(t.value()), "20240229235959Z");
    EXPECT_EQ(ASN1_STRING_type(t.value()), V_ASN1_GENERALIZEDTIME);
    ASSERT_TRUE(t.set(2000, 2, 29, 0, 0, 0));

    // Texts and decoded values naming no real date give no fields.
    EXPECT_FALSE(t.setString("20240230000000Z"));
    EXPECT_EQ(textOf(t.value()), "20000229000000Z");
    // Tag 0x18 is GeneralizedTime and 0x0F its length, 15. Decoding checks no calendar: all 17
    // bytes are consumed, and 30 February is only noticed when the fields are asked for.
    unsigned char feb30[] = {0x18, 0x0F, '2', '0', '2', '4', '0', '2', '3',
                             '0',  '0',  '0', '0', '0', '0', '0', 'Z'};
    ASSERT_EQ(t.d2i(feb30, sizeof feb30), feb30 + sizeof feb30);
    int y = 0, m = 0, d = 0, gmt = 0;
    // `ymdg` returns 1 on failure and 0 on success.
    EXPECT_EQ(t.ymdg(&y, &m, &d, &gmt), 1);
    // The failure result 0 is also the correct answer for 1 January 1970, so the number alone
    // can't tell the two apart.
    EXPECT_EQ(t.toTime_t(false), 0);
    EXPECT_STREQ(t.toPretty(false, true).c_str(), " - ");
}

TEST(Asn1Time, TwoDigitYearsOnlyWhereTheyReadBackTheSame)
{
    TzScope tz("UTC");
    const struct
    {
        int year;
        const char* text;
        int type;
    } rows[] = {
        {1999, "991231235959Z", V_ASN1_UTCTIME},
        {1950, "501231235959Z", V_ASN1_UTCTIME},
        {2049, "491231235959Z", V_ASN1_UTCTIME},
        // Past the two-digit range the value becomes a GeneralizedTime, never 1950 again.
        {2050, "20501231235959Z", V_ASN1_GENERALIZEDTIME},
        {1949, "19491231235959Z", V_ASN1_GENERALIZEDTIME},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.year);
        // Each row starts from a UTCTime because `set` takes the held type into account: 1999
        // stays in two-digit form here, but is written with four digits into the GeneralizedTime
        // below.
        TCASN1Time t = utcValue("000101000000Z");
        ASSERT_TRUE(t.set(TCWinSysTime(fields(r.year, 12, 31, 23, 59, 59), nullptr)));
        EXPECT_EQ(textOf(t.value()), r.text);
        EXPECT_EQ(ASN1_STRING_type(t.value()), r.type);
        std::tm tm{};
        ASSERT_NE(getTime_tm(t.value(), &tm), nullptr);
        // tm_year counts from 1900. Reading back proves the century: "50" must come out as 1950
        // and "49" as 2049.
        EXPECT_EQ(tm.tm_year + 1900, r.year);
    }
    TCASN1Time g = timeOf("20200101000000Z");
    ASSERT_TRUE(g.set(TCWinSysTime(fields(1999, 1, 2, 3, 4, 5), nullptr)));
    EXPECT_EQ(textOf(g.value()), "19990102030405Z");
    // A local time is written as its UTC time.
    TzScope kyiv("Europe/Kyiv");
    // Kyiv is at UTC+3 in July, so 12:00 local time is written as 09:00Z.
    ASSERT_TRUE(g.set(TCWinSysTime(fields(2024, 7, 1, 12, 0, 0), defTZInfo())));
    EXPECT_EQ(textOf(g.value()), "20240701090000Z");
    // A refused system time also leaves the previous text untouched.
    EXPECT_FALSE(g.set(TCWinSysTime(false)));
    EXPECT_EQ(textOf(g.value()), "20240701090000Z");
}

TEST(Asn1Time, UtcTimeCopy)
{
    const struct
    {
        const char* gen;
        const char* utc;
    } rows[] = {
        {"20491231235959Z", "491231235959Z"},
        {"19500101000000Z", "500101000000Z"},
        {"20500101000000Z", nullptr},
        {"19491231235959Z", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.gen);
        // The object is a temporary that is gone after this statement, so the returned string must
        // be independent of it; the caller frees it.
        ASN1_STRING* u = timeOf(r.gen).get_utc();
        if (r.utc == nullptr) {
            EXPECT_EQ(u, nullptr);
            continue;
        }
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(ASN1_STRING_type(u), V_ASN1_UTCTIME);
        EXPECT_EQ(textOf(u), r.utc);
        ASN1_STRING_free(u);
    }
    // A value that is already a UTCTime is copied as well, so this result has to be freed too.
    ASN1_STRING* same = utcValue("491231235959Z").get_utc();
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(textOf(same), "491231235959Z");
    ASN1_STRING_free(same);
}

TEST(Asn1Time, ConversionsAndFields)
{
    TzScope tz("UTC");
    // A UTCTime given to the object is held as a GeneralizedTime.
    ASN1_UTCTIME* u = ASN1_UTCTIME_new();
    ASN1_UTCTIME_set_string(u, "491231235959Z");
    const TCASN1Time fromUtc(u);
    ASN1_UTCTIME_free(u);
    EXPECT_EQ(textOf(fromUtc.value()), "20491231235959Z");
    EXPECT_EQ(ASN1_STRING_type(fromUtc.value()), V_ASN1_GENERALIZEDTIME);

    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, gmt = 0;
    ASSERT_EQ(fromUtc.ymdg(&y, &m, &d, &h, &mi, &s, &gmt), 0);
    // Packs the fields into one number: 2049 * 10000 + 12 * 100 + 31 = 20491231.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20491231);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 235959);
    EXPECT_EQ(gmt, 1);
    // A value still held as a UTCTime has no 14-digit fields.
    EXPECT_EQ(utcValue("491231235959Z").ymdg(&y, &m, &d, &gmt), 1);
    // The failed call resets the output: `y` still held 2049 from the successful read above.
    EXPECT_EQ(y, 0);

    const TCASN1Time epochPlus(timeOf("19700102000000Z"));
    EXPECT_EQ(epochPlus.toTime_t(false), 86400);
    EXPECT_EQ(getTime_t(epochPlus.value(), false), 86400);
    EXPECT_EQ(TCASN1Time(86400L).toTime_t(false), 86400);
    TCASN1Time later = timeOf("19700102000010Z");
    TCASN1Time early(epochPlus);
    // The result is the difference in seconds, not merely a sign.
    EXPECT_EQ(later.compare(early), 10);
    EXPECT_EQ(early.compare(later), -10);
    EXPECT_FALSE(early.isLocal());
    EXPECT_EQ(early.asWinSysTime().wDay, 2);

    // now() is within a second of the clock.
    TCASN1Time n;
    n.now(3600);
    // `now` takes an offset in seconds. The clock is read a second time here and may have ticked
    // in between, hence the tolerance of one second either way.
    const long diff = n.toTime_t(false) - u_time(false);
    EXPECT_GE(diff, 3599);
    EXPECT_LE(diff, 3601);
    n.today(false);
    // With false, `today` gives midnight UTC, a whole number of 86400-second days.
    EXPECT_EQ(n.toTime_t(false) % 86400, 0);
}

// A time_t is an instant: it is written as its UTC time and reads back the same in any zone,
// east or west of UTC, in summer and in winter.
TEST(Asn1Time, TimeTIsWrittenAsItsInstantInEveryZone)
{
    // Kiritimati is 14 hours ahead of UTC, and Etc/GMT+12, whose sign is reversed by convention,
    // is 12 hours behind, so the local date often differs from the UTC date.
    for (const char* zone : {"UTC", "Europe/Kyiv", "America/New_York", "Pacific/Kiritimati", "Etc/GMT+12"}) {
        SCOPED_TRACE(zone);
        TzScope tz(zone);
        const struct
        {
            long t;
            const char* text;
        } rows[] = {
            {1704164645, "20240102030405Z"}, // winter
            {1719835200, "20240701120000Z"}, // summer
            {0, "19700101000000Z"},
        };
        for (const auto& r : rows) {
            const TCASN1Time t(r.t);
            // For the row with 0 this text check matters most, since `toTime_t` also gives 0 for
            // an unreadable value.
            EXPECT_EQ(textOf(t.value()), r.text);
            EXPECT_EQ(t.toTime_t(false), r.t);
            TCASN1Time set;
            set.set(r.t);
            EXPECT_EQ(textOf(set.value()), r.text);
        }
    }
}

TEST(Asn1Time, Texts)
{
    TzScope tz("Europe/Kyiv");
    // The separators are asked for at run time, so the expected texts are built from them instead
    // of being fixed.
    const char ds = getDateSeparator();
    const char ts = getTimeSeparator();
    auto fmt = [](const char* f, auto... a) {
        char buf[96];
        std::snprintf(buf, sizeof buf, f, a...);
        return std::string(buf);
    };
    const TCASN1Time t = timeOf("20240605103000Z");
    EXPECT_EQ(std::string(t.toPretty(false, true).c_str()),
              fmt("05%c06%c2024 10%c30%c00 GMT", ds, ds, ts, ts));
    // Without the time part the blank after the date remains.
    EXPECT_EQ(std::string(t.toPretty(false, false).c_str()), fmt("05%c06%c2024 ", ds, ds));
    // Kyiv is three hours ahead in summer; the zone text is the standard offset.
    EXPECT_EQ(std::string(t.toPretty(true, true).c_str()),
              fmt("05%c06%c2024 13%c30%c00 GMT+2", ds, ds, ts, ts));
    EXPECT_STREQ(getTimeZoneStr().c_str(), "GMT+2");
    EXPECT_STREQ(t.toPlain(false).c_str(), "20240605103000Z");
    // The local form carries no Z, as it is no longer UTC: 10:30 becomes 13:30.
    EXPECT_STREQ(t.toPlain(true).c_str(), "20240605133000");
    EXPECT_EQ(std::string(t.toSortable(false, false).c_str()), fmt("2024%c06%c05", ds, ds));
    EXPECT_EQ(std::string(t.toSortable(false, true).c_str()),
              fmt("2024%c06%c05 10%c30%c00 GMT", ds, ds, ts, ts));
    EXPECT_STREQ(utcValue("491231235959Z").toPlain(false).c_str(), "491231235959Z");
    // The plain form returns a UTCTime's text as held, but the sortable form gives an empty text
    // for it.
    EXPECT_STREQ(utcValue("491231235959Z").toSortable(false, true).c_str(), "");
}

TEST(Asn1Time, PrettyTextIntoAFixedBufferIsCutAndTerminated)
{
    TzScope tz("UTC");
    ASN1_GENERALIZEDTIME* g = ASN1_GENERALIZEDTIME_new();
    ASN1_GENERALIZEDTIME_set_string(g, "20240605103000Z");
    char full[64];
    // Filled with a non-zero byte so that the terminator found by strlen is one the call wrote.
    std::memset(full, 'x', sizeof full);
    generalizedTimeStr(g, full, sizeof full);
    const std::size_t n = std::strlen(full);
    ASSERT_EQ(n, 25u); // "dd.mm.yyyy hh:mm:ss GMT+0"
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(generalizedTimeStr(g, small, sizeof small), small);
    // Eight bytes hold seven characters and the terminator.
    EXPECT_EQ(small[7], '\0');
    EXPECT_EQ(std::string(small), std::string(full, 7));
    char untouched = 'x';
    // With size 0 there is no room even for a terminator, so nothing may be written.
    generalizedTimeStr(g, &untouched, 0);
    EXPECT_EQ(untouched, 'x');
    ASN1_GENERALIZEDTIME_free(g);
}

TEST(Asn1Time, RoomForTextIsNeverStale)
{
    TCASN1Time t = timeOf("20240605103000Z");
    // The old text does not survive this call, so new content has to be written afterwards.
    ASSERT_TRUE(t.realloc(40));
    // The length is kept; the bytes behind it are cleared, not left over from the heap.
    EXPECT_EQ(ASN1_STRING_length(t.value()), 15);
    EXPECT_EQ(std::string(15, '\0'), textOf(t.value()));
}
