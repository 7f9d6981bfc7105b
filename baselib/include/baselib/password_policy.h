// The process-wide password policy (minimum and maximum length, default password) and the
// quality test that rejects weak passwords.
#pragma once

#include <baselib/export.h>

#include <cstddef>

/// Environment variable that sets the default password at start (its first 8 characters);
/// without it the default password is kDefaultPasswordValue.
constexpr const char* kDefaultPasswordSetting = "KVO_DEFAULT_PASSWORD";
constexpr const char* kDefaultPasswordValue = "90516073";
/// Longest default password kept.
constexpr std::size_t kDefaultPasswordMax = 8;

/// Quality test modes: none, character classes; any other value is the length-and-repetition rule.
constexpr int kPasswordTestNone = 0;
constexpr int kPasswordTestRepetition = 1;
constexpr int kPasswordTestClasses = 2;

/// Sets both copies of the minimum length to len (name is not used); true.
BASELIB_API bool registerMinPassordLengs(int len, const char* name);
/// The first copy of the minimum length (1 until a setter is called); name is not used.
BASELIB_API int getMinPasswordLengs(const char* name);
/// Sets both minimum copies and the maximum; a non-null defaultPassword's first 8 characters
/// replace the default password.
BASELIB_API void setPassMinMax(int min, int max, const char* defaultPassword);
/// out min: the second minimum copy (6 until a setter is called); out max: the maximum (64).
/// Returns the default password (the library's storage, valid until the next setPassMinMax).
BASELIB_API const char* getPassMinMax(int& min, int& max);
/// Copies src into dst, which holds dstSize bytes: at most dstSize - 1 characters and a NUL
/// (nothing when dstSize is 0; a null src gives the empty text). Returns dst.
BASELIB_API char* checkPasswLen8(const char* src, char* dst, std::size_t dstSize);
/// Sets the quality test mode; returns it.
BASELIB_API int setTestPassword(int mode);
/// 0 when pwd is acceptable under the current mode, 1 when it is weak. Under the class rule a
/// password must hold characters of at least 3 of: capitals, small letters, digits, punctuation.
/// Under the repetition rule it is weak when shorter than minLen, when a third of its length
/// reaches the number of distinct characters, when one character fills more than half of it, or
/// when its first half, its second half or the whole of it is a run of neighbouring character
/// codes. Not constant time: the test looks at the characters to judge them.
BASELIB_API int testPassword(const char* pwd, int minLen);
