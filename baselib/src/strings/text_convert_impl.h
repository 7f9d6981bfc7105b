// Conversions between the system's 8-bit code pages, UTF-16 and UTF-8, shared by the string
// class and the C conversion functions.
#pragma once

#include <codepages/codepage_tables.h>

#include <cstddef>
#include <cstdint>

namespace kvo::text {

enum class CodePage { Cp1251, Cp866 };

/// The code page named by a number: 0 or 1251 (ANSI), 1 or 866 (OEM). False for any other.
bool codePageFromNumber(unsigned number, CodePage& cp);

/// Unicode of a byte; U+FFFD for the unassigned byte of code page 1251.
char16_t byteToUnicode(std::uint8_t b, CodePage cp);
/// The byte of a Unicode scalar value, or -1 when the code page has no such character.
int unicodeToByte(char32_t u, CodePage cp);

/// Byte of code page `to` for each byte of code page `from` ('?' where it has none); src and dst
/// may be the same buffer.
/// 256-byte map from code page `from` to code page `to`.
const std::uint8_t* recodeMap(CodePage from, CodePage to);
void recode(const char* src, char* dst, std::size_t n, CodePage from, CodePage to);

inline std::uint8_t lowerByte(char c)
{
    return kCp1251Lower[static_cast<std::uint8_t>(c)];
}
inline std::uint8_t upperByte(char c)
{
    return kCp1251Upper[static_cast<std::uint8_t>(c)];
}

/// Case-insensitive comparison of two texts of code page 1251: -1, 0 or 1.
int compareFolded(const char* a, const char* b);

/// Size of the UTF-8 form of n bytes of the code page.
std::size_t utf8EncodedSize(const char* src, std::size_t n, CodePage cp);
/// Writes the UTF-8 form (utf8EncodedSize bytes, no NUL) of n bytes of the code page.
void utf8EncodeTo(const char* src, std::size_t n, CodePage cp, char* dst);
/// Decodes n bytes of UTF-8 into the code page ('?' for characters it lacks) at dst, which has
/// room for n bytes; stores the count. False, with nothing promised at dst, when the input is not
/// valid UTF-8 (overlong forms, stray or missing continuation bytes, surrogates, values above
/// U+10FFFF).
bool utf8DecodeTo(const char* src, std::size_t n, CodePage cp, char* dst, std::size_t* outLen);

/// Writes the UTF-8 form of the scalar value u (at most U+10FFFF) at out, which has room for 4
/// bytes; returns its length.
std::size_t utf8Put(char32_t u, std::uint8_t* out);

/// Reads one UTF-8 sequence at s (n bytes available). Returns its length and the scalar value in
/// *u, or 0 for an invalid or cut sequence.
std::size_t utf8Next(const std::uint8_t* s, std::size_t n, char32_t* u);

} // namespace kvo::text
