// Linked into test and fuzz programs that hold the client library's objects themselves. The
// library's start loads the default device plug-in, which would bring in the shared libraries as
// second copies (with their own start-up and type information), so such a program starts with an
// empty device list; tests of devices name their own list. An explicit setting is kept.
#include <cstdlib>

#include <pkiapi/kvo_devices.h>

namespace {

__attribute__((constructor(101))) void useEmptyDeviceList()
{
    ::setenv(kKvoStoragesIniSetting, KVO_NO_DEVICES_INI, 0);
}

} // namespace
