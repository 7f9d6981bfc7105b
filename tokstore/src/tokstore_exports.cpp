// The plug-in's entry points for the device host, and the registration of its two facilities
// with the service library's message registry when the module is loaded.
#include "TCTokstore.h"

#include <baselib/messages.h>

#include <new>

#define TOKSTORE_API __attribute__((visibility("default")))

namespace {

constexpr std::size_t kStatusTextSize = 512;

// The text of a plug-in status is the token-access library's text of the status without the
// plug-in's bit. One buffer per thread, so a text stays put while another thread asks for one.
const char* scmStatusText(int code)
{
    thread_local char text[kStatusTextSize];
    medkit_get_status_text(static_cast<std::uint32_t>(code) & ~kScaFacilityBit, 0, text, sizeof text);
    return text;
}

__attribute__((constructor)) void registerFacilities()
{
    const char* known = BRTL_GetFacilityText(static_cast<int>(kScaFacilityScm));
    if (known != nullptr && known[0] != '\0') {
        return;
    }
    BRTL_AddFacilityMessages(static_cast<int>(kScaFacilityScm), scmStatusText, "SCA-SCM", "SMART-карта");
    BRTL_AddFacilityMessages(static_cast<int>(kScaFacilityP11), scmStatusText, "SCA-P11", "SMART-карта");
}

} // namespace

extern "C" {

/// A new token device for the media name (in; null is the empty name, which takes the first token
/// found), media type 0 (the family is found when it is opened); null when memory runs out. The
/// device host gives it back through _destroyDevice.
TOKSTORE_API TKvoBaseDevStorage* _createDevice(const char* mediaName)
{
    try {
        return new TCTokstore(mediaName != nullptr ? mediaName : "", kvoMediaUnknown);
    } catch (...) {
        return nullptr;
    }
}

/// Deletes a device made by _createDevice; null is ignored.
TOKSTORE_API void _destroyDevice(TKvoBaseDevStorage* device)
{
    delete device;
}

/// The plug-in's options word: 1.
TOKSTORE_API unsigned _getOptions()
{
    return 1;
}

} // extern "C"
