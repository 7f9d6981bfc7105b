// Start-up of the client API library: the status texts of its facilities are registered before
// anything else of the library runs, then the device plug-ins are bound; they are freed when the
// library unloads.
#include <pkiapi/kvo_devices.h>
#include <pkiapi/kvo_status.h>

#include "device_list_impl.h"

namespace {

__attribute__((constructor)) void pkiapiStart()
{
    registerKvoFacilities();
    // A plug-in that cannot be bound is skipped; nothing may escape into the loader.
    try {
        Kvo_InitSupportedDevices();
    } catch (...) {
    }
}

__attribute__((destructor)) void pkiapiStop()
{
    kvo::pkiapi::freeDeviceList();
}

} // namespace
