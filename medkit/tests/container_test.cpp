// The key container on a token over the tests' own module: reading with lengths the module may
// misreport, updating in place or replacing without losing the old container, deleting, and the
// search that every container call makes.
#include <testsupport/fake_module.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kToken[] = "slot id=1 desc=\"Reader\"\n";
const std::vector<std::string> kObjectCalls = {"C_SetAttributeValue", "C_CreateObject", "C_DestroyObject"};

class ContainerTest : public ::testing::Test
{
protected:
    void open(const std::string& scenario, const char* pin = "1234")
    {
        fake.configure(std::string(kToken) + scenario);
        ctx = std::make_unique<FakeCtx>(fake.path());
        ASSERT_EQ(ctx->status, 0u);
        ctx->openFirst(pin);
    }
    void TearDown() override
    {
        ctx.reset();
        // Every search that was started was also ended.
        EXPECT_EQ(fake.calls("C_FindObjectsInit"), fake.calls("C_FindObjectsFinal"));
    }
    medkit_ctx h() const { return ctx->ctx; }

    testsupport::TempDir dir;
    ConfScope conf{dir.file("medkit.conf")};
    FakeModule fake;
    std::unique_ptr<FakeCtx> ctx;
};

TEST_F(ContainerTest, ReadsLengthThenValue)
{
    open("object private=1 value=hex:0102030405\nobject label=other app=kvx509 value=hex:AA\n");
    std::uint32_t len = 0;
    ASSERT_EQ(medkit_get_container_size(h(), &len), 0u);
    EXPECT_EQ(len, 5u);
    len = 77;
    ASSERT_EQ(medkit_read_container(h(), nullptr, &len), 0u);
    EXPECT_EQ(len, 5u);

    unsigned char buf[8];
    std::memset(buf, 0xCC, sizeof buf);
    len = 4;
    EXPECT_EQ(medkit_read_container(h(), buf, &len), MEDKIT_E_P11_BUFFER) << "one byte short";
    EXPECT_EQ(len, 5u) << "the exact length";
    EXPECT_EQ(buf[0], 0xCC);
    len = sizeof buf;
    ASSERT_EQ(medkit_read_container(h(), buf, &len), 0u);
    ASSERT_EQ(len, 5u);
    EXPECT_EQ(std::memcmp(buf, "\x01\x02\x03\x04\x05", 5), 0);

    len = sizeof buf;
    ASSERT_EQ(medkit_read_container_ex(h(), "other", "kvx509", buf, &len), 0u);
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(medkit_get_container_size_ex(h(), "other", "nothing", &len), MEDKIT_E_NO_CONTAINER);
}

// A value whose length the module cannot give, or which changes between the length query and the
// read, is refused: the caller gets no length and no partial bytes.
TEST_F(ContainerTest, RefusesLengthsThatAreUnavailableOrChange)
{
    struct Row
    {
        const char* name;
        const char* quirk;
        bool sizeFails;
    };
    for (const Row r :
         {Row{"unavailable", "quirk name=unavailable\n", true}, Row{"grows", "quirk name=grow\n", false},
          Row{"misreported", "quirk name=lie\n", false}}) {
        SCOPED_TRACE(r.name);
        open(std::string("object value=hex:0102030405\n") + r.quirk);
        std::uint32_t len = 0;
        EXPECT_EQ(medkit_get_container_size(h(), &len) != 0, r.sizeFails);
        unsigned char buf[16];
        std::memset(buf, 0xCC, sizeof buf);
        len = sizeof buf;
        const std::uint32_t st = medkit_read_container(h(), buf, &len);
        EXPECT_GE(st, 0xC0000000u);
        EXPECT_EQ(len, 0u);
        for (unsigned char b : buf) {
            if (b != 0xCC) {
                ASSERT_EQ(b, 0u) << "container bytes left in the caller's buffer";
            }
        }
    }
}

// An object of the requested privacy takes the new value in place: same handle, no create or
// destroy.
TEST_F(ContainerTest, UpdateInPlaceKeepsTheObject)
{
    open("object private=1 value=hex:0102\n");
    const std::string before = fake.objects();
    ASSERT_EQ(medkit_write_container(h(), 1, "\x0A\x0B\x0C", 3), 0u);
    EXPECT_EQ(fake.callsAmong(kObjectCalls), std::vector<std::string>{"C_SetAttributeValue"});
    EXPECT_EQ(fake.objects(), "100 key_container/kvx509 private 0a0b0c\n");
    EXPECT_EQ(before.substr(0, 4), "100 ");
}

// Replacing creates the new object before the old one goes: a token that refuses changes of a
// value, a change of privacy, a failing create (the old container stays), and an old object that
// cannot be destroyed (the new one goes instead, so one object remains).
TEST_F(ContainerTest, ReplaceNeverLosesTheOldContainer)
{
    struct Row
    {
        const char* name;
        const char* scenario;
        int isPrivate;
        std::uint32_t status;
        std::vector<std::string> calls;
        const char* objects;
    };
    const Row rows[] = {
        {"in place refused",
         "fail call=C_SetAttributeValue rv=0x10\n",
         1,
         0,
         {"C_SetAttributeValue", "C_CreateObject", "C_DestroyObject"},
         "101 key_container/kvx509 private 0a0b\n"},
        {"privacy changes",
         "",
         0,
         0,
         {"C_CreateObject", "C_DestroyObject"},
         "101 key_container/kvx509 public 0a0b\n"},
        {"create fails",
         "fail call=C_CreateObject rv=0x31\n",
         0,
         0xC9000031u,
         {"C_CreateObject"},
         "100 key_container/kvx509 private 01\n"},
        {"in place refused and create fails",
         "fail call=C_SetAttributeValue rv=0x10\nfail call=C_CreateObject rv=0x31\n",
         1,
         0xC9000031u,
         {"C_SetAttributeValue", "C_CreateObject"},
         "100 key_container/kvx509 private 01\n"},
        {"old cannot be destroyed",
         "fail call=C_DestroyObject rv=0x30 times=1\n",
         0,
         0xC9000030u,
         {"C_CreateObject", "C_DestroyObject", "C_DestroyObject"},
         "100 key_container/kvx509 private 01\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        open(std::string("object private=1 value=hex:01\n") + r.scenario);
        EXPECT_EQ(medkit_write_container(h(), r.isPrivate, "\x0A\x0B", 2), r.status);
        EXPECT_EQ(fake.callsAmong(kObjectCalls), r.calls);
        EXPECT_EQ(fake.objects(), r.objects);
    }
}

TEST_F(ContainerTest, CreateAndDeleteWithAllAttributes)
{
    open("");
    EXPECT_EQ(medkit_delete_container(h()), MEDKIT_E_NO_CONTAINER);
    std::uint32_t len = 0;
    EXPECT_EQ(medkit_get_container_size(h(), &len), MEDKIT_E_NO_CONTAINER);
    ASSERT_EQ(medkit_write_container(h(), 1, "xyz", 3), 0u);
    ASSERT_EQ(medkit_write_container_ex(h(), "lab", "app", 0, "", 0), 0u);
    EXPECT_EQ(fake.objects(), "100 key_container/kvx509 private 78797a\n101 lab/app public \n");
    EXPECT_EQ(medkit_delete_container_ex(h(), "lab", "app"), 0u);
    EXPECT_EQ(medkit_delete_container(h()), 0u);
    EXPECT_EQ(fake.objects(), "");
    EXPECT_EQ(medkit_read_container_part(h(), nullptr, 0, &len), MEDKIT_E_NOT_SUPPORTED);
    EXPECT_EQ(medkit_write_container_part(h(), 1, "x", 0, 1), MEDKIT_E_NOT_SUPPORTED);
}

// Failures of the module reach the caller mapped; a read-only session cannot write.
TEST_F(ContainerTest, ModuleFailuresArePassedOn)
{
    open("object value=hex:01\n");
    ASSERT_EQ(medkit_open_session(h(), &ctx->entry, 1), 0u);
    EXPECT_EQ(medkit_write_container(h(), 0, "ab", 2), 0xC90000B5u) << "read-only session";
    EXPECT_EQ(fake.objects(), "100 key_container/kvx509 public 01\n");

    open("object value=hex:01\nfail call=C_FindObjects rv=0x30\n");
    std::uint32_t len = 0;
    EXPECT_EQ(medkit_get_container_size(h(), &len), 0xC9000030u);
    EXPECT_EQ(medkit_delete_container(h()), 0xC9000030u);

    open("object value=hex:01\nfail call=C_FindObjectsInit rv=0x90\n");
    EXPECT_EQ(medkit_read_container(h(), nullptr, &len), 0xC9000090u);

    // A write whose search fails creates nothing: a second object beside the container would be
    // written with success while every read keeps returning the old one.
    const std::pair<const char*, std::uint32_t> failedSearches[] = {
        {"fail call=C_FindObjectsInit rv=0x90\n", 0xC9000090u},
        {"fail call=C_FindObjects rv=0x30\n", 0xC9000030u},
    };
    for (const auto& [fail, status] : failedSearches) {
        SCOPED_TRACE(fail);
        open(std::string("object value=hex:01\n") + fail);
        EXPECT_EQ(medkit_write_container(h(), 0, "ab", 2), status);
        EXPECT_EQ(fake.callsAmong(kObjectCalls), std::vector<std::string>{});
        EXPECT_EQ(fake.objects(), "100 key_container/kvx509 public 01\n");
    }

    open("object value=hex:01\n");
    ASSERT_EQ(medkit_close_session(h()), 0u);
    EXPECT_EQ(medkit_read_container(h(), nullptr, &len), MEDKIT_E_P11_NO_SESSION);
    EXPECT_EQ(medkit_write_container(h(), 0, "a", 1), MEDKIT_E_P11_NO_SESSION);
    EXPECT_EQ(medkit_delete_container(h()), MEDKIT_E_P11_NO_SESSION);
    EXPECT_EQ(medkit_change_pin(h(), "1234", "5678"), MEDKIT_E_P11_NO_SESSION);
}

} // namespace
