// Loading a plug-in module of pkiapi by its configured file name: "X.dll" names map to this
// platform's, and relative names are looked for only in trusted folders.
#include "plugin_loader_impl.h"

#include <platform/module_loader.h>
#include <platform/process_info.h>

#include <vector>

namespace kvo::pkiapi {
namespace {

// The folder (with its trailing '/') of a file name; empty when there is none.
std::string folderOf(const std::string& file)
{
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The file names a module may have here: "X.dll" becomes "libX.so" and "X.so", others stay. A
// folder written with backslashes (an ini file from Windows) keeps its place.
std::vector<std::string> candidateNames(std::string name)
{
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    const std::size_t n = name.size();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (n > 4 && name[n - 4] == '.' && lower(name[n - 3]) == 'd' && lower(name[n - 2]) == 'l' &&
        lower(name[n - 1]) == 'l') {
        const std::string stem = name.substr(0, n - 4);
        const std::string folder = folderOf(stem);
        const std::string base = stem.substr(folder.size());
        return {folder + "lib" + base + ".so", folder + base + ".so"};
    }
    return {name};
}

void* tryLoad(const std::vector<std::string>& names, const std::string& folder)
{
    for (const auto& n : names) {
        if (void* h = kvo::platform::loadModule((folder + n).c_str(), nullptr)) {
            return h;
        }
    }
    return nullptr;
}

} // namespace

// Loads the module: an absolute name as given; a plain name through the loader's search (which
// never looks in the current folder); then from this library's folder and the main program's. A
// relative name with a folder is taken only under those two folders, never under the current one.
void* loadPlugin(const std::string& osName)
{
    const auto names = candidateNames(osName);
    if (names.empty() || names[0].empty()) {
        return nullptr;
    }
    if (names[0][0] == '/') {
        return tryLoad(names, std::string());
    }
    if (names[0].find('/') == std::string::npos) {
        if (void* h = tryLoad(names, std::string())) {
            return h;
        }
    }
    const std::string folders[] = {
        folderOf(kvo::platform::moduleFileOfAddress(reinterpret_cast<const void*>(&loadPlugin))),
        folderOf(kvo::platform::mainProgramPath()),
    };
    for (const auto& folder : folders) {
        if (!folder.empty()) {
            if (void* h = tryLoad(names, folder)) {
                return h;
            }
        }
    }
    return nullptr;
}

} // namespace kvo::pkiapi
