// Calendar conversions, time zones, the compact records and their texts, and the polled timer.
#include <testsupport/tz_scope.h>

#include "time_impl.h"

#include <baselib/TCTimeEvent.h>
#include <baselib/TCWinSysTime.h>
#include <baselib/systime.h>
#include <baselib/udate.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>

namespace {

// Values are narrowed to 16 bits without a range check, which lets the tests build impossible
// dates such as 29 February 2023. The weekday slot is left at 0 whatever the date is.
SYSTEMTIME st(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return SYSTEMTIME{
        static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo), 0,
        static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(h),  static_cast<std::uint16_t>(mi),
        static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(ms)};
}

// Month and day are narrowed to 8 bits and nothing is validated, so an impossible date reaches the
// function under test unchanged.
dateRec dr(int y, int m, int d)
{
    dateRec r;
    r.year = static_cast<std::uint16_t>(y);
    r.month = static_cast<std::uint8_t>(m);
    r.day = static_cast<std::uint8_t>(d);
    return r;
}

// Local wall-clock seconds of local calendar fields.
long wall(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // No zone is applied to the fields. Given UTC fields the result is an ordinary time_t; given
    // local fields it is the local count, so in a Kyiv winter wall(2024, 1, 15, 14) is 7200 more
    // than the UTC moment it stands for. Fields that are refused come back as 0, so a mistyped
    // date in a test turns into 0 without a message.
    SYSTEMTIME x = st(y, mo, d, h, mi, s);
    return systemtime2time_t(&x);
}

} // namespace

// Catches wrap-around at 2038 and at the ends of the range, and any drift between the two
// directions of the calendar conversion.
TEST(Calendar, FieldsTimeTAndFileTimeAreExactInverses)
{
    struct Row
    {
        const char* name;
        SYSTEMTIME fields;
        // Expected seconds since 1970 with the fields read as UTC; negative before the epoch. The
        // last row follows from the largest signed 64-bit tick count: 9223372036854775807 /
        // 10000000 is 922337203685 whole seconds after 1601, and taking off 11644473600 leaves
        // 910692730085.
        long t;
    } rows[] = {
        {"unix epoch", st(1970, 1, 1), 0},
        {"first FILETIME day", st(1601, 1, 1), -11644473600L},
        {"last 32-bit second", st(2038, 1, 19, 3, 14, 7), 2147483647L},
        {"first second past 32 bits", st(2038, 1, 19, 3, 14, 8), 2147483648L},
        {"leap day 2000", st(2000, 2, 29, 12), 951825600L},
        {"century non-leap 2100", st(2100, 3, 1), 4107542400L},
        {"last year SYSTEMTIME takes", st(30827, 12, 31, 23, 59, 59), 910670515199L},
        {"last whole second of FILETIME", st(30828, 9, 14, 2, 48, 5), 910692730085L},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(systemtime2time_t(&r.fields), r.t);
        SYSTEMTIME back{};
        ASSERT_TRUE(time_t2systemtime(r.t, &back));
        // The expected rows carry weekday 0 while the conversion fills in the real one, so this
        // equality holds only because the comparison leaves the weekday out.
        EXPECT_EQ(compareSystemTime(&back, &r.fields), 0);
        FILETIME ft{};
        ASSERT_TRUE(time_t2filetime(r.t, &ft));
        EXPECT_EQ(filetime2time_t(&ft), r.t);
        TCWinSysTime w(r.t, false);
        EXPECT_EQ(w.asTime_t(false), r.t);
    }
    // The weekday needs its own check, because the field comparison above does not look at it.
    // Days count from Sunday as 0.
    SYSTEMTIME epoch{};
    ASSERT_TRUE(time_t2systemtime(0, &epoch));
    EXPECT_EQ(epoch.wDayOfWeek, 4); // a Thursday
}

TEST(Calendar, RandomTicksRoundTripThroughFields)
{
    // A fixed seed repeats the same sequence on each run, so a failing tick value can be
    // reproduced.
    std::mt19937_64 gen(20240305);
    std::uniform_int_distribution<std::int64_t> dist(0, 0x7FFFFFFFFFFFFFFFLL);
    for (int i = 0; i < 20000; ++i) {
        // A tick is 100 ns, so 10000 make one millisecond, the finest unit SYSTEMTIME holds.
        // Without cutting the rest off, the round trip would lose it: 12345678 becomes 12340000
        // here.
        const std::int64_t ticks = dist(gen) / 10000 * 10000; // whole milliseconds
        SYSTEMTIME f{};
        ASSERT_TRUE(kvo::timeimpl::fromTicks(ticks, &f)) << ticks;
        std::int64_t back = 0;
        ASSERT_TRUE(kvo::timeimpl::toTicks(f, &back));
        ASSERT_EQ(back, ticks);
    }
}

// Impossible fields must be refused, not rolled over into the next month or day.
TEST(Calendar, ImpossibleFieldsAreRejected)
{
    // Each row breaks one rule: a day past the month's end, month 13 or 0, day 0, an hour, minute,
    // second or millisecond one past its maximum, a year before 1601, and a century year that is
    // not a leap year.
    const SYSTEMTIME bad[] = {st(2023, 2, 29),       st(2024, 4, 31),          st(2024, 13, 1),
                              st(2024, 0, 1),        st(2024, 1, 0),           st(2024, 1, 1, 24),
                              st(2024, 1, 1, 0, 60), st(2024, 1, 1, 0, 0, 60), st(2024, 1, 1, 0, 0, 0, 1000),
                              st(1600, 12, 31),      st(1900, 2, 29)};
    for (const SYSTEMTIME& s : bad) {
        SCOPED_TRACE(testing::Message() << s.wYear << '-' << s.wMonth << '-' << s.wDay << ' ' << s.wHour
                                        << ':' << s.wMinute << ':' << s.wSecond << '.' << s.wMilliseconds);
        // The failure result 0 is also the count of 1 January 1970, so a caller cannot tell the
        // two apart by the value alone.
        EXPECT_EQ(systemtime2time_t(&s), 0);
        // A refused addition must leave its argument untouched; the copy is compared with the
        // original to prove it.
        SYSTEMTIME copy = s;
        EXPECT_FALSE(addTimeInterval(&copy, 1, 0));
        EXPECT_EQ(compareSystemTime(&copy, &s), 0);
        EXPECT_EQ(TCWinSysTime(s, nullptr).asWinFileTime(), 0u);
    }
    // tm_year counts from 1900 and tm_mon from 0, so this is 30 February 2023. The standard mktime
    // would roll it over to 2 March; here the object has to stay empty.
    std::tm tm{};
    tm.tm_year = 123;
    tm.tm_mon = 1;
    tm.tm_mday = 30;
    TCWinSysTime w(&tm, false);
    EXPECT_TRUE(w.empty());
    SYSTEMTIME out{};
    // One second before the start of 1601 and one second after the last whole FILETIME second. The
    // same upper limit is then tried through calendar fields.
    EXPECT_FALSE(time_t2systemtime(-11644473601L, &out));
    EXPECT_FALSE(time_t2systemtime(910692730086L, &out));
    const SYSTEMTIME pastEnd = st(30828, 9, 14, 2, 48, 6);
    EXPECT_EQ(systemtime2time_t(&pastEnd), 0);
}

TEST(Calendar, EpochValueAndAddRound)
{
    // Pins the process zone so the result does not depend on the machine's own setting.
    TzScope tz("UTC");
    TCWinSysTime epoch(0L, false);
    EXPECT_EQ(epoch.asTime_t(false), 0);
    EXPECT_EQ(epoch.wYear, 1970);
    EXPECT_EQ(epoch.wMonth, 1);
    EXPECT_EQ(epoch.wDay, 1);
    EXPECT_TRUE(epoch.isMidnight());
    EXPECT_FALSE(epoch.isLocal());

    TCWinSysTime t(st(2024, 3, 5, 15, 30, 20, 500), nullptr);
    TCWinSysTime same = t;
    // A step of 0 means no rounding: the call succeeds and even the milliseconds survive.
    EXPECT_TRUE(same.round(0));
    EXPECT_EQ(same.compare(&t), 0);
    EXPECT_EQ(same.wMilliseconds, 500);
    ASSERT_TRUE(t.addInterval(3600, 600)); // 16:30:20.5 rounded to 10 minutes
    EXPECT_EQ(t.wHour, 16);
    EXPECT_EQ(t.wMinute, 30);
    EXPECT_EQ(t.wSecond, 0);
    EXPECT_EQ(t.wMilliseconds, 0);
    EXPECT_EQ(t.addSecs(-86400 * 5).wDay, 29); // back across the leap day
    EXPECT_EQ(t.addSecs(-86400 * 5).wMonth, 2);
    // The difference is in seconds: one whole day of 86400 plus the extra second, taken across the
    // year boundary.
    EXPECT_EQ(TCWinSysTime(st(2024, 1, 1, 0, 0, 1), nullptr) - TCWinSysTime(st(2023, 12, 31), nullptr),
              86401);
}

TEST(TimeZone, KyivConversionsFollowDaylightTime)
{
    TzScope tz("Europe/Kyiv");
    // Biases are minutes to add to local time to reach UTC, hence negative east of Greenwich. The
    // daylight bias adds to the base one: -120 - 60 = -180 in summer. getTimeZone gives the base
    // bias in seconds, -120 * 60, with no daylight part.
    EXPECT_EQ(defTZInfo()->bias, -120);
    EXPECT_EQ(defTZInfo()->daylightBias, -60);
    EXPECT_EQ(getTimeZone(), -7200);

    // Winter +2, summer +3.
    EXPECT_EQ(gmToLocal(wall(2024, 1, 15, 12)), wall(2024, 1, 15, 14));
    EXPECT_EQ(gmToLocal(wall(2024, 7, 15, 12)), wall(2024, 7, 15, 15));
    // A repeated hour (27 October 2024, 03:00-04:00 local twice) reads as its first occurrence.
    EXPECT_EQ(localToGM(wall(2024, 10, 27, 3, 30)), wall(2024, 10, 27, 0, 30));

    // Every hour of 2024 and of 2040 (past 32-bit time_t) goes there and back.
    for (long base : {wall(2024, 1, 1), wall(2040, 1, 1)}) {
        // Both years are leap years, hence 366 days. The extra 17 seconds shift each sample within
        // its hour, so minutes and seconds are exercised as well.
        for (long t = base; t < base + 366L * 86400; t += 3600 + 17) {
            // Within an hour of a clock change, the local count moves by 7200 or 0 instead of
            // 3600. Those samples are skipped because the repeated autumn hour has no unique way
            // back: its second pass would return as the first, an hour early.
            const bool nearChange =
                gmToLocal(t) - gmToLocal(t - 3600) != 3600 || gmToLocal(t + 3600) - gmToLocal(t) != 3600;
            if (nearChange) {
                continue;
            }
            ASSERT_EQ(localToGM(gmToLocal(t)), t) << t;
        }
    }

    // Passing a zone marks the fields as local; the tests that pass nullptr instead get fields
    // taken as UTC.
    TCWinSysTime summerLocal(st(2024, 7, 15, 15, 30), defTZInfo());
    EXPECT_TRUE(summerLocal.isLocal());
    // The flag picks the count: false gives the UTC moment, true the local wall clock, which is
    // 10800 seconds larger in summer.
    EXPECT_EQ(summerLocal.asTime_t(false), wall(2024, 7, 15, 12, 30));
    EXPECT_EQ(summerLocal.asTime_t(true), wall(2024, 7, 15, 15, 30));
    EXPECT_EQ(summerLocal.asUTC().wHour, 12);
    EXPECT_EQ(TCWinSysTime(wall(2024, 7, 15, 12, 30), false).toLocal().wHour, 15);
    // Equality goes by the moment, not the fields: 15:30 local equals 12:30 UTC.
    EXPECT_EQ(summerLocal, TCWinSysTime(wall(2024, 7, 15, 12, 30), false));
    // 22:00 UTC on the 14th is already 01:00 on the 15th in Kyiv.
    EXPECT_TRUE(summerLocal.isSameDate(TCWinSysTime(wall(2024, 7, 14, 22), false)));
    // 20:00 UTC is 23:00 in Kyiv, still the 14th.
    EXPECT_FALSE(summerLocal.isSameDate(TCWinSysTime(wall(2024, 7, 14, 20), false)));

    // Rounding to a day works on the local fields: 15:30 local lands on local midnight.
    TCWinSysTime r = summerLocal;
    // Rounding goes down: 15:30 is past noon, so rounding to the nearest day would have given the
    // 16th.
    ASSERT_TRUE(r.addInterval(0, 86400));
    EXPECT_EQ(r.wDay, 15);
    EXPECT_TRUE(r.isMidnight());
    EXPECT_TRUE(r.isLocal());

    // 03:30 on 31 March 2024 does not exist in Kyiv (clocks jump 03:00 -> 04:00).
    EXPECT_TRUE(TCWinSysTime(st(2024, 3, 31, 3, 30), defTZInfo()).needDLTCorrection());
    EXPECT_FALSE(summerLocal.needDLTCorrection());

    // 15 July 2024, 12:00, since tm_mon 6 is July. Both conversions rewrite the structure in
    // place, so the second starts from the first one's result.
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 6;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    ASSERT_TRUE(gmTmToLocal(&tm));
    EXPECT_EQ(tm.tm_hour, 15);
    ASSERT_TRUE(localTmToGM(&tm));
    EXPECT_EQ(tm.tm_hour, 12);
}

TEST(TimeZone, UtcZoneLeavesCountsAlone)
{
    TzScope tz("UTC");
    EXPECT_EQ(defTZInfo()->bias, 0);
    EXPECT_EQ(checkDSTChanged(), 0u);
    // The last value, the start of 2100, lies beyond a signed 32-bit count.
    for (long t : {0L, 1700000000L, 4102444800L}) {
        EXPECT_EQ(gmToLocal(t), t);
        EXPECT_EQ(localToGM(t), t);
    }
}

TEST(DateRecords, LocalDatesAndTimesOfDay)
{
    TzScope tz("Europe/Kyiv");
    const dateRec d = dr(2024, 12, 31);
    const long midnight = date2u(&d);
    EXPECT_EQ(midnight, wall(2024, 12, 30, 22)); // local midnight is 22:00 UTC the day before
    dateRec back;
    u2date(midnight, &back);
    EXPECT_EQ(date2long(&back), date2long(&d));
    // The time of day is counted from local midnight, so 3661 seconds after it gives 3661 back
    // although the UTC hour differs.
    EXPECT_EQ(utime(midnight + 3661), 3661);
    // Year, month and day sit from the high bits to the low ones, so packed values sort in date
    // order and one comparison covers the three fields.
    EXPECT_EQ(date2long(&d), (2024u << 16) | (12u << 8) | 31u);
    dateRec fromLong;
    long2date(&fromLong, date2long(&d));
    EXPECT_EQ(fromLong.year, 2024);
    EXPECT_EQ(fromLong.day, 31);

    const dateRec impossible = dr(2023, 2, 29);
    EXPECT_EQ(date2u(&impossible), 0);

    timeRec tr;
    // A small count is taken as a plain time of day, with no zone shift: 3725 = 1 * 3600 + 2 * 60
    // + 5.
    decodeTime(3725, &tr);
    EXPECT_EQ(tr.hour, 1);
    EXPECT_EQ(tr.minute, 2);
    EXPECT_EQ(tr.second, 5);
    EXPECT_EQ(encodeTime(&tr), 3725);
    decodeTime(midnight + 7 * 3600 + 8 * 60 + 9, &tr); // a time_t: local time of day
    EXPECT_EQ(tr.hour, 7);
    EXPECT_EQ(tr.minute, 8);
    EXPECT_EQ(tr.second, 9);

    // The time of day is cut off the count as it stands, without a zone. Read as UTC, 23:59:59
    // would already be 6 March in Kyiv.
    EXPECT_EQ(udate(wall(2024, 3, 5, 23, 59, 59)), wall(2024, 3, 5));
    EXPECT_EQ(incDays(10, 2), 10 + 2 * 86400);
    EXPECT_EQ(isCurrentDate(udate(u_time(false))), 0);
    // today(true) is midnight as a local count, hence divisible by 86400; today(false) is the same
    // midnight as a UTC moment.
    EXPECT_EQ(today(false), localToGM(today(true)));
    EXPECT_EQ(today(true) % 86400, 0);
}

// The system's "now" (the time_t and the system time) is std::time's second. The finer system
// clock turns to the next second a clock tick before it, so a certificate issued from that clock
// read as not yet valid for a few milliseconds after each second began. Watched across more than
// one turn of the second.
TEST(DateRecords, NowNeverRunsAheadOfStdTime)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
    long ahead = 0;
    while (std::chrono::steady_clock::now() < end) {
        // std::time must be read last. If the second turns between the readings, stdNow is then
        // the larger one and no false alarm is counted.
        const long now = u_time(false);
        const long systemNow = TCWinSysTime(true).asTime_t(false);
        const long stdNow = static_cast<long>(std::time(nullptr));
        ahead += now > stdNow || systemNow > stdNow ? 1 : 0;
    }
    EXPECT_EQ(0, ahead);
}

// The day numbering must be strictly increasing and invertible: 31 December of a leap year and
// 1 January after it once shared a number.
TEST(DateRecords, DayNumbersAreInvertible)
{
    const dateRec first = dr(1, 1, 1);
    // Starts one below the first number, so the first pass through the loop meets the same
    // "previous + 1" check as the others.
    long previous = date2days(&first) - 1;
    for (int y = 1; y <= 2200; ++y) {
        for (int m = 1; m <= 12; ++m) {
            // This numbering treats every fourth year as a leap year, with no century exception.
            // It therefore has a 29 February 1900, which the calendar conversions above refuse.
            const int len = m == 2                                    ? (y % 4 == 0 ? 29 : 28)
                            : (m == 4 || m == 6 || m == 9 || m == 11) ? 30
                                                                      : 31;
            for (int d = 1; d <= len; ++d) {
                const dateRec in = dr(y, m, d);
                const long n = date2days(&in);
                ASSERT_EQ(n, previous + 1) << y << '-' << m << '-' << d;
                previous = n;
                dateRec out;
                days2date(&out, n);
                ASSERT_EQ(date2long(&out), date2long(&in)) << n;
            }
        }
    }
    const dateRec y2023 = dr(2023, 3, 1); // a non-leap year keeps its plain count
    // 738395 + 505 + 60 = 738960.
    EXPECT_EQ(date2days(&y2023), 2023 * 365 + 2023 / 4 + 31 + 28 + 1);
}

TEST(DateTexts, FormatsAndBlanks)
{
    TzScope tz("Europe/Kyiv");
    // Each call reuses this buffer, so a text has to be compared before the next call. The longest
    // one here, "05-03-2024", takes 11 bytes with its terminator.
    char buf[16];
    EXPECT_STREQ(utime2str(0, buf), "  -   ");
    EXPECT_STREQ(utime2str(3661, buf), "01:01:01");
    EXPECT_STREQ(utime2str(wall(2024, 3, 5, 5, 8, 9), buf), "07:08:09");
    EXPECT_STREQ(udate2str(0, buf, false), "    -   ");
    // 23:00 UTC on the 4th is 01:00 on the 5th in Kyiv, so the text shows the local date.
    EXPECT_STREQ(udate2str(wall(2024, 3, 4, 23), buf, false), "05-03-2024");
    dateRec d = dr(1999, 3, 5);
    EXPECT_STREQ(date2str(&d, buf, true), "05-03-99");
    EXPECT_EQ(d.year, 1999); // the record is not rewritten with the short year
    d = dr(2024, 3, 5);
    EXPECT_STREQ(date2str(&d, buf, true), "05-03-24");
    // Whole days are dropped: 90061 - 86400 = 3661, which is 01:01:01.
    EXPECT_STREQ(timeOnly2str(25 * 3600 + 61, buf), "01:01:01");
    timeRec t;
    t.hour = 7;
    t.minute = 8;
    t.second = 9;
    EXPECT_STREQ(time2str(&t, buf), "07:08:09");
}

TEST(DateTexts, Readers)
{
    TzScope tz("Europe/Kyiv");
    struct Row
    {
        const char* name;
        const char* text;
        bool monthFirst;
        // When set, just two year digits are read, and 49 and 50 are the last and first values of
        // their centuries: 2049, then 1950.
        bool twoDigit;
        // The UTC moment of local midnight, hence 22:00 the day before in winter; the 1950 row has
        // 21:00 because Kyiv was at UTC+3 then. 0 stands for text that gives no date.
        long expected;
    } rows[] = {
        {"dots, day first", "31.12.2024", false, false, wall(2024, 12, 30, 22)},
        {"two-digit reads 20 of 2024", "31.12.2024", false, true, wall(2020, 12, 30, 22)},
        {"month first, slashes", " 12/31/2024 ", true, false, wall(2024, 12, 30, 22)},
        {"dashes and underscores", "05-03_2024", false, false, wall(2024, 3, 4, 22)},
        {"two-digit 49 is 2049", "01 01 49", false, true, wall(2048, 12, 31, 22)},
        {"two-digit 50 is 1950", "01.01.50", false, true, wall(1949, 12, 31, 21)},
        {"year 00 is no date", "01/01/00", false, true, 0},
        {"day 0", "00.01.2024", false, false, 0},
        {"missing year", "01.01", false, false, 0},
        {"not a leap year", "29.02.2023", false, false, 0},
        {"day 32", "32.01.2024", false, false, 0},
        {"month 13", "01.13.2024", false, false, 0},
        {"empty", "", false, false, 0},
        {"garbage", "abc", false, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(str2udate(r.text, r.monthFirst, r.twoDigit), r.expected);
    }
    EXPECT_EQ(str2udate(nullptr, false, false), 0);

    // Year 00 is accepted here as 2000, whereas str2udate above returns 0 for it. Noon in Kyiv is
    // 10:00 UTC.
    EXPECT_EQ(str2udatetime("01/01/00 12:00:00", true, true), wall(2000, 1, 1, 10));
    EXPECT_EQ(str2udatetime("12/31/99 23:59:59", true, false), wall(1999, 12, 31, 21, 59, 59));
    // With its last flag true this reader still takes the four-digit year whole, unlike str2udate,
    // which makes 2020 of it.
    EXPECT_EQ(str2udatetime("31.12.2024 10:20:30", false, true), wall(2024, 12, 31, 8, 20, 30));
    EXPECT_EQ(str2udatetime("31.12.2024 24:00:00", false, true), 0);
    EXPECT_EQ(str2udatetime("31.02.2024 10:00:00", false, true), 0);

    EXPECT_EQ(str2utime("01:02:03"), 3723);
    // An hour past 23 is refused rather than wrapped, unlike in timeOnly2str. The resulting 0
    // reads the same as midnight.
    EXPECT_EQ(str2utime("25:00:00"), 0);
    EXPECT_EQ(str2utime("x"), 0);
}

// Sets one environment variable for a test and restores it.
class EnvScope
{
public:
    EnvScope(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may stop
        // being valid once the environment changes.
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~EnvScope()
    {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    std::string name_;
    // Empty means the variable was not set at all, which differs from being set to an empty text;
    // the destructor then removes it.
    std::optional<std::string> saved_;
};

TEST(DateTexts, SeparatorsFallBackAndCache)
{
    // '\0' clears the remembered separators, so the next query has to consult the locale.
    kvo::timeimpl::setSeparatorsForTest('\0', '\0');
    {
        // The C locale writes dates with '/' and times with ':' (the user's own locale may not).
        const EnvScope locale("LC_ALL", "C");
        // Both queries must run inside this block, while LC_ALL is still overridden.
        EXPECT_EQ(getDateSeparator(), '/');
        EXPECT_EQ(getTimeSeparator(), ':');
    }
    kvo::timeimpl::setSeparatorsForTest('.', ':');
    EXPECT_EQ(getDateSeparator(), '.');
    // The separators are process-wide state; clearing them keeps the '.' from leaking into later
    // tests.
    kvo::timeimpl::setSeparatorsForTest('\0', '\0');
}

TEST(TimeEvent, OnceAndPeriodic)
{
    TzScope tz("UTC");
    // With a zero interval the event is due at once. Firing sets the mode to tiemNone, so a second
    // poll reports nothing even with automatic restart on.
    TCTimeEvent once(0, 0, tiemOnce, nullptr);
    once.setAutoReinit(true);
    EXPECT_TRUE(once.haseCome());
    EXPECT_EQ(once.getMode(), tiemNone);
    EXPECT_FALSE(once.haseCome());

    TCTimeEvent periodic(0, 0, tiemPeriodic, nullptr);
    periodic.setAutoReinit(true);
    EXPECT_TRUE(periodic.haseCome());
    periodic.setInterval(60, 0, tiemPeriodic, nullptr);
    // Taken after the interval is set, so the event is at most 60 seconds ahead; it is 59 if the
    // second turned in between.
    const TCWinSysTime start(true);
    EXPECT_FALSE(periodic.haseCome());
    const std::int64_t ahead = periodic.timeEvent() - start;
    EXPECT_GE(ahead, 59);
    EXPECT_LE(ahead, 60);
    // Makes the event due now without waiting out the 60 seconds, and the mode stays periodic
    // after it fires.
    periodic.force();
    EXPECT_TRUE(periodic.haseCome());
    EXPECT_EQ(periodic.getMode(), tiemPeriodic);

    // Without a mode there is nothing to trigger, so force has no effect.
    TCTimeEvent none;
    none.force();
    EXPECT_FALSE(none.haseCome());

    TCTimeEvent daily;
    daily.setEveryDayEvent(1, 6, 45);
    EXPECT_EQ(daily.timeEvent().wHour, 6);
    EXPECT_EQ(daily.timeEvent().wMinute, 45);
    EXPECT_EQ(daily.getSpecifiedTime().hour, 6);
    EXPECT_EQ(daily.getMode(), tiemEveryDay);
    // The event is set for a 06:45 still to come, so it is not due right after scheduling.
    EXPECT_FALSE(daily.haseCome());
}
