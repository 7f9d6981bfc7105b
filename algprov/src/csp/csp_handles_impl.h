// Handles of the provider's contexts: a table of live contexts, so that a zero, made-up or
// stale handle is refused without ever being dereferenced.
#pragma once

#include <algprov/csp_status.h>
#include <algprov/csp_types.h>
#include <algprov/export.h>

#include "provider_state_impl.h"

#include <cstdint>
#include <new>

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

template <class T> T* handleGet(CSPHandle h, CtxKind kind) noexcept
{
    return static_cast<T*>(handleLookup(h, kind));
}

/// The checks every create call starts with: the provider is up (else CSP_ERR_NOT_INITIALIZED),
/// `out` and the call's other required arguments are given (else CSP_ERR_BAD_ARG). Only once
/// they pass is `*out` cleared, so that every later failure leaves 0 there.
inline CSPStatus handleCreateCheck(CSPHandle* out, bool argsGiven = true) noexcept
{
    if (!providerInitialized()) {
        return CSP_ERR_NOT_INITIALIZED;
    }
    if (out == nullptr || !argsGiven) {
        return CSP_ERR_BAD_ARG;
    }
    *out = 0;
    return CSP_OK;
}

/// Enters a finished context and gives its handle in `*out`. When the table cannot take it the
/// context is destroyed, `*out` is 0 and the code is CSP_ERR_NO_MEMORY.
template <class T> CSPStatus handleEnter(CtxKind kind, T* ctx, CSPHandle* out, void (*destroy)(T*)) noexcept
{
    *out = handleRegister(kind, ctx);
    if (*out == 0) {
        destroy(ctx);
        return CSP_ERR_NO_MEMORY;
    }
    return CSP_OK;
}

/// Releases a live handle and destroys its context; CSP_ERR_ZERO_HANDLE when it was not live.
template <class T> CSPStatus handleDestroy(CSPHandle h, CtxKind kind, void (*destroy)(T*)) noexcept
{
    T* ctx = static_cast<T*>(handleRelease(h, kind));
    if (ctx == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    destroy(ctx);
    return CSP_OK;
}

/// A new handle to a copy of the live context `src`: CSP_ERR_BAD_ARG without `out`,
/// CSP_ERR_ZERO_HANDLE for a handle not live, CSP_ERR_NO_MEMORY; `*out` is 0 on failure.
template <class T>
CSPStatus handleDuplicate(CSPHandle* out, CSPHandle src, CtxKind kind, void (*destroy)(T*)) noexcept
{
    if (out == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    *out = 0;
    const T* s = handleGet<T>(src, kind);
    if (s == nullptr) {
        return CSP_ERR_ZERO_HANDLE;
    }
    auto* c = new (std::nothrow) T(*s);
    if (c == nullptr) {
        return CSP_ERR_NO_MEMORY;
    }
    return handleEnter(kind, c, out, destroy);
}

} // namespace algprov
