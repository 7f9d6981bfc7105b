// Anonymous regions through mmap; aligned ones are trimmed to their boundary.
#include "platform/memory_regions.h"

#include <cstdint>

#include <sys/mman.h>

namespace kvo::platform {

// Maps align bytes more than asked, then unmaps the slack on both sides of the first aligned
// address; a zero align skips the trimming.
void* mapRegion(std::size_t bytes, std::size_t align) noexcept
{
    void* m = ::mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        return nullptr;
    }
    auto* base = static_cast<unsigned char*>(m);
    if (align != 0) {
        const auto addr = reinterpret_cast<std::uintptr_t>(base);
        // An address 0x1000 past a 0x200000 boundary gives lead 0x1FF000; an aligned one gives 0
        // through the outer modulo.
        const std::size_t lead = (align - addr % align) % align;
        if (lead != 0) {
            ::munmap(base, lead);
        }
        if (align - lead != 0) {
            ::munmap(base + lead + bytes, align - lead);
        }
        base += lead;
        ::madvise(base, bytes, MADV_HUGEPAGE);
    }
    return base;
}

} // namespace kvo::platform
