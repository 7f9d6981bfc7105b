// The registered device plug-ins: reading the device list file, binding each plug-in module and
// the process-wide list. The list is built while the library loads and only read afterwards.
#include "device_list_impl.h"

#include "os_names_impl.h"

#include <baselib/path_texts.h>
#include <pkiapi/TCIniFile.h>
#include <pkiapi/kvo_devices.h>
#include <platform/module_loader.h>
#include <platform/process_info.h>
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

// The folder (with its trailing '/') of a file name; empty when there is none.
std::string folderOf(const std::string& file)
{
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The file names a module may have here: "X.dll" becomes "libX.so" and "X.so", others stay. A
// folder written with backslashes (an ini file from Windows) keeps its place.
std::vector<std::string> candidateNames(std::string name)
{
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    const std::size_t n = name.size();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (n > 4 && name[n - 4] == '.' && lower(name[n - 3]) == 'd' && lower(name[n - 2]) == 'l' &&
        lower(name[n - 1]) == 'l') {
        const std::string stem = name.substr(0, n - 4);
        const std::string folder = folderOf(stem);
        const std::string base = stem.substr(folder.size());
        return {folder + "lib" + base + ".so", folder + base + ".so"};
    }
    return {name};
}

void* tryLoad(const std::vector<std::string>& names, const std::string& folder)
{
    for (const auto& n : names) {
        if (void* h = kvo::platform::loadModule((folder + n).c_str(), nullptr)) {
            return h;
        }
    }
    return nullptr;
}

// Loads the module: an absolute name as given; a plain name through the loader's search (which
// never looks in the current folder); then from this library's folder and the main program's. A
// relative name with a folder is taken only under those two folders, never under the current one.
void* loadPlugin(const std::string& osName)
{
    const auto names = candidateNames(osName);
    if (names.empty() || names[0].empty()) {
        return nullptr;
    }
    if (names[0][0] == '/') {
        return tryLoad(names, std::string());
    }
    if (names[0].find('/') == std::string::npos) {
        if (void* h = tryLoad(names, std::string())) {
            return h;
        }
    }
    const std::string folders[] = {
        folderOf(kvo::platform::moduleFileOfAddress(reinterpret_cast<const void*>(&deviceList))),
        folderOf(kvo::platform::mainProgramPath()),
    };
    for (const auto& folder : folders) {
        if (!folder.empty()) {
            if (void* h = tryLoad(names, folder)) {
                return h;
            }
        }
    }
    return nullptr;
}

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

void readDeviceList()
{
    const TCString path = storagesIniPath();
    if (!kvo::platform::fileExists(toOsName(path.c_str()).c_str())) {
        registerDefault();
        return;
    }
    TCIniFile ini(path.c_str(), "devices");
    unsigned count = 0;
    if (!ini.readUInt("count", &count, 0)) {
        return;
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
