// Texts at the edge of the system: printf into a new text, and system texts (code page 1251) as
// files, terminals and the file system take them (UTF-8), and back.
#pragma once

#include <cstdarg>
#include <string>

namespace kvo::text {

/// printf into a new text.
std::string vformat(const char* fmt, va_list args);

/// The text written to files and terminals: code page 1251 turned into UTF-8.
std::string toOutputText(const std::string& text);
/// A system text naming a file, as the file system takes it (UTF-8), and back.
std::string toFileName(const std::string& text);
std::string fromFileName(const std::string& name);

} // namespace kvo::text
