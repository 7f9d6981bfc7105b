// Seconds since 1970, the compact date and time records, their texts and the date readers.
#include "baselib/udate.h"

#include "text_trim_impl.h"
#include "time_impl.h"

#include <platform/locale_info.h>
#include <platform/time_zone.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kvo::timeimpl;

namespace {

constexpr long kDay = 86400;

// C++ division truncates toward zero, which would put the last second before 1970 into day 0. One
// is taken off when a remainder is left and the signs differ, so floorDiv(-1, 86400) is -1.
long floorDiv(long a, long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
// Built on floorDiv, so for a positive b the result lies in 0..b-1: floorMod(-1, 86400) is 86399,
// which is 23:59:59 of the day before.
long floorMod(long a, long b)
{
    return a - floorDiv(a, b) * b;
}

std::int64_t localWall(long t)
{
    // Preset to t, so the UTC value comes back when the platform call leaves w untouched.
    std::int64_t w = t;
    kvo::platform::utcToLocalWall(t, &w);
    return w;
}

// The month is tested before daysInMonth is called, and && stops there, so that function sees
// months 1 to 12 here.
bool validDate(int y, int m, int d)
{
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

bool validTime(int h, int mi, int s)
{
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60;
}

// The common end of the date readers and DosToUnix. It returns 0 for impossible fields and for a
// wall time the platform refuses, so 0 means "no date" to the callers and cannot be told from
// 1970-01-01 00:00 UTC. Example: 1970-01-02 01:00:00 is wall second 90000, and in a zone two hours
// ahead of UTC that is 82800.
long localToUtcSeconds(int y, int m, int d, int h, int mi, int s)
{
    if (!validDate(y, m, d) || !validTime(h, mi, s)) {
        return 0;
    }
    const std::int64_t wall = daysFromCivil(y, m, d) * kDay + h * 3600 + mi * 60 + s;
    std::int64_t utc = 0;
    return kvo::platform::localWallToUtc(wall, &utc) ? utc : 0;
}

// Separators are cached only once the locale answered; '\0' means not yet known.
std::atomic<char> g_dateSep{'\0'};
std::atomic<char> g_timeSep{'\0'};

} // namespace

namespace kvo::timeimpl {

// Writes the same atomics getDateSeparator and getTimeSeparator look at first, so a non-zero
// character here keeps them from asking the locale.
BASELIB_TEST_API void setSeparatorsForTest(char date, char time)
{
    g_dateSep = date;
    g_timeSep = time;
}

} // namespace kvo::timeimpl

long DosToUnix(const dateRec* date, const timeRec* time)
{
    if (date == nullptr) {
        return 0;
    }
    // Declared outside the choice below because tr may point to it until the return.
    const timeRec zero;
    const timeRec* tr = time != nullptr ? time : &zero;
    return localToUtcSeconds(date->year, date->month, date->day, tr->hour, tr->minute, tr->second);
}

// The reverse of DosToUnix: t is UTC and the records get local fields. Either pointer may be null,
// which is how u2date and u2time ask for one half. When the seconds cannot be split, the given
// records are left default-constructed and the result is false.
bool UnixToDos(long t, dateRec* date, timeRec* time)
{
    SYSTEMTIME st{};
    const bool ok = fromSeconds(localWall(t), &st);
    if (date != nullptr) {
        *date = dateRec();
        if (ok) {
            date->year = st.wYear;
            date->month = static_cast<std::uint8_t>(st.wMonth);
            date->day = static_cast<std::uint8_t>(st.wDay);
        }
    }
    if (time != nullptr) {
        *time = timeRec();
        if (ok) {
            time->hour = static_cast<std::uint8_t>(st.wHour);
            time->minute = static_cast<std::uint8_t>(st.wMinute);
            time->second = static_cast<std::uint8_t>(st.wSecond);
            time->hundredths = static_cast<std::uint8_t>(st.wMilliseconds / 10);
        }
    }
    return ok;
}

// FILETIME ticks become whole seconds and are then moved from the 1601 epoch to the 1970 one. With
// local set the result is already wall-clock seconds, so it must not go to UnixToDos, utime or
// udate2str, which would add the zone shift again.
long u_time(bool local)
{
    const long now = static_cast<long>(kvo::platform::nowFileTime() / kTicksPerSecond - kEpochSeconds1601);
    return local ? localWall(now) : now;
}

// The day is cut on the local clock, unlike udate, which cuts at UTC midnight. At 01:30 on
// 1970-01-02, two hours ahead of UTC, the wall second 91800 gives midnight 86400, and the UTC form
// is 79200.
long today(bool local)
{
    const long midnight = floorDiv(u_time(true), kDay) * kDay;
    if (local) {
        return midnight;
    }
    std::int64_t utc = 0;
    // If the zone has no answer for this midnight, the wall value is returned instead.
    return kvo::platform::localWallToUtc(midnight, &utc) ? utc : midnight;
}

long udate(long t)
{
    return floorDiv(t, kDay) * kDay;
}

// Reads the opposite way to a bool: 0 means d is the current UTC day, otherwise the start of that
// day is returned. The comparison is exact, so d must already be cut to midnight, as udate does.
long isCurrentDate(long d)
{
    const long current = udate(u_time(false));
    return d == current ? 0 : current;
}

long getCurrentTime()
{
    return floorMod(u_time(true), kDay);
}

long utime(long t)
{
    return floorMod(localWall(t), kDay);
}

// Hundredths are dropped: 01:02:03 gives 3600 + 120 + 3 = 3723.
long encodeTime(const timeRec* time)
{
    return time != nullptr ? time->hour * 3600L + time->minute * 60L + time->second : 0;
}

long time2u(const timeRec* time)
{
    return encodeTime(time);
}

// One long carries either a time of day, 0 to 86399, or an instant. Negative values turn into
// large unsigned ones and count as instants, while instants within the first day of 1970 count as
// times of day.
bool isDateAndTime(unsigned v)
{
    return v > 86399u;
}

void decodeTime(long v, timeRec* time)
{
    if (time == nullptr) {
        return;
    }
    // An instant goes through the local zone in u2time; a plain time of day is split below without
    // any shift.
    if (isDateAndTime(static_cast<unsigned>(v))) {
        u2time(v, time);
        return;
    }
    *time = timeRec();
    time->hour = static_cast<std::uint8_t>(v / 3600);
    time->minute = static_cast<std::uint8_t>(v % 3600 / 60);
    time->second = static_cast<std::uint8_t>(v % 60);
}

void u2date(long t, dateRec* date)
{
    UnixToDos(t, date, nullptr);
}

void u2time(long t, timeRec* time)
{
    UnixToDos(t, nullptr, time);
}

void getTodayDateRec(dateRec* date)
{
    // UTC seconds are passed because u2date makes the move to local time itself.
    u2date(u_time(false), date);
}

long date2u(const dateRec* date)
{
    return DosToUnix(date, nullptr);
}

// Year, month and day sit from high bits to low, so comparing two packed values compares the
// dates. 2024-03-05 becomes 0x07E80305.
unsigned date2long(const dateRec* date)
{
    return date != nullptr ? (unsigned{date->year} << 16) | (unsigned{date->month} << 8) | date->day : 0;
}

void long2date(dateRec* date, unsigned v)
{
    if (date != nullptr) {
        date->year = static_cast<std::uint16_t>(v >> 16);
        // The narrowing cast keeps the low eight bits, which removes the year bits without a mask.
        date->month = static_cast<std::uint8_t>(v >> 8);
        date->day = static_cast<std::uint8_t>(v);
    }
}

namespace {

// Month lengths of the day numbering: February has 29 days in every fourth year.
int monthLength(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && year % 4 == 0 ? 29 : kDays[month - 1];
}

// For March 2024 this is 31 + 29 = 60.
int daysBefore(int year, int month)
{
    int sum = 0;
    for (int m = 1; m < month; ++m) {
        sum += monthLength(year, m);
    }
    return sum;
}

// Days that precede 1 January of the year. Year 5 starts at 1825 + 1 = 1826, the one leap day
// being that of year 4.
long yearStart(long year)
{
    return year * 365 + (year > 0 ? (year - 1) / 4 : 0);
}

} // namespace

// Leap days are counted for the years before this one only, so that 31 December of a leap year
// and 1 January of the next get different numbers and days2date can invert every value.
long date2days(const dateRec* date)
{
    // A month outside 1 to 12 would index past the month table. The day is added unchecked.
    // 2024-03-05 gives 739265 + 60 + 5 = 739330.
    if (date == nullptr || date->month < 1 || date->month > 12) {
        return 0;
    }
    return yearStart(date->year) + daysBefore(date->year, date->month) + date->day;
}

void days2date(dateRec* date, long n)
{
    if (date == nullptr) {
        return;
    }
    *date = dateRec();
    if (n < 1) {
        return;
    }
    // A year has at most 366 days, so this first guess is not too late and the loop needs to go
    // upward only. 739330 starts at 2020 and climbs to 2024.
    long year = n / 366;
    while (yearStart(year + 1) < n) {
        ++year;
    }
    if (year > 65535) {
        return;
    }
    long r = n - yearStart(year);
    int month = 1;
    // The comparison is strict because r counts from 1: for 739330 r is 65, then 34, then 5 in
    // March. Stopping at 12 keeps the table index in range.
    while (month < 12 && r > monthLength(static_cast<int>(year), month)) {
        r -= monthLength(static_cast<int>(year), month);
        ++month;
    }
    date->year = static_cast<std::uint16_t>(year);
    date->month = static_cast<std::uint8_t>(month);
    date->day = static_cast<std::uint8_t>(r);
}

// Adds days of 86400 seconds, so across a daylight saving change the local time of day moves.
long incDays(long t, int n)
{
    return t + static_cast<long>(n) * kDay;
}

// out needs 11 bytes for "dd-mm-yyyy" and its NUL. The remainders below keep out-of-range fields
// within their width.
char* date2str(const dateRec* date, char* out, bool twoDigit)
{
    if (out == nullptr) {
        return out;
    }
    const dateRec d = date != nullptr ? *date : dateRec();
    if (twoDigit) {
        // 2024 gives 24, 1999 gives 99 and 1850 gives 50; 2130 gives 130, which the final % 100
        // turns into 30.
        const int year = d.year > 1999 ? d.year - 2000 : d.year >= 1900 ? d.year - 1900 : d.year % 100;
        std::snprintf(out, 11, "%02d-%02d-%02d", d.day % 100, d.month % 100, year % 100);
    } else {
        std::snprintf(out, 11, "%02d-%02d-%04d", d.day % 100, d.month % 100, d.year % 10000);
    }
    return out;
}

char* udate2str(long t, char* out, bool twoDigit)
{
    if (out == nullptr) {
        return out;
    }
    if (t == 0) {
        std::strcpy(out, "    -   ");
        return out;
    }
    dateRec d;
    u2date(t, &d);
    return date2str(&d, out, twoDigit);
}

char* time2str(const timeRec* time, char* out)
{
    if (out != nullptr) {
        const timeRec t = time != nullptr ? *time : timeRec();
        std::snprintf(out, 9, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
    }
    return out;
}

char* timeOnly2str(long secs, char* out)
{
    if (out != nullptr) {
        // Wrapping first keeps the fields in range for negative input too: -1 prints as 23:59:59.
        const unsigned s = static_cast<unsigned>(floorMod(secs, kDay));
        std::snprintf(out, 9, "%02u:%02u:%02u", s / 3600 % 24, s % 3600 / 60 % 60, s % 60);
    }
    return out;
}

char* utime2str(long v, char* out)
{
    if (out == nullptr) {
        return out;
    }
    // Zero stands for "no time", so midnight given as a time of day also prints the dash.
    if (v == 0) {
        std::strcpy(out, "  -   ");
        return out;
    }
    if (isDateAndTime(static_cast<unsigned>(v))) {
        return timeOnly2str(utime(v), out);
    }
    return timeOnly2str(v, out);
}

namespace {

std::string trimmed(const char* s)
{
    return std::string(kvo::text::trimmedView(s != nullptr ? s : "", " \t\r\n"));
}

} // namespace

// A space counts as a date separator here, so a time after the date becomes one more field that
// the scan does not read. The scan result need not be checked: fields it did not reach stay 0 and
// are refused below.
long str2udate(const char* s, bool monthFirst, bool twoDigit)
{
    std::string t = trimmed(s);
    for (char& c : t) {
        if (c == '-' || c == ' ' || c == '.' || c == '_') {
            c = '/';
        }
    }
    int a = 0;
    int b = 0;
    int year = 0;
    std::sscanf(t.c_str(), twoDigit ? "%02d/%02d/%02d" : "%02d/%02d/%04d", &a, &b, &year);
    const int month = monthFirst ? a : b;
    const int day = monthFirst ? b : a;
    // Tested before the century is added, so a two-digit year 00 means no date here.
    if (day == 0 || month == 0 || year == 0) {
        return 0;
    }
    if (twoDigit) {
        // 49 becomes 2049 and 50 becomes 1950; str2udatetime splits the centuries elsewhere.
        year += year < 50 ? 2000 : 1900;
    }
    return localToUtcSeconds(year, month, day, 0, 0, 0);
}

// Spaces are kept, unlike in str2udate, because one parts the date from the time.
long str2udatetime(const char* s, bool twoDigit, bool dayFirst)
{
    std::string t = trimmed(s);
    for (char& c : t) {
        if (c == '-' || c == '.' || c == '_') {
            c = '/';
        }
    }
    int a = 0;
    int b = 0;
    int year = 0;
    int h = 0;
    int mi = 0;
    int sec = 0;
    const int read =
        std::sscanf(t.c_str(), twoDigit ? "%02d/%02d/%02d %02d:%02d:%02d" : "%02d/%02d/%04d %02d:%02d:%02d",
                    &a, &b, &year, &h, &mi, &sec);
    // Three fields make a date; time fields that are missing stay 0.
    if (read < 3) {
        return 0;
    }
    if (twoDigit) {
        // Added before the zero test, so year 00 is read as 2000. 70 becomes 2070 and 71 becomes
        // 1971.
        year += year > 70 ? 1900 : 2000;
    }
    const int day = dayFirst ? a : b;
    const int month = dayFirst ? b : a;
    if (day == 0 || month == 0 || year == 0) {
        return 0;
    }
    return localToUtcSeconds(year, month, day, h, mi, sec);
}

// A time of day has no date to convert it with; its value is the seconds of the day, which
// every reader of such values (isDateAndTime, utime2str) takes as a time of day.
long str2utime(const char* s)
{
    int h = -1;
    int mi = -1;
    int sec = -1;
    const std::string t = trimmed(s);
    // All three fields are required. Failure returns 0, the same value as 00:00:00.
    if (std::sscanf(t.c_str(), "%02d:%02d:%02d", &h, &mi, &sec) != 3 || !validTime(h, mi, sec)) {
        return 0;
    }
    return h * 3600L + mi * 60L + sec;
}

char getDateSeparator()
{
    char c = g_dateSep.load();
    if (c == '\0') {
        c = kvo::platform::localeDateSeparator();
        if (c == '\0') {
            // The fallback is not stored, so the next call asks the locale again.
            return '/';
        }
        g_dateSep = c;
    }
    return c;
}

char getTimeSeparator()
{
    char c = g_timeSep.load();
    if (c == '\0') {
        c = kvo::platform::localeTimeSeparator();
        if (c == '\0') {
            return ':';
        }
        g_timeSep = c;
    }
    return c;
}
