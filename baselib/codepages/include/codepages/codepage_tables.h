// Code-page and case tables of the service library's 8-bit texts: code page 1251 (the ANSI
// code page of every text), code page 866 (the OEM code page) and the case maps of code page 1251.
#pragma once

#include <cstdint>

namespace kvo::text {

/// Unicode (UTF-16 unit) of the bytes 0x80..0xFF of code page 1251; 0 marks the one unassigned byte.
extern const char16_t kCp1251High[128];
/// Unicode (UTF-16 unit) of the bytes 0x80..0xFF of code page 866; every byte is assigned.
extern const char16_t kCp866High[128];
/// Lower-case and upper-case forms of every code page 1251 byte (Unicode simple case rules).
extern const std::uint8_t kCp1251Lower[256];
extern const std::uint8_t kCp1251Upper[256];

} // namespace kvo::text
