// The device plug-in host against a scripted plug-in: the device list file, binding of plug-in
// modules, the functions that make, use and give back devices, the media table, and the base
// device class with its PIN retry.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <baselib/TCStringList.h>
#include <pkiapi/kvo_devices.h>
#include <testsupport/env_scope.h>
#include <testsupport/temp_dir.h>

#include "device_list_impl.h"
#include <testsupport/fake_device.h>

namespace {

const std::string kPluginDir = KVO_PLUGIN_DIR;

// Points the host at an ini file written into a temporary folder and reads the list again; the
// program's own list comes back afterwards.
class DeviceHost : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Kvo_SetGetDevPin(nullptr, nullptr);
        Kvo_SetDevPogress(nullptr, nullptr, nullptr);
        storages_.reset();
        kvo::pkiapi::reloadDeviceList();
    }

    void useIni(const std::string& text)
    {
        const std::string path = dir_.file("Kvo509Storages.ini");
        std::ofstream(path, std::ios::binary) << text;
        storages_.emplace(kKvoStoragesIniSetting, path.c_str());
        kvo::pkiapi::reloadDeviceList();
        state_ = nullptr;
        if (void* h = ::dlopen((kPluginDir + "/libfakedev.so").c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            state_ = reinterpret_cast<FakeDevStateFunc>(::dlsym(h, "fakedev_state"))();
            ::dlclose(h);
        }
    }

    // One device section for the fake plug-in under symbol F.
    static std::string fakeSection(int i, const std::string& module = "fakedev.dll",
                                   const std::string& extra = "")
    {
        return "[device" + std::to_string(i) + "]\r\nsymbol=F\r\ncaption=Fake devices\r\nmodule=" + module +
               "\r\n" + extra;
    }

    testsupport::TempDir dir_;
    std::optional<testsupport::EnvScope> storages_;
    FakeDevState* state_ = nullptr;
};

TEST_F(DeviceHost, DeviceListFile)
{
    // The second section has no module: only the first plug-in is listed.
    useIni("[devices]\r\ncount=2\r\n" + fakeSection(0) + "[device1]\r\nsymbol=G\r\ncaption=No module\r\n");
    ASSERT_NE(nullptr, state_);
    TCStringList list;
    EXPECT_EQ(2, Kvo_GetSupportedDevices(list, true));
    EXPECT_STREQ("Fake devices", list.at(0)->c_str());
    EXPECT_EQ('F', reinterpret_cast<std::uintptr_t>(list.at(0)->objectPtr()));
    EXPECT_STREQ("Файл на диске", list.at(1)->c_str());
    EXPECT_TRUE(Kvo_IsFileContainer("G:x"));
    EXPECT_FALSE(Kvo_IsFileContainer("F:x"));
    // The options come from the plug-in's _getOptions, replacing the file's.
    EXPECT_EQ(5u, Kvo_GetStorageOptions("F"));

    struct Row
    {
        const char* name;
        std::string ini;
        int entries;
    };
    const Row rows[] = {
        {"no count: no plug-in at all", "[devices]\r\n" + fakeSection(0), 0},
        {"count not a number", "[devices]\r\ncount=two\r\n" + fakeSection(0), 0},
        {"module without the create entry", "[devices]\r\ncount=1\r\n" + fakeSection(0, "fakenocreate.dll"),
         0},
        {"module that does not exist", "[devices]\r\ncount=1\r\n" + fakeSection(0, "nosuchmodule.dll"), 0},
        {"module by absolute file name",
         "[devices]\r\ncount=1\r\n" + fakeSection(0, kPluginDir + "/libfakedev.so"), 1},
        {"huge count is bounded", "[devices]\r\ncount=4294967295\r\n" + fakeSection(0), 1},
        {"empty symbol skips the section",
         "[devices]\r\ncount=1\r\n[device0]\r\nsymbol=\r\ncaption=c\r\nmodule=fakedev.dll\r\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useIni(row.ini);
        TCStringList names;
        EXPECT_EQ(row.entries, Kvo_GetSupportedDevices(names, false));
        EXPECT_EQ(row.entries == 0, Kvo_IsFileContainer("F:tok"));
        TKvoBaseDevStorage* device = Kvo_CreateDevice("F:tok");
        EXPECT_EQ(row.entries == 0, device == nullptr);
        Kvo_DestroyDevice(device);
    }
}

TEST_F(DeviceHost, ModulesAreNeverTakenFromTheCurrentFolder)
{
    // A copy of the plug-in in a sub-folder of the current folder, named with a Windows folder.
    std::filesystem::create_directories(dir_.path() / "sub");
    std::filesystem::copy_file(kPluginDir + "/libfakedev.so", dir_.path() / "sub" / "libfakedev.so");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    useIni("[devices]\r\ncount=1\r\n" + fakeSection(0, "sub\\fakedev.dll"));
    std::filesystem::current_path(previous);
    TCStringList names;
    EXPECT_EQ(0, Kvo_GetSupportedDevices(names, false));
}

TEST_F(DeviceHost, DefaultPasswords)
{
    useIni("[devices]\r\ncount=2\r\n" + fakeSection(0, "fakedev.dll", "tp=own\r\n") +
           "[device1]\r\nsymbol=H\r\ncaption=Second\r\nmodule=fakedev.dll\r\ntp=\"\"\r\n");
    struct Row
    {
        const char* name;
        const char* container;
        const char* password;
        const char* expected;
    };
    const char* given = "given";
    const Row rows[] = {
        {"null name", nullptr, given, "90516073"},
        {"given password wins", "F:tok", given, "given"},
        {"file name, null password", "/tmp/x.nctx", nullptr, "90516073"},
        {"empty name, null password", "", nullptr, nullptr},
        {"device's own password", "F:tok", nullptr, "own"},
        {"device with an empty password", "H:tok", nullptr, "90516073"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const char* got = Kvo_CheckDefPassword(row.container, row.password);
        if (row.expected == nullptr) {
            EXPECT_EQ(nullptr, got);
        } else {
            ASSERT_NE(nullptr, got);
            EXPECT_STREQ(row.expected, got);
        }
    }
}

TEST_F(DeviceHost, DevicesThroughThePlugin)
{
    useIni("[devices]\r\ncount=1\r\n" + fakeSection(0));
    ASSERT_NE(nullptr, state_);

    // Names: the symbol alone hands "" to the plug-in; an empty name never reaches it.
    EXPECT_EQ(nullptr, Kvo_CreateDevice(""));
    EXPECT_EQ(nullptr, Kvo_CreateDevice(nullptr));
    EXPECT_EQ(0, state_->created);
    TKvoBaseDevStorage* d = Kvo_CreateDevice("F");
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("", state_->lastCreateName);
    Kvo_DestroyDevice(d);
    EXPECT_EQ(1, state_->destroyed);
    EXPECT_EQ(1, state_->closes);
    EXPECT_EQ('F', Kvo_GetContainerType("F:tok"));
    EXPECT_EQ(0, Kvo_GetContainerType("C:\\keys\\a.nctx"));

    // A full round: open with the PIN, write, size, read, delete, change the PIN.
    d = Kvo_CreateDevice("F:tok0");
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("tok0", state_->lastCreateName);
    char pin[kKvoPinBufferSize] = "1234";
    ASSERT_EQ(0u, d->open(pin));
    EXPECT_TRUE(d->logined());
    const unsigned char data[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(0u, d->writeObject(data, sizeof data, kKvoContainerObject));
    unsigned short size = 0;
    EXPECT_EQ(0u, d->getObjectSize(size, kKvoContainerObject));
    EXPECT_EQ(5, size);
    unsigned char back[5] = {};
    EXPECT_EQ(0u, d->readObject(back, sizeof back, kKvoContainerObject));
    EXPECT_EQ(0, std::memcmp(data, back, sizeof data));
    EXPECT_EQ(KVO_E_BUFFER_TOO_SMALL, d->readObject(back, 4, kKvoContainerObject));
    EXPECT_EQ(0u, d->changePin("5678"));
    Kvo_DestroyDevice(d);

    // Whether the container object exists, with the media ID.
    char mediaId[20];
    std::memset(mediaId, 'x', sizeof mediaId);
    EXPECT_EQ(0u, Kvo_FileExistsEx("F:tok0", kKvoContainerObject, nullptr, mediaId));
    EXPECT_STREQ("ARM00AB12CD", mediaId);
    // An identifier that does not fit is refused, never cut to one naming another medium.
    const struct
    {
        const char* id;
        KvoStatus status;
        const char* given;
    } ids[] = {
        {"ARM0123456789ABCDEF", 0, "ARM0123456789ABCDEF"}, // 19 characters: the most that fits
        {"ARM0123456789ABCDEF0", KVO_E_BUFFER_TOO_SMALL, ""},
        {"XYZ0123456789ABCDEF0123", KVO_E_BUFFER_TOO_SMALL, ""},
    };
    for (const auto& row : ids) {
        SCOPED_TRACE(row.id);
        std::strcpy(state_->mediaId, row.id);
        const int destroyedBefore = state_->destroyed;
        std::memset(mediaId, 'x', sizeof mediaId);
        EXPECT_EQ(row.status, Kvo_FileExistsEx("F:tok0", kKvoContainerObject, nullptr, mediaId));
        EXPECT_STREQ(row.given, mediaId);
        EXPECT_EQ(destroyedBefore + 1, state_->destroyed);
    }
    state_->mediaId[0] = '\0';
    EXPECT_EQ(KVO_E_KEY_MISSING, Kvo_FileExistsEx("F:tok0", 7, nullptr, nullptr));
    EXPECT_TRUE(Kvo_FileExists("F:tok0"));
    // File names are not looked at.
    EXPECT_TRUE(Kvo_FileExists("/no/such/file.nctx"));
    EXPECT_EQ(0u, Kvo_FileExistsEx("relative.nctx", kKvoContainerObject, nullptr, nullptr));

    // The descriptor's flag follows the container object.
    TKvoDeviceDescriptor info;
    EXPECT_EQ(0u, Kvo_GetDeviceInfo("F:tok0", info));
    EXPECT_TRUE(info.flags.checkFlags(kKvoDevFlagContainerPresent));
    EXPECT_STREQ("tok0", info.c_str());
    EXPECT_STREQ("00ab12cd", info.mediaSerial);
    d = Kvo_CreateDevice("F:tok0");
    char newPin[kKvoPinBufferSize] = "5678";
    ASSERT_EQ(0u, d->open(newPin));
    EXPECT_EQ(0u, d->deleteObject(kKvoContainerObject));
    Kvo_DestroyDevice(d);
    EXPECT_EQ(0u, Kvo_GetDeviceInfo("F:tok0", info));
    EXPECT_FALSE(info.flags.checkFlags(kKvoDevFlagContainerPresent));
    EXPECT_EQ(KVO_E_UNKNOWN_DEVICE_TYPE, Kvo_GetDeviceInfo("Q:tok0", info));
    EXPECT_FALSE(Kvo_FileExists("F:tok0"));

    // A device that does not open passes its status on, and is still given back.
    state_->openStatus = 0xC0800077u;
    const int destroyed = state_->destroyed;
    EXPECT_EQ(0xC0800077u, Kvo_FileExistsEx("F:tok0", kKvoContainerObject, nullptr, nullptr));
    EXPECT_EQ(0xC0800077u, Kvo_GetDeviceInfo("F:tok0", info));
    EXPECT_EQ(destroyed + 2, state_->destroyed);
    EXPECT_EQ(state_->created, state_->destroyed);
}

TEST_F(DeviceHost, DeviceEnumerationAndProgress)
{
    useIni("[devices]\r\ncount=1\r\n" + fakeSection(0));
    ASSERT_NE(nullptr, state_);
    TCStringList list;
    list.add("stale");
    ASSERT_EQ(2, Kvo_GetDevicesList("F", list));
    EXPECT_STREQ("F:tok0", list.at(0)->c_str());
    EXPECT_EQ(kvoMediaArmorino, reinterpret_cast<std::uintptr_t>(list.at(0)->objectPtr()));
    EXPECT_STREQ("F:tok1", list.at(1)->c_str());
    EXPECT_EQ(kvoMediaEToken, reinterpret_cast<std::uintptr_t>(list.at(1)->objectPtr()));
    EXPECT_EQ(state_->created, state_->destroyed);
    EXPECT_EQ(0, Kvo_GetDevicesList("Z", list));

    static std::string shown;
    static int hidden = 0;
    int user = 0;
    Kvo_SetDevPogress([](const char* text, void* u) { shown = text + std::to_string(u != nullptr); },
                      [](void* u) { hidden += u != nullptr; }, &user);
    bx_ShowDevProgress("reading");
    bx_HideDevProgress();
    EXPECT_EQ("reading1", shown);
    EXPECT_EQ(1, hidden);
    Kvo_SetDevPogress(nullptr, nullptr, nullptr);
    bx_ShowDevProgress("again");
    EXPECT_EQ("reading1", shown);

    EXPECT_FALSE(Kvo_DevInitialized());
    EXPECT_TRUE(Kvo_SetDevInitialized(true));
    EXPECT_TRUE(Kvo_DevInitialized());
    Kvo_SetDevInitialized(false);
}

TEST(MediaTable, Lookups)
{
    struct Row
    {
        const char* name;
        const char* mediaName;
        int type;
    };
    const Row rows[] = {
        {"two characters", "AR", 0},
        {"lower case", "arm0012", 6},
        {"mixed case", "aRM", 6},
        {"generic", "P11xyz", 255},
        {"unknown row is never found", "UNK1", 0},
        {"null", nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.type, Kvo_GetTokenType(row.mediaName));
    }
    EXPECT_STREQ("UNK", Kvo_GetTokenPfx(42));
    EXPECT_STREQ("UNK", Kvo_GetTokenPfx(0));
    EXPECT_STREQ("FIL", Kvo_GetTokenPfx(100));
    EXPECT_STREQ("Неизвестный тип устройства", Kvo_GetTMediaCaption(42));
    EXPECT_STREQ("Armorino", Kvo_GetTMediaCaption(6));
    ASSERT_NE(nullptr, Kvo_GetTMediaDescriptor("gmt"));
    EXPECT_EQ(kvoMediaGemalto, Kvo_GetTMediaDescriptor("gmt")->type);
    EXPECT_EQ(nullptr, Kvo_GetTMediaDescriptor("GMTX"));
    EXPECT_EQ(nullptr, Kvo_GetTMediaDescriptor(0));
}

// A device of the test's own with a scripted PIN check, for the base class's behaviour.
class PinDevice : public TKvoBaseDevStorage
{
public:
    PinDevice() : TKvoBaseDevStorage("arm", kvoMediaArmorino) {}
    KvoStatus checkPinInt(const char* pin) override
    {
        ++checks;
        lastPin = pin;
        return lastPin == "right" ? 0 : KVO_E_BAD_PIN;
    }
    KvoStatus open(char* /*pin*/) override
    {
        ++opens;
        descriptor_.setMediaSerial("0a1b");
        return 0;
    }
    void close() override { ++closes; }
    int checks = 0;
    int opens = 0;
    int closes = 0;
    std::string lastPin;
};

struct PinScript
{
    const char* answers[4];
    int asked = 0;
};

bool scriptedPin(char* buffer, void* user)
{
    auto* s = static_cast<PinScript*>(user);
    const char* next = s->answers[s->asked < 4 ? s->asked : 3];
    ++s->asked;
    if (next == nullptr) {
        return false;
    }
    // Fills the whole buffer, as a careless PIN function may, with no room left for the NUL.
    std::strncpy(buffer, next, kKvoPinBufferSize);
    return true;
}

TEST(DeviceBase, PinRetry)
{
    const std::string longPin(40, '7');
    struct Row
    {
        const char* name;
        bool withFunction;
        PinScript script;
        KvoStatus status;
        int checks;
        std::string finalPin;
    };
    const Row rows[] = {
        {"no PIN function: one check", false, {{nullptr}}, KVO_E_BAD_PIN, 1, "wrong"},
        {"right PIN on the second answer", true, {{"bad", "right", nullptr}}, 0, 3, "right"},
        {"user gives up", true, {{nullptr}}, KVO_E_BAD_PIN, 1, "wrong"},
        // A PIN function that never gives up still stops before the medium locks.
        {"endless wrong answers",
         true,
         {{"bad", "bad", "bad", "bad"}},
         KVO_E_BAD_PIN,
         TKvoBaseDevStorage::kKvoMaxPinChecks,
         "bad"},
        // A PIN handed back longer than the buffer is cut to 32 characters.
        {"overlong answer", true, {{longPin.c_str(), nullptr}}, KVO_E_BAD_PIN, 2, longPin.substr(0, 32)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PinScript script = row.script;
        Kvo_SetGetDevPin(row.withFunction ? scriptedPin : nullptr, &script);
        // Guard bytes after the 33-byte PIN buffer catch a write past it.
        char buffer[kKvoPinBufferSize + 8];
        std::memset(buffer, 'G', sizeof buffer);
        std::strcpy(buffer, "wrong");
        PinDevice device;
        EXPECT_EQ(row.status, device.checkPin(buffer));
        EXPECT_EQ(row.checks, device.checks);
        EXPECT_EQ(row.finalPin, std::string(buffer));
        for (std::size_t i = kKvoPinBufferSize; i < sizeof buffer; ++i) {
            EXPECT_EQ('G', buffer[i]);
        }
    }
    Kvo_SetGetDevPin(nullptr, nullptr);
    EXPECT_FALSE(Kvo_GetDevPin(nullptr));
}

TEST(DeviceBase, BaseBehaviour)
{
    TKvoBaseDevStorage base(kvoMediaUnknown);
    char pin[kKvoPinBufferSize] = "1";
    unsigned short size = 0;
    char buf[4] = {};
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, base.checkPinInt("1"));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, base.enumDevices(nullptr, nullptr));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, base.open(pin));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, base.getObjectSize(size, 1));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, base.readObject(buf, 4, 1));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, base.writeObject(buf, 4, 1));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, base.changePin("2"));
    EXPECT_EQ(0u, base.deleteObject(1));
    EXPECT_EQ(0u, base.passChangedNotify(1, "a", "b"));
    EXPECT_FALSE(base.existsObject(1));
    EXPECT_EQ(0u, base.getOptions());
    EXPECT_EQ(0, base.devChar());
    EXPECT_STREQ("", base.name());
    base.setName("x");
    base.setName(nullptr);
    EXPECT_STREQ("", base.name());
    // getInfo without a medium to open passes the open status on.
    TKvoQFSDevInfo info{};
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, base.getInfo(info));

    // The default PIN is a setting with the built-in value as its default.
    EXPECT_TRUE(base.isDefPass("90516073"));
    EXPECT_FALSE(base.isDefPass("9051607"));
    EXPECT_FALSE(base.isDefPass(nullptr));
    {
        const testsupport::EnvScope pin(kKvoDefaultPinSetting, "4321");
        EXPECT_TRUE(base.isDefPass("4321"));
        EXPECT_FALSE(base.isDefPass("90516073"));
    }

    // The media ID upper-cases the stored serial; getInfo opens and closes when no serial is known.
    PinDevice device;
    EXPECT_EQ(kvoMediaArmorino, device.getDeviceType("ignored"));
    EXPECT_EQ(0u, device.getInfo(info));
    EXPECT_EQ(1, device.opens);
    EXPECT_EQ(1, device.closes);
    EXPECT_STREQ("0A1B", info.mediaSerial);
    EXPECT_EQ(kvoMediaArmorino, info.mediaType);
    EXPECT_EQ(0u, device.getInfo(info));
    EXPECT_EQ(1, device.opens);
    device.descriptor().setMediaSerial("ff00ab");
    EXPECT_STREQ("ARMFF00AB", device.getMediaIDStr().c_str());
    EXPECT_STREQ("FF00AB", device.descriptor().mediaSerial);

    // Clearing a descriptor wipes the PIN but keeps the flags.
    TKvoDeviceDescriptor d;
    d.assign("name");
    std::strcpy(d.pinBuff, "secret");
    d.flags.setFlags(kKvoDevFlagContainerPresent);
    d.setMediaSerial("0123456789abcdefXYZ");
    EXPECT_STREQ("0123456789abcdef", d.mediaSerial);
    d.clear();
    EXPECT_STREQ("", d.c_str());
    EXPECT_STREQ("", d.pinBuff);
    EXPECT_STREQ("", d.mediaSerial);
    EXPECT_TRUE(d.flags.checkFlags(kKvoDevFlagContainerPresent));
}

} // namespace
