// Seconds since 1970 and the compact date and time records: local dates and times of day,
// their texts, and readers of date texts written with several separators and orders.
// `t` is a UTC time_t unless said otherwise; local fields come from the zone rules.
#pragma once

#include <baselib/export.h>

#include <cstdint>

/// A calendar date: full year, day, month (1-12).
struct BASELIB_API dateRec
{
    std::uint16_t year;
    std::uint8_t day;
    std::uint8_t month;
    dateRec() : year(0), day(0), month(0) {}
};

/// A time of day: minute, hour, hundredths, second.
struct BASELIB_API timeRec
{
    std::uint8_t minute;
    std::uint8_t hour;
    std::uint8_t hundredths;
    std::uint8_t second;
    timeRec() : minute(0), hour(0), hundredths(0), second(0) {}
};

static_assert(sizeof(dateRec) == 4 && sizeof(timeRec) == 4, "compact records are four bytes");

/// The UTC time_t of a local date and time of day (a null time is midnight); 0 for a date or
/// time that does not exist.
BASELIB_API long DosToUnix(const dateRec* date, const timeRec* time);
/// The local date and time of day of a UTC time_t; false (records zeroed) when it has none.
BASELIB_API bool UnixToDos(long t, dateRec* date, timeRec* time);

/// Now, as a local wall-clock count (local) or UTC time_t.
BASELIB_API long u_time(bool local);
/// Local midnight of today, as a local wall-clock count (local) or UTC time_t.
BASELIB_API long today(bool local);
/// Midnight (UTC) of t's UTC date.
BASELIB_API long udate(long t);
/// 0 when d is udate of now, otherwise udate of now.
BASELIB_API long isCurrentDate(long d);
/// Seconds since local midnight now, and of t.
BASELIB_API long getCurrentTime();
BASELIB_API long utime(long t);
/// hour x 3600 + minute x 60 + second.
BASELIB_API long encodeTime(const timeRec* time);
BASELIB_API long time2u(const timeRec* time);
/// v is a time_t rather than seconds of a day (greater than 86399).
BASELIB_API bool isDateAndTime(unsigned v);
/// A time_t: its local time of day; otherwise v as seconds of a day.
BASELIB_API void decodeTime(long v, timeRec* time);
/// Local date or time of day of t; today's local date.
BASELIB_API void u2date(long t, dateRec* date);
BASELIB_API void u2time(long t, timeRec* time);
BASELIB_API void getTodayDateRec(dateRec* date);
/// Local midnight of the date as UTC time_t; 0 for a date that does not exist.
BASELIB_API long date2u(const dateRec* date);
/// year << 16 | month << 8 | day, and back.
BASELIB_API unsigned date2long(const dateRec* date);
BASELIB_API void long2date(dateRec* date, unsigned v);
/// A day number of the date (February has 29 days when year % 4 is 0), and its exact inverse.
BASELIB_API long date2days(const dateRec* date);
BASELIB_API void days2date(dateRec* date, long n);
/// t + n days.
BASELIB_API long incDays(long t, int n);

/// "dd-mm-yyyy", or "dd-mm-yy" with twoDigit; out holds at least 11 characters.
BASELIB_API char* date2str(const dateRec* date, char* out, bool twoDigit);
/// "    -   " for 0, else date2str of the local date of t.
BASELIB_API char* udate2str(long t, char* out, bool twoDigit);
/// "hh:mm:ss"; out holds at least 9 characters.
BASELIB_API char* time2str(const timeRec* time, char* out);
/// Seconds of a day as "hh:mm:ss" (hours modulo 24).
BASELIB_API char* timeOnly2str(long secs, char* out);
/// "  -   " for 0; the local time of day of a time_t; otherwise seconds of a day.
BASELIB_API char* utime2str(long v, char* out);

/// Local midnight of a date text ("31.12.2024", "12/31/24", ...) as UTC time_t; 0 when the text
/// is no real date.
BASELIB_API long str2udate(const char* s, bool monthFirst, bool twoDigit);
/// A date and time text ("31/12/2024 10:20:30") as UTC time_t; 0 when it is no real instant.
BASELIB_API long str2udatetime(const char* s, bool twoDigit, bool dayFirst);
/// A time-of-day text "hh:mm:ss" as seconds of the day; 0 when it is no time of day.
BASELIB_API long str2utime(const char* s);

/// The user locale's date and time separators, '/' and ':' while the locale cannot be read.
BASELIB_API char getDateSeparator();
BASELIB_API char getTimeSeparator();
