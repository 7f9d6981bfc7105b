// Private-profile ini files read with the Windows rules: section and key names ignore case,
// ';' starts a comment line, a value in matching quotes loses them, values are cut to the buffer.
#pragma once

#include <cstddef>

namespace kvo::platform {

/// Reads the value of key in section (the empty name is the section "[]") from the file into
/// buf of size bytes (at most size - 1 characters and a NUL). The default is copied when the
/// file, section or key is missing. Returns the number of characters copied.
std::size_t readProfileString(const char* section, const char* key, const char* def, char* buf,
                              std::size_t size, const char* fileName) noexcept;

/// Whether the file exists and is a regular file.
bool fileExists(const char* fileName) noexcept;

} // namespace kvo::platform
