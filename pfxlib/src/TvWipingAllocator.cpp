// Wiping of the blocks that containers of secrets release.
#include <pfxlib/TvWipingAllocator.h>

#include <platform/secure_zero.h>

namespace tev {

void tevWipe(void* p, std::size_t n) noexcept
{
    kvo::platform::secureZero(p, n);
}

} // namespace tev
