// Module paths and libraries loaded beside a module.
#include <baselib/module_paths.h>

#include "files_impl.h"
#include "journal_impl.h"

#include <baselib/path_texts.h>

#include <platform/module_loader.h>
#include <platform/process_info.h>

#include <cstring>
#include <string>
#include <vector>

using namespace baselib_files;

namespace {

// The result keeps its trailing separator, so callers append a name directly: "/opt/app/libx.so"
// gives "/opt/app/". An unknown module path gives an empty text.
std::string moduleFolder(void* module)
{
    const std::string file = fromOsName(kvo::platform::moduleHandlePath(module));
    if (file.empty()) {
        return {};
    }
    const auto slash = file.find_last_of("/\\");
    return slash == std::string::npos ? std::string("/") : file.substr(0, slash + 1);
}

// The file names a library may have here: "X.dll" becomes "libX.so" and "X.so"; others stay.
std::vector<std::string> candidateNames(const std::string& name)
{
    const size_t n = name.size();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The extension matches in any letter case, and at least one character must precede it, so
    // ".dll" alone stays as it is. "bin/Crypt.DLL" gives "bin/libCrypt.so", then "bin/Crypt.so";
    // loadLibraryEx tries them in that order.
    if (n > 4 && name[n - 4] == '.' && lower(name[n - 3]) == 'd' && lower(name[n - 2]) == 'l' &&
        lower(name[n - 1]) == 'l') {
        const std::string stem = name.substr(0, n - 4);
        const auto slash = stem.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
        return {folder + "lib" + base + ".so", folder + base + ".so"};
    }
    return {name};
}

} // namespace

extern "C" {

void getModulePath(void* module, char* buf, int size)
{
    if (buf == nullptr || size <= 0) {
        return;
    }
    const std::string folder = moduleFolder(module);
    // The folder is never cut short: "/opt/app/" needs a size of 10, and a smaller buffer receives
    // an empty string.
    if (folder.size() + 1 > static_cast<size_t>(size)) {
        buf[0] = '\0';
        return;
    }
    std::memcpy(buf, folder.c_str(), folder.size() + 1);
}

// Tries each candidate name in the module's folder first, then the same names without that folder,
// which leaves the search to the system loader. Null means both passes failed.
void* loadLibraryEx(void* module, const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    const std::string folder = moduleFolder(module);
    const auto names = candidateNames(name);
    std::string firstError;
    std::string firstPath;
    for (const auto& n : names) {
        const std::string path = folder + n;
        std::string error;
        if (void* h = kvo::platform::loadModule(osName(path.c_str()).c_str(), &error)) {
            return h;
        }
        // Only the first candidate's failure is kept for the report.
        if (firstPath.empty()) {
            firstPath = path;
            firstError = fromOsName(error);
        }
    }
    std::string text = "Загрузка библиотеки " + firstPath + ".\n " + firstError;
    if (text.size() > 511) {
        text.resize(511);
    }
    // Sent before the second pass, so the text is passed on even when that pass then finds the
    // library.
    kvo::journal::debuggerText(text);
    for (const auto& n : names) {
        if (void* h = kvo::platform::loadModule(osName(n.c_str()).c_str(), nullptr)) {
            return h;
        }
    }
    return nullptr;
}

} // extern "C"

TCString getModulePathFileName(const char* name, void* module)
{
    return makePathName(TCString(moduleFolder(module).c_str()), TCString(name != nullptr ? name : ""));
}

// Starts from the module's full file path, not from moduleFolder, because the module's own name is
// to carry the new extension. A null ext is passed on as an empty text.
TCString getModulePathExtFileName(const char* ext, void* module)
{
    const std::string file = fromOsName(kvo::platform::moduleHandlePath(module));
    return changeFileExt(TCString(file.c_str()), TCString(ext != nullptr ? ext : ""));
}
