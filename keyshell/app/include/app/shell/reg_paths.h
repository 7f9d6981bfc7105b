// Registry text values of the viewer named by one path: the key path, a dot, the value name
// ("Software\Velmar\keyshell.GUIStyle"). Texts are system texts; every function answers true on
// success. Keys opened here are closed with closeRegKey.
#pragma once

#include <components/registry/TRegistry.h>

#include <baselib/TCString.h>

/// openRegKey flags: open for reading only (creating is then never tried), and create the key
/// when it cannot be opened.
inline constexpr unsigned kRegOpenRead = 0x1;
inline constexpr unsigned kRegOpenCreate = 0x2;

/// Opens subKey under root (for reading only with kRegOpenRead, else for reading and writing),
/// creating it with kRegOpenCreate when it cannot be opened. When creating fails too, the error's
/// text goes out through the service library's message hook. Answers whether a key is open.
bool openRegKey(HKEY root, const char* subKey, HKEY* keyOut, unsigned flags);
void closeRegKey(HKEY key);
/// Reads a string value into buffer of size bytes. A value that is missing, not a string or does
/// not fit copies defaultText (when given; at most size - 1 characters and a terminator) and
/// answers false.
bool readRegString(HKEY key, const char* valueName, char* buffer, int size, const char* defaultText);
bool writeRegString(HKEY key, const char* valueName, const char* text);
/// Splits path at its last "." into key path and value name (both non-empty) and opens the key
/// under root (null: HKEY_CURRENT_USER) as openRegKey does.
bool openRegPath(HKEY root, const char* path, TCString* valueNameOut, HKEY* keyOut, unsigned flags);
/// Writes the text, creating the key when it is missing.
bool writeRegPathString(const char* path, const char* text, HKEY root = 0);
/// Reads the text as readRegString does; when the key cannot be opened, false with the buffer
/// untouched.
bool readRegPathString(const char* path, char* buffer, int size, const char* defaultText, HKEY root = 0);
