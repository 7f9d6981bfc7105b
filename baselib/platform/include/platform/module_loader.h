// Loading a shared library by path or name (the loader's search) for the file layer.
#pragma once

#include <string>

namespace kvo::platform {

/// Loads a shared library; the loader handle, or null with the loader's text (UTF-8) in *error.
void* loadModule(const char* name, std::string* error);

} // namespace kvo::platform
