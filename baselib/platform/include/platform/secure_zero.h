// Wiping of secrets: keys, passwords, PINs, generator and hash state.
#pragma once

#include <cstddef>

namespace kvo::platform {

/// Overwrites `len` bytes at `p` with zeros in a way the compiler may not remove.
/// in/out p: memory to wipe (may be null when len is 0).
void secureZero(void* p, std::size_t len) noexcept;

} // namespace kvo::platform
