// Module file names through dladdr (or /proc/self/exe for the program) and loading through dlopen.
#include "platform/module_path.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace kvo::platform {

// Finds the file behind an address, or the program's own file for null, and loads libraries by
// name with an optional error text.
std::string moduleFileName(const void* address)
{
    if (address == nullptr) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        // readlink adds no terminator, so the string is built from the returned length.
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string name = info.dli_fname;
    if (!name.empty() && name[0] != '/') {
        char buf[PATH_MAX];
        // Relative names are resolved against the current folder; when that fails, the loader's
        // name is returned unchanged.
        if (::realpath(name.c_str(), buf) != nullptr) {
            name = buf;
        }
    }
    return name;
}

void* loadModule(const char* name, std::string* error)
{
    void* h = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr && error != nullptr) {
        const char* e = ::dlerror();
        *error = e != nullptr ? e : "";
    }
    return h;
}

} // namespace kvo::platform
