// A module that looks like a device plug-in but makes no devices: the host must not list it.
#include <pkiapi/TKvoBaseDevStorage.h>

extern "C" __attribute__((visibility("default"))) void _destroyDevice(TKvoBaseDevStorage* device)
{
    delete device;
}
