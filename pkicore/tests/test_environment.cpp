// The test program holds the core and the client library as objects of its own. The client
// library's start loads the default device plug-in, which would bring in the shared core as a
// second copy whose start replaces OpenSSL's methods again, so the program starts with an empty
// device list; tests of devices name their own list. An explicit setting is kept.
#include <cstdlib>

#include <pkiapi/kvo_devices.h>

namespace {

__attribute__((constructor(101))) void useEmptyDeviceList()
{
    ::setenv(kKvoStoragesIniSetting, KVO_TEST_DATA "/no_devices.ini", 0);
}

} // namespace
