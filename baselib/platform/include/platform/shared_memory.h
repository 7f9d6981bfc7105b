// Named blocks of memory shared between threads and processes (shm_open, mode 0600), and
// unnamed ones shared within the process.
#pragma once

#include <cstddef>

namespace kvo::platform {

/// An opaque mapping handle; null is none.
using MappingHandle = void*;

/// Creates (or opens, setting lastError() to EEXIST) a mapping of `size` bytes; an unnamed one
/// when name is null or empty. Null on failure with lastError() set (EINVAL for an invalid name).
MappingHandle createMapping(const char* name, std::size_t size) noexcept;
/// Opens an existing named mapping; null with ENOENT when there is none.
MappingHandle openMapping(const char* name) noexcept;
/// Maps a writable view of the first `size` bytes; null on failure (EINVAL past the mapping's end).
void* mapView(MappingHandle h, std::size_t size) noexcept;
void unmapView(void* view, std::size_t size) noexcept;
/// Closes the mapping; the name disappears when the process that created it closes it.
void closeMapping(MappingHandle h) noexcept;

} // namespace kvo::platform
