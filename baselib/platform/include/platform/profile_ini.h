// Private-profile ini files read with the Windows rules: section and key names ignore case,
// ';' starts a comment line, a value in matching quotes loses them, values are cut to the buffer
// (and end at a NUL byte, so the count returned is always the length of the text delivered).
#pragma once

#include <cstddef>

namespace kvo::platform {

/// The longest ini file read; a longer one, or anything but a regular file, reads as missing and is
/// never written over.
inline constexpr std::size_t kProfileMaxFile = 4u << 20;

/// Reads the value of key in section (the empty name is the section "[]") from the file into
/// buf of size bytes (at most size - 1 characters and a NUL). The default is copied when the
/// file, section or key is missing. Returns the number of characters copied.
std::size_t readProfileString(const char* section, const char* key, const char* def, char* buf,
                              std::size_t size, const char* fileName) noexcept;

/// Whether the section holds at least one key (any line other than a comment before the next
/// section header).
bool profileSectionHasKeys(const char* section, const char* fileName) noexcept;

/// Sets key in section to value: the key's line is replaced where it stands, a new key goes after
/// the section's last line, a new section at the end of the file. The file keeps its line ends
/// ("\r\n" for a new file, as ini files are exchanged with Windows). The whole file is saved at once
/// (a failed write leaves the old file; through a symbolic link the file it leads to is changed and
/// the link stays), and the read, change and save hold the folder's save lock, so writers of one
/// file in several threads or processes lose none of their keys. False when an argument is null, the
/// file cannot be read or written, or a link leads nowhere. Under the lock, the temporary copies of
/// the file that saves killed part way left beside it are deleted (SaveLock::removeLeftovers).
bool writeProfileString(const char* section, const char* key, const char* value,
                        const char* fileName) noexcept;

/// Reads a structure stored by writeProfileStruct: exactly size bytes as two hexadecimal digits
/// each (either case), then the byte sum of the bytes modulo 256 as two more. False, with buf
/// left as it was, when the key is missing, the length differs or the sum does not match.
bool readProfileStruct(const char* section, const char* key, void* buf, std::size_t size,
                       const char* fileName) noexcept;
/// Stores size bytes as upper-case hexadecimal followed by their byte sum modulo 256.
bool writeProfileStruct(const char* section, const char* key, const void* buf, std::size_t size,
                        const char* fileName) noexcept;

/// Whether the file exists and is a regular file.
bool fileExists(const char* fileName) noexcept;

} // namespace kvo::platform
