// Large anonymous memory regions taken straight from the system, for allocators that keep their
// own blocks for the life of the process.
#pragma once

#include <cstddef>

namespace kvo::platform {

/// Maps `bytes` of zeroed, private, read-write memory. With `align` not 0 (a power of two) the
/// region starts on a multiple of it and the system is asked to back it with huge pages where it
/// allows them on request. Returns null when the system has no room.
void* mapRegion(std::size_t bytes, std::size_t align) noexcept;

} // namespace kvo::platform
