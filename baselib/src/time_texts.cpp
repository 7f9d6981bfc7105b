// Date and time texts: the string's date members, calendar-time texts, dated file names and
// texts formatted after flags with the locale's separators.
#include "baselib/path_texts.h"

#include "baselib/TCString.h"
#include "baselib/TCTimeEvent.h"
#include "baselib/TCWinSysTime.h"
#include "baselib/systime.h"
#include "baselib/udate.h"

#include <cstdio>

// Shows the local date, day first with a four-digit year, or the dash text of udate2str when t is
// 0. The buffer exceeds the 11 bytes udate2str can write.
TCString& TCString::assignDate(long t)
{
    char buf[16];
    return assign(udate2str(t, buf, false));
}

TCString& TCString::assignTime(long t)
{
    char buf[16];
    return assign(utime2str(t, buf));
}

TCString& TCString::assignDateTime(long t)
{
    // Two buffers, because both texts must exist at once when they are formatted.
    char date[16];
    char time[16];
    sprintf("%s %s", udate2str(t, date, false), utime2str(t, time));
    return *this;
}

// Trims the string itself, then takes the first form that gives a non-zero value. "03/25/24" fails
// as day first, since there is no month 25, and is read as 25 March by the second try. On failure
// out is 0.
bool TCString::asDateTime(long& out)
{
    trim();
    // Two-digit years first: a four-digit reader would take "05.03.24" as the year 24.
    out = str2udatetime(c_str(), true, true);
    if (out == 0) {
        out = str2udatetime(c_str(), true, false);
    }
    if (out == 0) {
        out = str2udatetime(c_str(), false, false);
    }
    if (out == 0) {
        out = str2udatetime(c_str(), false, true);
    }
    return out != 0;
}

bool TCString::asDate(long& out)
{
    trim();
    // str2udate takes (monthFirst, twoDigit), whereas str2udatetime takes (twoDigit, dayFirst).
    // These arguments therefore mean day first with a two-digit year, and the tries follow the
    // same order as in asDateTime.
    out = str2udate(c_str(), false, true);
    if (out == 0) {
        out = str2udate(c_str(), true, true);
    }
    if (out == 0) {
        out = str2udate(c_str(), true, false);
    }
    if (out == 0) {
        out = str2udate(c_str(), false, false);
    }
    return out != 0;
}

// The result is true for unreadable text as well; out is then 0, which also stands for midnight.
bool TCString::asTime(long& out)
{
    trim();
    out = str2utime(c_str());
    return true;
}

TCString TCWinSysTime::toStr(bool withZone, const char* prefix) const
{
    TCString s = sysTimeStr(this, prefix);
    if (withZone) {
        if (isLocal()) {
            // The bias is the minutes to add to local time to reach UTC, so its sign is turned
            // round: -120 prints " GMT+2". For a bias of 300 the number brings its own minus, "
            // GMT-5".
            s.cat_printf(" GMT%s%d", zone_->bias < 0 ? "+" : "", -zone_->bias / 60);
        } else {
            s += " GMT";
        }
    }
    return s;
}

TCString sysTimeStr(const SYSTEMTIME* st, const char* prefix)
{
    // A null st prints as zeros in every field.
    const SYSTEMTIME f = st != nullptr ? *st : SYSTEMTIME{};
    TCString s;
    s.printf("%s%02d/%02d/%04d %02d:%02d:%02d", prefix != nullptr ? prefix : "", f.wDay, f.wMonth, f.wYear,
             f.wHour, f.wMinute, f.wSecond);
    return s;
}

TCString sysLocalDate()
{
    const TCWinSysTime t(true);
    TCString s;
    s.printf("%02d/%02d/%04d", t.wDay, t.wMonth, t.wYear);
    return s;
}

TCString sysLocalTime()
{
    const TCWinSysTime t(true);
    TCString s;
    s.printf("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    return s;
}

// The clock is read once, so date and time belong to the same instant; joining sysLocalDate and
// sysLocalTime could straddle midnight.
TCString sysLocalDateTime()
{
    const TCWinSysTime t(true);
    return sysTimeStr(&t, nullptr);
}

TCWinSysTime now()
{
    return TCWinSysTime(true);
}

TCString TCTimeEvent::haseComeStr(const char* prefix) const
{
    return eventTime_.toStr(false, prefix);
}

namespace {

// Builds names such as "log_2024_03_05_140709.txt" from prefix "log_" and ext "txt". The year
// comes first so that names with the same prefix sort by date. The dot is written here, so ext
// comes without one, and a null dir gives the bare name.
TCString datedName(const char* ext, const char* dir, const char* prefix, bool withTime)
{
    const TCWinSysTime t(true);
    TCString name;
    if (withTime) {
        name.printf("%s%4d_%02d_%02d_%02d%02d%02d.%s", prefix != nullptr ? prefix : "", t.wYear, t.wMonth,
                    t.wDay, t.wHour, t.wMinute, t.wSecond, ext != nullptr ? ext : "");
    } else {
        name.printf("%s%4d_%02d_%02d.%s", prefix != nullptr ? prefix : "", t.wYear, t.wMonth, t.wDay,
                    ext != nullptr ? ext : "");
    }
    return dir != nullptr ? makePathName(TCString(dir), name) : name;
}

} // namespace

TCString fileNameFromDate(const char* ext, const char* dir, const char* prefix)
{
    return datedName(ext, dir, prefix, false);
}

TCString fileNameFromDateTime(const char* ext, const char* dir, const char* prefix)
{
    return datedName(ext, dir, prefix, true);
}

TCString currentDate()
{
    // UTC seconds, because assignDate converts to local time on the way to the text.
    return TCString().assignDate(u_time(false));
}

TCString currentTime()
{
    return TCString().assignTime(u_time(false));
}

TCString currentDateTime()
{
    return TCString().assignDateTime(u_time(false));
}

// With kTsFromUtc the time is UTC and is turned into local fields; without it the seconds are
// taken as wall-clock time and split as they are. A time of 0 means now, fetched in whichever of
// the two kinds the flags call for. Seconds that cannot be split give an empty text.
TCString time_t2Str(const TCFlags<unsigned int>& flags, long time)
{
    const bool fromUtc = flags.checkFlags(kTsFromUtc);
    const long t = time != 0 ? time : u_time(!fromUtc);
    SYSTEMTIME f{};
    const bool ok = fromUtc ? time_t2localtime(t, &f) : time_t2systemtime(t, &f);
    if (!ok) {
        return TCString();
    }
    // 2024 gives 24; 1999 gives -1 + 100 = 99.
    const int shortYear = f.wYear - 2000 + (f.wYear < 2000 ? 100 : 0);
    TCString s;
    // Compact texts put the year first and use no separators, and kTsShortYear has no effect on
    // them: "240305140709".
    if (flags.checkFlags(kTsCompact)) {
        if (flags.checkFlags(kTsDate)) {
            s.cat_printf("%02d%02d%02d", shortYear, f.wMonth, f.wDay);
        }
        if (flags.checkFlags(kTsTime)) {
            s.cat_printf("%02d%02d%02d", f.wHour, f.wMinute, f.wSecond);
        }
        return s;
    }
    const char ds = getDateSeparator();
    const char ts = getTimeSeparator();
    if (flags.checkFlags(kTsDate)) {
        if (flags.checkFlags(kTsShortYear)) {
            s.cat_printf("%02d%c%02d%c%02d", f.wDay, ds, f.wMonth, ds, shortYear);
        } else {
            s.cat_printf("%02d%c%02d%c%04d", f.wDay, ds, f.wMonth, ds, f.wYear);
        }
        if (flags.checkFlags(kTsTime)) {
            s += " ";
        }
    }
    if (flags.checkFlags(kTsTime)) {
        s.cat_printf("%02d%c%02d%c%02d", f.wHour, ts, f.wMinute, ts, f.wSecond);
    }
    return s;
}

namespace {

// Zero must be caught here, because time_t2Str would take it for the current time. The callers
// below do not set kTsFromUtc, so t is wall-clock seconds.
TCString localText(long t, unsigned flags)
{
    return t == 0 ? TCString("-") : time_t2Str(TCFlags<unsigned>(flags), t);
}

} // namespace

TCString timeStr(long t)
{
    return localText(t, kTsTime);
}

TCString dateStr(long t, bool shortYear)
{
    return localText(t, kTsDate | (shortYear ? kTsShortYear : 0));
}

TCString dateTimeStr(long t, bool shortYear)
{
    return localText(t, kTsDate | kTsTime | (shortYear ? kTsShortYear : 0));
}
