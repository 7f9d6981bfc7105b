// Where a loaded module lives, and loading a shared library by path.
#pragma once

#include <string>

namespace kvo::platform {

/// The full file name (UTF-8) of the loaded module containing `address`; empty when unknown.
/// A null address names the main program.
std::string moduleFileName(const void* address);

/// Loads a shared library by name or path; the handle, or null with the loader's text in *error.
void* loadModule(const char* name, std::string* error);

} // namespace kvo::platform
