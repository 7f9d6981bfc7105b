// Loading a shared library by path or name (the loader's search), finding its exports and
// letting it go, for the file layer and the token-access library's PKCS#11 modules.
#pragma once

#include <string>

namespace kvo::platform {

/// Loads a shared library; the loader handle, or null with the loader's text (UTF-8) in *error.
void* loadModule(const char* name, std::string* error);

/// The address of an exported symbol of a loaded library, or null when it has none.
void* moduleSymbol(void* module, const char* name) noexcept;

/// The address of a symbol exported by the program or a library already loaded into the process's
/// global scope (those it links), or null. Loads nothing.
void* loadedSymbol(const char* name) noexcept;

/// Lets go of one load of a library (the loader unloads it after its last load).
void unloadModule(void* module) noexcept;

/// The file name (UTF-8) of the loaded library or program holding the address; empty when unknown.
std::string moduleFileOfAddress(const void* address);

} // namespace kvo::platform
