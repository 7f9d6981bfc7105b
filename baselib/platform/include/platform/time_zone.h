// The process's time zone: its standard and daylight offsets and names, and conversions between
// UTC seconds and local wall-clock seconds by the zone's rules (the zone database named by TZ).
#pragma once

#include <baselib/platform_records.h>

#include <cstdint>
#include <mutex>

namespace kvo::platform {

/// The lock every zone lookup of the system's code is made under: the C library's conversions
/// between UTC or local time and calendar fields (localtime_r, gmtime_r, mktime, timegm), tzset and
/// its zone words, and strftime. The C library's lookup holds a lock of its own, which a fork
/// carries into the child as it stood and nothing there releases; a fork takes this lock first, so
/// no thread of the system is inside the lookup when a child is made, and the child may convert
/// times at once. Each module that holds a copy of these functions has its own lock, and every such
/// lock is held across forks. Nothing else is locked while it is held. OpenSSL's setters and
/// comparisons of a time_t (ASN1_TIME_set and its kin) ask the C library's lookup outside it, so
/// the system hands OpenSSL a time only in calendar fields it worked out itself.
std::mutex& zoneLookupLock() noexcept;

/// Seconds east of UTC of the local zone at a UTC count, for a clock that must never wait: in a
/// child of a fork, the offset read just before the fork (a thread that is not the system's may
/// have held the C library's lookup there). A zone change later in the child's life goes unseen.
long clockZoneOffset(std::int64_t utc) noexcept;

/// Zone state as the system reports it.
constexpr std::uint32_t kTimeZoneUnknown = 0;
constexpr std::uint32_t kTimeZoneStandard = 1;
constexpr std::uint32_t kTimeZoneDaylight = 2;

/// Reads the current zone (TZ re-read first); returns kTimeZoneUnknown for a zone without
/// daylight time, else whether daylight time is in force now.
std::uint32_t readTimeZone(TimeZoneInfo* info) noexcept;
/// readTimeZone for a caller that holds zoneLookupLock() (to keep what it read from the zone
/// under the same lock).
std::uint32_t readTimeZoneHeld(TimeZoneInfo* info) noexcept;

/// Local wall-clock seconds (the local calendar fields counted as if they were UTC) of a UTC
/// count. False when the system cannot convert it.
bool utcToLocalWall(std::int64_t utc, std::int64_t* localWall) noexcept;
/// The UTC count of local wall-clock seconds; in a skipped hour the system's choice is taken,
/// in a repeated hour the earlier instant. False when the system cannot convert it.
bool localWallToUtc(std::int64_t localWall, std::int64_t* utc) noexcept;

/// The C run time's zone words: seconds west of UTC, the daylight flag, the two zone names.
long runtimeTimezone() noexcept;
int runtimeDaylight() noexcept;
const char* runtimeZoneName(bool daylight) noexcept;
/// Sets the run time's daylight flag (the flag other run-time users read).
void setRuntimeDaylight(int on) noexcept;

/// Current UTC time in 100-nanosecond units since 1 January 1601, to a clock tick; its second is
/// always std::time's.
std::int64_t nowFileTime() noexcept;
/// Monotonic counter in nanoseconds, and its frequency.
std::int64_t monotonicCounter() noexcept;
constexpr std::int64_t kMonotonicFrequency = 1000000000;

} // namespace kvo::platform
