// Loading shared libraries through dlopen.
#include "platform/module_loader.h"

#include <dlfcn.h>

namespace kvo::platform {

// Wraps the dynamic loader: a handle from loadModule serves moduleSymbol until unloadModule, while
// the other lookups work on what the process has already loaded.
void* loadModule(const char* name, std::string* error)
{
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    void* h = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr && error != nullptr) {
        const char* e = ::dlerror();
        *error = e != nullptr ? e : "";
    }
    return h;
}

void* moduleSymbol(void* module, const char* name) noexcept
{
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    return ::dlsym(module, name);
}

void* loadedSymbol(const char* name) noexcept
{
    // Searches the global scope, so symbols of a library opened with RTLD_LOCAL are not found.
    return name != nullptr ? ::dlsym(RTLD_DEFAULT, name) : nullptr;
}

void unloadModule(void* module) noexcept
{
    if (module != nullptr) {
        ::dlclose(module);
    }
}

std::string moduleFileOfAddress(const void* address)
{
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

} // namespace kvo::platform
