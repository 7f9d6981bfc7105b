// A calendar time that knows whether its fields are UTC or local time in a zone, with
// conversions to time_t, tm and FILETIME, comparison, adding and rounding.
#pragma once

#include <baselib/export.h>
#include <baselib/systime.h>

#include <cstdint>
#include <ctime>

class TCString;

class BASELIB_API TCWinSysTime : public SYSTEMTIME
{
public:
    /// now true: the current local time in the default zone; false: all zero, UTC.
    explicit TCWinSysTime(bool now = false);
    TCWinSysTime(const TCWinSysTime& other);
    /// Fields are the UTC calendar fields of t; with local the value is marked local in the
    /// default zone, so t is read as a local wall-clock count. An out-of-range t leaves it empty.
    TCWinSysTime(long t, bool local);
    /// Fields from tm (milliseconds 0); local marks the default zone.
    TCWinSysTime(const std::tm* tm, bool local);
    TCWinSysTime(const SYSTEMTIME& st, TIME_ZONE_INFORMATION* zone);
    TCWinSysTime& operator=(const TCWinSysTime& other);

    void set(const TCWinSysTime& other);
    void set(const SYSTEMTIME* st, TIME_ZONE_INFORMATION* zone);
    /// False, leaving the value empty, when t has no calendar date.
    bool fromTime_t(long t, bool local);
    /// False, leaving the value empty, when tm holds impossible fields.
    bool fromTime_tm(const std::tm* tm, bool local);

    /// utc false: current local time in the default zone; true: current UTC time.
    void initialize(bool utc);
    void now() { initialize(false); }
    void clear();
    void clearTime();
    bool empty() const { return wYear == 0; }
    bool isLocal() const { return zone_ != nullptr; }
    bool isMidnight() const { return wHour == 0 && wMinute == 0 && wSecond == 0; }
    TIME_ZONE_INFORMATION* zone() const { return zone_; }

    /// The stored fields, unconverted.
    void get(SYSTEMTIME* st) const;
    /// Local fields (a UTC value converted with the default zone); false when not convertible.
    bool getLocal(SYSTEMTIME* st) const;
    /// UTC fields (a local value converted with its own zone); false when not convertible.
    bool getUTC(SYSTEMTIME* st) const;
    TCWinSysTime toLocal() const;
    TCWinSysTime asUTC() const;

    /// local: the local wall-clock count of the local fields; else the UTC time_t. 0 for fields
    /// that name no instant.
    long asTime_t(bool local) const;
    /// Local or UTC fields into tm (tm_isdst -1; day of week and of year not set).
    bool toTime_tm(std::tm* tm, bool local) const;
    /// The UTC FILETIME count; 0 for fields that name no instant.
    std::uint64_t asWinFileTime() const;
    /// Whole seconds between the two UTC instants.
    std::int64_t operator-(const TCWinSysTime& other) const;

    /// Both as local fields, then compareSystemTime.
    int compare(const TCWinSysTime& other) const;
    /// Stored fields against the given ones, as compareSystemTime.
    int compare(const SYSTEMTIME* st) const;
    bool operator==(const TCWinSysTime& o) const { return compare(o) == 0; }
    bool operator>=(const TCWinSysTime& o) const { return compare(o) >= 0; }
    bool operator>(const TCWinSysTime& o) const { return compare(o) > 0; }
    bool operator<=(const TCWinSysTime& o) const { return compare(o) <= 0; }
    bool operator<(const TCWinSysTime& o) const { return compare(o) < 0; }

    /// The value is not later than now (local now for a local value, UTC now for a UTC one).
    bool haseCome() const;
    /// Adds seconds and, when round is non-zero, rounds down to a whole multiple of round
    /// seconds counted from 1601 on the fields as they stand (so a local value with 86400 lands
    /// on local midnight). False, unchanged, for fields that name no instant.
    bool addInterval(int seconds, std::uint64_t round);
    TCWinSysTime addSecs(int seconds) const;
    /// Rounds down to a whole multiple of seconds; 0 leaves the value unchanged.
    bool round(unsigned seconds);
    /// A local value whose hour changes when taken to UTC and back with its zone.
    bool needDLTCorrection() const;
    /// The other value, taken to this value's kind, has the same year, month and day.
    bool isSameDate(const TCWinSysTime& other) const;

    /// "prefix dd/mm/yyyy hh:mm:ss"; withZone adds " GMT+h" (local) or " GMT" (UTC).
    TCString toStr(bool withZone, const char* prefix) const;

private:
    TIME_ZONE_INFORMATION* zone_ = nullptr;
};

/// "prefix dd/mm/yyyy hh:mm:ss" of the fields.
BASELIB_API TCString sysTimeStr(const SYSTEMTIME* st, const char* prefix);
/// The current local date "dd/mm/yyyy", time "hh:mm:ss", or both.
BASELIB_API TCString sysLocalDate();
BASELIB_API TCString sysLocalTime();
BASELIB_API TCString sysLocalDateTime();
/// The current local time.
BASELIB_API TCWinSysTime now();
