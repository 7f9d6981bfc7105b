// Number, size and period texts: values split into groups of thousands, and periods in days,
// hours, minutes and seconds.
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

#include <cstdint>

/// n in groups of thousands: the leading group plain and followed by one blank, every later group
/// as a blank and three digits ("1  234 567", "5 ").
BASELIB_API TCString getNumberText(unsigned n);
/// n / unit in groups of thousands: "1 002 003"; unit 0 counts as 1.
BASELIB_API TCString getFileSizeText(unsigned n, unsigned unit);
/// The period as days " дн.", hours " ч." and minutes " мин." (each only when not zero) and the
/// seconds " cек." (always): "1 дн.1 ч.1 мин.1 cек.".
BASELIB_API TCString getPeriodText(std::int64_t seconds);
