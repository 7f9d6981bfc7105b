// Context handles of the C interface: a registry of live contexts keyed by identifiers within
// 32 bits, so that a null, made-up or destroyed handle is refused without being dereferenced,
// and the guard every C entry point runs its body in.
#pragma once

#include "CTvSCDriver.h"

#include <medkit/medkit.h>

#include <cstdint>
#include <memory>
#include <new>

namespace tev::scm {

/// Enters a driver as a new live context: its handle, or null when no identifier is left.
medkit_ctx contextRegister(std::shared_ptr<CTvSCDriver> driver);

/// The driver of a live context, or empty. The caller's copy keeps the driver alive through a
/// call even when another thread destroys the context meanwhile.
std::shared_ptr<CTvSCDriver> contextLookup(medkit_ctx ctx) noexcept;

/// Removes a live context and gives its driver (empty when the handle was not live).
std::shared_ptr<CTvSCDriver> contextRelease(medkit_ctx ctx) noexcept;

/// Runs a C entry point's body: out of memory becomes MEDKIT_E_NO_MEMORY, any other exception
/// MEDKIT_E_P11_GENERAL; nothing escapes.
template <class F> std::uint32_t medkitGuard(F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return MEDKIT_E_NO_MEMORY;
    } catch (...) {
        return MEDKIT_E_P11_GENERAL;
    }
}

} // namespace tev::scm
