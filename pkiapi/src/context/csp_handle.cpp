// The context behind a client's container handle, and the calls that run on it.
#include "csp_handle_impl.h"

#include <mutex>

#include <pkicore/keys/TCNSBasicCSP.h>

namespace kvo::pkiapi {

namespace {

// Taken while a call on a context begins or ends and while a destroy decides: a context found for
// a call is counted before any destroy can look at it.
std::mutex& callsLock()
{
    static auto* m = new std::mutex; // outlives contexts destroyed at exit
    return *m;
}

} // namespace

// The counters of a context's running calls, kept under callsLock.
struct CspCalls
{
    static TKvo509Csp* enter(HKvoCnt handle)
    {
        const std::lock_guard<std::mutex> guard(callsLock());
        TKvo509Csp* csp = cspFromHandle(handle);
        if (csp == nullptr || csp->closing_) {
            return nullptr;
        }
        ++csp->calls_;
        return csp;
    }

    static void leave(TKvo509Csp* csp)
    {
        const std::lock_guard<std::mutex> guard(callsLock());
        --csp->calls_;
    }

    static KvoStatus close(HKvoCnt handle, TKvo509Csp*& out)
    {
        const std::lock_guard<std::mutex> guard(callsLock());
        TKvo509Csp* csp = cspFromHandle(handle);
        if (csp == nullptr || csp->closing_) {
            return KVO_E_BAD_HANDLE;
        }
        if (csp->calls_ != 0) {
            return KVO_E_ACCESS_DENIED;
        }
        // From here no call finds the context: it is as good as gone.
        csp->closing_ = true;
        out = csp;
        return 0;
    }
};

TKvo509Csp* cspFromHandle(HKvoCnt handle)
{
    return dynamic_cast<TKvo509Csp*>(validateHKvo(handle));
}

CspCall::CspCall(HKvoCnt handle) : csp_(CspCalls::enter(handle)) {}

CspCall::~CspCall()
{
    if (csp_ != nullptr) {
        CspCalls::leave(csp_);
    }
}

KvoStatus destroyCsp(HKvoCnt handle, void (*last)(TKvo509Csp&))
{
    TKvo509Csp* csp = nullptr;
    const KvoStatus st = CspCalls::close(handle, csp);
    if (st != 0) {
        return st;
    }
    if (last != nullptr) {
        last(*csp);
    }
    delete csp; // the destructor unregisters the handle
    return 0;
}

} // namespace kvo::pkiapi
