// Start-up of the client API library: the status texts of its facilities are registered before
// anything else of the library runs, the request-parameter table is made (before the module's CRL
// list), then the device plug-ins are bound; at unload the key containers stop calling into the
// library, then those are freed with the CRL cache, the table last.
#include <openssl/crypto.h>

#include <pkiapi/kvo_devices.h>
#include <pkiapi/kvo_status.h>

#include "TCXSetGenReqValue.h"
#include "crl_cache_impl.h"
#include "device_list_impl.h"
#include "key_life_impl.h"

namespace {

__attribute__((constructor)) void pkiapiStart()
{
    registerKvoFacilities();
    try {
        kvo::pkiapi::genReqValues();
    } catch (...) {
    }
    // A plug-in that cannot be bound is skipped; nothing may escape into the loader.
    try {
        Kvo_InitSupportedDevices();
    } catch (...) {
    }
}

__attribute__((destructor)) void pkiapiStop()
{
    kvo::pkiapi::forgetNewKeysActivator();
    // The cache's certificates and CRLs are freed through the crypto library; a program that has
    // cleaned the crypto library up itself leaves them to the end of the process (freeing them
    // would use the library's torn-down locks).
    if (OPENSSL_init_crypto(0, nullptr) == 1) {
        kvo::pkiapi::freeCrlCache();
    }
    kvo::pkiapi::freeDeviceList();
    kvo::pkiapi::freeGenReqValues();
}

} // namespace
