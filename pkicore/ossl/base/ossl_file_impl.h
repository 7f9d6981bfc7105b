// Internals of the core's stream functions that the object classes share: the file-system form of
// a path.
#pragma once

#include <string>

namespace kvo::ossl {

/// A code page 1251 path as the file system takes it; empty for an empty or unconvertible path.
std::string osPath(const char* path);

} // namespace kvo::ossl
