// The client library's device plug-in list for test programs of other libraries that hold its
// objects: a test points the list-file setting at a list of its own, then reads the list again.
#pragma once

namespace testsupport {

/// Frees the client library's device list and reads it again from the list file the setting
/// names now. No device may be alive. Defined by the client library's test harness
/// (kvo_device_list_hook), which such a program links.
void reloadDeviceList();

} // namespace testsupport
