// Code page 1251 table of the library's text conversions.
#pragma once

namespace tev {

/// Unicode (UTF-16 unit) of the bytes 0x80..0xFF of code page 1251.
extern const char16_t kCp1251High[128];

} // namespace tev
