// Small C helpers of the service library over texts and buffers: hexadecimal bytes, heap copies
// of texts, character replacement and removal, buffer comparison.
#pragma once

#include <baselib/export.h>

extern "C" {

/// Reads pairs of hexadecimal digits from text (white space before each pair is skipped) into out,
/// until n bytes are stored or the text ends. A pair that is not two hexadecimal digits stores the
/// value of its leading digits (0 when there are none); a lone final digit is neither stored nor
/// counted. Returns the number of bytes stored (0 when n <= 0 or text or out is null).
BASELIB_API int hex2bin(unsigned char* out, int n, const char* text);

/// A heap copy of the text (of the empty text when null), freed with deleteString; null when
/// memory cannot be had.
BASELIB_API char* newString(const char* text);
/// Frees a block made by newString or any other heap result of the service library; null allowed.
/// Returns 0.
BASELIB_API int deleteString(void* p);

/// Replaces every from (not NUL) by to in the text; returns the text.
BASELIB_API char* changeChar(char* text, char from, char to);
/// Removes every c (not NUL) from the text; returns the text.
BASELIB_API char* removeChar(char* text, char c);

/// Compares a and b from index *pos up to n. At the first difference stores its index in *pos and
/// returns a[i] - b[i] (signed bytes); 0 when equal (*pos unchanged).
BASELIB_API int memcmp_ex(const char* a, const char* b, int n, int* pos);
/// True when all n bytes at p are 0.
BASELIB_API bool isZeroBuffer(const char* p, int n);

} // extern "C"
