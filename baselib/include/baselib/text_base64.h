// Base64 of byte buffers: the standard alphabet with "=" padding and no line breaks.
#pragma once

#include <baselib/export.h>

extern "C" {

/// Encodes n bytes. in/out *outLen: the room at out; it must hold base64_Size(n) characters and a
/// NUL, else the room needed (NUL included) is stored in *outLen and -1 returned. On success
/// writes the text and a NUL, stores the number of characters in *outLen and returns 0.
BASELIB_API int base64_encode(const unsigned char* data, unsigned n, char* out, unsigned* outLen);
/// Decodes textLen characters, skipping every character outside the alphabet and the pad.
/// in/out *outLen: the room at out, then the bytes written. Returns 0; -1 when the room would be
/// exceeded; -2 when the text ends inside a group of four symbols or a pad stands where no pad
/// may (first or second symbol of a group, or before a symbol). *outLen is only valid after 0.
BASELIB_API int base64_decode(const char* text, unsigned textLen, unsigned char* out, unsigned* outLen);
/// (n + 2) / 3 x 4: the encoded length of n bytes without the NUL; 0 for a negative n, -1 when the
/// length does not fit an int (n above 1,610,612,733).
BASELIB_API int base64_Size(int n);

} // extern "C"
