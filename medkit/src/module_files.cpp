// Finding and loading PKCS#11 module files.
#include "module_files_impl.h"

#include <platform/module_loader.h>
#include <platform/profile_ini.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tev::scm {
namespace {

// Finds which module file is configured for a media type and loads a module file by name. The two
// public functions do not call each other: configuredModuleFile only yields a name, empty when
// there is no configuration file, and openModuleFile turns a name into a loader handle. The
// helpers choose the configuration file from the environment, adapt Windows file names and locate
// the folder of this library.
std::string configFile()
{
    const char* named = std::getenv("MEDKIT_CONF");
    if (named != nullptr && named[0] != '\0') {
        return named;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative folder here or in HOME is passed over, so the working folder does not affect
    // these two choices.
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/medkit.conf";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/medkit.conf";
    }
    return {};
}

// The names a module may have here: "X.dll" becomes "libX.so" and "X.so"; others stay.
std::vector<std::string> candidateNames(const std::string& name)
{
    const std::size_t n = name.size();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The length test keeps the index from wrapping and the stem from being empty: ".dll" alone
    // stays as it is.
    if (n > 4 && name[n - 4] == '.' && lower(name[n - 3]) == 'd' && lower(name[n - 2]) == 'l' &&
        lower(name[n - 1]) == 'l') {
        const std::string stem = name.substr(0, n - 4);
        return {"lib" + stem + ".so", stem + ".so"};
    }
    return {name};
}

std::string ownFolder()
{
    // The address of a static object here identifies the library holding this code, not the host
    // program.
    static const int anchor = 0;
    const std::string self = kvo::platform::moduleFileOfAddress(&anchor);
    const auto slash = self.find_last_of('/');
    // The trailing slash is kept because file names are appended directly.
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

} // namespace

std::string configuredModuleFile(std::uint32_t mediaType)
{
    const std::string file = configFile();
    if (file.empty() || !kvo::platform::fileExists(file.c_str())) {
        return {};
    }
    char value[4096];
    // The key is the decimal number, so media type 17 is looked up as "17".
    const std::string key = std::to_string(mediaType);
    kvo::platform::readProfileString("modules", key.c_str(), "", value, sizeof value, file.c_str());
    return value;
}

void* openModuleFile(const std::string& file)
{
    if (file.empty()) {
        return nullptr;
    }
    if (file.find('/') != std::string::npos) {
        return file[0] == '/' ? kvo::platform::loadModule(file.c_str(), nullptr) : nullptr;
    }
    const auto names = candidateNames(file);
    const std::string folder = ownFolder();
    if (!folder.empty()) {
        // Both names are tried beside the library before the loader searches, so a local "X.so"
        // wins over a "libX.so" elsewhere.
        for (const auto& n : names) {
            if (void* h = kvo::platform::loadModule((folder + n).c_str(), nullptr)) {
                return h;
            }
        }
    }
    for (const auto& n : names) {
        if (void* h = kvo::platform::loadModule(n.c_str(), nullptr)) {
            return h;
        }
    }
    return nullptr;
}

} // namespace tev::scm
