// Storage of the XML tree's elements and attributes: a parse makes and a tree's end frees them by
// the hundred thousand, so they come from fixed-size slots kept for reuse instead of the general
// heap. Under the address sanitizer the general heap serves, so its checks still see every object.
#pragma once

#include <cstddef>

namespace kvo::xml {

/// Storage for one object of `size` bytes (any size; only small ones come from slots).
void* poolAllocate(std::size_t size);
/// Gives back what poolAllocate(size) gave.
void poolRelease(void* p, std::size_t size) noexcept;

} // namespace kvo::xml
