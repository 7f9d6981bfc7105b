// Linked into test programs of other libraries that hold this library's objects: they read the
// device list again without reaching the device host's private header.
#include <testsupport/device_list.h>

#include "device_list_impl.h"

void testsupport::reloadDeviceList()
{
    kvo::pkiapi::reloadDeviceList();
}
