// Helpers of the token device's tests: devices from the host given back on scope exit, the
// plug-in's own exports, medkit.conf rows, and shell commands for the outside tools.
#pragma once

#include <testsupport/fake_module.h>

#include <baselib/TCStringList.h>
#include <pkiapi/TKvoBaseDevStorage.h>
#include <pkiapi/kvo_devices.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct DeviceRelease
{
    void operator()(TKvoBaseDevStorage* d) const { Kvo_DestroyDevice(d); }
};
using DevicePtr = std::unique_ptr<TKvoBaseDevStorage, DeviceRelease>;

/// The plug-in module as the host binds it (the loader hands back the copy the host loaded).
class PluginModule
{
public:
    PluginModule() : handle_(::dlopen(TOKSTORE_MODULE, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle_ != nullptr) {
            create =
                reinterpret_cast<TKvoBaseDevStorage* (*)(const char*)>(::dlsym(handle_, "_createDevice"));
            destroy = reinterpret_cast<void (*)(TKvoBaseDevStorage*)>(::dlsym(handle_, "_destroyDevice"));
            options = reinterpret_cast<unsigned (*)()>(::dlsym(handle_, "_getOptions"));
        }
    }
    ~PluginModule()
    {
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
    }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool loaded() const { return create != nullptr && destroy != nullptr && options != nullptr; }

    TKvoBaseDevStorage* (*create)(const char*) = nullptr;
    void (*destroy)(TKvoBaseDevStorage*) = nullptr;
    unsigned (*options)() = nullptr;

private:
    void* handle_;
};

/// Writes a medkit.conf with the given family rows.
inline void writeConf(const std::string& file, std::initializer_list<std::pair<int, std::string>> rows)
{
    std::ofstream out(file);
    out << "[modules]\n";
    for (const auto& [family, module] : rows) {
        out << family << "=" << module << "\n";
    }
}

using testsupport::runShell;
