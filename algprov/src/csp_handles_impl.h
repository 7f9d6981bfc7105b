// Handles of the provider's contexts: a table of live contexts, so that a zero, made-up or
// stale handle is refused without ever being dereferenced.
#pragma once

#include <algprov/csp_types.h>
#include <algprov/export.h>

#include <cstdint>

namespace algprov {

enum class CtxKind : std::uint8_t {
    Cipher = 1,
    Imit = 2,
    Hash = 3,
    Random = 4,
    DstuSign = 5,
    DstuAgree = 6,
};

/// Enters a live context; gives its handle, or 0 when the table cannot grow (out of memory or
/// more than 16 million live contexts).
ALGPROV_TEST_API CSPHandle handleRegister(CtxKind kind, void* ctx) noexcept;

/// The context of a live handle of that kind, else null. Lock-free.
ALGPROV_TEST_API void* handleLookup(CSPHandle h, CtxKind kind) noexcept;

/// Removes a live handle of that kind from the table and gives its context (null when the handle
/// was not live); the handle is stale from then on, even when its slot is reused.
ALGPROV_TEST_API void* handleRelease(CSPHandle h, CtxKind kind) noexcept;

template <class T>
T* handleGet(CSPHandle h, CtxKind kind) noexcept
{
    return static_cast<T*>(handleLookup(h, kind));
}

} // namespace algprov
