// The C interface's token list, token information, session and PIN functions.
#include <medkit/medkit.h>

#include "medkit_context_impl.h"

#include <cstddef>
#include <cstring>

using namespace tev::scm;

// Forwards token, session and PIN calls from C to the driver behind a handle. Each function runs
// its lookup and driver call inside medkitGuard, holds its own reference to the driver for the
// length of the call, and returns the driver's status unchanged. Getting token information is the
// exception in shape: it fills a full local record first and then copies as much as the caller's
// record can take. The record sizes and offsets are fixed at compile time because callers built
// separately rely on them.
static_assert(sizeof(ScmSlotId) == 264, "token entry record");
static_assert(sizeof(ScmMediaInfo) == 128, "token information record");
static_assert(sizeof(ScmMediaType) == 132, "media type record");
// The text fields follow each other without gaps: manufacturer takes bytes 12 to 44, label 45 to
// 77, model 78 to 94 and serial 95 to 111, so flags starts at 112. Changing one length would move
// everything after it for existing callers.
static_assert(offsetof(ScmMediaInfo, manufacturer) == 12 && offsetof(ScmMediaInfo, label) == 45 &&
                  offsetof(ScmMediaInfo, model) == 78 && offsetof(ScmMediaInfo, serial) == 95 &&
                  offsetof(ScmMediaInfo, flags) == 112 && offsetof(ScmMediaInfo, mediaType) == 124,
              "token information layout");

extern "C" {

MEDKIT_API uint32_t medkit_get_media_list(medkit_ctx ctx, ScmSlotId* entries, uint32_t* count)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (count == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->getMediaList(entries, count);
    });
}

MEDKIT_API uint32_t medkit_get_media_info(medkit_ctx ctx, const ScmSlotId* entry, ScmMediaInfo* info)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        // cbSize must be set by the caller before the call. A value under 4 would make the
        // unsigned size - 4 below wrap to a huge copy length.
        if (entry == nullptr || info == nullptr || info->cbSize < 4) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        // The driver gets a full-size record whatever the caller's size, and a failure leaves the
        // caller's record untouched.
        ScmMediaInfo full;
        std::memset(&full, 0, sizeof full);
        const std::uint32_t st = driver->getMediaInfo(entry, &full);
        if (st != 0) {
            return st;
        }
        // The caller's record may be an older, shorter one: only its own size is written.
        const std::uint32_t size = info->cbSize < sizeof full ? info->cbSize : sizeof full;
        // The first 4 bytes, cbSize, keep the caller's value. With cbSize 112, bytes 4 to 111 are
        // copied and flags onwards stay unwritten; with cbSize 200, the copy stops at 128.
        std::memcpy(reinterpret_cast<char*>(info) + 4, reinterpret_cast<const char*>(&full) + 4, size - 4);
        return 0u;
    });
}

MEDKIT_API uint32_t medkit_open_session(medkit_ctx ctx, const ScmSlotId* entry, int readOnly)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (entry == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->openSession(entry, readOnly != 0);
    });
}

MEDKIT_API uint32_t medkit_close_session(medkit_ctx ctx)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        return driver ? driver->closeSession() : MEDKIT_E_BAD_CONTEXT;
    });
}

MEDKIT_API uint32_t medkit_login(medkit_ctx ctx, const char* pin)
{
    // This test comes before the lookup, so a null PIN gives MEDKIT_E_BAD_PARAMETER even with a
    // dead handle; medkit_change_pin checks the handle first.
    if (pin == nullptr) {
        return MEDKIT_E_BAD_PARAMETER;
    }
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        return driver ? driver->login(pin) : MEDKIT_E_BAD_CONTEXT;
    });
}

MEDKIT_API uint32_t medkit_logout(medkit_ctx ctx)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        return driver ? driver->logout() : MEDKIT_E_BAD_CONTEXT;
    });
}

MEDKIT_API uint32_t medkit_change_pin(medkit_ctx ctx, const char* oldPin, const char* newPin)
{
    return medkitGuard([&] {
        const auto driver = contextLookup(ctx);
        if (!driver) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (oldPin == nullptr || newPin == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        return driver->changePin(oldPin, newPin);
    });
}

} // extern "C"
