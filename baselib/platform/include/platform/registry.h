// The per-user registry: keys holding named string, 32-bit and binary values, kept in one file of
// the user's own ($XDG_CONFIG_HOME, default ~/.config) that every save replaces whole and atomically.
// Key paths and names are the system's texts (code page 1251) compared without regard to case;
// keys are separated by "\", and a leading "\" is taken as well. Only the current user's root is
// served: the other predefined roots hold nothing and refuse every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvo::platform {

/// A key handle: one of the predefined roots or an open key. Open-key handles are ids of live
/// entries, never 0, never given out twice, and always below the predefined roots.
using RegKey = std::uint32_t;

/// The predefined roots, in their stored numbering.
inline constexpr RegKey kRegClassesRoot = 0x80000000u;
inline constexpr RegKey kRegCurrentUser = 0x80000001u;
inline constexpr RegKey kRegLocalMachine = 0x80000002u;
inline constexpr RegKey kRegUsers = 0x80000003u;
inline constexpr RegKey kRegPerformanceData = 0x80000004u;
inline constexpr RegKey kRegCurrentConfig = 0x80000005u;
inline constexpr RegKey kRegDynData = 0x80000006u;

/// Value types, with the numbers the system's registry gives them.
enum class RegType : std::uint32_t {
    None = 0,
    String = 1,
    Binary = 3,
    Dword = 4,
};

/// Limits of the store: the length of one key name (one step of a path), of a value name, of a
/// value's data, and the depth of a path.
inline constexpr std::size_t kRegMaxKeyName = 255;
inline constexpr std::size_t kRegMaxValueName = 16383;
inline constexpr std::size_t kRegMaxValueSize = 1u << 20;
inline constexpr std::size_t kRegMaxDepth = 512;

/// One value: its type and its bytes (a string without a terminator, a 32-bit value as four
/// little-endian bytes).
struct RegValue
{
    RegType type = RegType::None;
    std::string data;
};

/// The store file of the current user (its folder is made, mode 0700, at the first save).
std::string regStorePath();

// Every call below answers 0 or an error number: ENOENT for a missing key or value, EACCES for a
// root other than the current user's or a write through a key opened for reading, EBADF for a
// handle that is not open, EINVAL for a null or malformed argument (a name holding a control
// character or the one byte code page 1251 leaves unassigned, a name or value over its limit),
// EFBIG for a save that would make the store file longer than its reader takes (64 MiB) and for a
// store file already longer (refused whole: no call reads a part of it, no save replaces it), EISDIR
// or ENOTSUP for a folder or anything else but a regular file in the store's place, and the error of
// the file system when a save fails (the store is then as it was). A null or empty subKey names the
// parent key itself. The store is read once and again only when its file has changed.

/// Opens an existing key under parent (a root or an open key) for reading only or for writing too.
int regOpenKey(RegKey parent, const char* subKey, bool writable, RegKey* out) noexcept;
/// Opens the key, creating it and every missing key above it first; *created (when given) says
/// whether the key was new.
int regCreateKey(RegKey parent, const char* subKey, bool writable, RegKey* out,
                 bool* created = nullptr) noexcept;
/// Closes an open key; closing a predefined root does nothing and succeeds.
int regCloseKey(RegKey key) noexcept;
/// Whether the key exists (false too for any error).
bool regKeyExists(RegKey parent, const char* subKey) noexcept;

/// Reads a value; a null name is the key's default (unnamed) value.
int regQueryValue(RegKey key, const char* name, RegValue* out) noexcept;
/// Writes a value, replacing one of the same name whatever its type. A 32-bit value takes exactly
/// four bytes.
int regSetValue(RegKey key, const char* name, RegType type, const void* data, std::size_t size) noexcept;
/// Removes a value.
int regDeleteValue(RegKey key, const char* name) noexcept;
/// Removes the key under parent with everything below it; the root itself cannot be removed.
int regDeleteKey(RegKey parent, const char* subKey) noexcept;
/// The names of the key's direct sub-keys and of its values, as they were first written.
int regEnumKeys(RegKey key, std::vector<std::string>* names) noexcept;
int regEnumValues(RegKey key, std::vector<std::string>* names) noexcept;

} // namespace kvo::platform
