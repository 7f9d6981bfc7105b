// Start-up of the client API library: the status texts of its facilities are registered before
// anything else of the library runs, then the device plug-ins are bound; they are freed when the
// library unloads, with the CRL cache.
#include <pkiapi/kvo_devices.h>
#include <pkiapi/kvo_status.h>

#include "crl_cache_impl.h"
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
    kvo::pkiapi::freeCrlCache();
    kvo::pkiapi::freeDeviceList();
}

} // namespace
