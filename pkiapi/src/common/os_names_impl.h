// File names at the edge to the operating system: the system's texts are code page 1251, the
// file system's names UTF-8.
#pragma once

#include <string>

namespace kvo::pkiapi {

/// The UTF-8 form of a code page 1251 name; empty for a null or empty name.
std::string toOsName(const char* name);
/// The code page 1251 form of a UTF-8 name ('?' where the code page lacks a character); empty when
/// the name is not valid UTF-8.
std::string fromOsName(const std::string& name);

} // namespace kvo::pkiapi
