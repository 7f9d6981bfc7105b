// The one guard around the library's C entry points: no exception leaves a C function. The
// library's own exceptions become the status the call chooses for them; everything else (memory
// exhaustion, index errors of the vectors, formatting limits) becomes the call's fallback status.
#pragma once

#include <pfxlib/CTvException.h>
#include <pfxlib/pfx_status.h>
#include <pfxlib/tev_trace.h>

#include <exception>
#include <new>

namespace tev {

/// Runs body() (which returns a PfxStatus) and maps what it throws. mapTv(const CTvException&)
/// gives the status of a caught library exception; its full text is traced under the name fn.
template <class Body, class MapTv>
PfxStatus pfxGuard(const char* fn, PfxStatus fallback, Body&& body, MapTv&& mapTv) noexcept
{
    try {
        try {
            return body();
        } catch (CTvException* e) {
            const TvExceptionHolder held(e);
            tevTrace("%s: %s", fn, e != nullptr ? e->fullText().c_str() : "");
            return e != nullptr ? mapTv(*e) : fallback;
        } catch (const std::bad_alloc&) {
            tevTrace("%s: out of memory", fn);
            return fallback;
        } catch (const std::exception& e) {
            tevTrace("%s: %s", fn, e.what());
            return fallback;
        }
    } catch (...) {
        // Also covers a failure of the tracing above.
        return fallback;
    }
}

/// The same with every library exception mapped to the fallback status.
template <class Body> PfxStatus pfxGuard(const char* fn, PfxStatus fallback, Body&& body) noexcept
{
    return pfxGuard(fn, fallback, static_cast<Body&&>(body),
                    [fallback](const CTvException&) { return fallback; });
}

} // namespace tev
