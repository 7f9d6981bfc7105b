// Time values of the system: the SYSTEMTIME calendar record, FILETIME counts of 100 ns since
// 1601, time_t seconds since 1970 and the C broken-down time, and conversions between them.
// Counts are 64-bit throughout; fields that name no real instant are refused, never normalised.
#pragma once

#include <baselib/export.h>
#include <baselib/platform_records.h>

#include <cstdint>
#include <ctime>

/// Calendar fields of an instant, UTC or local.
struct SYSTEMTIME
{
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

/// 100-nanosecond intervals since 1 January 1601 UTC, low word first.
struct FILETIME
{
    std::uint32_t dwLowDateTime;
    std::uint32_t dwHighDateTime;
};

/// A time zone: bias in minutes (UTC = local + bias), names and daylight bias.
using TIME_ZONE_INFORMATION = kvo::platform::TimeZoneInfo;

/// The process's default zone, read on first use and kept for the life of the process.
BASELIB_API TIME_ZONE_INFORMATION* defTZInfo();
/// Asks the system for the zone state now, sets the run time's daylight flag to whether daylight
/// time is in force and returns the state (0 unknown, 1 standard, 2 daylight). The default zone
/// is not refreshed.
BASELIB_API std::uint32_t checkDSTChanged();

/// The run time's zone words: seconds west of UTC, the daylight flag, the zone names.
BASELIB_API long getTimeZone();
BASELIB_API long getDllTimezone();
BASELIB_API int getDayLight();
BASELIB_API const char* getTZName();
BASELIB_API const char* getDLName();

/// The first non-zero difference of year, month, day, hour, minute, second (day of week and
/// milliseconds ignored); 0 when equal.
BASELIB_API int compareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b);
/// Adds seconds to the fields as they stand and, when round is non-zero, rounds the count down to
/// a whole multiple of round seconds counted from 1601. Returns false, leaving the fields as they
/// were, for fields that are no real date or a result outside the representable range.
BASELIB_API bool addTimeInterval(SYSTEMTIME* st, int seconds, std::uint64_t round);

/// time_t to FILETIME: t x 10000000 + 116444736000000000. False when outside FILETIME's range.
BASELIB_API bool time_t2filetime(long t, FILETIME* ft);
/// FILETIME to time_t (seconds rounded down), full 64 bits.
BASELIB_API long filetime2time_t(const FILETIME* ft);
/// time_t to UTC fields and back. False (or 0) for values with no calendar date or
/// impossible fields.
BASELIB_API bool time_t2systemtime(long t, SYSTEMTIME* st);
BASELIB_API long systemtime2time_t(const SYSTEMTIME* st);
/// UTC fields of t converted to local fields in the default zone.
BASELIB_API bool time_t2localtime(long t, SYSTEMTIME* st);
/// UTC time_t to the local wall-clock count (local fields counted as if UTC) and back.
BASELIB_API long gmToLocal(long t);
BASELIB_API long localToGM(long t);
/// Convert a tm in place between UTC and local fields; false for impossible fields.
BASELIB_API bool gmTmToLocal(std::tm* tm);
BASELIB_API bool localTmToGM(std::tm* tm);
