// One change of a context's container made by a client function: saved once when it is done, and
// taken back whole when it or its save fails.
#pragma once

#include <cstdint>

#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCContainerUndo.h>

#include "csp_handle_impl.h"

namespace kvo::pkiapi {

/// Closes the update bracket a change opened over the caller's outer brackets (outer of them) and
/// whatever the change left open above it; the outermost close saves. The save's status, or 0.
KvoStatus closeChange(TCBaseUserKeysContext& ctx, std::int32_t outer);

/// Runs change() as one change of the context's container, inside an update bracket of its own:
/// the container is saved once, when the change is done (not while a caller's bracket is open).
/// When the change or that save fails the container is put back as it was before, as its file
/// still holds it, so that the same call made again does the work again; a success means the
/// change is saved (or waits in the caller's bracket). The change's status, or the save's failure.
template <typename Change> KvoStatus changeContainer(TKvo509Csp& csp, Change&& change)
{
    TCBaseUserKeysContext& ctx = *csp.container();
    TCContainerUndo undo(ctx);
    const std::int32_t outer = ctx.updateCount();
    ctx.beginUpdate();
    KvoStatus st = change();
    if (!bxl::isFailure(st)) {
        const KvoStatus saved = closeChange(ctx, outer);
        if (bxl::isFailure(saved)) {
            st = saved;
        }
    }
    if (bxl::isFailure(st)) {
        undo.rollback();
        // The signing key held may be one the change put into force.
        csp.reset();
        return st;
    }
    undo.commit();
    return st;
}

/// withCsp for a client function that changes the container: body(TKvo509Csp&) runs as one
/// change (changeContainer).
template <typename Body> KvoStatus withCspChange(HKvoCnt handle, Body&& body) noexcept
{
    return withCsp(handle, [&](TKvo509Csp& csp) { return changeContainer(csp, [&] { return body(csp); }); });
}

} // namespace kvo::pkiapi
