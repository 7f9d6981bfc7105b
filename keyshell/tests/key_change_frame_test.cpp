// The main window's container frame over owners whose certificates end within two weeks: the
// service address from the program's ini file, the planned key change after the open with the
// request files it leaves beside the container, and, with the registration service, the requests
// sent, their status, the issued certificate fetched, a refused delivery sent again later and the
// blocking request.
#include "app/dialogs/TLogGrabViewForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/frames/TCtxListsViewFrame.h"
#include "app/frames/TKvoViewCtxForm.h"
#include "app/frames/TViewPrivatesFrameEx.h"
#include "app/objectviews/TChainViewForm.h"
#include "app/ra/TKvoCaConfig.h"
#include "app/ra/TKvoCspHTTPClient.h"
#include "app/requests/TCRequestParamMaker.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/owner_container.h"
#include "harness/ra_standin.h"
#include "harness/test_pki.h"
#include "harness/viewer_answers.h"

#include <components/common/sys_text.h>
#include <components/edits/THistoryEdit.h>

#include <baselib/journal.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/default_profile.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>

#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using kstest::answerContainerDialog;
using kstest::ModalAnswerer;
using kstest::press;
using kstest::pressButton;

constexpr long kDay = 86400;
constexpr int kProfileNumber = 51;
constexpr const char* kProfileOid = "1.3.6.1.4.1.7845.2.1.12.51";
constexpr const char* kNewPassword = "Changed-2468";

kstest::TestCa& testCa()
{
    static kstest::TestCa ca("Key Change CA");
    return ca;
}

// The certificate names the test profile (its profile-identifier extension).
void addProfileExtension(TKvo509& cert)
{
    ASN1_OBJECT* oid = OBJ_txt2obj(kProfileOid, 1);
    unsigned char der[64];
    unsigned char* p = der + 2;
    const int n = i2d_ASN1_OBJECT(oid, &p);
    ASN1_OBJECT_free(oid);
    der[0] = 0x30;
    der[1] = static_cast<unsigned char>(n);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(value, der, n + 2);
    ASN1_OBJECT* type = OBJ_txt2obj("1.3.6.1.4.1.7845.2.1.3", 1);
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, type, 0, value);
    ASN1_OBJECT_free(type);
    ASN1_OCTET_STRING_free(value);
    cert.addV3ext(x509v3ext(ext, true), true);
    X509_EXTENSION_free(ext);
}

// A certificate of the test CA for the request, of the test profile, ending in days.
std::unique_ptr<TKvo509> issueEnding(TKvo509Req* req, int days)
{
    auto cert = std::make_unique<TKvo509>(req);
    addProfileExtension(*cert);
    const long now = static_cast<long>(std::time(nullptr));
    if (testCa().csp->produceCertificate(cert.get(), now - 3600, now + days * kDay) != 0) {
        return nullptr;
    }
    return cert;
}

// An owner with a signature key and a key-agreement key certified apart, both certificates of the
// test profile ending in days.
std::unique_ptr<TKvo509Csp> ownerEnding(const char* cn, int days)
{
    auto owner = kstest::newContext(true);
    TKvo509Req req;
    if (req.generate(owner.get(), kstest::nameOf(cn), nullptr, false) != 0) {
        return nullptr;
    }
    auto cert = issueEnding(&req, days);
    if (cert == nullptr || !owner->addCertificate(testCa().root.get()) ||
        !owner->addCertificate(cert.get())) {
        return nullptr;
    }
    std::vector<unsigned char> buf(16384);
    unsigned size = static_cast<unsigned>(buf.size());
    if (owner->addEncodeKeys(buf.data(), &size, nullptr) != 0) {
        return nullptr;
    }
    TKvoSignedReq signedReq;
    if (signedReq.d2i(buf.data(), static_cast<int>(size)) == buf.data() || signedReq.getReq() == nullptr) {
        return nullptr;
    }
    auto ka = issueEnding(signedReq.getReq(), days);
    if (ka == nullptr || !owner->addCertificate(ka.get())) {
        return nullptr;
    }
    return owner;
}

// The result view: its caption, question and lines are kept; "Да" or the one other button.
struct ResultSeen
{
    QString caption;
    QString question;
    QString text;
    bool yesShown = false;
    bool screenSaved = false;
};

ModalAnswerer::Step answerResultView(ResultSeen* seen, bool yes, const char* screen = nullptr)
{
    return [=](QWidget* d) {
        auto* view = qobject_cast<TLogGrabViewForm*>(d);
        ASSERT_NE(nullptr, view) << d->metaObject()->className();
        seen->caption = view->windowTitle();
        seen->question = view->lbl2->isVisible() ? view->lbl2->text() : QString();
        seen->text = view->plainText();
        seen->yesShown = view->btn1->isVisible();
        if (screen != nullptr) {
            seen->screenSaved = kstest::saveScreenshot(QString::fromLatin1(screen));
        }
        (yes ? view->btn1 : view->btn2)->click();
    };
}

// Accepts the file dialog with the proposed file, which is kept.
ModalAnswerer::Step acceptFile(QString* proposed)
{
    return [=](QWidget* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(nullptr, fd);
        *proposed =
            QDir(fd->directory()).filePath(fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text());
        static_cast<QDialog*>(fd)->accept();
    };
}

// Fetches the owner's certificate from the service through the frame's command; the result view
// says it came.
void fetchCertificate(TViewPrivatesFrameEx* frame)
{
    ResultSeen fetched;
    ModalAnswerer script(answerResultView(&fetched, false));
    frame->actImportCertHTTP->trigger();
    EXPECT_EQ(1, script.seen());
    EXPECT_TRUE(fetched.text.contains(QStringLiteral(u"успешно получен с сервера")))
        << fetched.text.toStdString();
}

unsigned openWith(const std::string& path, const char* password)
{
    TCBaseUserKeysContext ctx;
    unsigned st = ctx.load(path.c_str(), password);
    return st != 0 ? st : ctx.paswDecode(password, nullptr);
}

// Opens the menu by a click on its title on the window's menu bar and clicks the entry; an entry
// that is a sub-menu is opened by its click, and its entry clicked.
void clickMenuPath(QMainWindow& window, QMenu* menu, const std::vector<QAction*>& path)
{
    QMenuBar* bar = window.menuBar();
    ASSERT_TRUE(bar->isVisible());
    kstest::click(bar, bar->actionGeometry(menu->menuAction()).center());
    for (QAction* entry : path) {
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kstest::kUiWaitMs));
        const QRect r = menu->actionGeometry(entry);
        ASSERT_FALSE(r.isEmpty()) << entry->text().toStdString();
        kstest::click(menu, r.center());
        menu = entry->menu();
    }
}

// How a test's new requests leave the viewer: to files the user names, or to the registration
// service the program's ini file names.
struct Delivery
{
    const char* name;
    bool service;
};
constexpr Delivery kDeliveries[] = {
    {"request files", false},
    {"registration service", true},
};

class KeyChangeFrame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(0u, Kvo_Initalize());
        // The viewer registers the built-in default profile at start-up; the test profile copies it.
        ASSERT_TRUE(kvo::pkiapi::initDefaultProfile());
    }

    void SetUp() override
    {
        std::memcpy(savedFolder_, kvoCaConfig().programFolder, sizeof savedFolder_);
        std::snprintf(kvoCaConfig().programFolder, sizeof kvoCaConfig().programFolder, "%s",
                      dir_.path().c_str());
        savedAddress_ = kvoCaConfig().registrationAddress();
        kstest::writeCryptoTemplate(dir_.file("nctx/kvo509Template.pft"), kProfileNumber, "Key change", true);
        const TCXProfileDescriptor* def = getXProfileInt(0);
        ASSERT_NE(nullptr, def);
        auto* profile = new TCXProfileDescriptor(*def);
        static_cast<TCString&>(*profile) = TCString("pf_keychange");
        profile->number = kProfileNumber;
        profile->caption = "Key change";
        profile->templateName = "";
        ASSERT_TRUE(profile->setNewProfileObject(TCString(kProfileOid)));
        registerXProfile(profile);
        ini_ = dir_.file("keyshell.ini");
        TViewPrivatesFrameEx::setProgramIniFile(ini_.c_str());

        TCRequestParamMaker::Dialogs d;
        d.editParams = [this](TCRequestParamMaker&, char* password, const char*) {
            editorPasswords_.push_back(password != nullptr);
            if (password != nullptr) {
                std::snprintf(password, kMakerPasswordSize, "%s", kNewPassword);
            }
            return !editorAnswer_ || editorAnswer_(editorPasswords_.size());
        };
        previousDialogs_ = TCRequestParamMaker::setDialogs(std::move(d));
    }

    void TearDown() override
    {
        TCRequestParamMaker::setDialogs(std::move(previousDialogs_));
        TViewPrivatesFrameEx::setProgramIniFile(nullptr);
        unRegisterXProfile(kProfileNumber);
        kvoCaConfig().setRegistrationAddress(savedAddress_.c_str());
        std::memcpy(kvoCaConfig().programFolder, savedFolder_, sizeof savedFolder_);
        resetContainerFormats();
    }

    void writeIni(const std::string& address) { std::ofstream(ini_) << "[]\r\nhttpRA=" << address << "\r\n"; }

    // The owner's container saved as owner.pfx under "password1".
    void saveOwner(int days)
    {
        auto owner = ownerEnding("Owner Due", days);
        ASSERT_NE(nullptr, owner);
        path_ = dir_.file("owner.pfx");
        ASSERT_EQ(0u, owner->container()->save(path_.c_str(), "password1"));
    }

    // An owner with a signature key alone, its container saved as owner.pfx under "password1".
    void saveSignOnlyOwner()
    {
        auto owner = kstest::certifiedOwner(testCa(), "Owner Sign Only", false);
        ASSERT_NE(nullptr, owner);
        path_ = dir_.file("owner.pfx");
        ASSERT_EQ(0u, owner->container()->save(path_.c_str(), "password1"));
    }

    // The bytes of the owner's container file (empty when it cannot be read).
    QByteArray fileBytes() const
    {
        QFile file(QString::fromStdString(path_));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Opens the owner's container in the frame when it offers nothing after the open.
    void openOwner(TViewPrivatesFrameEx* frame)
    {
        ModalAnswerer script(answerContainerDialog(path_, "password1"));
        ASSERT_EQ(0u, frame->openContainer());
    }

    // Opens the owner's container in the frame with the key change it offers declined.
    void openDecliningTheChange(TViewPrivatesFrameEx* frame)
    {
        ResultSeen declined;
        ModalAnswerer script({answerContainerDialog(path_, "password1"), answerResultView(&declined, false)});
        ASSERT_EQ(0u, frame->openContainer());
        ASSERT_EQ(2, script.seen());
    }

    // "Сменить ключи" clicked in the container menu: the question agreed to, the signature key's
    // request file accepted where no service is named (signFile), and the result view kept.
    void changeKeysFromTheMenu(TKvoViewCtxForm& window, bool service, ResultSeen* result, QString* signFile)
    {
        ResultSeen question;
        std::vector<ModalAnswerer::Step> steps{answerResultView(&question, true)};
        if (!service) {
            steps.push_back(acceptFile(signFile));
        }
        steps.push_back(answerResultView(result, false));
        const int expected = static_cast<int>(steps.size());
        ModalAnswerer script(std::move(steps));
        clickMenuPath(window, window.frame()->containerMenu, {window.frame()->actChgKeys});
        ASSERT_EQ(expected, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    }

    // "Добавить ключи связи" clicked in the container menu: the key-agreement request's file
    // accepted where no service is named (kaFile), and the result view kept when one is expected.
    void addKeysFromTheMenu(TKvoViewCtxForm& window, bool service, ResultSeen* result, QString* kaFile)
    {
        std::vector<ModalAnswerer::Step> steps;
        if (!service) {
            steps.push_back(acceptFile(kaFile));
        }
        if (result != nullptr) {
            steps.push_back(answerResultView(result, false));
        }
        const int expected = static_cast<int>(steps.size());
        ModalAnswerer script(std::move(steps));
        clickMenuPath(window, window.frame()->containerMenu, {window.frame()->actAddEncodeKey});
        ASSERT_EQ(expected, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    }

    // The main window of a delivery row, over an issuing service of its own: the program's ini file
    // names the service's stand-in for the row that delivers to it, and no service for the other,
    // before the window is made.
    class RowWindow
    {
    public:
        RowWindow(KeyChangeFrame& test, bool service) : ra_(issuing_.handler())
        {
            test.writeIni(service ? ra_.address() : std::string());
            window_ = std::make_unique<TKvoViewCtxForm>();
        }

        TKvoViewCtxForm& window() { return *window_; }
        const kstest::RaStandIn& ra() const { return ra_; }

    private:
        kstest::IssuingService issuing_{testCa()};
        kstest::RaStandIn ra_;
        std::unique_ptr<TKvoViewCtxForm> window_;
    };

    // Opens the owner's container in the frame with the key change it offers agreed to: the
    // question's result view and the one after the change are kept.
    void openChangingKeys(TViewPrivatesFrameEx* frame, ResultSeen* question, ResultSeen* result,
                          const char* screen = nullptr)
    {
        ModalAnswerer script({answerContainerDialog(path_, "password1"), answerResultView(question, true),
                              answerResultView(result, false, screen)});
        EXPECT_EQ(0u, frame->openContainer());
        ASSERT_EQ(3, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    }

    testsupport::ConfigHomeScope home_;
    testsupport::TempDir dir_;
    std::string ini_;
    std::string path_;
    std::string savedAddress_;
    std::vector<bool> editorPasswords_;
    // Whether the n-th request editor (from 1) is accepted; unset: every one is.
    std::function<bool(std::size_t)> editorAnswer_;
    char savedFolder_[sizeof TKvoCaConfig::programFolder] = {};
    TCRequestParamMaker::Dialogs previousDialogs_;
};

// The address comes from the ini file's section without a name; without one there is no client,
// and a long one is cut to what the configuration holds.
TEST_F(KeyChangeFrame, ServiceAddressFromTheProgramsIniFile)
{
    const std::string longAddress = "http://127.0.0.1:1/" + std::string(281, 'a');
    ASSERT_EQ(300u, longAddress.size());
    struct Case
    {
        const char* name;
        bool file;
        std::string address;
        std::size_t kept;
    };
    const Case cases[] = {
        {"no ini file", false, "", 0},
        {"an address", true, "http://127.0.0.1:1/ra", 21},
        {"300 characters", true, longAddress, 222},
        {"an empty value", true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ini_);
        if (c.file) {
            writeIni(c.address);
        }
        TViewPrivatesFrameEx frame;
        EXPECT_EQ(c.kept, std::strlen(kvoCaConfig().registrationAddress()));
        EXPECT_EQ(0, std::strncmp(kvoCaConfig().registrationAddress(), c.address.c_str(), c.kept));
        EXPECT_EQ(c.kept != 0, frame.hasRaClient());
        if (frame.hasRaClient()) {
            EXPECT_EQ(frame.context(), frame.raClient()->csp());
        }
        EXPECT_FALSE(frame.actLockCert->isVisible());
        EXPECT_FALSE(frame.actCheckStatus->isVisible());
    }
}

// Without a service: after the open the check offers the change; declined, nothing changes;
// accepted, both keys are changed (the container password from the one it was opened with, once),
// and the signed requests are offered beside the container as .rq7 and _ka.rq7, which openssl
// reads.
TEST_F(KeyChangeFrame, PlannedChangeAfterTheOpenSavesRequestFilesBesideTheContainer)
{
    saveOwner(10);
    {
        TKvoViewCtxForm window;
        ResultSeen question;
        ModalAnswerer script({answerContainerDialog(path_, "password1"), answerResultView(&question, false)});
        EXPECT_EQ(0u, window.frame()->openContainer());
        EXPECT_EQ(2, script.seen());
        EXPECT_EQ(QStringLiteral(u"Выполнить смену ключей сейчас?"), question.question);
        EXPECT_TRUE(editorPasswords_.empty());
        EXPECT_EQ(0, window.frame()->context()->reqCount());
    }

    TKvoViewCtxForm window;
    kstest::showAndWait(&window);
    ResultSeen question;
    ResultSeen result;
    QString signFile;
    QString kaFile;
    ModalAnswerer script({answerContainerDialog(path_, "password1"),
                          answerResultView(&question, true, "key-change-question"), acceptFile(&signFile),
                          acceptFile(&kaFile), answerResultView(&result, false)});
    EXPECT_EQ(0u, window.frame()->openContainer());
    ASSERT_EQ(5, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QStringLiteral(u"Анализ состояния сертификатов в загруженном контейнере."), question.caption);
    EXPECT_TRUE(question.yesShown);
    EXPECT_TRUE(question.screenSaved);
    EXPECT_EQ(std::vector<bool>({true, false}), editorPasswords_) << "only the first change asks a password";
    EXPECT_TRUE(window.frame()->keyChangeStarted());

    const QString base = QString::fromStdString(dir_.file("owner"));
    EXPECT_EQ(base + QStringLiteral(".rq7"), signFile);
    EXPECT_EQ(base + QStringLiteral("_ka.rq7"), kaFile);
    for (const QString& file : {signFile, kaFile}) {
        QString lines;
        EXPECT_EQ(0, kstest::asn1parse(file, &lines)) << file.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("SEQUENCE"))) << lines.toStdString();
    }
    EXPECT_TRUE(result.text.contains(QStringLiteral("owner.rq7"))) << result.text.toStdString();
    // The password typed in the editor became the container's: the result says so, once, and
    // does not show it.
    EXPECT_EQ(1, result.text.count(QStringLiteral(u"Пароль контейнера сменен успешно")))
        << result.text.toStdString();
    EXPECT_FALSE(result.text.contains(QString::fromLatin1(kNewPassword)));
    EXPECT_EQ(0u, openWith(path_, kNewPassword)) << "the container is kept under the new password";
    EXPECT_NE(0u, openWith(path_, "password1"));
    TCBaseUserKeysContext* container = window.frame()->context()->container();
    EXPECT_NE(nullptr, container->newSignKey());
    EXPECT_NE(nullptr, container->newEncodeKey());
    EXPECT_EQ(QStringLiteral(u"Запрос на сертификат ключа ЭЦП"), window.frame()->pgc1->tabText(2));
}

// With the service: the new requests go out as signed requests, their status is asked, the issued
// certificates are fetched and put into force, and the own certificate can be blocked.
TEST_F(KeyChangeFrame, WithTheServiceRequestsAreSentAndAnsweredAndTheCertificateBlocked)
{
    saveOwner(10);
    kstest::IssuingService service(testCa());
    // The service accepts registrations with a message of its own, which the result view shows.
    kstest::RaStandIn ra([&service](const kstest::RaRequest& r) {
        kstest::RaReply reply = service.answer(r);
        if (r.param("mode") == "regX509Object" && reply.reason.rfind("0x00000000", 0) == 0) {
            reply.reason = kstest::utf8(u8"0x40900001:Запрос зарегистрирован");
        }
        return reply;
    });
    writeIni(ra.address());
    TKvoViewCtxForm window;
    kstest::showAndWait(&window);
    TViewPrivatesFrameEx* frame = window.frame();
    ASSERT_TRUE(frame->hasRaClient());
    ResultSeen question;
    ResultSeen result;
    ASSERT_NO_FATAL_FAILURE(openChangingKeys(frame, &question, &result, "result-view-server"));
    EXPECT_TRUE(result.screenSaved);
    EXPECT_TRUE(result.text.contains(QStringLiteral(u"Сервер:"))) << result.text.toStdString();
    std::vector<kstest::RaRequest> sent = ra.requests();
    int signedRequests = 0;
    for (const kstest::RaRequest& r : sent) {
        signedRequests += r.param("mode") == "regX509Object" && r.objClass() == 8 ? 1 : 0;
    }
    EXPECT_EQ(2, signedRequests) << "the signature and the key-agreement requests";

    // The request's page: its status, then the certificate fetched.
    frame->pgc1->setCurrentIndex(2);
    frame->refreshActions();
    ASSERT_NE(nullptr, frame->currentObject());
    EXPECT_TRUE(frame->actCheckStatus->isVisible());
    EXPECT_TRUE(frame->actCheckStatus->isEnabled());
    {
        ModalAnswerer script(press(QStringLiteral(u"Принять")));
        frame->actCheckStatus->trigger();
        ASSERT_EQ(1, script.seen());
        EXPECT_EQ(QStringLiteral(u"Статус запроса"), script.titles()[0]);
        EXPECT_TRUE(script.texts()[0].contains(QStringLiteral(u"статус: \"Сертификат издан\"")))
            << script.texts()[0].toStdString();
    }
    fetchCertificate(frame);
    // Issued at once, the new certificates are put into force as they arrive.
    ASSERT_NE(nullptr, frame->summaryObject(0));
    EXPECT_EQ(1u, service.issued().count(kstest::upperHex(frame->summaryObject(0)->getKeyIDStr().c_str())));
    EXPECT_EQ(0, frame->context()->reqCount());

    // The own active certificate is blocked with a request of class 9.
    frame->pgc1->setCurrentIndex(0);
    frame->refreshActions();
    ASSERT_TRUE(frame->actLockCert->isVisible());
    {
        ResultSeen locked;
        ModalAnswerer script({press(QStringLiteral(u"Да")), answerResultView(&locked, false)});
        frame->actLockCert->trigger();
        ASSERT_EQ(2, script.seen());
        EXPECT_EQ(QStringLiteral(u"Блокирование ключей"), script.titles()[0]);
    }
    sent = ra.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ("regX509Object", sent.back().param("mode"));
    EXPECT_EQ(9, sent.back().objClass());
}

// A certificate the service issues valid from a later date: fetched after the key change, it is
// kept as the owner's next certificate beside the one in force, on its own summary page, until
// its day comes.
TEST_F(KeyChangeFrame, ACertificateValidFromALaterDateIsShownAsTheNextOne)
{
    saveOwner(10);
    kstest::IssuingService service(testCa());
    service.setValidityStart(3 * kDay);
    kstest::RaStandIn ra(service.handler());
    writeIni(ra.address());
    TKvoViewCtxForm window;
    kstest::showAndWait(&window);
    TViewPrivatesFrameEx* frame = window.frame();
    {
        ResultSeen question;
        ResultSeen sent;
        ASSERT_NO_FATAL_FAILURE(openChangingKeys(frame, &question, &sent));
    }
    TKvo509* inForce = frame->context()->getSelfCrt();
    ASSERT_NE(nullptr, inForce);
    const std::string inForceId = inForce->getKeyIDStr().c_str();
    fetchCertificate(frame);
    EXPECT_EQ(0, frame->context()->reqCount());
    // The signature key's page: the certificate in force stays; the fetched one is the next.
    ASSERT_NE(nullptr, frame->summaryObject(0));
    EXPECT_EQ(inForceId, std::string(frame->summaryObject(0)->getKeyIDStr().c_str()));
    TKvo509Base* next = frame->summaryObject(2);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(2, next->getClass());
    EXPECT_EQ(1u, service.issued().count(kstest::upperHex(next->getKeyIDStr().c_str())));
    EXPECT_TRUE(frame->pgc1->isTabVisible(2));
    EXPECT_EQ(QStringLiteral(u"Очередной сертификат ключа ЭЦП"), frame->pgc1->tabText(2));
    EXPECT_NE(nullptr, frame->context()->container()->newSignKey()) << "the new key waits for its day";
}

// A service answering 500 while the keys change: the new keys and requests stay in the container
// and the request goes out later from its page.
TEST_F(KeyChangeFrame, RefusedDeliveryKeepsTheNewKeysForALaterSend)
{
    saveOwner(10);
    kstest::IssuingService service(testCa());
    kstest::RaStandIn ra([](const kstest::RaRequest&) {
        kstest::RaReply r;
        r.code = 500;
        r.reason = "Internal Server Error";
        return r;
    });
    writeIni(ra.address());
    TKvoViewCtxForm window;
    TViewPrivatesFrameEx* frame = window.frame();
    ResultSeen result;
    {
        ResultSeen question;
        ASSERT_NO_FATAL_FAILURE(openChangingKeys(frame, &question, &result));
    }
    EXPECT_FALSE(ra.requests().empty());
    TCBaseUserKeysContext* container = frame->context()->container();
    EXPECT_NE(nullptr, container->newSignKey());
    EXPECT_EQ(2, frame->context()->reqCount());
    EXPECT_EQ(0u, openWith(path_, kNewPassword));

    ra.setHandler(service.handler());
    frame->pgc1->setCurrentIndex(2);
    frame->refreshActions();
    ASSERT_TRUE(frame->actSendSelReq->isEnabled());
    {
        ResultSeen sent;
        ModalAnswerer script(answerResultView(&sent, false));
        frame->actSendSelReq->trigger();
        EXPECT_EQ(1, script.seen());
    }
    EXPECT_EQ(1u, service.issued().size());
}

// Keys valid beyond two weeks: the open asks nothing; "Сменить ключи" on the summary says so and
// turns to the tree's active keys.
TEST_F(KeyChangeFrame, NoKeysDueOpensSilentlyAndTheCommandPointsToTheTree)
{
    saveOwner(200);
    TKvoViewCtxForm window;
    {
        ModalAnswerer script(answerContainerDialog(path_, "password1"));
        EXPECT_EQ(0u, window.frame()->openContainer());
        EXPECT_EQ(1, script.seen());
    }
    EXPECT_TRUE(window.frame()->actChgKeys->isVisible());
    // The tree's menu offers both the delete and the status command, which both started out as
    // the delete command's item.
    const QList<QAction*> treeMenu = window.listsFrame()->pm1->actions();
    EXPECT_TRUE(treeMenu.contains(window.frame()->actDelete));
    EXPECT_TRUE(treeMenu.contains(window.frame()->actCheckStatus));
    EXPECT_TRUE(treeMenu.contains(window.frame()->actChgKeys));
    ModalAnswerer script(press(QStringLiteral(u"Принять")));
    window.frame()->actChgKeys->trigger();
    ASSERT_EQ(1, script.seen());
    EXPECT_EQ(QStringLiteral(u"Смена ключей"), script.titles()[0]);
    EXPECT_TRUE(window.listsFrame()->detailPage());
    EXPECT_TRUE(editorPasswords_.empty());
}

// An issued certificate whose CA root the container lacks: the root the service hands out is
// shown in the chain view before it is stored, and once the user continues the certificate and
// its root are registered. (A client without the question refuses every new root.)
TEST_F(KeyChangeFrame, TheServicesRootIsShownBeforeItIsStored)
{
    auto owner = kstest::newContext(false);
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(owner.get(), kstest::nameOf("Pending Owner"), nullptr, false));
    path_ = dir_.file("pending.pfx");
    ASSERT_EQ(0u, owner->container()->save(path_.c_str(), "password1"));
    kstest::IssuingService service(testCa());
    kstest::RaStandIn ra(service.handler());
    writeIni(ra.address());
    TKvoViewCtxForm window;
    ASSERT_TRUE(kstest::showAndWait(&window));
    TViewPrivatesFrameEx* frame = window.frame();
    ASSERT_NO_FATAL_FAILURE(openOwner(frame));
    // The request went to the service earlier.
    ASSERT_EQ(0u, frame->raClient()->sendContainerRequests(0));
    ASSERT_EQ(1u, service.issued().size());
    const TCIdentifier rootId(testCa().root->getKeyID());
    ASSERT_EQ(nullptr, frame->context()->container()->findCert(rootId));

    QString shown;
    ResultSeen fetched;
    ModalAnswerer script({[&shown](QWidget* d) {
                              auto* view = qobject_cast<TChainViewForm*>(d);
                              if (view == nullptr) {
                                  ADD_FAILURE() << "no chain view but " << d->metaObject()->className();
                                  QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                                  return;
                              }
                              shown = view->windowTitle();
                              ModalAnswerer::later(
                                  qobject_cast<QAbstractButton*>(view->tlb1->widgetForAction(view->actOk)));
                          },
                          answerResultView(&fetched, false)});
    QAction* importEntry = nullptr;
    for (QAction* a : frame->containerMenu->actions()) {
        if (a->menu() != nullptr && a->menu()->actions().contains(frame->actImportCertHTTP)) {
            importEntry = a;
        }
    }
    ASSERT_NE(nullptr, importEntry);
    clickMenuPath(window, frame->containerMenu, {importEntry, frame->actImportCertHTTP});
    ASSERT_EQ(2, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Key Change CA"))) << shown.toStdString();
    EXPECT_TRUE(fetched.text.contains(QStringLiteral(u"успешно получен с сервера")))
        << fetched.text.toStdString();
    EXPECT_NE(nullptr, frame->context()->container()->findCert(rootId));
    ASSERT_NE(nullptr, frame->context()->getSelfCrt());
    EXPECT_STREQ("Pending Owner", frame->context()->getSelfCrt()->commonName().c_str());
}

// After an open the user cancelled, the key change still changes the container password from the
// one the container was opened with (the open dialog had wiped the frame's own copy of it).
TEST_F(KeyChangeFrame, TheKeyChangeAfterACancelledOpenStartsFromTheOpeningPassword)
{
    saveOwner(10);
    TKvoViewCtxForm window;
    ASSERT_TRUE(kstest::showAndWait(&window));
    TViewPrivatesFrameEx* frame = window.frame();
    {
        ResultSeen declined;
        ModalAnswerer script({answerContainerDialog(path_, "password1"), answerResultView(&declined, false)});
        ASSERT_EQ(0u, frame->openContainer());
    }
    {
        ModalAnswerer script(nullptr);
        clickMenuPath(window, frame->containerMenu, {frame->actLoad});
        ASSERT_EQ(1, script.seen());
    }
    ResultSeen question;
    ResultSeen result;
    QString signFile;
    QString kaFile;
    ModalAnswerer script({answerResultView(&question, true), acceptFile(&signFile), acceptFile(&kaFile),
                          answerResultView(&result, false)});
    clickMenuPath(window, frame->containerMenu, {frame->actChgKeys});
    ASSERT_EQ(4, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(std::vector<bool>({true, false}), editorPasswords_);
    EXPECT_EQ(0u, openWith(path_, kNewPassword));
    EXPECT_NE(nullptr, frame->context()->container()->newSignKey());
}

// Shows the tree page by a click on its tab and moves, with the keyboard, to the first certificate
// of the active keys whose kinds include the given one; true when there.
bool chooseActiveCertificate(TKvoViewCtxForm& window, unsigned kind)
{
    QTabBar* tabs = window.pgc1->tabBar();
    kstest::click(tabs, tabs->tabRect(1).center());
    QTreeWidget* tree = window.listsFrame()->tv1;
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QStringLiteral(u"Действующие"), Qt::MatchExactly | Qt::MatchRecursive);
    QTreeWidgetItem* active = found.value(0);
    if (active == nullptr || active->childCount() == 0) {
        return false;
    }
    tree->scrollToItem(active);
    kstest::click(tree->viewport(), tree->visualItemRect(active).center());
    active->setExpanded(true);
    for (int i = 0; i < active->childCount(); ++i) {
        QTest::keyClick(tree, Qt::Key_Down);
        TKvo509Base* object = window.frame()->currentObject();
        if (window.listsFrame()->activeKeySelected() && object != nullptr && object->getClass() == 2 &&
            (object->getFlags() & kind) != 0) {
            return true;
        }
    }
    return false;
}

// A key change asked a second time for the same key finds its request there and changes nothing.
TEST_F(KeyChangeFrame, SecondChangeOfAKeyFindsItsRequestAlreadyThere)
{
    saveOwner(200);
    TKvoViewCtxForm window;
    ASSERT_TRUE(kstest::showAndWait(&window));
    ASSERT_NO_FATAL_FAILURE(openOwner(window.frame()));
    ASSERT_TRUE(chooseActiveCertificate(window, 0x10000));
    ResultSeen result;
    QString kaFile;
    {
        ModalAnswerer script({acceptFile(&kaFile), answerResultView(&result, false)});
        window.frame()->actChgKeys->trigger();
        ASSERT_EQ(2, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    }
    TCBaseUserKeysContext* container = window.frame()->context()->container();
    ASSERT_NE(nullptr, container->newEncodeKey());
    const int requests = window.frame()->context()->reqCount();

    ASSERT_TRUE(chooseActiveCertificate(window, 0x10000));
    ModalAnswerer script(press(QStringLiteral(u"Принять")));
    window.frame()->actChgKeys->trigger();
    ASSERT_EQ(1, script.seen());
    EXPECT_EQ(QStringLiteral(u"Смена ключей"), script.titles()[0]);
    EXPECT_TRUE(script.texts()[0].contains(QStringLiteral(u"уже присутствует в данном контейнере!")))
        << script.texts()[0].toStdString();
    EXPECT_EQ(requests, window.frame()->context()->reqCount()) << "nothing changed";
}

// Key-agreement keys added to a container of a signature key: the request is saved beside the
// container, the command goes, and asked again it says the keys are there.
TEST_F(KeyChangeFrame, AddsKeyAgreementKeysOnce)
{
    static kstest::TestCa ca("Encode Key CA");
    auto owner = kstest::certifiedOwner(ca, "Owner Sign Only", false);
    ASSERT_NE(nullptr, owner);
    path_ = dir_.file("owner.pfx");
    ASSERT_EQ(0u, owner->container()->save(path_.c_str(), "password1"));
    TKvoViewCtxForm window;
    ASSERT_TRUE(kstest::showAndWait(&window));
    ASSERT_NO_FATAL_FAILURE(openOwner(window.frame()));
    ASSERT_TRUE(window.frame()->actAddEncodeKey->isVisible());
    ResultSeen result;
    QString kaFile;
    {
        ModalAnswerer script({acceptFile(&kaFile), answerResultView(&result, false)});
        window.frame()->actAddEncodeKey->trigger();
        ASSERT_EQ(2, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(QString::fromStdString(dir_.file("owner_ka.rq7")), kaFile);
    QString lines;
    EXPECT_EQ(0, kstest::asn1parse(kaFile, &lines));
    TCBaseUserKeysContext* container = window.frame()->context()->container();
    EXPECT_TRUE(container->alreadyGenerated(0x10000, false));
    {
        TCBaseUserKeysContext saved;
        ASSERT_EQ(0u, saved.load(path_.c_str(), "password1"));
        ASSERT_EQ(0u, saved.paswDecode("password1", nullptr));
        EXPECT_NE(nullptr, saved.newEncodeKey()) << "the container file holds the keys its request names";
    }
    window.frame()->refreshActions();
    EXPECT_FALSE(window.frame()->actAddEncodeKey->isVisible());

    ModalAnswerer script(press(QStringLiteral(u"Принять")));
    window.frame()->actAddEncodeKey->trigger();
    ASSERT_EQ(1, script.seen());
    EXPECT_EQ(QStringLiteral(u"Генерация ключей"), script.titles()[0]);
}

// "Добавить ключи связи" with the request's file dialog cancelled leaves the container as it was,
// in memory and on disk, and the result says the keys were not added. (The keys and their request
// used to stay in the container, and the result listed the request as saved and as deleted.)
TEST_F(KeyChangeFrame, CancelledKeyAgreementKeysLeaveTheContainerAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(saveSignOnlyOwner());
    TKvoViewCtxForm window;
    ASSERT_TRUE(kstest::showAndWait(&window));
    TViewPrivatesFrameEx* frame = window.frame();
    ASSERT_NO_FATAL_FAILURE(openOwner(frame));
    const auto treeTexts = [&window] {
        QStringList texts;
        for (QTreeWidgetItemIterator it(window.listsFrame()->tv1); *it != nullptr; ++it) {
            texts << (*it)->text(0);
        }
        return texts;
    };
    const QByteArray bytes = fileBytes();
    const QStringList tree = treeTexts();
    TCBaseUserKeysContext* container = frame->context()->container();
    const int keys = container->list(2)->getCount();
    const int requests = frame->context()->reqCount();

    ResultSeen result;
    ModalAnswerer script({[](QWidget* d) {
                              auto* fd = qobject_cast<QFileDialog*>(d);
                              ASSERT_NE(nullptr, fd) << d->metaObject()->className();
                              auto* buttons = fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                              ASSERT_NE(nullptr, buttons);
                              ModalAnswerer::later(buttons->button(QDialogButtonBox::Cancel));
                          },
                          answerResultView(&result, false)});
    clickMenuPath(window, frame->containerMenu, {frame->actAddEncodeKey});
    ASSERT_EQ(2, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();

    EXPECT_TRUE(bytes == fileBytes()) << "the container file is as it was";
    EXPECT_EQ(tree, treeTexts());
    EXPECT_EQ(nullptr, container->newEncodeKey());
    EXPECT_FALSE(container->alreadyGenerated(0x10000, false));
    EXPECT_EQ(0, container->list(1)->getCount()) << "no new keys";
    EXPECT_EQ(keys, container->list(2)->getCount());
    EXPECT_EQ(requests, frame->context()->reqCount());
    EXPECT_FALSE(container->modified());
    EXPECT_EQ(QStringLiteral(u"Добавление ключей связи в контейнер. Операция отменена"),
              result.text.trimmed());
    EXPECT_TRUE(frame->actAddEncodeKey->isVisible()) << "the keys may still be added";
}

// The planned change accepted from the menu, with the key-agreement key's editor cancelled after
// the signature key's change was saved: the saved change is delivered (its request file offered,
// or its request sent to the service, the key-agreement one not), the views show it and the result
// names the cancelled change. (Nothing of it was delivered or shown, and the views still lacked the
// next key the file held.)
TEST_F(KeyChangeFrame, AChangeCancelledInTheSecondEditorDeliversAndShowsTheFirst)
{
    for (const Delivery& row : kDeliveries) {
        SCOPED_TRACE(row.name);
        editorPasswords_.clear();
        saveOwner(10);
        RowWindow scene(*this, row.service);
        TKvoViewCtxForm& window = scene.window();
        ASSERT_TRUE(kstest::showAndWait(&window));
        TViewPrivatesFrameEx* frame = window.frame();
        ASSERT_NO_FATAL_FAILURE(openDecliningTheChange(frame));
        editorAnswer_ = [](std::size_t n) { return n == 1; }; // the second editor is cancelled

        ResultSeen result;
        QString signFile;
        ASSERT_NO_FATAL_FAILURE(changeKeysFromTheMenu(window, row.service, &result, &signFile));
        EXPECT_EQ(2u, editorPasswords_.size());
        EXPECT_TRUE(result.text.contains(QStringLiteral(u"Смена ключа связи. Операция отменена")))
            << result.text.toStdString();
        if (row.service) {
            int signedRequests = 0;
            for (const kstest::RaRequest& r : scene.ra().requests()) {
                signedRequests += r.param("mode") == "regX509Object" && r.objClass() == 8 ? 1 : 0;
            }
            EXPECT_EQ(1, signedRequests) << "the signature key's request alone";
        } else {
            EXPECT_EQ(QString::fromStdString(dir_.file("owner.rq7")), signFile);
            EXPECT_TRUE(QFile::exists(signFile));
        }
        TCBaseUserKeysContext* container = frame->context()->container();
        EXPECT_NE(nullptr, container->newSignKey());
        EXPECT_EQ(nullptr, container->newEncodeKey());
        EXPECT_EQ(QStringLiteral(u"Запрос на сертификат ключа ЭЦП"), frame->pgc1->tabText(2));
        EXPECT_TRUE(frame->pgc1->isTabVisible(2)) << "the views show the saved change";
        EXPECT_EQ(0u, openWith(path_, kNewPassword));
        std::filesystem::remove(dir_.file("owner.rq7"));
    }
}

// From start() on no container file can be written, as on a full disk (the process's file-size
// limit is lowered: it binds root as well, and a refused write raises no signal); the first message
// the viewer shows lifts the limit again, so that what the viewer does after the failure writes as
// usual. The messages are kept.
class SavesFailUntilAMessage
{
public:
    SavesFailUntilAMessage() : previous_(bxlGetShowMessageFunc())
    {
        messages().clear();
        bxlSetShowMessageFunc(&shown, nullptr);
    }
    ~SavesFailUntilAMessage()
    {
        lift();
        bxlSetShowMessageFunc(previous_, nullptr);
    }
    SavesFailUntilAMessage(const SavesFailUntilAMessage&) = delete;
    SavesFailUntilAMessage& operator=(const SavesFailUntilAMessage&) = delete;

    static void start()
    {
        State& s = state();
        if (s.lowered) {
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &s.saved);
        s.signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = s.saved;
        lower.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &lower);
        s.lowered = true;
    }
    static std::vector<QString>& messages()
    {
        static std::vector<QString> m;
        return m;
    }

private:
    struct State
    {
        rlimit saved{};
        void (*signal)(int) = nullptr;
        bool lowered = false;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static void lift()
    {
        State& s = state();
        if (s.lowered) {
            ::setrlimit(RLIMIT_FSIZE, &s.saved);
            std::signal(SIGXFSZ, s.signal);
            s.lowered = false;
        }
    }
    static std::int32_t shown(const char* text, std::int32_t, std::int32_t)
    {
        lift();
        messages().push_back(toQString(text != nullptr ? text : ""));
        return 1;
    }

    TShowMessageFunc previous_;
};

// A key change whose key-agreement half fails after its key and request were made (its save
// fails): the failure is shown, the signature half's request is delivered, and the tree, the
// container and its file agree: the signature key's request alone, no next key-agreement key, and
// nothing pending for a later save to write. (The key-agreement key and its request stayed in the
// container, marked modified, where the tree showed them and the next save wrote them.)
TEST_F(KeyChangeFrame, AKeyAgreementHalfThatFailsLeavesTheTreeAndTheFileAgreeing)
{
    for (const Delivery& row : kDeliveries) {
        SCOPED_TRACE(row.name);
        editorPasswords_.clear();
        saveOwner(10);
        RowWindow scene(*this, row.service);
        TKvoViewCtxForm& window = scene.window();
        ASSERT_TRUE(kstest::showAndWait(&window));
        TViewPrivatesFrameEx* frame = window.frame();
        ASSERT_NO_FATAL_FAILURE(openDecliningTheChange(frame));
        const SavesFailUntilAMessage fails;
        editorAnswer_ = [](std::size_t n) {
            if (n == 2) {
                SavesFailUntilAMessage::start(); // the key-agreement half cannot be saved
            }
            return true;
        };

        ResultSeen result;
        QString signFile;
        ASSERT_NO_FATAL_FAILURE(changeKeysFromTheMenu(window, row.service, &result, &signFile));
        EXPECT_EQ(2u, editorPasswords_.size());
        ASSERT_EQ(1u, SavesFailUntilAMessage::messages().size());
        EXPECT_TRUE(SavesFailUntilAMessage::messages()[0].startsWith(QStringLiteral(u"Смена ключа связи")))
            << SavesFailUntilAMessage::messages()[0].toStdString();
        if (!row.service) {
            EXPECT_TRUE(QFile::exists(signFile));
        }

        // The result lists what the file holds: the signature half made and kept, the key-agreement
        // half failed, its failure a line of its own.
        const QStringList lines = result.text.trimmed().split(QLatin1Char('\n'));
        bool failureSaid = false;
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral(u"Сгенерирован очередной ключ")) ||
                line.contains(QStringLiteral(u"успешно сохранен в контейнере"))) {
                EXPECT_FALSE(line.contains(QStringLiteral(u"связи")))
                    << "a half taken back: " << line.toStdString();
            }
            failureSaid = failureSaid || line.startsWith(QStringLiteral(u"Смена ключа связи. "));
        }
        EXPECT_TRUE(failureSaid) << result.text.toStdString();
        EXPECT_TRUE(result.text.contains(QStringLiteral(u"Сгенерирован очередной ключ")))
            << result.text.toStdString();

        TCBaseUserKeysContext* container = frame->context()->container();
        EXPECT_NE(nullptr, container->newSignKey());
        EXPECT_EQ(nullptr, container->newEncodeKey());
        EXPECT_FALSE(container->modified()) << "nothing waits for a later save";
        const QList<QTreeWidgetItem*> requests = window.listsFrame()->tv1->findItems(
            QStringLiteral(u"Запросы"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(1, requests.size());
        EXPECT_EQ(1, requests[0]->childCount()) << "the tree shows the signature key's request alone";
        EXPECT_EQ(1, frame->context()->reqCount());

        TCBaseUserKeysContext saved;
        ASSERT_EQ(0u, saved.load(path_.c_str(), kNewPassword));
        ASSERT_EQ(0u, saved.paswDecode(kNewPassword, nullptr));
        EXPECT_NE(nullptr, saved.newSignKey());
        EXPECT_EQ(nullptr, saved.newEncodeKey());
        EXPECT_EQ(1, saved.list(3)->getCount());
        std::filesystem::remove(dir_.file("owner.rq7"));
    }
}

// A key change whose save fails keeps the container's password as its file does: the failure is
// shown, a later save writes the file under the password it had, and the key change tried again asks
// for a new password and changes it. (The password typed for the failed change stayed the
// container's: a later save wrote the file under it, and the retry asked none and said nothing of it.)
TEST_F(KeyChangeFrame, AKeyChangeWhoseSaveFailsKeepsThePassword)
{
    saveOwner(200);
    TKvoViewCtxForm window;
    ASSERT_TRUE(kstest::showAndWait(&window));
    TViewPrivatesFrameEx* frame = window.frame();
    ASSERT_NO_FATAL_FAILURE(openOwner(frame));
    const QByteArray bytes = fileBytes();
    TCBaseUserKeysContext* container = frame->context()->container();
    {
        const SavesFailUntilAMessage fails;
        editorAnswer_ = [](std::size_t) {
            SavesFailUntilAMessage::start(); // the change cannot be saved
            return true;
        };
        ASSERT_TRUE(chooseActiveCertificate(window, 0x10000));
        ModalAnswerer script(std::vector<ModalAnswerer::Step>{});
        frame->actChgKeys->trigger();
        EXPECT_EQ(0, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(1u, SavesFailUntilAMessage::messages().size());
        EXPECT_TRUE(SavesFailUntilAMessage::messages()[0].startsWith(QStringLiteral(u"Смена ключа связи\n")))
            << SavesFailUntilAMessage::messages()[0].toStdString();
    }
    EXPECT_EQ(std::vector<bool>{true}, editorPasswords_);
    EXPECT_STREQ("password1", container->dp());
    EXPECT_EQ(nullptr, container->newEncodeKey());
    EXPECT_FALSE(container->modified());
    EXPECT_TRUE(bytes == fileBytes()) << "the file is as it was";
    EXPECT_FALSE(frame->keyChangeStarted()) << "no key change was kept";

    // Any later save writes the file under the password it had.
    container->setModified(true);
    ASSERT_EQ(0u, container->update());
    EXPECT_EQ(0u, openWith(path_, "password1"));
    EXPECT_NE(0u, openWith(path_, kNewPassword));

    // Tried again, the change asks for a new password, and the result says it was changed.
    editorAnswer_ = nullptr;
    ASSERT_TRUE(chooseActiveCertificate(window, 0x10000));
    ResultSeen result;
    QString kaFile;
    {
        ModalAnswerer script({acceptFile(&kaFile), answerResultView(&result, false)});
        frame->actChgKeys->trigger();
        ASSERT_EQ(2, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ((std::vector<bool>{true, true}), editorPasswords_);
    EXPECT_TRUE(result.text.contains(QStringLiteral(u"Пароль контейнера сменен успешно")))
        << result.text.toStdString();
    EXPECT_NE(nullptr, container->newEncodeKey());
    EXPECT_EQ(0u, openWith(path_, kNewPassword));
    EXPECT_TRUE(frame->keyChangeStarted());
}

// "Добавить ключи связи" whose save fails shows the failure and leaves the container as its file
// holds it, with the request's file named and with the registration service: no next key-agreement
// key, no request, nothing pending. (With the service the key was kept, marked modified, for the
// next save to write.)
TEST_F(KeyChangeFrame, AddedKeyAgreementKeysThatCannotBeSavedAreTakenBack)
{
    for (const Delivery& row : kDeliveries) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(saveSignOnlyOwner());
        RowWindow scene(*this, row.service);
        TKvoViewCtxForm& window = scene.window();
        ASSERT_TRUE(kstest::showAndWait(&window));
        TViewPrivatesFrameEx* frame = window.frame();
        ASSERT_NO_FATAL_FAILURE(openOwner(frame));
        const int requests = frame->context()->reqCount();
        const SavesFailUntilAMessage fails;
        SavesFailUntilAMessage::start();
        QString kaFile;
        ASSERT_NO_FATAL_FAILURE(addKeysFromTheMenu(window, row.service, nullptr, &kaFile));
        ASSERT_EQ(1u, SavesFailUntilAMessage::messages().size());
        EXPECT_TRUE(SavesFailUntilAMessage::messages()[0].startsWith(
            QStringLiteral(u"Добавление ключей связи в контейнер")))
            << SavesFailUntilAMessage::messages()[0].toStdString();

        TCBaseUserKeysContext* container = frame->context()->container();
        EXPECT_EQ(nullptr, container->newEncodeKey());
        EXPECT_EQ(requests, frame->context()->reqCount());
        EXPECT_FALSE(container->modified());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir_.file("owner_ka.rq7"))));
    }
}

// "Добавить ключи связи" chosen from the menu and carried out, with the request's file named or with
// the registration service: the result lists what happened (the key made, its request kept in the
// container, then saved to its file or sent) and nothing else, while the tree shows the request.
// (The request's replacement by its signed form was listed as "успешно удален из контейнера".)
TEST_F(KeyChangeFrame, AddedKeyAgreementKeysResultListsOnlyWhatHappened)
{
    for (const Delivery& row : kDeliveries) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(saveSignOnlyOwner());
        RowWindow scene(*this, row.service);
        TKvoViewCtxForm& window = scene.window();
        ASSERT_TRUE(kstest::showAndWait(&window));
        TViewPrivatesFrameEx* frame = window.frame();
        ASSERT_NO_FATAL_FAILURE(openOwner(frame));
        ResultSeen result;
        QString kaFile;
        ASSERT_NO_FATAL_FAILURE(addKeysFromTheMenu(window, row.service, &result, &kaFile));

        const QStringList lines = result.text.trimmed().split(QLatin1Char('\n'));
        ASSERT_EQ(3, lines.size()) << result.text.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral(u"Сгенерирован очередной ключ  связи")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(u"успешно сохранен в контейнере")))
            << lines[1].toStdString();
        if (row.service) {
            EXPECT_TRUE(lines[2].contains(QStringLiteral(u"успешно отправлен на сервер")))
                << lines[2].toStdString();
        } else {
            EXPECT_EQ(QString::fromStdString(dir_.file("owner_ka.rq7")), kaFile);
            EXPECT_TRUE(lines[2].contains(QStringLiteral(u"сохранен в файл"))) << lines[2].toStdString();
        }
        EXPECT_FALSE(result.text.contains(QStringLiteral(u"удален"))) << result.text.toStdString();
        const QList<QTreeWidgetItem*> requests = window.listsFrame()->tv1->findItems(
            QStringLiteral(u"Запросы"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(1, requests.size()) << "the tree shows the request the result names";
        EXPECT_EQ(1, requests[0]->childCount());
        EXPECT_EQ(1, frame->context()->reqCount());
        std::filesystem::remove(dir_.file("owner_ka.rq7"));
    }
}

} // namespace
