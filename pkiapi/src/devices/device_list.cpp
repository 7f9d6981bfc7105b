// The registered device plug-ins: reading the device list file, binding each plug-in module and
// the process-wide list. The list is built while the library loads and only read afterwards.
#include "device_list_impl.h"

#include "os_names_impl.h"
#include "plugin_loader_impl.h"

#include <baselib/path_texts.h>
#include <pkiapi/TCIniFile.h>
#include <pkiapi/kvo_devices.h>
#include <platform/module_loader.h>
#include <platform/profile_ini.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kvo::pkiapi {
namespace {

// More device sections than one-character symbols can tell apart are never needed; the bound keeps
// a damaged count from making the library's load read the file billions of times.
constexpr unsigned kMaxDeviceSections = 256;

constexpr const char* kStoragesIniName = "Kvo509Storages.ini";
constexpr char kDefaultSymbol = '#';
constexpr const char* kDefaultCaption = "PKCS#11-соместимые устройства";
constexpr const char* kDefaultModule = "tokstore.dll";

TKvoDevList* g_list = nullptr;

void addDescriptor(const TKvoStorageDescriptor& d)
{
    auto entry = std::make_unique<TKvoStorageDescriptorDLL>(d);
    if (entry->bind()) {
        deviceList().insert(entry.release());
    }
}

void registerDefault()
{
    // The loader's search path cannot change in a running process here; the binding already looks in
    // this library's folder, where the default plug-in is installed.
    TKvoStorageDescriptor d;
    d.symbol = kDefaultSymbol;
    d.caption = kDefaultCaption;
    d.module = kDefaultModule;
    d.password = kDefaultContainerPassword;
    d.options = 0;
    addDescriptor(d);
}

// The device list file: the setting when set, else beside the main program.
TCString storagesIniPath()
{
    const char* setting = std::getenv(kKvoStoragesIniSetting);
    if (setting != nullptr && setting[0] != '\0') {
        return TCString(fromOsName(setting).c_str());
    }
    return getMainPathName(kStoragesIniName);
}

} // namespace

TKvoDevList& deviceList()
{
    if (g_list == nullptr) {
        g_list = new TKvoDevList();
    }
    return *g_list;
}

TKvoStorageDescriptorDLL* storageFor(const char* containerName)
{
    if (containerName == nullptr || containerName[0] == '\0') {
        return nullptr;
    }
    return deviceList().find(containerName[0]);
}

std::vector<TKvoStorageDescriptor> readDeviceSections(const char* path)
{
    std::vector<TKvoStorageDescriptor> sections;
    TCIniFile ini(path, "devices");
    unsigned count = 0;
    if (!ini.readUInt("count", &count, 0)) {
        return sections;
    }
    if (count > kMaxDeviceSections) {
        count = kMaxDeviceSections;
    }
    for (unsigned i = 0; i < count; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "device%u", i);
        ini.setSection(section);
        char symbol[10] = {};
        char caption[128] = {};
        char module[128] = {};
        if (!ini.readString("symbol", symbol, sizeof symbol, nullptr) ||
            !ini.readString("caption", caption, sizeof caption, nullptr) ||
            !ini.readString("module", module, sizeof module, nullptr)) {
            continue;
        }
        char password[34] = {};
        ini.readString("tp", password, sizeof password, kDefaultContainerPassword);
        unsigned options = 0;
        ini.readUInt("options", &options, 0);
        TKvoStorageDescriptor d;
        d.symbol = symbol[0];
        d.caption = caption;
        d.module = module;
        d.password = password;
        d.options = options;
        sections.push_back(d);
    }
    return sections;
}

void readDeviceList()
{
    const TCString path = storagesIniPath();
    if (!kvo::platform::fileExists(toOsName(path.c_str()).c_str())) {
        registerDefault();
        return;
    }
    for (const TKvoStorageDescriptor& d : readDeviceSections(path.c_str())) {
        addDescriptor(d);
    }
}

void freeDeviceList()
{
    delete g_list;
    g_list = nullptr;
}

void reloadDeviceList()
{
    freeDeviceList();
    readDeviceList();
}

TCString defaultDevicePin()
{
    const char* setting = std::getenv(kKvoDefaultPinSetting);
    if (setting != nullptr && setting[0] != '\0') {
        return TCString(fromOsName(setting).c_str());
    }
    return TCString(kDefaultContainerPassword);
}

} // namespace kvo::pkiapi

TKvoStorageDescriptorDLL::~TKvoStorageDescriptorDLL()
{
    kvo::platform::unloadModule(handle);
}

bool TKvoStorageDescriptorDLL::bind()
{
    handle = kvo::pkiapi::loadPlugin(kvo::pkiapi::toOsName(module.c_str()));
    if (handle == nullptr) {
        return false;
    }
    create =
        reinterpret_cast<kvo::pkiapi::CreateDeviceFunc>(kvo::platform::moduleSymbol(handle, "_createDevice"));
    destroy = reinterpret_cast<kvo::pkiapi::DestroyDeviceFunc>(
        kvo::platform::moduleSymbol(handle, "_destroyDevice"));
    if (const auto getOptions = reinterpret_cast<kvo::pkiapi::GetOptionsFunc>(
            kvo::platform::moduleSymbol(handle, "_getOptions"))) {
        options = getOptions();
    }
    return create != nullptr;
}

TKvoStorageDescriptorDLL* TKvoDevList::find(char symbol) const
{
    for (int i = 0; i < getCount(); ++i) {
        if (at(i)->symbol == symbol) {
            return at(i);
        }
    }
    return nullptr;
}
