// Conversions between SYSTEMTIME, FILETIME, time_t and tm, and the default time zone.
#include "baselib/systime.h"

#include "time_impl.h"

#include <platform/time_zone.h>

#include <atomic>
#include <mutex>

namespace kvo::timeimpl {

// Converts between calendar fields, seconds since 1970 and 100-nanosecond ticks since 1601. Ticks
// are the common ground: toTicks checks the fields and counts days, fromTicks splits a count into
// fields, and the seconds functions shift the epoch around them. Zone changes run on whole
// seconds, by the platform's rules for the default zone and by a fixed bias for others. The
// default zone is read once and kept in g_zone under the platform's lock. The public functions
// below add null checks and fallback results.
bool isLeap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must lie in 1 to 12, as it indexes the table; validSystemTime tests the month before it calls
// this.
int daysInMonth(std::int64_t y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days of the proleptic Gregorian calendar counted in 400-year eras from 0000-03-01, shifted to
// 1970-01-01; exact for every year the 64-bit counts reach.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // January and February count to the previous year, which puts the leap day at the end of the
    // counted year.
    y -= m <= 2 ? 1 : 0;
    // Rounds down for negative years too: -1 belongs to era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before it: 31 for April,
    // 61 for May.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. 1 January 1970 is year 369 of era 4, day 306: 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. For day 135080 of an era:
    // (135080 - 92 + 3 - 0) / 365 = 369.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula of daysFromCivil: day 306 gives (1530 + 2) / 153 = 10, which is
    // January.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

bool validSystemTime(const SYSTEMTIME& st)
{
    return st.wYear >= kMinYear && st.wYear <= kMaxYear && st.wMonth >= 1 && st.wMonth <= 12 &&
           st.wDay >= 1 && st.wDay <= daysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

bool toTicks(const SYSTEMTIME& st, std::int64_t* ticks)
{
    if (!validSystemTime(st)) {
        return false;
    }
    // Moves the day count from 1970 to 1601, where ticks begin.
    const std::int64_t days = daysFromCivil(st.wYear, st.wMonth, st.wDay) + kEpochSeconds1601 / 86400;
    const std::int64_t secs = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    // Compared in seconds before multiplying, so the tick count can neither overflow nor pass
    // kMaxFileTime.
    if (secs > (kMaxFileTime - std::int64_t{st.wMilliseconds} * 10000) / kTicksPerSecond) {
        return false;
    }
    *ticks = secs * kTicksPerSecond + std::int64_t{st.wMilliseconds} * 10000;
    return true;
}

// Writes st only after the range checks, so it is untouched on failure. Fractions of a millisecond
// are dropped.
bool fromTicks(std::int64_t ticks, SYSTEMTIME* st)
{
    if (ticks < 0) {
        return false;
    }
    const std::int64_t secs = ticks / kTicksPerSecond;
    const std::int64_t days = secs / 86400;
    const std::int64_t rest = secs % 86400;
    std::int64_t y = 0;
    int m = 0;
    int d = 0;
    civilFromDays(days - kEpochSeconds1601 / 86400, y, m, d);
    if (y > kMaxYear) {
        return false;
    }
    st->wYear = static_cast<std::uint16_t>(y);
    st->wMonth = static_cast<std::uint16_t>(m);
    st->wDay = static_cast<std::uint16_t>(d);
    // 1 January 1601 was a Monday.
    st->wDayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);
    st->wHour = static_cast<std::uint16_t>(rest / 3600);
    st->wMinute = static_cast<std::uint16_t>(rest / 60 % 60);
    st->wSecond = static_cast<std::uint16_t>(rest % 60);
    st->wMilliseconds = static_cast<std::uint16_t>(ticks % kTicksPerSecond / 10000);
    return true;
}

bool fromSeconds(std::int64_t t, SYSTEMTIME* st)
{
    // Limits t before the multiplication below, which could otherwise overflow.
    if (t < -kEpochSeconds1601 || t > kMaxFileTime / kTicksPerSecond - kEpochSeconds1601) {
        return false;
    }
    return fromTicks((t + kEpochSeconds1601) * kTicksPerSecond, st);
}

// The division comes before the epoch shift, while ticks are still positive, so times before 1970
// round down as well: half a second before 1970 gives -1.
bool toSeconds(const SYSTEMTIME& st, std::int64_t* t)
{
    std::int64_t ticks = 0;
    if (!toTicks(st, &ticks)) {
        return false;
    }
    *t = ticks / kTicksPerSecond - kEpochSeconds1601;
    return true;
}

namespace {

// Converts whole seconds through `shift`, keeping the milliseconds.
template <typename Shift> bool convert(const SYSTEMTIME& in, SYSTEMTIME* out, Shift shift)
{
    std::int64_t t = 0;
    std::int64_t r = 0;
    if (!toSeconds(in, &t) || !shift(t, &r)) {
        return false;
    }
    SYSTEMTIME res{};
    if (!fromSeconds(r, &res)) {
        return false;
    }
    // The seconds carry no milliseconds, so they are taken over from the input. The result is
    // stored last, which lets in and out be the same object.
    res.wMilliseconds = in.wMilliseconds;
    *out = res;
    return true;
}

// Read and filled under the zone-lookup lock. Its address also serves to recognise the default
// zone.
TIME_ZONE_INFORMATION g_zone;
bool g_zoneRead = false;

} // namespace

bool utcToLocal(const SYSTEMTIME& utc, const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* local)
{
    if (zone == nullptr || zone == defTZInfo()) {
        return convert(utc, local,
                       [](std::int64_t t, std::int64_t* r) { return platform::utcToLocalWall(t, r); });
    }
    // The bias is in minutes and is what must be added to local time to get UTC: -180 makes local
    // time three hours later. Summer time plays no part here.
    const std::int64_t bias = zone->bias;
    return convert(utc, local, [bias](std::int64_t t, std::int64_t* r) {
        *r = t - bias * 60;
        return true;
    });
}

bool localToUtc(const SYSTEMTIME& local, const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* utc)
{
    if (zone == nullptr || zone == defTZInfo()) {
        return convert(local, utc,
                       [](std::int64_t t, std::int64_t* r) { return platform::localWallToUtc(t, r); });
    }
    // The same bias with the opposite sign, so that it undoes utcToLocal.
    const std::int64_t bias = zone->bias;
    return convert(local, utc, [bias](std::int64_t t, std::int64_t* r) {
        *r = t + bias * 60;
        return true;
    });
}

void nowUtc(SYSTEMTIME* st)
{
    if (!fromTicks(platform::nowFileTime(), st)) {
        *st = SYSTEMTIME{};
    }
}

// The default zone is read and kept under the zone-lookup lock, which a fork holds: a child never
// finds the cache taken by a thread it does not have.
void resetTimeZoneCache()
{
    const std::lock_guard<std::mutex> g(platform::zoneLookupLock());
    // Overwrites the zone in place, so pointers handed out by defTZInfo keep their address.
    platform::readTimeZoneHeld(&g_zone);
    g_zoneRead = true;
}

} // namespace kvo::timeimpl

using namespace kvo::timeimpl;

// Reads the zone at the first call and returns the same pointer from then on; the caller does not
// own it. The lock is a plain mutex, so a thread already holding it must not call this.
TIME_ZONE_INFORMATION* defTZInfo()
{
    const std::lock_guard<std::mutex> g(kvo::platform::zoneLookupLock());
    if (!g_zoneRead) {
        kvo::platform::readTimeZoneHeld(&g_zone);
        g_zoneRead = true;
    }
    return &g_zone;
}

// Asks the platform for the present state without storing the zone, and sets the runtime's
// daylight flag to match.
std::uint32_t checkDSTChanged()
{
    const std::uint32_t state = kvo::platform::readTimeZone(nullptr);
    kvo::platform::setRuntimeDaylight(state == kvo::platform::kTimeZoneDaylight ? 1 : 0);
    return state;
}

long getTimeZone()
{
    return kvo::platform::runtimeTimezone();
}
long getDllTimezone()
{
    return kvo::platform::runtimeTimezone();
}
int getDayLight()
{
    return kvo::platform::runtimeDaylight();
}
const char* getTZName()
{
    return kvo::platform::runtimeZoneName(false);
}
const char* getDLName()
{
    return kvo::platform::runtimeZoneName(true);
}

// Goes from the largest unit down; the first difference decides, and only its sign has a meaning.
// Day of week and milliseconds are left out, so 10:00:00.100 equals 10:00:00.900.
int compareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b)
{
    if (int d = a->wYear - b->wYear) {
        return d;
    }
    if (int d = a->wMonth - b->wMonth) {
        return d;
    }
    if (int d = a->wDay - b->wDay) {
        return d;
    }
    if (int d = a->wHour - b->wHour) {
        return d;
    }
    if (int d = a->wMinute - b->wMinute) {
        return d;
    }
    return a->wSecond - b->wSecond;
}

bool addTimeInterval(SYSTEMTIME* st, int seconds, std::uint64_t round)
{
    std::int64_t ticks = 0;
    if (st == nullptr || !toTicks(*st, &ticks)) {
        return false;
    }
    // Widened before multiplying, as the product does not fit an int.
    ticks += std::int64_t{seconds} * kTicksPerSecond;
    if (round != 0) {
        // Keeps the unit below from overflowing.
        if (round > static_cast<std::uint64_t>(kMaxFileTime / kTicksPerSecond)) {
            return false;
        }
        const std::int64_t unit = static_cast<std::int64_t>(round) * kTicksPerSecond;
        // Rounds down to a multiple counted from 1 January 1601: with round 900, 14:38:20 becomes
        // 14:30:00. As that day was a Monday, a round of 604800 lands on Mondays.
        ticks = ticks / unit * unit;
    }
    SYSTEMTIME res{};
    if (!fromTicks(ticks, &res)) {
        return false;
    }
    *st = res;
    return true;
}

bool time_t2filetime(long t, FILETIME* ft)
{
    if (ft == nullptr || t < -kEpochSeconds1601 || t > kMaxFileTime / kTicksPerSecond - kEpochSeconds1601) {
        return false;
    }
    const auto v = static_cast<std::uint64_t>((t + kEpochSeconds1601) * kTicksPerSecond);
    // The cast keeps the low 32 bits, and the shift brings down the high ones.
    ft->dwLowDateTime = static_cast<std::uint32_t>(v);
    ft->dwHighDateTime = static_cast<std::uint32_t>(v >> 32);
    return true;
}

long filetime2time_t(const FILETIME* ft)
{
    if (ft == nullptr) {
        return 0;
    }
    const std::uint64_t v = (std::uint64_t{ft->dwHighDateTime} << 32) | ft->dwLowDateTime;
    // Drops fractions of a second before the epoch is moved to 1970.
    return static_cast<long>(v / kTicksPerSecond) - kEpochSeconds1601;
}

bool time_t2systemtime(long t, SYSTEMTIME* st)
{
    return st != nullptr && fromSeconds(t, st);
}

// 0 stands for failure as well as for the start of 1970.
long systemtime2time_t(const SYSTEMTIME* st)
{
    std::int64_t t = 0;
    return st != nullptr && toSeconds(*st, &t) ? t : 0;
}

bool time_t2localtime(long t, SYSTEMTIME* st)
{
    SYSTEMTIME utc{};
    return st != nullptr && fromSeconds(t, &utc) && utcToLocal(utc, defTZInfo(), st);
}

// When the platform cannot convert, t comes back unchanged, so the caller is not told; localToGM
// does the same.
long gmToLocal(long t)
{
    std::int64_t r = 0;
    return kvo::platform::utcToLocalWall(t, &r) ? r : t;
}

long localToGM(long t)
{
    std::int64_t r = 0;
    return kvo::platform::localWallToUtc(t, &r) ? r : t;
}

namespace {

bool tmToSystemTime(const std::tm* tm, SYSTEMTIME* st)
{
    // Negative values are refused before the casts to unsigned would turn them into large ones.
    if (tm->tm_year < kMinYear - 1900 || tm->tm_year > kMaxYear - 1900 || tm->tm_mon < 0 || tm->tm_mon > 11 ||
        tm->tm_mday < 1 || tm->tm_hour < 0 || tm->tm_min < 0 || tm->tm_sec < 0) {
        return false;
    }
    *st = SYSTEMTIME{static_cast<std::uint16_t>(tm->tm_year + 1900),
                     static_cast<std::uint16_t>(tm->tm_mon + 1),
                     0,
                     static_cast<std::uint16_t>(tm->tm_mday),
                     static_cast<std::uint16_t>(tm->tm_hour),
                     static_cast<std::uint16_t>(tm->tm_min),
                     static_cast<std::uint16_t>(tm->tm_sec),
                     0};
    // Settles the length of the month, so 29 February passes in leap years only. st has been
    // written even when this returns false.
    return validSystemTime(*st);
}

void systemTimeToTm(const SYSTEMTIME& st, std::tm* tm)
{
    tm->tm_year = st.wYear - 1900;
    tm->tm_mon = st.wMonth - 1;
    tm->tm_mday = st.wDay;
    tm->tm_hour = st.wHour;
    tm->tm_min = st.wMinute;
    tm->tm_sec = st.wSecond;
    tm->tm_isdst = -1;
}

} // namespace

// Converts in place, writing tm only once all steps have succeeded.
bool gmTmToLocal(std::tm* tm)
{
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (tm == nullptr || !tmToSystemTime(tm, &utc) || !utcToLocal(utc, defTZInfo(), &local)) {
        return false;
    }
    systemTimeToTm(local, tm);
    return true;
}

// The counterpart of gmTmToLocal, with the same guarantee that tm is unchanged on failure.
bool localTmToGM(std::tm* tm)
{
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (tm == nullptr || !tmToSystemTime(tm, &local) || !localToUtc(local, defTZInfo(), &utc)) {
        return false;
    }
    systemTimeToTm(utc, tm);
    return true;
}
