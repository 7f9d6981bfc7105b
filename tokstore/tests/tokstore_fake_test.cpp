// The token device through the device host over the tests' own PKCS#11 module, mapped to several
// token families by medkit.conf: detection and enumeration orders, status mapping, bad input.
#include "tokstore_fixture.h"

#include <baselib/journal.h>
#include <baselib/messages.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Families 1 and 3 reach one copy of the module ("et"), 5 to 9 the other ("ut"); 4 has no module.
class FakeFamilies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeConf(dir.file("medkit.conf"), {{3, MEDKIT_FAKE_MODULE},
                                            {5, MEDKIT_FAKE_MODULE2},
                                            {6, MEDKIT_FAKE_MODULE2},
                                            {7, MEDKIT_FAKE_MODULE2},
                                            {8, MEDKIT_FAKE_MODULE2},
                                            {9, MEDKIT_FAKE_MODULE2}});
        et.configure("slot id=1 desc=Alpha serial=e1\nslot id=2 desc=Shared serial=e2\n");
        ut.configure("slot id=7 desc=Shared serial=u7 manufacturer=utmaker\n");
    }

    testsupport::TempDir dir;
    ConfScope conf{dir.file("medkit.conf")};
    FakeModule et{MEDKIT_FAKE_MODULE};
    FakeModule ut{MEDKIT_FAKE_MODULE2};
};

struct Visit
{
    std::vector<std::pair<int, std::string>> seen;
    int stopOnType = -1;
};

int record(TKvoBaseDevStorage* device, const char* name, void* user)
{
    auto* v = static_cast<Visit*>(user);
    v->seen.emplace_back(static_cast<int>(device->mediaType()), name);
    return static_cast<int>(device->mediaType()) == v->stopOnType ? -1 : 0;
}

// Detection takes the family earliest in its order (6 before 1) and renames the device after the
// token; the type search walks the enumeration order (1 before 6); names match in any case.
TEST_F(FakeFamilies, DetectionAndEnumerationOrders)
{
    DevicePtr dev(Kvo_CreateDevice("#:sHaReD"));
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->devChar(), '#');
    EXPECT_EQ(dev->getOptions(), 1u);
    EXPECT_FALSE(dev->isDefPass("90516073"));
    ASSERT_EQ(dev->open(nullptr), 0u);
    EXPECT_EQ(dev->mediaType(), kvoMediaArmorino);
    EXPECT_STREQ(dev->name(), "Shared");
    EXPECT_STREQ(dev->descriptor().mediaSerial, "u7");
    EXPECT_STREQ(dev->descriptor().label, "utmaker");
    EXPECT_EQ(dev->getDeviceType("SHARED"), kvoMediaEToken);
    EXPECT_EQ(dev->getDeviceType("nowhere"), kvoMediaUnknown);

    // A second open keeps the context (no new initialisation) and opens a new session.
    const int inits = ut.calls("C_Initialize");
    const int sessions = ut.calls("C_OpenSession");
    ASSERT_EQ(dev->open(nullptr), 0u);
    EXPECT_EQ(ut.calls("C_Initialize"), inits);
    EXPECT_EQ(ut.calls("C_OpenSession"), sessions + 1);
    EXPECT_EQ(ut.calls("C_CloseSession"), ut.calls("C_OpenSession") - 1);

    // The empty name takes the first token of the first family that lists one.
    DevicePtr first(Kvo_CreateDevice("#"));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->open(nullptr), 0u);
    EXPECT_STREQ(first->name(), "Shared");
    EXPECT_EQ(first->mediaType(), kvoMediaArmorino);
}

// Every token of every family in the order 4, 1, 3, 5, 6, 7, 8, 9; the answer is the last family's
// (family 9 lists a token, so 0). A -1 on family 3 ends it there: families 5 to 9 never load.
TEST_F(FakeFamilies, EnumerationVisitsAndStops)
{
    DevicePtr dev(Kvo_CreateDevice("#:Alpha"));
    Visit all;
    EXPECT_EQ(dev->enumDevices(record, &all), 0u);
    const std::vector<std::pair<int, std::string>> expected = {{1, "Alpha"},  {1, "Shared"}, {3, "Alpha"},
                                                               {3, "Shared"}, {5, "Shared"}, {6, "Shared"},
                                                               {7, "Shared"}, {8, "Shared"}, {9, "Shared"}};
    EXPECT_EQ(all.seen, expected);

    ut.configure("slot id=7 desc=Shared\n");
    Visit stop;
    stop.stopOnType = 3;
    EXPECT_EQ(dev->enumDevices(record, &stop), 0xFFFFFFFFu);
    ASSERT_EQ(stop.seen.size(), 3u);
    EXPECT_EQ(stop.seen.back(), (std::pair<int, std::string>{3, "Alpha"}));
    EXPECT_EQ(ut.log(), "");

    // The host's device list is the same walk.
    TCStringList list;
    EXPECT_EQ(Kvo_GetDevicesList("#", list), 9);
}

// The last family's failure is the answer, mapped: with family 9's token list failing, the
// enumeration still visits every token before it and answers the mapped PKCS#11 failure.
TEST_F(FakeFamilies, EnumerationAnswersLastFamily)
{
    ut.configure("slot id=7 desc=Shared\nfail call=C_GetSlotList rv=0x30 times=-1\n");
    DevicePtr dev(Kvo_CreateDevice("#:Alpha"));
    Visit v;
    EXPECT_EQ(dev->enumDevices(record, &v), 0xD9000030u);
    EXPECT_EQ(v.seen.size(), 4u);
}

int g_journalCode = 0;
std::string g_journalText;
int32_t grabJournal(int32_t code, const char* text)
{
    g_journalCode = code;
    g_journalText = text != nullptr ? text : "";
    return 0;
}

// Bad input and failures: each row's status as the host sees it, and what must not have happened.
TEST_F(FakeFamilies, BadInputTable)
{
    const std::string big(70000 * 2, 'a');
    struct Row
    {
        const char* name;
        std::string etScenario;
        std::function<KvoStatus(TKvoBaseDevStorage&)> act;
        KvoStatus expected;
    };
    const std::string pin33(33, '7');
    const Row rows[] = {
        {"33-character PIN refused before any login", "slot id=1 desc=Alpha\n",
         [&](TKvoBaseDevStorage& d) {
             std::string pin = pin33;
             return d.open(pin.data());
         },
         0xD80003ECu},
        {"wrong PIN", "slot id=1 desc=Alpha\npin value=1234\n",
         [](TKvoBaseDevStorage& d) {
             char pin[] = "9999";
             return d.open(pin);
         },
         0xD90000A0u},
        {"70,000-byte container: no 16-bit size",
         "slot id=1 desc=Alpha\nobject private=1 value=hex:" + big + "\n",
         [](TKvoBaseDevStorage& d) {
             char pin[] = "1234";
             EXPECT_EQ(d.open(pin), 0u);
             unsigned short size = 1;
             EXPECT_EQ(d.getObjectSize(size, kKvoContainerObject), 0xD9000150u);
             EXPECT_EQ(size, 1u);
             return d.deleteObject(kKvoContainerObject);
         },
         0xD9000150u},
        {"media type 2", "slot id=1 desc=Alpha\n",
         [](TKvoBaseDevStorage& d) {
             EXPECT_EQ(d.setMediaType(kvoMediaSecureTokenOld), 0u);
             return d.open(nullptr);
         },
         0xD80003EAu},
        {"media type 10 on a connected device", "slot id=1 desc=Alpha\n",
         [](TKvoBaseDevStorage& d) {
             EXPECT_EQ(d.open(nullptr), 0u);
             return d.setMediaType(static_cast<TKvoQFSMediatype>(10));
         },
         0xD80003EAu},
        {"PIN change refused by the token keeps the cached PIN",
         "slot id=1 desc=Alpha\nfail call=C_SetPIN rv=0xA0\n",
         [](TKvoBaseDevStorage& d) {
             char pin[] = "1234";
             EXPECT_EQ(d.open(pin), 0u);
             const KvoStatus status = d.changePin("5555");
             EXPECT_EQ(d.checkPinInt("1234"), 0u);
             EXPECT_EQ(d.changePin(std::string(33, '5').c_str()), 0xD80003ECu);
             return status;
         },
         0xD90000A0u},
        {"no container", "slot id=1 desc=Alpha\n",
         [](TKvoBaseDevStorage& d) {
             char pin[] = "1234";
             EXPECT_EQ(d.open(pin), 0u);
             EXPECT_FALSE(d.existsObject(kKvoContainerObject));
             return d.deleteObject(kKvoContainerObject);
         },
         0xD80003EDu},
        {"token gone before the read", "slot id=1 desc=Alpha\nobject private=1 value=hex:0102\n",
         [this](TKvoBaseDevStorage& d) {
             char pin[] = "1234";
             EXPECT_EQ(d.open(pin), 0u);
             et.configure("");
             unsigned char buf[2] = {};
             EXPECT_GE(d.readObject(buf, sizeof buf, kKvoContainerObject), 0xD9000000u);
             return d.open(nullptr);
         },
         0xD80003EDu},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ut.configure("");
        et.configure(row.etScenario);
        DevicePtr dev(Kvo_CreateDevice("#:Alpha"));
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(row.act(*dev), row.expected);
        if (row.expected == 0xD80003ECu) {
            EXPECT_EQ(et.calls("C_Login"), 0);
            EXPECT_FALSE(dev->logined());
        }
        if (row.expected == 0xD9000150u) {
            EXPECT_EQ(et.objects().find("private " + std::string(16, '0')), std::string::npos);
        }
    }
}

// An unknown name fails with the plug-in's "not found" status and one journal line that holds the
// name as text, even when the name looks like a printf format.
TEST_F(FakeFamilies, UnknownNameIsJournalled)
{
    const THLogOutFunc previous = csSetHLogOutFunc(grabJournal);
    DevicePtr dev(Kvo_CreateDevice("#:%s%n%x"));
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->open(nullptr), 0xD80003F0u);
    csSetHLogOutFunc(previous);
    EXPECT_EQ(static_cast<std::uint32_t>(g_journalCode), 0xD80003F0u);
    EXPECT_NE(g_journalText.find("\"%s%n%x\""), std::string::npos) << g_journalText;
    EXPECT_EQ(std::string(BRTL_GetFacilityText(static_cast<int>(0xD80003F0u))), "SCA-SCM");
}

// Texts of the plug-in's statuses are the token library's texts of the codes without the plug-in's
// bit; a text a thread holds stays its own while another thread asks for another one.
TEST(TokstoreTexts, MappedCodesAndOneBufferPerThread)
{
    char notFound[512];
    char badPin[512];
    medkit_get_status_text(0xC80003EDu, 0, notFound, sizeof notFound);
    medkit_get_status_text(0xC90000A0u, 0, badPin, sizeof badPin);
    ASSERT_STRNE(notFound, badPin);
    const char* mine = BRTL_GetTextMessage(static_cast<int>(0xD80003EDu));
    std::string theirs;
    std::thread other([&] { theirs = BRTL_GetTextMessage(static_cast<int>(0xD90000A0u)); });
    other.join();
    EXPECT_STREQ(mine, notFound);
    EXPECT_EQ(theirs, badPin);
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xD90000A0u)), "SCA-P11");
    EXPECT_STREQ(BRTL_GetFacilityCaption(static_cast<int>(0xD80003EDu)), "SMART-карта");
}

// The plug-in's exports as the host binds them: a null name is the empty one, null is ignored.
TEST(TokstoreExports, CreateDestroyOptions)
{
    PluginModule plugin;
    ASSERT_TRUE(plugin.loaded());
    TKvoBaseDevStorage* dev = plugin.create(nullptr);
    ASSERT_NE(dev, nullptr);
    EXPECT_STREQ(dev->name(), "");
    EXPECT_EQ(dev->mediaType(), kvoMediaUnknown);
    plugin.destroy(dev);
    plugin.destroy(nullptr);
    EXPECT_EQ(plugin.options(), 1u);
}

} // namespace
