// One change of a context's container made by a client function: saved once when it is done, and
// taken back whole when it or its save fails.
#pragma once

#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/TKvoUpdateBracket.h>

#include "csp_handle_impl.h"

namespace kvo::pkiapi {

/// Runs change() as one change of the context's container, inside an update bracket of its own
/// (TKvoUpdateBracket): the container is saved once, when the change is done (not while a
/// caller's bracket is open). When the change or that save fails the container is put back as it
/// was before, as its file still holds it, so that the same call made again does the work again;
/// a success means the change is saved (or waits in the caller's bracket). The change's status,
/// or the save's failure.
template <typename Change> KvoStatus changeContainer(TKvo509Csp& csp, Change&& change)
{
    TKvoUpdateBracket bracket(*csp.container());
    const KvoStatus st = change();
    if (bxl::isFailure(st)) {
        return st;
    }
    // A warning or an information code of the change stays the answer when the save succeeds.
    const KvoStatus saved = bracket.commit();
    return bxl::isFailure(saved) ? saved : st;
}

/// withCsp for a client function that changes the container: body(TKvo509Csp&) runs as one
/// change (changeContainer).
template <typename Body> KvoStatus withCspChange(HKvoCnt handle, Body&& body) noexcept
{
    return withCsp(handle, [&](TKvo509Csp& csp) { return changeContainer(csp, [&] { return body(csp); }); });
}

} // namespace kvo::pkiapi
