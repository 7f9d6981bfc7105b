// File names at the edge to the operating system.
#include "os_names_impl.h"

#include <baselib/text_helpers.h>
#include <baselib/text_utf8.h>

namespace kvo::pkiapi {

// The encoder allocates out, so it is copied and then released with deleteString(). A failed
// conversion looks the same to callers as a null name: both give an empty string.
std::string toOsName(const char* name)
{
    char* out = nullptr;
    if (name == nullptr || utf8_encode(name, &out) != 0 || out == nullptr) {
        return {};
    }
    std::string result(out);
    deleteString(out);
    return result;
}

std::string fromOsName(const std::string& name)
{
    char* out = nullptr;
    if (name.empty() || utf8_decode(name.c_str(), &out) != 0 || out == nullptr) {
        return {};
    }
    std::string result(out);
    deleteString(out);
    return result;
}

} // namespace kvo::pkiapi
