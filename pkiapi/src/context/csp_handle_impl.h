// The context behind a client's container handle, and the second names of C entry points.
#pragma once

#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_api.h>

#include "api_guard_impl.h"

namespace kvo::pkiapi {

/// The live context registered under handle; null for 0, a stale, altered or foreign handle,
/// and for a live object that is not a context.
PKIAPI_TEST_API TKvo509Csp* cspFromHandle(HKvoCnt handle);

/// A client call on the context behind a handle, from construction to destruction: while one
/// runs the context is not destroyed (a walk whose callback destroys the context it walks, or
/// another thread's destroy, is refused). get() is null when the handle names no live context or
/// one being destroyed.
class PKIAPI_TEST_API CspCall
{
public:
    explicit CspCall(HKvoCnt handle);
    CspCall(const CspCall&) = delete;
    CspCall& operator=(const CspCall&) = delete;
    ~CspCall();

    TKvo509Csp* get() const { return csp_; }

private:
    TKvo509Csp* csp_ = nullptr;
};

/// Destroys the context behind handle, calling last(context) just before: 0, 0xC080001D for a
/// handle that names no live context, 0xC0800040 (and the context lives on) while a call on it
/// runs.
PKIAPI_TEST_API KvoStatus destroyCsp(HKvoCnt handle, void (*last)(TKvo509Csp&));

/// Runs body(TKvo509Csp&) under the entry-point guard as one client call on the context (CspCall):
/// 0xC080001D for a handle that names no live context.
template <typename Body> KvoStatus withCsp(HKvoCnt handle, Body&& body) noexcept
{
    return guardStatus([&]() -> KvoStatus {
        const CspCall call(handle);
        if (call.get() == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        return body(*call.get());
    });
}

} // namespace kvo::pkiapi

/// Exports `alias` as a second name of the C function `target`: one address, two names. Use at
/// namespace scope in the source that defines target; the header declares both names.
#define KVO_C_ALIAS(alias, target)                                                                           \
    extern "C" PKIAPI_API decltype(target) alias __attribute__((__alias__(#target)))
