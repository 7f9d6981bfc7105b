// A calendar time marked UTC or local, over the shared calendar arithmetic.
#include "baselib/TCWinSysTime.h"

#include "time_impl.h"

using namespace kvo::timeimpl;

// A SYSTEMTIME with a mark for its kind: a null zone_ means UTC, otherwise the fields are local
// time in that zone. Conversions read the fields through getLocal or getUTC, which copy them when
// the kind already fits and shift them otherwise. Arithmetic and rounding work on the fields as
// they stand and leave the mark alone. Times that cannot be converted give false, zero or a
// cleared time, depending on the return type.
TCWinSysTime::TCWinSysTime(bool now) : SYSTEMTIME{}
{
    if (now) {
        initialize(false);
    }
}

TCWinSysTime::TCWinSysTime(const TCWinSysTime& other) : SYSTEMTIME(other), zone_(other.zone_) {}

TCWinSysTime::TCWinSysTime(long t, bool local) : SYSTEMTIME{}
{
    fromTime_t(t, local);
}

TCWinSysTime::TCWinSysTime(const std::tm* tm, bool local) : SYSTEMTIME{}
{
    fromTime_tm(tm, local);
}

// Only the pointer is kept, so the zone must outlive this object and its copies.
TCWinSysTime::TCWinSysTime(const SYSTEMTIME& st, TIME_ZONE_INFORMATION* zone) : SYSTEMTIME(st), zone_(zone) {}

TCWinSysTime& TCWinSysTime::operator=(const TCWinSysTime& other) = default;

void TCWinSysTime::set(const TCWinSysTime& other)
{
    *this = other;
}

void TCWinSysTime::set(const SYSTEMTIME* st, TIME_ZONE_INFORMATION* zone)
{
    // The cast limits the assignment to the calendar fields; a null st clears them.
    static_cast<SYSTEMTIME&>(*this) = st != nullptr ? *st : SYSTEMTIME{};
    zone_ = zone;
}

// The flag only marks the result and shifts nothing: t = 0 gives 1 January 1970 00:00 either way.
// On failure the object stays cleared.
bool TCWinSysTime::fromTime_t(long t, bool local)
{
    clear();
    SYSTEMTIME st{};
    if (!fromSeconds(t, &st)) {
        return false;
    }
    set(&st, local ? defTZInfo() : nullptr);
    return true;
}

bool TCWinSysTime::fromTime_tm(const std::tm* tm, bool local)
{
    clear();
    if (tm == nullptr) {
        return false;
    }
    SYSTEMTIME st{static_cast<std::uint16_t>(tm->tm_year + 1900),
                  static_cast<std::uint16_t>(tm->tm_mon + 1),
                  0,
                  static_cast<std::uint16_t>(tm->tm_mday),
                  static_cast<std::uint16_t>(tm->tm_hour),
                  static_cast<std::uint16_t>(tm->tm_min),
                  static_cast<std::uint16_t>(tm->tm_sec),
                  0};
    // Checked on the original ints, since the casts above would wrap negative values. A leap
    // second of 60 is refused.
    if (tm->tm_year < kMinYear - 1900 || tm->tm_year > kMaxYear - 1900 || tm->tm_mon < 0 || tm->tm_mon > 11 ||
        tm->tm_mday < 1 || tm->tm_mday > 31 || tm->tm_hour < 0 || tm->tm_hour > 23 || tm->tm_min < 0 ||
        tm->tm_min > 59 || tm->tm_sec < 0 || tm->tm_sec > 59) {
        return false;
    }
    std::int64_t ticks = 0;
    // The way through ticks and back refuses dates such as 30 February and fills in the day of the
    // week, which was set to 0 above.
    if (!toTicks(st, &ticks) || !fromTicks(ticks, &st)) {
        return false;
    }
    set(&st, local ? defTZInfo() : nullptr);
    return true;
}

void TCWinSysTime::initialize(bool utc)
{
    SYSTEMTIME st{};
    nowUtc(&st);
    if (utc) {
        set(&st, nullptr);
        return;
    }
    SYSTEMTIME local{};
    if (!utcToLocal(st, defTZInfo(), &local)) {
        local = st;
    }
    set(&local, defTZInfo());
}

void TCWinSysTime::clear()
{
    static_cast<SYSTEMTIME&>(*this) = SYSTEMTIME{};
    zone_ = nullptr;
}

void TCWinSysTime::clearTime()
{
    wHour = 0;
    wMinute = 0;
    wSecond = 0;
    wMilliseconds = 0;
}

void TCWinSysTime::get(SYSTEMTIME* st) const
{
    if (st != nullptr) {
        *st = *this;
    }
}

// A local time is returned as it is, even when its zone is not the default one; only UTC is
// shifted, to the default zone.
bool TCWinSysTime::getLocal(SYSTEMTIME* st) const
{
    if (st == nullptr) {
        return false;
    }
    if (isLocal()) {
        *st = *this;
        return true;
    }
    return utcToLocal(*this, defTZInfo(), st);
}

bool TCWinSysTime::getUTC(SYSTEMTIME* st) const
{
    if (st == nullptr) {
        return false;
    }
    if (!isLocal()) {
        *st = *this;
        return true;
    }
    return localToUtc(*this, zone_, st);
}

TCWinSysTime TCWinSysTime::toLocal() const
{
    SYSTEMTIME st{};
    if (!getLocal(&st)) {
        return TCWinSysTime(false);
    }
    return TCWinSysTime(st, isLocal() ? zone_ : defTZInfo());
}

TCWinSysTime TCWinSysTime::asUTC() const
{
    SYSTEMTIME st{};
    if (!getUTC(&st)) {
        return TCWinSysTime(false);
    }
    return TCWinSysTime(st, nullptr);
}

// Failure gives 0, which is also the valid result for the start of 1970.
long TCWinSysTime::asTime_t(bool local) const
{
    SYSTEMTIME st{};
    std::int64_t t = 0;
    const bool ok = local ? getLocal(&st) : getUTC(&st);
    return ok && toSeconds(st, &t) ? t : 0;
}

bool TCWinSysTime::toTime_tm(std::tm* tm, bool local) const
{
    SYSTEMTIME st{};
    if (tm == nullptr || !(local ? getLocal(&st) : getUTC(&st))) {
        return false;
    }
    tm->tm_sec = st.wSecond;
    tm->tm_min = st.wMinute;
    tm->tm_hour = st.wHour;
    tm->tm_mday = st.wDay;
    tm->tm_mon = st.wMonth - 1;
    tm->tm_year = st.wYear - 1900;
    // -1 leaves it to mktime to find out whether summer time applies.
    tm->tm_isdst = -1;
    return true;
}

// 100-nanosecond ticks since 1601 in UTC; 0 when the time is not valid.
std::uint64_t TCWinSysTime::asWinFileTime() const
{
    SYSTEMTIME st{};
    std::int64_t ticks = 0;
    return getUTC(&st) && toTicks(st, &ticks) ? static_cast<std::uint64_t>(ticks) : 0;
}

// Whole seconds between the two instants, cut towards zero: 1.9 seconds count as 1. An invalid
// time enters as tick 0.
std::int64_t TCWinSysTime::operator-(const TCWinSysTime& other) const
{
    return (static_cast<std::int64_t>(asWinFileTime()) - static_cast<std::int64_t>(other.asWinFileTime())) /
           kTicksPerSecond;
}

int TCWinSysTime::compare(const TCWinSysTime& other) const
{
    SYSTEMTIME a{};
    SYSTEMTIME b{};
    // A cleared time cannot be converted, so its raw zeros are compared and it sorts before real
    // dates.
    if (!getLocal(&a)) {
        a = *this;
    }
    if (!other.getLocal(&b)) {
        b = other;
    }
    return compareSystemTime(&a, &b);
}

// Compares the bare fields, so st must be of the same kind, UTC or local. A null st counts as
// earlier.
int TCWinSysTime::compare(const SYSTEMTIME* st) const
{
    return st != nullptr ? compareSystemTime(this, st) : 1;
}

bool TCWinSysTime::haseCome() const
{
    TCWinSysTime current(false);
    // The present is taken in the same kind as this time, so the fields compare directly. Equal
    // seconds count as come.
    current.initialize(!isLocal());
    return compareSystemTime(this, &current) <= 0;
}

// For a local time this moves the wall clock: the sum takes no account of a summer time switch in
// between.
bool TCWinSysTime::addInterval(int seconds, std::uint64_t round)
{
    return addTimeInterval(this, seconds, round);
}

TCWinSysTime TCWinSysTime::addSecs(int seconds) const
{
    TCWinSysTime copy(*this);
    // If the sum is out of range, the copy is returned unchanged.
    copy.addInterval(seconds, 0);
    return copy;
}

// Rounds down, so 60 turns 10:07:42 into 10:07:00; 0 changes nothing and succeeds.
bool TCWinSysTime::round(unsigned seconds)
{
    return seconds == 0 || addInterval(0, seconds);
}

bool TCWinSysTime::needDLTCorrection() const
{
    if (!isLocal()) {
        return false;
    }
    SYSTEMTIME utc{};
    SYSTEMTIME back{};
    // Goes to UTC and back. A wall-clock hour skipped by the switch to summer time does not exist,
    // so it cannot come back as the same hour.
    if (!localToUtc(*this, zone_, &utc) || !utcToLocal(utc, zone_, &back)) {
        return false;
    }
    return back.wHour != wHour;
}

bool TCWinSysTime::isSameDate(const TCWinSysTime& other) const
{
    SYSTEMTIME o{};
    // The other time is brought to this one's kind first. In a zone two hours ahead, 10 March
    // 23:30 UTC has the same date as a local time on 11 March.
    if (!(isLocal() ? other.getLocal(&o) : other.getUTC(&o))) {
        return false;
    }
    return o.wYear == wYear && o.wMonth == wMonth && o.wDay == wDay;
}
