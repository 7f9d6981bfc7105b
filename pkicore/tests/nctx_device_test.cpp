// The key container on a key-storage device: pkiapi's scripted device plug-in holds the container
// object; saves, loads, PIN changes, an object too large for a device and a write that fails.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <pkiapi/kvo_devices.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/device_list.h>
#include <testsupport/env_scope.h>
#include <testsupport/fake_device.h>
#include <testsupport/temp_dir.h>

#include "nctx_fixture.h"

namespace {

const std::string kPluginDir = KVO_PLUGIN_DIR;

class NctxDevice : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    void SetUp() override
    {
        const std::string ini = dir_.file("Kvo509Storages.ini");
        std::ofstream(ini, std::ios::binary)
            << "[devices]\r\ncount=1\r\n[device0]\r\nsymbol=F\r\ncaption=Fake\r\nmodule=" << kPluginDir
            << "/libfakedev.so\r\n";
        storages_.emplace(kKvoStoragesIniSetting, ini.c_str());
        testsupport::reloadDeviceList();
        void* h = ::dlopen((kPluginDir + "/libfakedev.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, h);
        state_ = reinterpret_cast<FakeDevStateFunc>(::dlsym(h, "fakedev_state"))();
        ::dlclose(h);
        ASSERT_NE(nullptr, state_);
        std::strcpy(state_->correctPin, "1234");
        state_->failWrites = 0;
    }

    // The program's own device list (no plug-ins) comes back after each test.
    void TearDown() override
    {
        storages_.reset();
        testsupport::reloadDeviceList();
    }

    testsupport::TempDir dir_;
    std::optional<testsupport::EnvScope> storages_;
    FakeDevState* state_ = nullptr;
};

TEST_F(NctxDevice, SaveLoadAndChangeThePin)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    // A container that came from a native stream is written natively.
    c.setFlags(KVO_CTX_NATIVE, true);
    ASSERT_EQ(0u, c.save("F:tok0", "1234"));
    EXPECT_STREQ("F:tok0", c.fileName());
    EXPECT_STREQ("1234", c.dp());
    EXPECT_EQ(state_->created, state_->destroyed);

    TCBaseUserKeysContext d;
    EXPECT_EQ(KVO_E_BAD_PIN, d.load("F:tok0", "9999"));
    EXPECT_EQ(0, d.list(KVO_LIST_KEYS)->getCount());
    // The PIN alone protects the object: the stream inside is under the default password.
    ASSERT_EQ(0u, d.load("F:tok0", "1234"));
    EXPECT_EQ(1, d.list(KVO_LIST_KEYS)->getCount());
    EXPECT_STREQ("1234", d.dp());
    EXPECT_TRUE(d.checkFlags(KVO_CTX_NATIVE));

    // The remembered PIN as the new one: nothing is asked of the device.
    const int opens = state_->opens;
    EXPECT_EQ(0u, d.devChangePin("1234", "1234", nullptr, false));
    EXPECT_EQ(opens, state_->opens);

    EXPECT_EQ(KVO_E_BAD_PIN, d.changePassword("0000", "5678", false));
    EXPECT_STREQ("1234", state_->correctPin);
    ASSERT_EQ(0u, d.changePassword("1234", "5678", false));
    EXPECT_STREQ("5678", state_->correctPin);
    EXPECT_STREQ("5678", d.dp());
    // With the flag, a PIN that is not the devices' default is only remembered.
    EXPECT_EQ(0u, d.changePassword("5678", "abcd", true));
    EXPECT_STREQ("5678", state_->correctPin);
    EXPECT_STREQ("abcd", d.dp());

    TCBaseUserKeysContext e;
    EXPECT_EQ(0u, e.load("F:tok0", "5678"));
    // A PIN longer than the device takes is refused, not cut.
    const std::string longPin(40, '5');
    EXPECT_EQ(KVO_E_BAD_PIN, e.load("F:tok0", longPin.c_str()));
    EXPECT_EQ(state_->created, state_->destroyed);
}

TEST_F(NctxDevice, OversizedObjectsAndFailedWritesLeaveTheOldObject)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    c.setFlags(KVO_CTX_NATIVE, true);
    ASSERT_EQ(0u, c.save("F:tok0", "1234"));

    TCBaseUserKeysContext big;
    nctx::fillSmall(big);
    big.setFlags(KVO_CTX_NATIVE, true);
    for (int i = 0; i < 900; ++i) {
        big.list(KVO_LIST_SBLOCKS)->insert(new TCSBlock(nctx::makeSblock(i % 16)));
    }
    const int created = state_->created;
    EXPECT_EQ(KVO_E_WRITE, big.save("F:tok0", "1234"));
    EXPECT_EQ(created, state_->created);

    nctx::fillSmall(c); // a second key: the content differs from the stored one
    state_->failWrites = 1;
    EXPECT_EQ(KVO_E_SAVE_OBJECT, c.save("F:tok0", "1234"));

    for (TCBaseUserKeysContext* t : {&c, &big}) {
        ASSERT_EQ(0u, t->load("F:tok0", "1234"));
        EXPECT_EQ(1, t->list(KVO_LIST_KEYS)->getCount());
        EXPECT_EQ(0, t->list(KVO_LIST_SBLOCKS)->getCount());
    }
    // No device for the name.
    EXPECT_FALSE(TCBaseUserKeysContext::isFileName("F:x"));
    EXPECT_EQ(0u, c.checkChangeDevPassword("plain/file.nctx", "x"));
}

} // namespace
