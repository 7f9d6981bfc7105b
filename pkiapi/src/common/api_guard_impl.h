// The guard of the library's C entry points: runs a body and turns what it throws into status
// codes, so that no exception leaves an extern "C" function or a callback.
#pragma once

#include <new>

#include <pkiapi/kvo_status.h>

namespace kvo::pkiapi {

/// body() returning a KvoStatus; out of memory gives KVO_E_NO_MEMORY, anything else caught
/// KVO_E_OPERATION.
template <typename Body> KvoStatus guardStatus(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return KVO_E_NO_MEMORY;
    } catch (...) {
        return KVO_E_OPERATION;
    }
}

} // namespace kvo::pkiapi
