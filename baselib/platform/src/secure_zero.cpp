// Wiping of secrets in a form the optimiser keeps.
#include "platform/secure_zero.h"

#include <cstring>

namespace kvo::platform {

void secureZero(void* p, std::size_t len) noexcept
{
    if (p == nullptr || len == 0) {
        return;
    }
    explicit_bzero(p, len);
}

} // namespace kvo::platform
