// Loading shared libraries through dlopen.
#include "platform/module_loader.h"

#include <dlfcn.h>

namespace kvo::platform {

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
