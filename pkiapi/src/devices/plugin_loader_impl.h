// Loading a plug-in module of pkiapi (device plug-ins, the database module) by file name.
#pragma once

#include <string>

namespace kvo::pkiapi {

/// Loads the module osName (UTF-8): an absolute name as given; a plain name through the loader's
/// search, then from this library's folder and the main program's; a relative name with a folder
/// only under those two folders. "X.dll" is tried as "libX.so" and "X.so". The loader handle, or
/// null.
void* loadPlugin(const std::string& osName);

} // namespace kvo::pkiapi
