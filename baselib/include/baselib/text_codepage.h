// Code-page and case conversion of the system's texts: code page 1251 (ANSI), code page 866
// (OEM) and UTF-16, with the system's own tables; case rules are those of code page 1251.
#pragma once

#include <baselib/export.h>

extern "C" {

/// Code page 1251 to code page 866 ('?' where 866 has no character); src and dst may be the same
/// buffer, which must hold the text. Returns dst (null when either is null).
BASELIB_API char* toOem(const char* src, char* dst);
/// Code page 866 to code page 1251, as toOem.
BASELIB_API char* toAnsi(const char* src, char* dst);
/// Comparison ignoring case: -1, 0 or 1. fromOem: both texts are code page 866 and compare as
/// their code page 1251 forms. Null compares as the empty text.
BASELIB_API int rStrICmp(const char* a, const char* b, bool fromOem);
/// Case conversion in place; returns the text.
BASELIB_API char* strLower(char* text);
BASELIB_API char* strUpper(char* text);
/// UTF-16 to code page 1251 ('?' for a unit it lacks, surrogates included) into out of n bytes:
/// at most n - 1 bytes, one per unit, and a NUL. Returns out.
BASELIB_API char* wc2ch(const char16_t* w, char* out, int n);
/// Code page 1251 to UTF-16 into out of n units: at most n - 1 units, one per byte, and a NUL.
/// Returns out.
BASELIB_API char16_t* ch2wc(const char* text, char16_t* out, int n);

} // extern "C"
