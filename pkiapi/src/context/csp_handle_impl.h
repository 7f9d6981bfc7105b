// The context behind a client's container handle, and the second names of C entry points.
#pragma once

#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_api.h>

#include "api_guard_impl.h"

namespace kvo::pkiapi {

/// The live context registered under handle; null for 0, a stale, altered or foreign handle,
/// and for a live object that is not a context.
PKIAPI_TEST_API TKvo509Csp* cspFromHandle(HKvoCnt handle);

/// Runs body(TKvo509Csp&) under the entry-point guard: 0xC080001D for a handle that names no
/// live context.
template <typename Body> KvoStatus withCsp(HKvoCnt handle, Body&& body) noexcept
{
    return guardStatus([&]() -> KvoStatus {
        TKvo509Csp* csp = cspFromHandle(handle);
        if (csp == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        return body(*csp);
    });
}

} // namespace kvo::pkiapi

/// Exports `alias` as a second name of the C function `target`: one address, two names. Use at
/// namespace scope in the source that defines target; the header declares both names.
#define KVO_C_ALIAS(alias, target)                                                                           \
    extern "C" PKIAPI_API decltype(target) alias __attribute__((__alias__(#target)))
