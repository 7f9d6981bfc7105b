// The token device through the device host over a real PKCS#11 module (SoftHSM 2, one token made
// per test by softhsm2-util) as token family 6; pkcs11-tool reads back what the device writes.
#include "tokstore_fixture.h"

#include <baselib/messages.h>
#include <testsupport/pattern.h>

#include <cstdlib>
#include <string>

namespace {

constexpr char kModule[] = TOKSTORE_SOFTHSM_MODULE;

class TokstoreSoftHsm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeConf(dir.file("medkit.conf"), {{6, kModule}});
        std::string out;
        ASSERT_EQ(token.init("1234", &out), 0) << out;
        // The slot description of the token labelled "kvo" (SoftHSM also lists a free slot).
        medkit_ctx ctx = nullptr;
        ASSERT_EQ(medkit_create_ctx_pkcs11_generic(&ctx, 6, kModule), 0u);
        ScmSlotId e[4];
        std::uint32_t n = 4;
        ASSERT_EQ(medkit_get_media_list(ctx, e, &n), 0u);
        for (std::uint32_t i = 0; i < n; ++i) {
            ScmMediaInfo info{};
            info.cbSize = sizeof info;
            if (medkit_get_media_info(ctx, &e[i], &info) == 0 && std::string(info.label) == "kvo") {
                slot = e[i].name;
                serial = info.serial;
            }
        }
        medkit_destroy_ctx(ctx);
        ASSERT_FALSE(slot.empty());
    }

    std::string tool(const std::string& args, const char* pin = "1234") { return token.tool(args, pin); }
    std::vector<std::uint8_t> toolRead(std::string* listing = nullptr)
    {
        if (listing != nullptr) {
            EXPECT_EQ(runShell(tool("--list-objects --type data"), listing), 0) << *listing;
        }
        int status = 0;
        std::string out;
        const auto bytes = token.readContainer("1234", &status, &out);
        EXPECT_EQ(status, 0) << out;
        return bytes;
    }

    testsupport::TempDir dir;
    testsupport::SoftHsmToken token{dir, kModule};
    ConfScope conf{dir.file("medkit.conf")};
    std::string slot;
    std::string serial;
};

// A container's life on a token as the host drives it: open with the PIN, write, read back
// (here and by pkcs11-tool, as one private object), delete (the object stays, zero-filled),
// change the PIN (pkcs11-tool logs in with the new one).
TEST_F(TokstoreSoftHsm, ContainerLifeThroughTheHost)
{
    DevicePtr dev(Kvo_CreateDevice(("#:" + slot).c_str()));
    ASSERT_NE(dev, nullptr);
    char pin[kKvoPinBufferSize] = "1234";
    ASSERT_EQ(dev->open(pin), 0u);
    EXPECT_TRUE(dev->logined());
    EXPECT_EQ(dev->mediaType(), kvoMediaArmorino);
    EXPECT_EQ(std::string(dev->descriptor().mediaSerial), serial.substr(0, 16));
    EXPECT_STREQ(dev->descriptor().label, "SoftHSM project");
    EXPECT_EQ(dev->checkPinInt("1234"), 0u);
    EXPECT_EQ(dev->checkPinInt("12345"), KVO_E_BAD_PIN);

    const auto data = testsupport::pattern(40000, 7);
    ASSERT_EQ(dev->writeObject(data.data(), static_cast<unsigned short>(data.size()), kKvoContainerObject),
              0u);
    std::string listing;
    EXPECT_EQ(toolRead(&listing), data);
    EXPECT_NE(listing.find("private"), std::string::npos) << listing;

    unsigned short size = 0;
    ASSERT_EQ(dev->getObjectSize(size, kKvoContainerObject), 0u);
    EXPECT_EQ(size, 40000u);
    EXPECT_TRUE(dev->existsObject(kKvoContainerObject));
    std::vector<std::uint8_t> back(size);
    ASSERT_EQ(dev->readObject(back.data(), size, kKvoContainerObject), 0u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(dev->readObject(back.data(), 100, kKvoContainerObject), 0xD9000150u);

    ASSERT_EQ(dev->deleteObject(kKvoContainerObject), 0u);
    EXPECT_EQ(toolRead(&listing), std::vector<std::uint8_t>(40000, 0));
    EXPECT_NE(listing.find("private"), std::string::npos) << listing;

    ASSERT_EQ(dev->changePin("5678"), 0u);
    EXPECT_EQ(dev->checkPinInt("5678"), 0u);
    std::string out;
    EXPECT_EQ(runShell(tool("--list-objects --type data", "5678"), &out), 0) << out;
    EXPECT_NE(runShell(tool("--list-objects --type data", "1234"), &out), 0) << out;
}

// A wrong PIN comes back as the PKCS#11 failure in the plug-in's facility, with the token-access
// library's text, and the PIN is not cached.
TEST_F(TokstoreSoftHsm, WrongPinStatusAndText)
{
    DevicePtr dev(Kvo_CreateDevice(("#:" + slot).c_str()));
    ASSERT_NE(dev, nullptr);
    char wrong[kKvoPinBufferSize] = "4321";
    EXPECT_EQ(dev->open(wrong), 0xD90000A0u);
    EXPECT_FALSE(dev->logined());
    EXPECT_EQ(dev->checkPinInt(""), KVO_E_BAD_PIN);

    char text[512];
    medkit_get_status_text(0xC90000A0u, 0, text, sizeof text);
    EXPECT_STREQ(BRTL_GetTextMessage(static_cast<int>(0xD90000A0u)), text);
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xD90000A0u)), "SCA-P11");
}

// Names match the slot description in any letter case; the empty name takes the first token and
// the device is renamed after it; the host's list shows the token under the device symbol.
TEST_F(TokstoreSoftHsm, NamesAndList)
{
    TCString upper(slot.c_str());
    upper.toUpper();
    DevicePtr dev(Kvo_CreateDevice((std::string("#:") + upper.c_str()).c_str()));
    ASSERT_EQ(dev->open(nullptr), 0u);
    EXPECT_EQ(std::string(dev->name()), slot);

    DevicePtr any(Kvo_CreateDevice("#:"));
    ASSERT_EQ(any->open(nullptr), 0u);
    EXPECT_NE(std::string(any->name()), "");
    EXPECT_EQ(any->mediaType(), kvoMediaArmorino);

    TCStringList list;
    ASSERT_GE(Kvo_GetDevicesList("#", list), 1);
    bool listed = false;
    for (int i = 0; i < list.count(); ++i) {
        listed = listed || std::string(list.at(i)->c_str()) == "#:" + slot;
    }
    EXPECT_TRUE(listed);
}

} // namespace
