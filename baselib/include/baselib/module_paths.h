// Module paths and libraries loaded beside a module. A module is named by its loader handle (null for
// the main program); a library named "X.dll" is looked for as "libX.so" and then "X.so".
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

extern "C" {

/// The module's folder with a trailing '/' in buf (capacity size); the empty text when the module's
/// name cannot be had or does not fit; "/" when it has no folder.
BASELIB_API void getModulePath(void* module, char* buf, int size);
/// Loads the library `name` from the module's folder, else through the loader's own search (after a debug
/// text with the first failure's reason). The loader handle, or null.
BASELIB_API void* loadLibraryEx(void* module, const char* name);

} // extern "C"

/// The module's folder joined with name.
BASELIB_API TCString getModulePathFileName(const char* name, void* module);
/// The module's file name with its extension changed to ext (ext carries its dot).
BASELIB_API TCString getModulePathExtFileName(const char* ext, void* module);
