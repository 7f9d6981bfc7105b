// Where a token family's PKCS#11 module is found: the row of the user's medkit.conf, else the
// table's file name by the loader rule (beside this library, then the loader's own search).
#pragma once

#include <cstdint>
#include <string>

namespace tev::scm {

/// The module file set for a family in section "modules" of medkit.conf (named by $MEDKIT_CONF,
/// else $XDG_CONFIG_HOME/medkit.conf, else ~/.config/medkit.conf); empty when unset.
std::string configuredModuleFile(std::uint32_t mediaType);

/// Loads a module file (UTF-8): an absolute path as it stands; a bare file name beside this
/// library, then through the loader's search ("X.dll" is looked for as "libX.so" and "X.so").
/// A relative path with a folder is refused, so the working folder never decides which code
/// runs. The loader handle, or null.
void* openModuleFile(const std::string& file);

} // namespace tev::scm
