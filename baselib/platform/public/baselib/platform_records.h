// Plain records the operating-system stand-ins fill and the service library's public headers
// show: a time zone and the fixed part of a module's version record. They hold data only, so a
// client of the installed headers needs nothing of the stand-ins themselves.
#pragma once

#include <cstdint>

namespace kvo::platform {

/// Offsets in minutes as UTC = local + bias (so a zone east of Greenwich has a negative bias).
struct TimeZoneInfo
{
    std::int32_t bias = 0;
    char standardName[32] = {};
    std::int32_t standardBias = 0;
    char daylightName[32] = {};
    std::int32_t daylightBias = 0;
};

/// The fixed part of a version record, in the order of the Windows fixed file information.
struct FixedVersionInfo
{
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};
static_assert(sizeof(FixedVersionInfo) == 52, "fixed version information is 13 words");

} // namespace kvo::platform
