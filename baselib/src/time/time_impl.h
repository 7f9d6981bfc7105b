// Calendar arithmetic shared by the time sources: proleptic Gregorian days, FILETIME counts and
// the checks that keep impossible fields out.
#pragma once

#include <baselib/export.h>
#include <baselib/systime.h>

#include <cstdint>

namespace kvo::timeimpl {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kEpochSeconds1601 = 11644473600LL; // 1601-01-01 to 1970-01-01
constexpr std::int64_t kMaxFileTime = INT64_MAX;
constexpr int kMinYear = 1601;
constexpr int kMaxYear = 30828; // FILETIME ends in September 30828

bool isLeap(std::int64_t y);
int daysInMonth(std::int64_t y, int m);
/// Days from 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d);
void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d);

/// Whether the fields name a real instant FILETIME can hold (day of week not checked).
BASELIB_TEST_API bool validSystemTime(const SYSTEMTIME& st);
/// Fields to FILETIME ticks and back; false for impossible fields or counts out of range.
BASELIB_TEST_API bool toTicks(const SYSTEMTIME& st, std::int64_t* ticks);
BASELIB_TEST_API bool fromTicks(std::int64_t ticks, SYSTEMTIME* st);
/// Fields of a time_t (seconds since 1970) with the given milliseconds, and back.
bool fromSeconds(std::int64_t t, SYSTEMTIME* st);
bool toSeconds(const SYSTEMTIME& st, std::int64_t* t);

/// Local fields of UTC fields in a zone and back (the default zone follows the zone rules; any
/// other zone is a fixed bias).
bool utcToLocal(const SYSTEMTIME& utc, const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* local);
bool localToUtc(const SYSTEMTIME& local, const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* utc);

/// Current UTC fields.
void nowUtc(SYSTEMTIME* st);

/// Forgets the cached zone and separators so a test can switch TZ within one process.
BASELIB_TEST_API void resetTimeZoneCache();
/// Sets the cached locale separators ('\0' forgets them) so texts can be tested for a locale
/// the machine may not have.
BASELIB_TEST_API void setSeparatorsForTest(char date, char time);

} // namespace kvo::timeimpl
