// Contexts of the token-access interface: handles, module loading and finalising, the module
// rows of medkit.conf and the loader rule, and the checks every function makes first.
#include <testsupport/fake_module.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The module script is read line by line, so this line ends in a newline and tests put further
// lines such as "init rv=0x30" or "pin value=1234" in front of it. It describes one slot, which is
// why the token counts below are 1.
constexpr char kOneToken[] = "slot id=1 desc=\"Reader\" label=\"Token\"\n";

// The member order matters: conf takes its path from dir, so dir must be built first, and
// destruction in reverse order removes it last. gtest builds a new fixture for each test, so no
// test sees the medkit.conf of another.
class ContextTest : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    ConfScope conf{dir.file("medkit.conf")};
    FakeModule fake;
};

// Handles are registry ids: made-up values, destroyed handles and null are refused without
// being read (a pointer-shaped value that is not mapped would crash a dereferencing check).
TEST_F(ContextTest, BadHandlesAreRefusedAndNothingIsRead)
{
    fake.configure(kOneToken);
    medkit_ctx live = nullptr;
    ASSERT_EQ(medkit_create_ctx_pkcs11_generic(&live, 1, fake.path()), 0u);
    ASSERT_NE(live, nullptr);
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(live), 0xFFFFFFFFu) << "a Java caller keeps 32 bits";
    medkit_ctx dead = nullptr;
    ASSERT_EQ(medkit_create_ctx_pkcs11_generic(&dead, 1, fake.path()), 0u);
    // One context is destroyed and one stays alive, so the loop below runs against a registry that
    // still holds an entry. A refusal then cannot come merely from the registry being empty.
    ASSERT_EQ(medkit_destroy_ctx(dead), 0u);

    // The values are null, a handle that was valid once, a small number, a number wider than 32
    // bits and the address of a real object that is no context. The small number 1 must not be the
    // id of a live context, or the first call in the loop would destroy it.
    const medkit_ctx bad[] = {
        nullptr,
        dead,
        reinterpret_cast<medkit_ctx>(static_cast<std::uintptr_t>(1)),
        reinterpret_cast<medkit_ctx>(static_cast<std::uintptr_t>(0xDEADBEEFDEADull)),
        reinterpret_cast<medkit_ctx>(&fake),
    };
    for (medkit_ctx h : bad) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(h));
        // The 7 is a marker: the refused list call must leave the caller's count as it was.
        std::uint32_t n = 7;
        ScmSlotId e{};
        ScmMediaInfo info{};
        info.cbSize = sizeof info;
        char buf[8];
        void* fl = nullptr;
        unsigned long s = 0;
        EXPECT_EQ(medkit_destroy_ctx(h), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_get_media_list(h, &e, &n), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(n, 7u);
        EXPECT_EQ(medkit_get_media_info(h, &e, &info), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_open_session(h, &e, 0), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_close_session(h), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_login(h, "1234"), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_logout(h), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_change_pin(h, "1", "2"), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_get_container_size(h, &n), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_read_container(h, buf, &n), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_write_container(h, 1, buf, 1), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_delete_container(h), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(medkit_get_p11(h, &fl, &s), MEDKIT_E_BAD_CONTEXT);
        EXPECT_EQ(fl, nullptr);
    }
    // Destroying the live context still succeeds, so none of the refused calls above released or
    // replaced it.
    EXPECT_EQ(medkit_destroy_ctx(live), 0u);
    EXPECT_EQ(medkit_destroy_ctx(live), MEDKIT_E_BAD_CONTEXT) << "a second destroy of one handle";
}

// Required pointers are checked after the handle, except the PIN of login and the size of the
// size query, which are checked first.
TEST_F(ContextTest, NullPointersAnswerBadParameter)
{
    fake.configure(kOneToken);
    FakeCtx c(fake.path());
    ASSERT_EQ(c.status, 0u);
    ScmSlotId e{};
    ScmMediaInfo info{};
    info.cbSize = sizeof info;
    std::uint32_t n = 0;
    char buf[4] = {};
    void* fl = nullptr;
    unsigned long s = 0;
    // Each row holds a deferred call, so a failure is reported under the row's name. The lambdas
    // capture the locals by reference, so everything they use must be declared before the table
    // and outlive the loop.
    struct Row
    {
        const char* name;
        std::function<std::uint32_t()> call;
        std::uint32_t expected;
    };
    const medkit_ctx bad = nullptr;
    // A row with both a bad handle and a null pointer shows which check runs first: login answers
    // for the PIN, while the size query with a label answers for the handle. No session is open on
    // c, so the rows that expect a bad parameter also show that pointers are checked before the
    // session; otherwise the answer would be MEDKIT_E_P11_NO_SESSION.
    const Row rows[] = {
        {"list count", [&] { return medkit_get_media_list(c.ctx, &e, nullptr); }, MEDKIT_E_BAD_PARAMETER},
        {"info entry", [&] { return medkit_get_media_info(c.ctx, nullptr, &info); }, MEDKIT_E_BAD_PARAMETER},
        {"info record", [&] { return medkit_get_media_info(c.ctx, &e, nullptr); }, MEDKIT_E_BAD_PARAMETER},
        {"session entry", [&] { return medkit_open_session(c.ctx, nullptr, 0); }, MEDKIT_E_BAD_PARAMETER},
        {"login pin, bad handle", [&] { return medkit_login(bad, nullptr); }, MEDKIT_E_BAD_PARAMETER},
        {"logout, bad handle", [&] { return medkit_logout(bad); }, MEDKIT_E_BAD_CONTEXT},
        {"change pin old", [&] { return medkit_change_pin(c.ctx, nullptr, "1"); }, MEDKIT_E_BAD_PARAMETER},
        {"change pin new", [&] { return medkit_change_pin(c.ctx, "1", nullptr); }, MEDKIT_E_BAD_PARAMETER},
        {"size, bad handle", [&] { return medkit_get_container_size(bad, nullptr); }, MEDKIT_E_BAD_PARAMETER},
        {"size ex label", [&] { return medkit_get_container_size_ex(c.ctx, nullptr, "a", &n); },
         MEDKIT_E_BAD_PARAMETER},
        {"size ex, bad handle", [&] { return medkit_get_container_size_ex(bad, nullptr, "a", &n); },
         MEDKIT_E_BAD_CONTEXT},
        {"read length", [&] { return medkit_read_container(c.ctx, buf, nullptr); }, MEDKIT_E_BAD_PARAMETER},
        {"read ex app", [&] { return medkit_read_container_ex(c.ctx, "l", nullptr, buf, &n); },
         MEDKIT_E_BAD_PARAMETER},
        {"read part length", [&] { return medkit_read_container_part(c.ctx, buf, 0, nullptr); },
         MEDKIT_E_BAD_PARAMETER},
        {"write data", [&] { return medkit_write_container(c.ctx, 1, nullptr, 1); }, MEDKIT_E_BAD_PARAMETER},
        {"write ex label", [&] { return medkit_write_container_ex(c.ctx, nullptr, "a", 1, buf, 1); },
         MEDKIT_E_BAD_PARAMETER},
        {"write part data", [&] { return medkit_write_container_part(c.ctx, 1, nullptr, 0, 1); },
         MEDKIT_E_BAD_PARAMETER},
        {"delete ex app", [&] { return medkit_delete_container_ex(c.ctx, "l", nullptr); },
         MEDKIT_E_BAD_PARAMETER},
        {"p11 list", [&] { return medkit_get_p11(c.ctx, nullptr, &s); }, MEDKIT_E_BAD_PARAMETER},
        {"p11 session", [&] { return medkit_get_p11(c.ctx, &fl, nullptr); }, MEDKIT_E_BAD_PARAMETER},
        {"create out", [&] { return medkit_create_ctx(nullptr, 1); }, MEDKIT_E_BAD_PARAMETER},
        {"create generic file", [&] { return medkit_create_ctx_pkcs11_generic(&c.ctx, 1, nullptr); },
         MEDKIT_E_BAD_PARAMETER},
        {"media types count", [&] { return medkit_get_supported_media_types(nullptr, nullptr); },
         MEDKIT_E_BAD_PARAMETER},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(), r.expected);
    }
    // Call counts cannot be negative, so a sum of 0 means that none of the three functions was
    // reached.
    EXPECT_EQ(fake.calls("C_Login") + fake.calls("C_SetPIN") + fake.calls("C_OpenSession"), 0);
}

// Creation by media type and by module file: unknown families, the family without a PKCS#11
// module, and files that are missing, not PKCS#11 modules or named relative to the working folder.
TEST_F(ContextTest, CreationFailuresLeaveNoContext)
{
    fake.configure(kOneToken);
    struct Row
    {
        const char* name;
        std::uint32_t type;
        const char* file; // null: by media type
        std::uint32_t expected;
    };
    // Media types run from 1 to 10, so 0 and 11 lie just outside the range. Type 2 is a known type
    // and therefore fails at loading, not as an unknown type. The rows with a file use the valid
    // type 1, which leaves the file as the only cause of failure.
    const Row rows[] = {
        {"type 0", 0, nullptr, MEDKIT_E_MEDIA_TYPE},
        {"type 11", 11, nullptr, MEDKIT_E_MEDIA_TYPE},
        {"type 2 has no module", 2, nullptr, MEDKIT_E_MODULE_LOAD},
        {"missing file", 1, "/nonexistent/libnothing.so", MEDKIT_E_MODULE_LOAD},
        {"not a PKCS#11 module", 1, MEDKIT_LIBRARY, MEDKIT_E_MODULE_LOAD},
        {"relative path with a folder", 1, "./libetpkcs11.so", MEDKIT_E_MODULE_LOAD},
        {"empty name", 1, "", MEDKIT_E_MODULE_LOAD},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The handle starts as a non-null marker, so finding null afterwards proves that the
        // failing call itself cleared it.
        medkit_ctx ctx = reinterpret_cast<medkit_ctx>(static_cast<std::uintptr_t>(5));
        const std::uint32_t st = r.file == nullptr ? medkit_create_ctx(&ctx, r.type)
                                                   : medkit_create_ctx_pkcs11_generic(&ctx, r.type, r.file);
        EXPECT_EQ(st, r.expected);
        EXPECT_EQ(ctx, nullptr);
    }
    EXPECT_EQ(fake.calls("C_Initialize"), 0);
}

// C_Initialize: "already initialised" is success, but then the module is not ours to finalise;
// any other failure is passed on mapped and unloads the module again.
TEST_F(ContextTest, InitializeResultsAndFinalize)
{
    // In PKCS#11 the value 0x191 is CKR_CRYPTOKI_ALREADY_INITIALIZED.
    fake.configure(std::string("init rv=0x191\n") + kOneToken);
    {
        // The inner block ends the context before the finalise count is read; a check inside the
        // block would pass whatever the destructor does.
        FakeCtx c(fake.path());
        ASSERT_EQ(c.status, 0u);
        std::uint32_t n = 0;
        EXPECT_EQ(medkit_get_media_list(c.ctx, nullptr, &n), 0u);
        EXPECT_EQ(n, 1u);
    }
    EXPECT_EQ(fake.calls("C_Finalize"), 0) << "someone else initialised the module";

    fake.configure(std::string("init rv=0x30\n") + kOneToken);
    medkit_ctx ctx = nullptr;
    // A module value is mapped by placing it in the low bits under 0xC9000000, so 0x30 becomes
    // 0xC9000030. The tests of PIN failures expect the same form, 0xA0 becoming 0xC90000A0.
    EXPECT_EQ(medkit_create_ctx_pkcs11_generic(&ctx, 1, fake.path()), 0xC9000030u);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(fake.calls("C_Finalize"), 0);

    fake.configure(kOneToken);
    {
        FakeCtx c(fake.path());
        ASSERT_EQ(c.status, 0u);
        // Creating the context initialises the module; no list or session call is needed first.
        EXPECT_TRUE(fake.initialised());
    }
    EXPECT_EQ(fake.calls("C_Finalize"), 1);
    EXPECT_FALSE(fake.initialised());
}

// Two contexts over one module: the end of the first must not finalise the module under the
// second, and a context made after the first is gone works too.
TEST_F(ContextTest, ModuleStaysInitialisedWhileAnyContextUsesIt)
{
    fake.configure(kOneToken);
    medkit_ctx a = nullptr;
    medkit_ctx b = nullptr;
    ASSERT_EQ(medkit_create_ctx_pkcs11_generic(&a, 1, fake.path()), 0u);
    ASSERT_EQ(medkit_create_ctx_pkcs11_generic(&b, 1, fake.path()), 0u);
    ScmSlotId e{};
    // The count goes in as the capacity of the array, here one entry, and comes back as the number
    // of tokens.
    std::uint32_t n = 1;
    ASSERT_EQ(medkit_get_media_list(b, &e, &n), 0u);
    ASSERT_EQ(medkit_open_session(b, &e, 0), 0u);
    ASSERT_EQ(medkit_destroy_ctx(a), 0u);
    // C_Finalize ends every session the application has with the module, so a call here would also
    // take away the session of b. Only the end of the last context may finalise, which is why the
    // count moves from 0 to 1 after b is destroyed.
    EXPECT_EQ(fake.calls("C_Finalize"), 0);
    n = 0;
    EXPECT_EQ(medkit_get_media_list(b, nullptr, &n), 0u);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(medkit_login(b, "1234"), 0u) << "the session of the second context still lives";
    ASSERT_EQ(medkit_destroy_ctx(b), 0u);
    EXPECT_EQ(fake.calls("C_Finalize"), 1);

    // The module has been finalised by now, so this context has to initialise it again. The write
    // at the end needs a working session, which a module left finalised could not give.
    FakeCtx c(fake.path());
    ASSERT_EQ(c.status, 0u);
    c.openFirst();
    EXPECT_EQ(medkit_write_container(c.ctx, 1, "abc", 3), 0u);
}

// Sessions: closing an open one before opening again, login without a session, logout with
// none, and the raw PKCS#11 access a session lends.
TEST_F(ContextTest, SessionsAndRawAccess)
{
    fake.configure(kOneToken);
    FakeCtx c(fake.path());
    ASSERT_EQ(c.status, 0u);
    void* fl = nullptr;
    // The 99 is a marker that shows a failed call leaves the session output alone.
    unsigned long s = 99;
    EXPECT_EQ(medkit_get_p11(c.ctx, &fl, &s), MEDKIT_E_P11_NO_SESSION);
    EXPECT_EQ(fl, nullptr);
    EXPECT_EQ(s, 99u);
    EXPECT_EQ(medkit_login(c.ctx, "1234"), MEDKIT_E_P11_NO_SESSION);
    // Logout and close succeed with nothing open, so cleanup code may call them without tracking
    // the state. Login has no such leniency.
    EXPECT_EQ(medkit_logout(c.ctx), 0u);
    EXPECT_EQ(medkit_close_session(c.ctx), 0u);

    c.openFirst();
    // The last argument 1 asks for a read-only session. The context holds one session at a time,
    // so this call replaces the one from openFirst: two opens and one close in total.
    ASSERT_EQ(medkit_open_session(c.ctx, &c.entry, 1), 0u);
    EXPECT_EQ(fake.calls("C_OpenSession"), 2);
    EXPECT_EQ(fake.calls("C_CloseSession"), 1) << "the first session closes before the second opens";
    ASSERT_EQ(medkit_get_p11(c.ctx, &fl, &s), 0u);
    auto* list = static_cast<CK_FUNCTION_LIST_PTR>(fl);
    ASSERT_NE(list, nullptr);
    CK_ULONG slots = 0;
    // A null array asks C_GetSlotList for the count alone, and CK_TRUE limits it to slots with a
    // token present.
    EXPECT_EQ(list->C_GetSlotList(CK_TRUE, nullptr, &slots), CKR_OK) << "the module's own list";
    EXPECT_EQ(slots, 1u);
    // The answer proves that s is a real session without a login; an unknown handle would give
    // CKR_SESSION_HANDLE_INVALID instead.
    EXPECT_EQ(list->C_Logout(s), CKR_USER_NOT_LOGGED_IN) << "the context's session";
    EXPECT_EQ(medkit_close_session(c.ctx), 0u);
    EXPECT_EQ(medkit_get_p11(c.ctx, &fl, &s), MEDKIT_E_P11_NO_SESSION);
}

// PIN outcomes reach the caller as the module's values.
TEST_F(ContextTest, PinFailures)
{
    struct Row
    {
        const char* name;
        const char* scenario;
        const char* pin;
        std::uint32_t expected;
    };
    // The locked row uses the right PIN, so its refusal can only come from the lock. In PKCS#11
    // 0xA0 is CKR_PIN_INCORRECT and 0xA4 is CKR_PIN_LOCKED.
    const Row rows[] = {
        {"wrong PIN", "pin value=1234\n", "0000", 0xC90000A0u},
        {"PIN locked", "pin value=1234 locked=1\n", "1234", 0xC90000A4u},
        {"right PIN", "pin value=1234\n", "1234", 0u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fake.configure(std::string(r.scenario) + kOneToken);
        FakeCtx c(fake.path());
        ASSERT_EQ(c.status, 0u);
        // A null PIN opens the session without logging in, which leaves the login to the call
        // under test.
        c.openFirst(nullptr);
        EXPECT_EQ(medkit_login(c.ctx, r.pin), r.expected);
    }
    fake.configure(kOneToken);
    FakeCtx c(fake.path());
    c.openFirst();
    // The failed change must leave the PIN as it was, since the next call still gives 1234 as the
    // old one. The script has no pin line here, so 1234 is the fake module's default.
    EXPECT_EQ(medkit_change_pin(c.ctx, "0000", "5678"), 0xC90000A0u);
    EXPECT_EQ(medkit_change_pin(c.ctx, "1234", "5678"), 0u);
    EXPECT_EQ(medkit_logout(c.ctx), 0u);
    // Logging out first makes this a real login, which proves that the new PIN took effect.
    EXPECT_EQ(medkit_login(c.ctx, "5678"), 0u);
}

// Module rows of medkit.conf replace the table's file names; unset rows use the loader rule,
// which finds "etpkcs11.DLL" as libetpkcs11.so and "utpkcs11.dll" as utpkcs11.so beside the
// library or on the search path (where the test's modules are); a relative path with a folder in a
// row is refused.
TEST_F(ContextTest, ModuleRowsAndLoaderRule)
{
    // The two modules report different numbers of tokens, 1 and 2, so the count alone tells which
    // file was loaded.
    FakeModule second(MEDKIT_FAKE_MODULE2);
    fake.configure("slot id=1 desc=\"First\"\n");
    second.configure("slot id=2 desc=\"Second\"\nslot id=3 desc=\"Third\"\n");

    // Each call makes and destroys its own context, so the module file is chosen anew every time.
    // When creation fails, count keeps its earlier value, and only the status may be checked.
    const auto tokens = [](std::uint32_t type, std::uint32_t& count) {
        medkit_ctx ctx = nullptr;
        const std::uint32_t st = medkit_create_ctx(&ctx, type);
        if (st != 0) {
            return st;
        }
        count = 0;
        const std::uint32_t ls = medkit_get_media_list(ctx, nullptr, &count);
        medkit_destroy_ctx(ctx);
        return ls;
    };
    std::uint32_t n = 0;
    EXPECT_EQ(tokens(1, n), 0u);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(tokens(5, n), 0u);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(tokens(3, n), MEDKIT_E_MODULE_LOAD) << "no module for the family is installed";

    {
        // The block closes the stream, so the rows are on disk before the next context is created.
        std::ofstream f(dir.file("medkit.conf"));
        // The rows cover a comment line, a bare path, and a quoted path with spaces around the
        // equals sign. Both spellings must lead to the second module.
        f << "; token modules\n[Modules]\n3=" << MEDKIT_FAKE_MODULE2 << "\n1 = \"" << MEDKIT_FAKE_MODULE2
          << "\"\n6=lib/utpkcs11.so\n";
    }
    // Type 3 failed a moment ago and loads now, so rows written while the process runs apply to
    // the next context.
    EXPECT_EQ(tokens(3, n), 0u);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(tokens(1, n), 0u);
    EXPECT_EQ(n, 2u) << "the row replaces the table's file";
    EXPECT_EQ(tokens(6, n), MEDKIT_E_MODULE_LOAD);
    // Type 5 has no row and still finds the second module, so a file with rows for some types
    // leaves the loader rule in force for the others.
    EXPECT_EQ(tokens(5, n), 0u);
    EXPECT_EQ(n, 2u);
}

TEST(MediaTypes, TableInOrderAndCapacity)
{
    ScmMediaType rows[10];
    // The non-zero fill means that zeros found behind a name were written by the call and were not
    // there before.
    std::memset(rows, 0x7F, sizeof rows);
    std::uint32_t n = 10;
    ASSERT_EQ(medkit_get_supported_media_types(rows, &n), 0u);
    EXPECT_EQ(n, 10u);
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(rows[i].mediaType, i + 1);
        const std::size_t len = std::strlen(rows[i].name);
        // The check starts at the terminator itself: "Aladdin eToken" has 14 characters, so bytes
        // 14 to the end of the field must be zero.
        for (std::size_t k = len; k < sizeof rows[i].name; ++k) {
            ASSERT_EQ(rows[i].name[k], 0) << "names are zero-filled";
        }
    }
    EXPECT_STREQ(rows[0].name, "Aladdin eToken");
    EXPECT_STREQ(rows[9].name, "Aladdin JaCarta UA");
#ifndef KVO_LITERALS_UTF8
    // The expected name is spelled as byte escapes, so the encoding of this source file cannot
    // alter it. The comparison is built only when KVO_LITERALS_UTF8 is not defined.
    EXPECT_STREQ(rows[1].name,
                 "\xCD\xEE\xF1\xE8\xF2\xE5\xEB\xFC \xC0\xE2\xF2\xEE\xF0 \xE1\xE5\xE7 \xEF\xEE\xE4\xE4"
                 "\xE5\xF0\xE6\xEA\xE8 PKCS#11");
#endif

    // Without an array the capacity still counts: 10 is accepted and 9 is too small. A caller
    // cannot pass null and 0 to ask for the number of rows.
    n = 10;
    EXPECT_EQ(medkit_get_supported_media_types(nullptr, &n), 0u);
    EXPECT_EQ(n, 10u);
    n = 9;
    EXPECT_EQ(medkit_get_supported_media_types(nullptr, &n), MEDKIT_E_BUFFER_TOO_SMALL);
    ScmMediaType few[3];
    // With room for 3 of the 10 rows the call fails after filling all three, so an error status
    // does not mean that the array is untouched.
    n = 3;
    EXPECT_EQ(medkit_get_supported_media_types(few, &n), MEDKIT_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(few[2].mediaType, 3u) << "rows already written stay";
}

} // namespace
