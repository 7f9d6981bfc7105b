// The client's journal and debug callbacks, forwarded from the service library's outputs, and the
// status and revocation-reason texts.
#include <pkiapi/kvo_keys_api.h>

#include <baselib/journal.h>
#include <pkicore/objects/TKvo509Rev.h>

namespace {

// Process-wide slots without a lock: a client installs its callbacks before it works from several
// threads.
struct LogSlot
{
    TKvoOnLogCbk callback = nullptr;
    void* user = nullptr;
    THLogOutFunc previous = nullptr;
};
struct DebugSlot
{
    TKvoOnDebugCbk callback = nullptr;
    void* user = nullptr;
    TDisplayFunc previous = nullptr;
};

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

} // namespace

extern "C" {

KvoStatus Kvo_SetOnLog(TKvoOnLogCbk callback, void* user)
{
    if (callback != nullptr) {
        // A second installation must not remember the forwarder itself: it would call itself.
        const THLogOutFunc current = csGetHLogOutFunc();
        if (current != logForwarder) {
            g_log.previous = current;
        }
        g_log.callback = callback;
        g_log.user = user;
        csSetHLogOutFunc(logForwarder);
        return 0;
    }
    if (g_log.previous != nullptr) {
        csSetHLogOutFunc(g_log.previous);
    } else if (csGetHLogOutFunc() == logForwarder) {
        csSetHLogOutFunc(nullptr);
    }
    g_log = LogSlot{};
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
    if (callback != nullptr) {
        const TDisplayFunc current = csGetDisplayFunc();
        if (current != debugForwarder) {
            g_debug.previous = current;
        }
        g_debug.callback = callback;
        g_debug.user = user;
        csSetDisplayFunc(debugForwarder);
        return 0;
    }
    if (g_debug.previous != nullptr) {
        csSetDisplayFunc(g_debug.previous);
    } else if (csGetDisplayFunc() == debugForwarder) {
        csSetDisplayFunc(nullptr);
    }
    g_debug = DebugSlot{};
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
