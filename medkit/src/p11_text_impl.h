// Texts crossing the PKCS#11 boundary: the blank-padded UTF-8 fields of slot and token
// information into the system's code page 1251, and code page 1251 file names into UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace tev::scm {

/// Copies a fixed-length PKCS#11 text into out (outSize bytes with the NUL): trailing blanks and
/// NULs are cut, valid UTF-8 becomes code page 1251 ('?' for a character it lacks), bytes that
/// are not UTF-8 are kept as they stand (tokens written by older programs hold 8-bit texts).
void copyP11Text(const unsigned char* field, std::size_t fieldSize, char* out, std::size_t outSize) noexcept;

/// A code page 1251 text as UTF-8.
std::string cp1251ToUtf8(const char* text);

/// n UTF-16 code units as code page 1251 ('?' for a character it lacks, and for surrogates).
std::string utf16ToCp1251(const char16_t* text, std::size_t n);

} // namespace tev::scm
