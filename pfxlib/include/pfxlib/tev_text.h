// Text helpers of the PKCS#12 library: 8-bit and UTF-16 conversions, time texts and printf-style
// formatting into strings. The ANSI code page of the system's texts is 1251.
#pragma once

#include <pfxlib/export.h>

#include <cstdarg>
#include <cstdint>
#include <string>

namespace tev {

/// Code pages the conversions know.
constexpr unsigned kTevCodePageAnsi = 1251;
constexpr unsigned kTevCodePageUtf8 = 65001;

/// 8-bit text in the code page to UTF-16; a null text gives an empty string. Invalid UTF-8 gives
/// U+FFFD; an unknown code page is taken as the ANSI code page.
PFXLIB_API std::u16string tevToWide(unsigned codePage, const char* text);
PFXLIB_API std::u16string tevToWide(unsigned codePage, const std::string& text);
/// UTF-16 text (n units) to 8-bit text in the code page; characters the code page lacks become '?'.
PFXLIB_API std::string tevFromWide(const char16_t* text, std::size_t n, unsigned codePage);
PFXLIB_API std::string tevFromWide(const std::u16string& text, unsigned codePage);

PFXLIB_API std::u16string tevAnsiToWide(const std::string& text);
PFXLIB_API std::string tevWideToAnsi(const std::u16string& text);
PFXLIB_API std::u16string tevUtf8ToWide(const std::string& text);
PFXLIB_API std::string tevWideToUtf8(const std::u16string& text);
/// ANSI to UTF-8 and back, through UTF-16.
PFXLIB_API std::string tevAnsiToUtf8(const std::string& text);
PFXLIB_API std::string tevUtf8ToAnsi(const std::string& text);

/// Local time of t (seconds since 1970) as "%c" text; all bits set, a failed conversion or an empty
/// result give "<Недопустимое значение времени>".
PFXLIB_API std::string tevTimeText(std::int64_t t);

/// A new string filled from the format.
PFXLIB_API std::string string_sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Appends the formatted text to s (in/out). The string grows 1 KiB at a time; past 32 KiB of
/// text std::runtime_error "string_vsprintf: buffer size exceeded 32K limit." is thrown.
PFXLIB_API void string_vsprintf(std::string& s, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

} // namespace tev
