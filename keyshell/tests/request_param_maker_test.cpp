// The viewer's request parameter maker over scripted dialogs: the crypto-parameter template under
// the program folder, the editor run and its cancel, a key change of a file container, a new
// container's set-up, the media identifier and the key-agreement parameters.
#include "app/dialogs/TMakePasswordForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/ra/TKvoCaConfig.h"
#include "app/requests/TCRequestParamMaker.h"
#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/test_pki.h"

#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>
#include <testsupport/config_home.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/temp_dir.h>

#include <components/edits/THistoryEdit.h>

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::JournalRecorder;

// The template writer and the caption lookup both use this number, so the profile in the tests and
// its record in the template file belong together.
constexpr int kProfileNumber = 3;
// The purposes are compared as dotted text, in the form the purposes helper returns, not by their
// names.
constexpr const char* kTempCertOid = "1.3.6.1.4.1.7845.2.1.6";
constexpr const char* kEmailProtectionOid = "1.3.6.1.5.5.7.3.4";

// What the scripted dialogs were asked and answer.
struct Script
{
    // False makes the editor report a cancel. It does so before touching the password or the
    // entries, as a user leaving the form would.
    bool editorOk = true;
    std::string newPassword = "NewPass-2468";
    // Empty means that the scripted editor leaves the address alone. Any other text requires the
    // maker's list to have an email field in its alternative name.
    std::string editedEmail;
    int editorRuns = 0;
    bool editorHadPassword = false;
    std::string editorCaption;
    // The maker's mode at the moment the editor is called, before the maker does anything with the
    // editor's answer.
    unsigned modeSeen = 0;

    bool saveOk = true;
    std::string savePath;
    bool saveNative = true;
    std::vector<std::string> mediaIds; // one per save dialog run; the last one repeats
    int saveRuns = 0;
    // The value that the native flag had when the save dialog was called, which is the format the
    // maker has preselected; saveNative is the answer that replaces it.
    bool nativeOffered = false;

    bool passwordOk = true;
    std::string typedPassword = "Typed-1357";
    std::string passwordTitle;
    int passwordRuns = 0;
};

// Installs the script as the makers' dialogs for one test.
class ScriptedDialogs
{
public:
    // The dialogs hold a reference to the script, so the script has to be declared before this
    // object and live longer. In return a test may change the answers after the installation and
    // the next run will see them.
    explicit ScriptedDialogs(Script& s)
    {
        TCRequestParamMaker::Dialogs d;
        d.editParams = [&s](TCRequestParamMaker& maker, char* password, const char* caption) {
            ++s.editorRuns;
            s.editorHadPassword = password != nullptr;
            s.editorCaption = caption != nullptr ? caption : "";
            s.modeSeen = maker.mode();
            if (!s.editorOk) {
                return false;
            }
            if (password != nullptr) {
                // The buffer must arrive empty even when the caller has passed the current
                // password to the maker. The check is non-fatal because this function returns a
                // value.
                EXPECT_STREQ("", password) << "the editor gets a cleared password buffer";
                std::strcpy(password, s.newPassword.c_str());
            }
            if (!s.editedEmail.empty()) {
                TCXEditsEntry* e = maker.editExtensions().findByPath("subjectAltName\\email");
                EXPECT_NE(nullptr, e);
                if (e != nullptr) {
                    e->setValue(TCString(s.editedEmail.c_str()));
                }
            }
            return true;
        };
        d.saveContainer = [&s](TCString& path, bool& native, TCString& mediaId) {
            ++s.saveRuns;
            // The offered format has to be noted before the answer overwrites the same variable.
            s.nativeOffered = native;
            if (!s.saveOk) {
                return false;
            }
            path = s.savePath.c_str();
            native = s.saveNative;
            // Picks the identifier for this run, held at the last one. With two identifiers, run 1
            // takes index 0 and runs 2 and 3 both take index 1. With none the index is 0, but the
            // line below then gives an empty text without using it.
            const std::size_t i =
                std::min<std::size_t>(s.saveRuns - 1, s.mediaIds.empty() ? 0 : s.mediaIds.size() - 1);
            mediaId = s.mediaIds.empty() ? "" : s.mediaIds[i].c_str();
            return true;
        };
        d.makePassword = [&s](char* password, std::size_t size, const char* title) {
            ++s.passwordRuns;
            s.passwordTitle = title != nullptr ? title : "";
            if (!s.passwordOk) {
                return false;
            }
            std::snprintf(password, size, "%s", s.typedPassword.c_str());
            return true;
        };
        // The installed dialogs are global to all makers, so the former set is kept and put back
        // by the destructor.
        previous_ = TCRequestParamMaker::setDialogs(std::move(d));
    }
    ~ScriptedDialogs() { TCRequestParamMaker::setDialogs(std::move(previous_)); }
    // A copy would put the former dialogs back a second time, so copying is ruled out.
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

private:
    TCRequestParamMaker::Dialogs previous_;
};

std::string extText(const TX509v3ExtList& list, int nid)
{
    const x509v3ext* ext = list.byNid(nid);
    // A missing extension gives an empty text, so a search in it simply finds nothing and the test
    // fails there instead of crashing.
    if (ext == nullptr) {
        return "";
    }
    X509_EXTENSION* x = ext->get(false);
    BIO* bio = BIO_new(BIO_s_mem());
    X509V3_EXT_print(bio, x, 0, 0);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The memory belongs to the BIO and is not terminated by a zero, so the text is copied with
    // its length before the BIO is freed.
    std::string text(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return text;
}

// The dotted purposes of the extended key usage.
std::vector<std::string> purposes(const TX509v3ExtList& list)
{
    std::vector<std::string> out;
    // Decoding gives a new structure that has to be freed here. When the extension is missing the
    // pointer is null: the loop does not start, and the free function accepts null.
    auto* eku = static_cast<EXTENDED_KEY_USAGE*>(list.d2iExt(kvo::ossl::kNidExtKeyUsage));
    for (int i = 0; eku != nullptr && i < sk_ASN1_OBJECT_num(eku); ++i) {
        char buf[80];
        // The last argument asks for the dotted number even if OpenSSL knows a name for the
        // purpose, which keeps the result comparable with the constants above.
        OBJ_obj2txt(buf, sizeof buf, sk_ASN1_OBJECT_value(eku, i), 1);
        out.emplace_back(buf);
    }
    EXTENDED_KEY_USAGE_free(eku);
    return out;
}

bool contains(const std::vector<std::string>& v, const char* s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

class RequestParamMaker : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, Kvo_Initalize()); }

    void SetUp() override
    {
        // Folder and address are process-wide settings that the tests overwrite, so they are saved
        // whole and put back in TearDown.
        std::memcpy(savedFolder_, kvoCaConfig().programFolder, sizeof savedFolder_);
        std::memcpy(savedEmail_, kvoCaConfig().userEmail, sizeof savedEmail_);
        std::snprintf(kvoCaConfig().programFolder, sizeof kvoCaConfig().programFolder, "%s",
                      dir_.path().c_str());
        std::snprintf(kvoCaConfig().userEmail, sizeof kvoCaConfig().userEmail, "%s", "ra@example.org");
        const TCXProfileDescriptor* def = getXProfileInt(0);
        ASSERT_NE(nullptr, def);
        // The tests work on a copy of the default profile, so the changes to its number, caption
        // and template name do not reach the shared profile list.
        profile_ = std::make_unique<TCXProfileDescriptor>(*def);
        profile_->number = kProfileNumber;
        profile_->caption = "Пользователь";
        // An empty name selects the default template file, which is written by the next line with
        // key-agreement parameters included.
        profile_->templateName = "";
        kstest::writeCryptoTemplate(dir_.file("nctx/kvo509Template.pft"), kProfileNumber, "Default", true);
    }
    void TearDown() override
    {
        // Several tests point the program folder elsewhere and leave it so; this puts the original
        // back for the next test.
        std::memcpy(kvoCaConfig().programFolder, savedFolder_, sizeof savedFolder_);
        std::memcpy(kvoCaConfig().userEmail, savedEmail_, sizeof savedEmail_);
    }

    testsupport::TempDir dir_;
    std::unique_ptr<TCXProfileDescriptor> profile_;
    // The sizes are taken from the configuration's own fields, so the copies stay complete if
    // those fields change their length.
    char savedFolder_[sizeof TKvoCaConfig::programFolder] = {};
    char savedEmail_[sizeof TKvoCaConfig::userEmail] = {};
};

} // namespace

TEST_F(RequestParamMaker, LoadsTheProfilesTemplateFromTheProgramFolderAndJournalsAFailure)
{
    // The profile's template name is the file name without its extension: "own" leads to
    // nctx/own.pft. Its record has a different caption, which tells afterwards which file was
    // loaded.
    kstest::writeCryptoTemplate(dir_.file("nctx/own.pft"), kProfileNumber, "Own", false);
    std::filesystem::create_directories(dir_.file("bad/nctx"));
    {
        // The file is written and closed inside this block, so its contents are on the disk before
        // a maker tries to read it.
        std::FILE* f = std::fopen(dir_.file("bad/nctx/kvo509Template.pft").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs("not a template", f);
        std::fclose(f);
    }
    struct Case
    {
        const char* name;
        // The folder "empty" is not created, so loading fails because there is no file, while
        // "bad" has a file with unusable contents.
        const char* folder; // under the test folder; null: the test folder
        const char* templateName;
        const char* caption; // of the loaded profile record; null: the load fails
    };
    const Case cases[] = {
        {"the default template", nullptr, "", "Default"},
        {"the profile's own template", nullptr, "own", "Own"},
        {"a named template that is missing falls back", nullptr, "absent", "Default"},
        {"no template file", "empty", "", nullptr},
        {"a file that is no template", "bad", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.folder != nullptr ? dir_.file(c.folder) : dir_.path().string();
        // The setting is changed before the load is called, and for each case anew, as the maker
        // looks for its template under this folder.
        std::snprintf(kvoCaConfig().programFolder, sizeof kvoCaConfig().programFolder, "%s", folder.c_str());
        profile_->templateName = c.templateName;
        TCRequestParamMaker maker(profile_.get(), nullptr);
        const JournalRecorder journal;
        const KvoStatus st = maker.loadCryptoTemplate(nullptr);
        if (c.caption != nullptr) {
            EXPECT_EQ(0u, st);
            TCString caption;
            maker.p12Template().getProfileCaption(kProfileNumber, caption);
            EXPECT_STREQ(c.caption, caption.c_str());
            EXPECT_TRUE(JournalRecorder::lines().empty());
        } else {
            // The two failing cases need not give the same status, so only its severity is
            // checked. The journal has to contain the text of whatever status came back.
            EXPECT_GE(st, bxl::kSeverityError);
            const std::string file = folder + "/nctx/kvo509Template.pft";
            EXPECT_TRUE(journal.has(st, "Загрузка шаблона криптопараметров системы из файла \"" + file +
                                            "\". " + BRTL_GetTextMessage(static_cast<int>(st)) + "!"))
                << journal.text(st);
        }
    }
}

// The first part runs one maker three times and follows the caption and the mode. The second makes
// the editor cancel under different flags and checks that nothing has been changed by then.
TEST_F(RequestParamMaker, EditorCaptionModeAndCancel)
{
    Script s;
    const ScriptedDialogs dialogs(s);
    auto csp = kstest::newContext(false);
    {
        TCRequestParamMaker maker(profile_.get(), csp.get());
        EXPECT_STREQ("", maker.mediaId());
        // The key change bit is set here by hand, but the call below passes no key change flag.
        // The editor must then see the signature bit alone; the next call passes the flag and the
        // bit is back.
        maker.setMode(rgmKeyChange | rgmSignKeys);
        EXPECT_EQ(0u, maker.prepareRequestExtensions(0, nullptr, nullptr));
        EXPECT_EQ(1, s.editorRuns);
        EXPECT_FALSE(s.editorHadPassword);
        EXPECT_EQ(std::string(maker.title().c_str()), s.editorCaption) << "no caption: the maker's title";
        EXPECT_EQ(static_cast<unsigned>(rgmSignKeys), s.modeSeen) << "the key-change bit follows the flag";

        EXPECT_EQ(0u, maker.prepareRequestExtensions(rpfKeyChange, nullptr, "Своя"));
        EXPECT_EQ("Своя", s.editorCaption);
        EXPECT_EQ(static_cast<unsigned>(rgmSignKeys | rgmKeyChange), s.modeSeen);

        EXPECT_EQ(0u, maker.prepareRequestExtensions(rpfNoEditor, nullptr, nullptr));
        EXPECT_EQ(2, s.editorRuns) << "0x20 runs no editor";
    }

    // The installed dialogs refer to this script, so the change takes effect without installing
    // them again.
    s.editorOk = false;
    const struct
    {
        const char* name;
        unsigned flags;
        bool withPassword;
    } cancels[] = {
        {"plain editor", 0, false},
        {"password change", rpfChangePassword, true},
        {"new password, no current one", rpfChangePassword, false},
        {"new container", rpfNewContainer, false},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        TCRequestParamMaker maker(profile_.get(), csp.get());
        char password[kMakerPasswordSize] = "Current-1";
        EXPECT_EQ(KVO_E_CANCELLED,
                  maker.prepareRequestExtensions(c.flags, c.withPassword ? password : nullptr, nullptr));
        // The buffer was handed over in only one of the cases. There the editor worked on a
        // cleared buffer, and after the cancel the caller must still find the current password in
        // its own.
        EXPECT_STREQ("Current-1", password);
        EXPECT_EQ(0, maker.x509Extensions().getCount()) << "nothing merged after a cancel";
        EXPECT_FALSE(csp->container()->encoded());
        // For a new container too the editor comes first, so a cancel there means that the user is
        // not asked for a place to save.
        EXPECT_EQ(0, s.saveRuns);
    }
}

TEST_F(RequestParamMaker, KeyChangeOfAFileContainer)
{
    // The start is a real certificate: keys are made, a request with the old extensions is
    // generated, the test authority issues from it, and the container is saved under the current
    // password. Only then can the maker take the certificate as its pattern.
    kstest::TestCa ca("Maker CA");
    ASSERT_NE(nullptr, ca.root);
    auto csp = kstest::newContext(true);
    TX509v3ExtList exts;
    ASSERT_NE(nullptr,
              exts.addExt(kvo::ossl::kNidExtKeyUsage, TCString("emailProtection,tempCertificate"), nullptr));
    ASSERT_NE(nullptr,
              exts.addExt(kvo::ossl::kNidSubjectAltName, TCString("email:old@example.org"), nullptr));
    ASSERT_NE(nullptr, exts.addExt(NID_basic_constraints, TCString("CA:FALSE"), nullptr));
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(csp.get(), kstest::nameOf("Owner"), &exts, true));
    std::unique_ptr<TKvo509> cert = ca.issue(kstest::derOf(req), 3);
    ASSERT_NE(nullptr, cert);
    const std::string file = dir_.file("owner.nctx");
    ASSERT_EQ(0u, csp->container()->save(file.c_str(), "Current-1"));

    Script s;
    s.editedEmail = "new@example.org";
    const ScriptedDialogs dialogs(s);

    const struct
    {
        const char* name;
        const char* current;
        KvoStatus status;
    } cases[] = {
        {"a wrong current password", "Wrong-000", KVO_E_WRONG_KEY},
        {"the current password", "Current-1", 0},
    };
    // The order of the cases matters, as both use the same container: the wrong password has to be
    // tried while the old one is still valid, and the second case then replaces it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCRequestParamMaker maker(profile_.get(), csp.get());
        // The certificate serves as the source of the extensions, from which the new request is
        // made with the editor's changes on top.
        maker.setPattern(cert.get());
        char password[kMakerPasswordSize] = {};
        std::strcpy(password, c.current);
        EXPECT_EQ(c.status,
                  maker.prepareRequestExtensions(rpfKeyChange | rpfChangePassword, password, nullptr));
        // This holds in the case of the wrong password too, so the editor is run before the change
        // of password is refused.
        EXPECT_TRUE(s.editorHadPassword);
        EXPECT_TRUE(s.modeSeen & rgmKeyChange);
        if (c.status != 0) {
            EXPECT_STREQ(c.current, password) << "the caller's password stays after a refused change";
            // A refused change must leave the password held by the container as it was, or the
            // container in memory would no longer agree with its file.
            EXPECT_STREQ("Current-1", csp->container()->dp());
            continue;
        }
        EXPECT_STREQ("NewPass-2468", password);
        EXPECT_STREQ("NewPass-2468", csp->container()->dp());
        const TX509v3ExtList& out = maker.x509Extensions();
        const std::vector<std::string> eku = purposes(out);
        EXPECT_TRUE(contains(eku, kEmailProtectionOid));
        EXPECT_FALSE(contains(eku, kTempCertOid)) << "the new certificate is no temporary one";
        EXPECT_NE(std::string::npos, extText(out, kvo::ossl::kNidSubjectAltName).find("new@example.org"));
        EXPECT_NE(nullptr, out.byNid(NID_basic_constraints)) << "the pattern's other extensions stay";
    }
    // The file now opens under the new password only.
    TCBaseUserKeysContext reread;
    // The file is read by a new context, since the one above has the new password in memory and
    // would not show whether the change has reached the disk. A second context is used for the
    // good password, so the failed load has no influence on it.
    EXPECT_NE(0u, reread.load(file.c_str(), "Current-1"));
    TCBaseUserKeysContext reread2;
    EXPECT_EQ(0u, reread2.load(file.c_str(), "NewPass-2468"));
}

TEST_F(RequestParamMaker, NewPasswordWithoutCurrentEncodesTheContainer)
{
    Script s;
    const ScriptedDialogs dialogs(s);
    auto csp = kstest::newContext(false);
    TCRequestParamMaker maker(profile_.get(), csp.get());
    // Without a current password there is no old one to check, and the new password comes from the
    // editor alone.
    ASSERT_EQ(0u, maker.prepareRequestExtensions(rpfChangePassword, nullptr, nullptr));
    TCBaseUserKeysContext* c = csp->container();
    EXPECT_TRUE(c->encoded());
    // The wrong password is tried first to show that decoding really depends on it; a container
    // that was not encoded could otherwise pass the next line unnoticed.
    EXPECT_NE(0u, c->paswDecode("Wrong-000", nullptr));
    EXPECT_EQ(0u, c->paswDecode("NewPass-2468", nullptr));
}

TEST_F(RequestParamMaker, NewContainerTakesPlaceFormatPasswordAndParameters)
{
    Script s;
    s.savePath = dir_.file("made.nctx");
    s.mediaIds = {"ETK0042AB"};
    const ScriptedDialogs dialogs(s);
    auto csp = std::make_unique<TKvo509Csp>();
    // The container starts in the other format and the script answers native, so the check below
    // sees a real change and not the value it began with.
    csp->container()->setFlags(KVO_CTX_NATIVE, false);
    TCRequestParamMaker maker(profile_.get(), csp.get());
    maker.setMode(rgmSignKeys);
    // The second flag concerns the alternative name: the address from the program's settings, set
    // in SetUp, is expected there, although the scripted editor has not entered one.
    ASSERT_EQ(0u, maker.prepareRequestExtensions(rpfNewContainer | rpfCaEmail, nullptr, nullptr));
    EXPECT_EQ(1, s.saveRuns);
    EXPECT_FALSE(s.nativeOffered) << "the container's format is preselected";
    EXPECT_EQ(0, s.passwordRuns) << "the editor's password is used";
    TCBaseUserKeysContext* c = csp->container();
    EXPECT_TRUE(c->checkFlags(KVO_CTX_NATIVE));
    EXPECT_STREQ(s.savePath.c_str(), c->fileName());
    // A new context has no parameters of its own; these come from the profile's record in the
    // template file.
    EXPECT_NE(nullptr, c->getDefSignPars());
    EXPECT_STREQ("ETK0042AB", maker.mediaId());
    const TX509v3ExtList& out = maker.x509Extensions();
    const x509v3ext* token = out.byNid(KVO_NID_tokenInfo);
    ASSERT_NE(nullptr, token);
    // The token extension carries information only, and marked critical it would make software
    // that does not know it reject the certificate.
    EXPECT_FALSE(token->getCritical());
    EXPECT_NE(std::string::npos, extText(out, kvo::ossl::kNidSubjectAltName).find("ra@example.org"))
        << extText(out, kvo::ossl::kNidSubjectAltName);

    // Keys made into it are saved at the chosen path under the new password.
    ASSERT_EQ(0u, maker.generateKeys(csp.get(), rmSignatureKeys));
    TCBaseUserKeysContext reread;
    // Loading and decoding are checked separately, and after them the signature key itself, so the
    // file is known to contain the generated key and not just an empty container.
    EXPECT_EQ(0u, reread.load(s.savePath.c_str(), "NewPass-2468"));
    EXPECT_EQ(0u, reread.paswDecode("NewPass-2468", nullptr));
    EXPECT_NE(nullptr, reread.newSignKey());
}

TEST_F(RequestParamMaker, NewContainerDialogsAndFailures)
{
    auto csp = std::make_unique<TKvo509Csp>();
    TCBaseUserKeysContext* c = csp->container();
    {
        SCOPED_TRACE("the password is asked when none is given");
        Script s;
        s.savePath = dir_.file("asked.pfx");
        s.saveNative = false;
        const ScriptedDialogs dialogs(s);
        // Here the offer and the answer are the reverse of the test above: the container is native
        // and the dialog chooses the other format.
        c->setFlags(KVO_CTX_NATIVE, true);
        TCRequestParamMaker maker(profile_.get(), csp.get());
        // With null for the password the maker has to ask for it in a dialog of its own; the long
        // identifier test passes one and none is asked.
        EXPECT_EQ(0u, maker.generateContainerKeys(profile_.get(), c, nullptr));
        EXPECT_TRUE(s.nativeOffered);
        EXPECT_EQ(1, s.passwordRuns);
        EXPECT_EQ("Пароль шифрования контейнера", s.passwordTitle);
        EXPECT_FALSE(c->checkFlags(KVO_CTX_NATIVE));
        EXPECT_STREQ("Typed-1357", c->dp());
    }
    const struct
    {
        const char* name;
        bool saveOk;
        bool passwordOk;
        bool templateThere;
        KvoStatus status;
    } failures[] = {
        {"save dialog cancelled", false, true, true, KVO_E_CANCELLED},
        {"password dialog cancelled", true, false, true, KVO_E_CANCELLED},
        {"no template", true, true, false, KVO_E_READ},
    };
    // The failures come at different stages, yet the container must look untouched after each. In
    // the last case both dialogs have been answered and the template is missing, so the path,
    // format and identifier may be taken over only once everything else has succeeded.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        Script s;
        s.saveOk = f.saveOk;
        s.passwordOk = f.passwordOk;
        s.savePath = dir_.file("never.nctx");
        s.mediaIds = {"ETK0042AB"};
        const ScriptedDialogs dialogs(s);
        if (!f.templateThere) {
            // The folder is not put back inside the loop. This works because the case without a
            // template is the last one, and TearDown restores the setting.
            std::snprintf(kvoCaConfig().programFolder, sizeof kvoCaConfig().programFolder, "%s",
                          dir_.file("none").c_str());
        }
        // Each case needs a context of its own, because the first block has already given its
        // container a password and parameters, which would spoil the checks for empty values.
        auto fresh = std::make_unique<TKvo509Csp>();
        TCBaseUserKeysContext* n = fresh->container();
        n->setFlags(KVO_CTX_NATIVE, false);
        TCRequestParamMaker maker(profile_.get(), fresh.get());
        EXPECT_EQ(f.status, maker.generateContainerKeys(profile_.get(), n, nullptr));
        EXPECT_STREQ("", n->fileName());
        EXPECT_FALSE(n->checkFlags(KVO_CTX_NATIVE)) << "the format stays";
        EXPECT_EQ(nullptr, n->getDefSignPars());
        EXPECT_STREQ("", maker.mediaId());
        EXPECT_FALSE(std::filesystem::exists(s.savePath));
    }
}

// With nothing installed in their place the maker asks through the program's own dialogs: the
// container dialog names the new container and its format, the new-password dialog its password.
// (Without them a new container answered "cancelled" and showed nothing.)
TEST_F(RequestParamMaker, NewContainerThroughTheProgramsOwnDialogs)
{
    // The real dialogs may keep settings such as histories, so they get a configuration home that
    // ends with the test.
    const testsupport::ConfigHomeScope home;
    const std::string path = dir_.file("made");
    kstest::ModalAnswerer script({[&path](QWidget* d) {
                                      auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(d);
                                      ASSERT_NE(nullptr, prompt) << d->metaObject()->className();
                                      // This dialog also serves for opening a container. For a new
                                      // one its password field is hidden, as the password is asked
                                      // with a confirmation in the next window.
                                      EXPECT_TRUE(prompt->PasswordEdit->isHidden());
                                      prompt->Edit1->setEditText(QString::fromStdString(path));
                                      // Setting the text from code does not move the focus, so the
                                      // handler for leaving the path field is called by hand. The
                                      // format is chosen after it, and the path then gets the
                                      // matching extension: "made" becomes "made.nctx".
                                      prompt->pathExit();
                                      prompt->rbNctx->click();
                                      kstest::ModalAnswerer::later(prompt->Button1);
                                  },
                                  [](QWidget* d) {
                                      auto* form = qobject_cast<TMakePasswordForm*>(d);
                                      ASSERT_NE(nullptr, form) << d->metaObject()->className();
                                      form->PasswordEdit->setText(QStringLiteral("Typed-1357"));
                                      form->PasswordConfirm->setText(QStringLiteral("Typed-1357"));
                                      kstest::ModalAnswerer::later(form->Button1);
                                  }});
    auto csp = std::make_unique<TKvo509Csp>();
    TCBaseUserKeysContext* c = csp->container();
    c->setFlags(KVO_CTX_NATIVE, false);
    TCRequestParamMaker maker(profile_.get(), csp.get());
    ASSERT_EQ(0u, maker.generateContainerKeys(profile_.get(), c, nullptr));
    ASSERT_EQ(2, script.seen());
    EXPECT_EQ(QStringLiteral(u"Запись контейнера"), script.titles()[0]);
    EXPECT_EQ(QStringLiteral(u"Пароль шифрования контейнера"), script.titles()[1]);
    EXPECT_STREQ((path + ".nctx").c_str(), c->fileName());
    EXPECT_TRUE(c->checkFlags(KVO_CTX_NATIVE));
    EXPECT_STREQ("Typed-1357", c->dp());
    EXPECT_NE(nullptr, c->getDefSignPars());
}

// The limit lies between the two identifiers: 20 characters are refused with a message and the
// save dialog runs again, 19 are accepted. The script gives the second identifier on the second
// run.
TEST_F(RequestParamMaker, LongMediaIdentifierIsRefusedAndTheDialogComesAgain)
{
    Script s;
    s.savePath = dir_.file("token.nctx");
    s.mediaIds = {"ETK0123456789ABCDEFG", "ETK0123456789ABCDEF"}; // 20, then 19 characters
    const ScriptedDialogs dialogs(s);
    const kstest::MessageHookRecorder shown(1);
    auto csp = std::make_unique<TKvo509Csp>();
    TCRequestParamMaker maker(profile_.get(), csp.get());
    // A password is passed in, so the dialogs of this test are the two runs of the save dialog.
    EXPECT_EQ(0u, maker.generateContainerKeys(profile_.get(), csp->container(), "Given-2468"));
    EXPECT_EQ(2, s.saveRuns);
    ASSERT_EQ(1u, shown.messages().size());
    EXPECT_TRUE(shown.messages()[0].isError);
    // The message has to quote the refused identifier, so the user can see which medium it is
    // about.
    EXPECT_NE(std::string::npos, shown.messages()[0].text.find("ETK0123456789ABCDEFG"));
    EXPECT_STREQ("ETK0123456789ABCDEF", maker.mediaId());
}

// The parameters are needed only when signature keys, key-agreement keys and the start certificate
// are all requested. In that case a template without them is an error; in the other cases they are
// neither demanded nor put into the request.
TEST_F(RequestParamMaker, KeyAgreementParametersForAStartCertificateWithBothKeys)
{
    const struct
    {
        const char* name;
        unsigned mode;
        bool templateHasKA;
        KvoStatus status;
        bool parsPut;
    } cases[] = {
        {"all three modes, parameters there", rgmSignKeys | rgmKAKeys | rgmStartCert, true, 0, true},
        {"all three modes, no parameters", rgmSignKeys | rgmKAKeys | rgmStartCert, false, KVO_E_MISSING_PARAM,
         false},
        {"no start certificate", rgmSignKeys | rgmKAKeys, true, 0, false},
        {"signature keys only, no parameters", rgmSignKeys | rgmStartCert, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This replaces the default template written in SetUp, so the last argument alone decides
        // whether the record has key-agreement parameters.
        kstest::writeCryptoTemplate(dir_.file("nctx/kvo509Template.pft"), kProfileNumber, "Default",
                                    c.templateHasKA);
        TCRequestParamMaker maker(profile_.get(), nullptr);
        // The template is loaded before the extensions are prepared, since the parameters are
        // taken from it; no container is involved, so the maker has no context.
        ASSERT_EQ(0u, maker.loadCryptoTemplate(nullptr));
        maker.setMode(c.mode);
        const JournalRecorder journal;
        EXPECT_EQ(c.status, maker.prepareRequestExtensions(rpfNoEditor, nullptr, nullptr));
        X509_ALGOR* pars = maker.x509Extensions().getKAExtPars();
        EXPECT_EQ(c.parsPut, pars != nullptr);
        // The structure returned is the caller's to free, and the free function accepts the null
        // of the cases without parameters.
        X509_ALGOR_free(pars);
        if (c.status != 0) {
            EXPECT_TRUE(
                journal.has(c.status, std::string("Инициализация криптопараметров для ключей связи профиля "
                                                  "\"Пользователь\". ") +
                                          BRTL_GetTextMessage(static_cast<int>(c.status)) + "!"))
                << journal.text(c.status);
        }
    }
}
