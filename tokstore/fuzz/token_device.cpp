// Fuzz target: the token device plug-in as the client library's device host loads it, over the
// tests' PKCS#11 module. The first byte picks the road. Container: the rest is the container
// object on a well-behaved token, read into a key container through the device (the device
// framing of a container); a container that loads is saved to the token and loads again with the
// same lists, one that fails stays empty. Module: every answer of the module comes from the rest,
// under the device's whole life (detection, open with a PIN, object size and reads, the token
// list, type lookup, information).
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <testsupport/fake_pkcs11.h>

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <pkiapi/TKvoBaseDevStorage.h>
#include <pkiapi/kvo_devices.h>
#include <pkicore/ossl/dstu/dstu_engine.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <testsupport/fuzz_folder.h>

namespace {

constexpr const char* kDevice = "#:Fuzz";

int32_t quietJournal(int32_t, const char*)
{
    return 0;
}

using testsupport::fuzz::check;

// The module stays loaded for the whole run; medkit.conf sends the token family to it, so the
// library loads this same copy.
struct Module
{
    FakeConfigureFn configure = nullptr;
    FakeFeedFn feed = nullptr;
    std::string dir;

    Module()
    {
        // Both builds of the module stay mapped for good: the library loads and frees the token
        // families' modules as it goes, and the fuzzer keeps reading the coverage of every module
        // it has seen.
        void* module = ::dlopen(MEDKIT_FAKE_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        check(module != nullptr &&
              ::dlopen(MEDKIT_FAKE_MODULE2, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr);
        configure = reinterpret_cast<FakeConfigureFn>(::dlsym(module, "fakep11_configure"));
        feed = reinterpret_cast<FakeFeedFn>(::dlsym(module, "fakep11_feed"));
        check(configure != nullptr && feed != nullptr);
        dir = testsupport::fuzz::makeScratchFolder("fuzz_token_");
        const std::string conf = dir + "/medkit.conf";
        std::ofstream(conf) << "[modules]\n1=" << MEDKIT_FAKE_MODULE << "\n";
        ::setenv("MEDKIT_CONF", conf.c_str(), 1);
    }
    ~Module()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

Module& module()
{
    static Module m;
    return m;
}

std::string hex(const uint8_t* data, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

void container(const uint8_t* data, std::size_t size)
{
    const std::string scenario =
        "slot id=1 desc=Fuzz serial=f1\nobject private=1 value=hex:" + hex(data, size) + "\n";
    check(module().configure(scenario.c_str()) == 0);
    TCBaseUserKeysContext c;
    if (c.devLoad(kDevice, "1234") != 0) {
        for (uint8_t t = 1; t <= 7; ++t) {
            check(c.list(t)->getCount() == 0);
        }
        return;
    }
    if (c.devSave(kDevice, "1234") != 0) {
        return;
    }
    TCBaseUserKeysContext again;
    check(again.devLoad(kDevice, "1234") == 0);
    for (uint8_t t = 1; t <= 7; ++t) {
        check(again.list(t)->getCount() == c.list(t)->getCount());
    }
}

int visit(TKvoBaseDevStorage*, const char*, void* user)
{
    return ++*static_cast<int*>(user) > 16 ? -1 : 0;
}

void hostileModule(const uint8_t* data, std::size_t size)
{
    module().feed(data, size);
    TKvoBaseDevStorage* device = Kvo_CreateDevice(kDevice);
    if (device == nullptr) {
        return;
    }
    char pin[kKvoPinBufferSize] = "1234";
    if (device->open(pin) == 0) {
        unsigned short length = 0;
        if (device->getObjectSize(length, kKvoContainerObject) == 0) {
            std::vector<uint8_t> buffer(length + 1u);
            device->readObject(buffer.data(), length, kKvoContainerObject);
        }
        device->existsObject(kKvoContainerObject);
        TKvoQFSDevInfo info{};
        device->getInfo(info);
        device->getMediaIDStr();
        device->close();
    }
    int seen = 0;
    device->enumDevices(visit, &seen);
    device->getDeviceType("fuzz");
    Kvo_DestroyDevice(device);
    TCStringList list;
    Kvo_GetDevicesList("#", list);
    TKvoDeviceDescriptor descriptor{};
    Kvo_GetDeviceInfo(kDevice, descriptor);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    csSetHLogOutFunc(quietJournal);
    Kvo_OSSLInit();
    module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65000) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        container(data + 1, size - 1);
    } else {
        hostileModule(data + 1, size - 1);
    }
    return 0;
}
