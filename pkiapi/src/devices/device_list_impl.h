// The registered device plug-ins: their descriptors from the device list file, the bound modules
// and the process-wide list, built when the library loads.
#pragma once

#include <cstdint>
#include <vector>

#include <baselib/TCCollection.h>
#include <baselib/TCString.h>
#include <pkiapi/TKvoBaseDevStorage.h>
#include <pkiapi/export.h>

namespace kvo::pkiapi {

/// The built-in default password of device containers, used when none is configured.
/// Kept: containers written with it must still open.
constexpr const char* kDefaultContainerPassword = "90516073";

using CreateDeviceFunc = TKvoBaseDevStorage* (*)(const char* mediaName);
using DestroyDeviceFunc = void (*)(TKvoBaseDevStorage* device);
using GetOptionsFunc = unsigned (*)();

} // namespace kvo::pkiapi

/// One configured plug-in.
struct TKvoStorageDescriptor
{
    char symbol = 0;
    TCString caption;
    TCString module;
    TCString password;
    std::uint32_t options = 0;
};

/// A configured plug-in with its loaded module (owned: freed with the descriptor) and entries.
struct TKvoStorageDescriptorDLL : TKvoStorageDescriptor
{
    TKvoStorageDescriptorDLL() = default;
    explicit TKvoStorageDescriptorDLL(const TKvoStorageDescriptor& d) : TKvoStorageDescriptor(d) {}
    ~TKvoStorageDescriptorDLL();
    TKvoStorageDescriptorDLL(const TKvoStorageDescriptorDLL&) = delete;
    TKvoStorageDescriptorDLL& operator=(const TKvoStorageDescriptorDLL&) = delete;

    /// Loads the module and looks up its entries; true when "_createDevice" was found.
    bool bind();

    void* handle = nullptr;
    kvo::pkiapi::CreateDeviceFunc create = nullptr;
    kvo::pkiapi::DestroyDeviceFunc destroy = nullptr;
};

/// The registered plug-ins in the order they were read; owns its entries.
class TKvoDevList : public TCCollection<TKvoStorageDescriptorDLL>
{
public:
    TKvoDevList() : TCCollection<TKvoStorageDescriptorDLL>(2, 2) {}
    /// The first entry with the symbol, or null.
    TKvoStorageDescriptorDLL* find(char symbol) const;
};

namespace kvo::pkiapi {

/// The process-wide list (never null while the library is loaded).
TKvoDevList& deviceList();
/// The entry chosen by the container name's first character, or null.
TKvoStorageDescriptorDLL* storageFor(const char* containerName);
/// The plug-ins the device list file at path (code page 1251) names, in section order; sections
/// without a symbol, caption or module are passed over, and at most 256 sections are read.
PKIAPI_TEST_API std::vector<TKvoStorageDescriptor> readDeviceSections(const char* path);
/// Reads the device list file into the empty list (or registers the default plug-in when there is
/// no file).
void readDeviceList();
/// Frees every entry and its module (library unload).
void freeDeviceList();
/// Frees the list and reads it again (tests only: no device may be alive).
PKIAPI_TEST_API void reloadDeviceList();
/// The devices' default PIN: the setting when set, else the built-in value.
TCString defaultDevicePin();

} // namespace kvo::pkiapi
