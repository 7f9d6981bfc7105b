// Key generation into a context through the client functions: a new container from a template
// (in memory, or a parameter checker's), saved once at the end; a failure withdraws the update and
// saves nothing, and the next generation saves again.
#include <pkiapi/kvo_ctx_api.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <baselib/status_codes.h>
#include <pkiapi/kvo_init.h>
#include <pkiapi/kvo_keys_api.h>
#include <pkiapi/kvo_pchk.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/softhsm.h>

#include "api_fixture.h"
#include "csp_handle_impl.h"
#include "saves_fail.h"
#include "test_ca.h"

namespace {

const std::string kTemplateFile = KVO_CRYPTO_TEMPLATE;
constexpr const char* kSecret = "Secret-1";

class GenKeysApi : public apifx::ApiFixture
{
protected:
    static void SetUpTestSuite()
    {
        ApiFixture::SetUpTestSuite();
        ASSERT_EQ(0u, Kvo_Initalize());
    }

    void SetUp() override
    {
        ApiFixture::SetUp();
        tmpl_ = testsupport::readBytes(kTemplateFile);
        ASSERT_FALSE(tmpl_.empty());
    }

    KvoStatus generate(HKvoCnt h, const char* params, const std::string& path)
    {
        return Kvo_GenerateKeys(h, tmpl_.data(), static_cast<uint32_t>(tmpl_.size()), 0, params, path.c_str(),
                                kSecret);
    }

    static int updates(HKvoCnt h) { return kvo::pkiapi::cspFromHandle(h)->container()->updateCount(); }

    // The common name of the PKCS#10 request of the handle's own request; empty when none.
    static std::string requestName(HKvoCnt h)
    {
        const std::vector<unsigned char> der = apifx::ownObjectDer(h, 1);
        if (der.empty()) {
            return {};
        }
        const unsigned char* p = der.data();
        X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
        std::string cn;
        if (req != nullptr) {
            char text[128] = {};
            X509_NAME_get_text_by_NID(X509_REQ_get_subject_name(req), NID_commonName, text, sizeof text);
            cn = text;
        }
        X509_REQ_free(req);
        return cn;
    }

    std::vector<unsigned char> tmpl_;
};

// A new container is made, saved under the name and password, and loads again with its request.
TEST_F(GenKeysApi, NewContainerIsSavedAndLoadsAgain)
{
    HKvoCnt h = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&h));
    const std::string path = dir_.file("new.nctx");
    ASSERT_EQ(0u, generate(h, "COMMON_NAME=New Owner", path));
    EXPECT_EQ(0, updates(h));
    EXPECT_EQ("New Owner", requestName(h));
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));

    KvoStatus st = 0;
    const HKvoCnt back = loaded(path, &st); // the fixture's password is another
    EXPECT_GE(st, bxl::kSeverityError);
    ASSERT_EQ(0u, Kvo_LoadCtx(back, path.c_str(), kSecret));
    EXPECT_EQ("New Owner", requestName(back));
    EXPECT_EQ(0u, Kvo_DestroyCtx(back));
}

// A generation that fails after the maker opened its own update leaves no update open and writes
// no file; the next generation into the same context saves. A context that has keys is refused and
// its file stays as it was.
TEST_F(GenKeysApi, FailureWithdrawsTheUpdate)
{
    HKvoCnt h = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&h));
    const std::string path = dir_.file("retry.nctx");
    EXPECT_GE(generate(h, "NO_SUCH_PARAMETER=1", path), bxl::kSeverityError);
    EXPECT_EQ(0, updates(h));
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::vector<unsigned char> garbage = {0x30, 0x03, 0x02, 0x01, 0x00};
    EXPECT_GE(Kvo_GenerateKeys(h, garbage.data(), 5, 0, nullptr, path.c_str(), kSecret), bxl::kSeverityError);
    EXPECT_EQ(0, updates(h));

    ASSERT_EQ(0u, generate(h, "COMMON_NAME=Second", path));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));

    const auto before = testsupport::readBytes(path_);
    EXPECT_EQ(0xC0800016u, generate(handle_, "COMMON_NAME=Other", path_));
    EXPECT_EQ(0, updates(handle_));
    EXPECT_EQ(before, testsupport::readBytes(path_));
    EXPECT_EQ(0xC080001Du, generate(0, "COMMON_NAME=Other", dir_.file("none.nctx")));
}

// A generation whose save fails keeps nothing of it: no keys stay in the context to refuse the
// next generation ("next keys exist"), which makes them again and saves.
TEST_F(GenKeysApi, AGenerationThatCannotBeSavedIsMadeAgain)
{
    HKvoCnt h = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&h));
    const std::string path = dir_.file("unsaved.nctx");
    KvoStatus first = 0;
    {
        apifx::SavesFail fail;
        first = generate(h, "COMMON_NAME=Unsaved", path);
    }
    EXPECT_GE(first, bxl::kSeverityError);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(0, updates(h));
    int32_t keys = -1;
    EXPECT_EQ(0u, Kvo_GetPrivateKeysCount(h, &keys, 1));
    EXPECT_EQ(0, keys);

    ASSERT_EQ(0u, generate(h, "COMMON_NAME=Unsaved", path));
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
    const HKvoCnt back = loaded(path);
    ASSERT_EQ(0u, Kvo_LoadCtx(back, path.c_str(), kSecret));
    EXPECT_EQ("Unsaved", requestName(back));
    EXPECT_EQ(0u, Kvo_DestroyCtx(back));
}

// Through a parameter checker: its template and the kinds of keys asked for; the checker's own
// refusals and bad checker handles come back as they are.
TEST_F(GenKeysApi, ThroughAParameterChecker)
{
    uint32_t checker = 0;
    ASSERT_EQ(0u, Kvo_PCHK_CreateFromFile(&checker, kTemplateFile.c_str()));
    HKvoCnt h = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&h));
    const std::string path = dir_.file("checked.nctx");

    EXPECT_EQ(0xC0800014u, Kvo_GenerateKeysEx(h, checker, 0, "=no name", path.c_str(), kSecret, 0x30000));
    // The profile's description (the built-in one here) requires the country.
    EXPECT_EQ(0xC0800005u,
              Kvo_GenerateKeysEx(h, checker, 0, "COMMON_NAME=Checked", path.c_str(), kSecret, 0x30000));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(0xC080001Du,
              Kvo_GenerateKeysEx(h, checker ^ 1u, 0, "COMMON_NAME=Checked", path.c_str(), kSecret, 0x30000));
    EXPECT_EQ(0xC080001Du,
              Kvo_GenerateKeysEx(0, checker, 0, "COMMON_NAME=Checked", path.c_str(), kSecret, 0x30000));
    EXPECT_EQ(0, updates(h));

    ASSERT_EQ(0u, Kvo_GenerateKeysEx(h, checker, 0, "COMMON_NAME=Checked;COUNTRY_NAME=UA", path.c_str(),
                                     kSecret, 0x30000));
    EXPECT_EQ("Checked", requestName(h));
    uint32_t size = 0;
    EXPECT_EQ(0u, Kvo_GetX509Object(h, nullptr, &size, 7)); // a key-agreement request too
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));

    ASSERT_EQ(0u, Kvo_PCHK_Destroy(checker));
    ASSERT_EQ(0u, Kvo_CreateCtx(&h));
    EXPECT_EQ(0xC080001Du, Kvo_GenerateKeysEx(h, checker, 0, "COMMON_NAME=Checked",
                                              dir_.file("gone.nctx").c_str(), kSecret, 0x30000));
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
}

// What one generation through a parameter checker left: its status, the file, and the requests
// of each kind with the signature request's key usage and key-agreement parameters.
struct Made
{
    KvoStatus status = 0;
    bool file = false;
    bool signRequest = false;
    bool encodeRequest = false;
    long keyUsage = -2;
    bool kaPars = false;

    bool operator==(const Made&) const = default;
};

void PrintTo(const Made& m, std::ostream* os)
{
    *os << std::hex << "status " << m.status << std::dec << ", file " << m.file << ", signature request "
        << m.signRequest << ", key-agreement request " << m.encodeRequest << ", key usage " << m.keyUsage
        << ", key-agreement parameters " << m.kaPars;
}

// A word of modifiers alone (key usage kept, key-agreement parameters in the signature request,
// requests signed with the current key) made nothing, wrote no file and answered 0. It asks for
// what the same word with the signature kind asks for: a signature key and its request, saved,
// with the modifier's effect, or the same refusal with nothing made (a new container has no
// current key to sign with). 0x11000 loses its key-agreement kind to the parameters it carries.
TEST_F(GenKeysApi, AFlagWordWithoutAKeyKindMakesSignatureKeys)
{
    uint32_t checker = 0;
    ASSERT_EQ(0u, Kvo_PCHK_CreateFromFile(&checker, kTemplateFile.c_str()));
    int n = 0;
    const auto generateWith = [&](uint32_t flags) {
        HKvoCnt h = 0;
        EXPECT_EQ(0u, Kvo_CreateCtx(&h));
        const std::string path = dir_.file("flags" + std::to_string(++n) + ".nctx");
        Made m;
        m.status = Kvo_GenerateKeysEx(h, checker, 0, "COMMON_NAME=Flags;COUNTRY_NAME=UA", path.c_str(),
                                      kSecret, flags);
        m.file = std::filesystem::exists(path);
        const std::vector<unsigned char> der = apifx::ownObjectDer(h, 1);
        m.signRequest = !der.empty();
        m.encodeRequest = !apifx::ownObjectDer(h, 7).empty();
        if (m.signRequest) {
            const unsigned char* p = der.data();
            X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
            EXPECT_NE(nullptr, req);
            if (req != nullptr) {
                m.keyUsage = testca::requestKeyUsage(req);
                m.kaPars = testca::requestHasExt(req, KVO_NID_kaPars);
                X509_REQ_free(req);
            }
        }
        EXPECT_EQ(0, updates(h));
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
        return m;
    };

    for (const uint32_t flags : {0x40000u, 0x1000u, 0x41000u, 0x11000u, 0x10u, 0x40010u}) {
        SCOPED_TRACE(testing::Message() << std::hex << flags);
        const Made alone = generateWith(flags);
        const Made signature = generateWith(flags | 0x20000u);
        EXPECT_EQ(signature, alone);
        if ((flags & 0x10u) == 0) {
            EXPECT_EQ(0u, signature.status);
            EXPECT_TRUE(signature.file);
            EXPECT_TRUE(signature.signRequest);
            EXPECT_EQ((flags & 0x1000u) != 0, signature.kaPars);
        } else {
            EXPECT_GE(signature.status, bxl::kSeverityError);
            EXPECT_FALSE(signature.file);
            EXPECT_FALSE(signature.signRequest);
        }
        EXPECT_FALSE(alone.encodeRequest);
    }
    EXPECT_EQ(0u, Kvo_PCHK_Destroy(checker));
}

// A parameter text with CR LF line ends, as a text file written on another system holds it, is
// read line by line by the checker and the maker alike: the subject took the carriage return
// ("Ivan\r").
TEST_F(GenKeysApi, ParameterTextWithCarriageReturnLineEnds)
{
    uint32_t checker = 0;
    ASSERT_EQ(0u, Kvo_PCHK_CreateFromFile(&checker, kTemplateFile.c_str()));
    HKvoCnt h = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&h));
    const std::string path = dir_.file("crlf.nctx");
    ASSERT_EQ(0u, Kvo_GenerateKeysEx(h, checker, 0, "COMMON_NAME=Ivan\r\n\r\nCOUNTRY_NAME=UA\r\n",
                                     path.c_str(), kSecret, 0));
    EXPECT_EQ("Ivan", requestName(h));
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
    EXPECT_EQ(0u, Kvo_PCHK_Destroy(checker));
}

// A generation before Kvo_Initalize, in a process that never ran it, failed as a profile fault
// (0xC0800046) with nothing naming the missing set-up. Ends the process with the number of wrong
// answers.
[[noreturn]] void generateBeforeTheSetUpAndExit(const std::string& folder)
{
    int wrong = 0;
    const auto expect = [&wrong](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "wrong: %s\n", what);
            ++wrong;
        }
    };
    expect(Kvo_OSSLInit() == KVO_NID_DSTUkeyFormat_PB, "the crypto library's set-up");
    const std::vector<unsigned char> tmpl = testsupport::readBytes(kTemplateFile);
    const std::string path = folder + "/early.nctx";
    HKvoCnt h = 0;
    expect(Kvo_CreateCtx(&h) == 0, "a context");
    {
        const testsupport::JournalRecorder journal;
        expect(Kvo_GenerateKeys(h, tmpl.data(), static_cast<uint32_t>(tmpl.size()), 0, "COMMON_NAME=Early",
                                path.c_str(), kSecret) == KVO_E_NOT_INITIALIZED,
               "0xC0800025 before the set-up");
        expect(journal.has(KVO_E_NOT_INITIALIZED, "Kvo_Initalize"), "a journal line naming Kvo_Initalize");
    }
    expect(!std::filesystem::exists(path), "no file");
    expect(Kvo_Initalize() == 0, "the set-up");
    expect(Kvo_GenerateKeys(h, tmpl.data(), static_cast<uint32_t>(tmpl.size()), 0, "COMMON_NAME=Early",
                            path.c_str(), kSecret) == 0,
           "the same generation after it");
    expect(Kvo_DestroyCtx(h) == 0, "the context goes");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored); // the folder of this process's run; no destructor runs
    std::fflush(stderr);
    std::_Exit(wrong);
}

TEST(GenKeysBeforeSetUp, NamesTheMissingSetUp)
{
    const testsupport::TempDir dir;
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts the program anew
    EXPECT_EXIT(generateBeforeTheSetUpAndExit(dir.path().string()), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
