// Containers of secrets: a standard allocator whose blocks are wiped before they go back to the
// heap, and the UTF-16 text of a password kept in such a container.
#pragma once

#include <pfxlib/export.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace tev {

/// Overwrites n bytes at p (in/out; may be null when n is 0) with zeros in a way the compiler keeps.
PFXLIB_API void tevWipe(void* p, std::size_t n) noexcept;

/// The standard allocator, but every block is wiped before it is released: a container of secrets
/// leaves nothing of them behind in freed memory, neither when it goes nor when it moves to a
/// larger block as it grows.
template <class T> class TvWipingAllocator
{
public:
    using value_type = T;

    TvWipingAllocator() noexcept = default;
    template <class U> TvWipingAllocator(const TvWipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        tevWipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }

    template <class U> bool operator==(const TvWipingAllocator<U>&) const noexcept { return true; }
};

/// A password's UTF-16 units. A vector, not a string: a string keeps short texts inside itself,
/// where its allocator never sees them to wipe.
using TvSecretWideText = std::vector<char16_t, TvWipingAllocator<char16_t>>;

} // namespace tev
