// UTF-8 forms of the system's texts: to and from UTF-16 and the 8-bit code pages, and the
// hexadecimal listing of UTF-16 units. Invalid UTF-8 is rejected, never decoded.
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

/// Code page numbers the conversions accept: 0 or 1251 for code page 1251 (ANSI), 1 or 866 for
/// code page 866 (OEM).
constexpr unsigned kCodePageAnsi = 0;
constexpr unsigned kCodePageOem = 1;

/// Result of utf8_encode_cp for a text with no UTF-8 form (the empty text) or an unknown code page.
constexpr int kUtf8NoText = 22;

extern "C" {

/// A new heap UTF-8 text of the UTF-16 text (a surrogate pair gives one four-byte sequence).
/// Null when memory cannot be had or the text holds a lone surrogate. Free with deleteString.
BASELIB_API char* make_utf8_string(const char16_t* text);
/// A new heap UTF-16 text of the UTF-8 text (a character above U+FFFF gives a surrogate pair).
/// Null when memory cannot be had or the text is not valid UTF-8 (overlong forms, stray or
/// missing continuation bytes, encoded surrogates, values above U+10FFFF). Free with deleteString.
BASELIB_API char16_t* make_unicode_string(const char* utf8);

/// The text in the code page converted to UTF-8. out: the heap result (free with deleteString).
/// Returns 0; kUtf8NoText for an empty or null text or an unknown code page; -1 when memory cannot
/// be had. *out is not touched on failure.
BASELIB_API int utf8_encode_cp(const char* text, char** out, unsigned codePage);
/// The UTF-8 text converted to the code page ('?' for a character it lacks). out: the heap result
/// (free with deleteString), null after a failure. Returns 0, or -1 for invalid UTF-8, an unknown
/// code page or want of memory.
BASELIB_API int utf8_decode_cp(const char* utf8, char** out, unsigned codePage);
/// utf8_encode_cp and utf8_decode_cp with code page 1251.
BASELIB_API int utf8_encode(const char* text, char** out);
BASELIB_API int utf8_decode(const char* utf8, char** out);

} // extern "C"

/// The UTF-16 units of the text (in the code page) as "#%x," each, the last one included; empty
/// for an empty text or an unknown code page.
BASELIB_API TCString utf8_encodeHex(const char* text, unsigned codePage);
/// The reverse of utf8_encodeHex: comma-separated "#hex" units, up to the first part that gives 0,
/// converted to the code page ('?' for a unit it lacks).
BASELIB_API TCString utf8_decodeHex(const char* text, unsigned codePage);
