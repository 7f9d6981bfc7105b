// The client's journal and debug callbacks, forwarded from the service library's outputs, and the
// status and revocation-reason texts.
#include <pkiapi/kvo_keys_api.h>

#include <baselib/journal.h>
#include <pkicore/objects/crl/TKvo509Rev.h>

namespace {

// Process-wide slots without a lock: a client installs its callbacks before it works from several
// threads.
template <class Callback, class Output> struct Slot
{
    Callback callback = nullptr;
    void* user = nullptr;
    Output previous = nullptr;
};
using LogSlot = Slot<TKvoOnLogCbk, THLogOutFunc>;
using DebugSlot = Slot<TKvoOnDebugCbk, TDisplayFunc>;

LogSlot g_log;
DebugSlot g_debug;

int32_t logForwarder(int32_t status, const char* text)
{
    if (g_log.callback != nullptr) {
        g_log.callback(g_log.user, status, text);
    }
    if (g_log.previous != nullptr) {
        g_log.previous(status, text);
    }
    return 0;
}

int32_t debugForwarder(const char* text)
{
    if (g_debug.callback != nullptr) {
        g_debug.callback(g_debug.user, text);
    }
    return 0;
}

// Puts the client's callback (non-null) in front of the service library's output, or takes it
// away and puts back the output found before. A second installation keeps the output found by the
// first: remembering the forwarder itself would make it call itself.
template <class Callback, class Output>
void setForwarder(Slot<Callback, Output>& slot, Callback callback, void* user, Output forwarder,
                  Output (*getOutput)(), Output (*setOutput)(Output))
{
    if (callback != nullptr) {
        const Output current = getOutput();
        if (current != forwarder) {
            slot.previous = current;
        }
        slot.callback = callback;
        slot.user = user;
        setOutput(forwarder);
        return;
    }
    if (slot.previous != nullptr) {
        setOutput(slot.previous);
    } else if (getOutput() == forwarder) {
        setOutput(nullptr);
    }
    slot = Slot<Callback, Output>{};
}

} // namespace

extern "C" {

KvoStatus Kvo_SetOnLog(TKvoOnLogCbk callback, void* user)
{
    setForwarder(g_log, callback, user, &logForwarder, csGetHLogOutFunc, csSetHLogOutFunc);
    return 0;
}

TKvoOnLogCbk KVO_GetOnLog(void** user)
{
    if (user != nullptr) {
        *user = g_log.user;
    }
    return g_log.callback;
}

KvoStatus Kvo_SetOnDebug(TKvoOnDebugCbk callback, void* user)
{
    setForwarder(g_debug, callback, user, &debugForwarder, csGetDisplayFunc, csSetDisplayFunc);
    return 0;
}

TKvoOnDebugCbk KVO_GetOnDebug(void** user)
{
    if (user != nullptr) {
        *user = g_debug.user;
    }
    return g_debug.callback;
}

const char* Kvo_GetTextByCode(int32_t status)
{
    return KvoGetErrorText(status);
}

const char* Kvo_GetRevokeText(int32_t reason)
{
    return getRevokedReason(reason);
}

} // extern "C"
