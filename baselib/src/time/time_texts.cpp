// Date and time texts: the string's date members, calendar-time texts, dated file names and
// texts formatted after flags with the locale's separators.
#include "baselib/path_texts.h"

#include "baselib/TCString.h"
#include "baselib/TCTimeEvent.h"
#include "baselib/TCWinSysTime.h"
#include "baselib/systime.h"
#include "baselib/udate.h"

#include <cstdio>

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
    char date[16];
    char time[16];
    sprintf("%s %s", udate2str(t, date, false), utime2str(t, time));
    return *this;
}

namespace {

// Digits of the year in a date text "d?m?y..." whose three numbers are split by single separators,
// or 0 when the text does not have that shape.
int yearDigits(const char* s)
{
    auto isSeparator = [](char c) { return c == '-' || c == '/' || c == '.' || c == '_' || c == ' '; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = s;
    for (int field = 0; field < 2; ++field) {
        if (!isDigit(*p)) {
            return 0;
        }
        while (isDigit(*p)) {
            ++p;
        }
        if (!isSeparator(*p)) {
            return 0;
        }
        ++p;
    }
    int digits = 0;
    while (isDigit(p[digits])) {
        ++digits;
    }
    return digits;
}

// The four readers in the order to try them. Every date text the library writes puts the day first;
// a text with a long year is read by the four-digit forms before a two-digit form can take the first
// two digits of its year as the whole year (05-03-2024 read as 2020).
struct DateForm
{
    bool twoDigit;
    bool dayFirst;
};
constexpr DateForm kShortYearOrder[] = {{true, true}, {true, false}, {false, false}, {false, true}};
constexpr DateForm kLongYearOrder[] = {{false, true}, {false, false}, {true, true}, {true, false}};

const DateForm* formsFor(const char* text)
{
    return yearDigits(text) > 2 ? kLongYearOrder : kShortYearOrder;
}

} // namespace

bool TCString::asDateTime(long& out)
{
    trim();
    out = 0;
    const DateForm* forms = formsFor(c_str());
    for (int i = 0; i < 4 && out == 0; ++i) {
        out = str2udatetime(c_str(), forms[i].twoDigit, forms[i].dayFirst);
    }
    return out != 0;
}

bool TCString::asDate(long& out)
{
    trim();
    out = 0;
    const DateForm* forms = formsFor(c_str());
    for (int i = 0; i < 4 && out == 0; ++i) {
        out = str2udate(c_str(), !forms[i].dayFirst, forms[i].twoDigit);
    }
    // The date reader takes a two-digit year 00 for no date, yet the library writes the dates of
    // 2000 that way: such a text is read as the date-and-time reader reads it, as 2000.
    if (out == 0 && yearDigits(c_str()) == 2) {
        out = str2udatetime(c_str(), true, true);
        if (out == 0) {
            out = str2udatetime(c_str(), true, false);
        }
    }
    return out != 0;
}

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
            s.cat_printf(" GMT%s%d", zone_->bias < 0 ? "+" : "", -zone_->bias / 60);
        } else {
            s += " GMT";
        }
    }
    return s;
}

TCString sysTimeStr(const SYSTEMTIME* st, const char* prefix)
{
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

TCString time_t2Str(const TCFlags<unsigned int>& flags, long time)
{
    const bool fromUtc = flags.checkFlags(kTsFromUtc);
    const long t = time != 0 ? time : u_time(!fromUtc);
    SYSTEMTIME f{};
    const bool ok = fromUtc ? time_t2localtime(t, &f) : time_t2systemtime(t, &f);
    if (!ok) {
        return TCString();
    }
    const int shortYear = f.wYear - 2000 + (f.wYear < 2000 ? 100 : 0);
    TCString s;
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
