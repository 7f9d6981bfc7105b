// The planned key change on the demonstration container that keyshell-demo makes due for one,
// without a registration service: the viewer's start-up opens it and asks after the open, the
// request parameters editor is filled in as a user fills it (the new container password typed),
// the new keys and their signed requests are made with the crypto-parameter template shipped
// beside the programs, and the requests are saved, through the file dialog, as .rq7 and _ka.rq7
// files that openssl reads.
#include "app/dialogs/TLogGrabViewForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/frames/TKvoViewCtxForm.h"
#include "app/frames/TViewPrivatesFrameEx.h"
#include "app/objectviews/THTMLViewer.h"
#include "app/ra/TKvoCaConfig.h"
#include "app/requests/TEditUserParmsForm.h"
#include "app/shell/system_config.h"
#include "app/shell/viewer_entry.h"

#include "demo_run.h"
#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/passwords.h"

#include <components/common/sys_text.h>
#include <components/edits/THistoryEdit.h>

#include <baselib/journal.h>
#include <baselib/process_helpers.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kstest::ModalAnswerer;

constexpr const char* kNewPassword = "Zmina-2468";

struct Demo
{
    QString path;
    QString password;
};

// The key-change container keyshell-demo makes in the data folder given.
Demo keyChangeDemo(const std::string& dataHome)
{
    const kstest::DemoRun run = kstest::runDemo(dataHome, {QStringLiteral("--key-change")});
    return {QString::fromStdString(run.path), QString::fromStdString(run.password)};
}

// Replaces the line's text by typing it.
void typeInto(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(nullptr, edit);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    ASSERT_EQ(text, edit->text());
}

std::vector<unsigned char> readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = f.readAll();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

class DemoKeyChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousHook_ = bxlGetShowMessageFunc();
        previousLayout_ = setKBLayoutProvider(nullptr);
        // The programs' folder: where the build puts the crypto-parameter template for them.
        std::memcpy(savedFolder_, kvoCaConfig().programFolder, sizeof savedFolder_);
        const std::string programs = QFileInfo(QStringLiteral(KEYSHELL_DEMO)).absolutePath().toStdString();
        std::snprintf(kvoCaConfig().programFolder, sizeof kvoCaConfig().programFolder, "%s",
                      programs.c_str());
        savedAddress_ = kvoCaConfig().registrationAddress();
        // No program ini file: no registration service.
        ini_ = dir_.file("keyshell.ini");
        TViewPrivatesFrameEx::setProgramIniFile(ini_.c_str());
    }

    void TearDown() override
    {
        TViewPrivatesFrameEx::setProgramIniFile(nullptr);
        kvoCaConfig().setRegistrationAddress(savedAddress_.c_str());
        std::memcpy(kvoCaConfig().programFolder, savedFolder_, sizeof savedFolder_);
        bxlSetShowMessageFunc(previousHook_, nullptr);
        setKBLayoutProvider(previousLayout_);
        setStartupContainerPath(QString());
        systemConfigParser().clear();
        releaseProfileRegistries();
        resetContainerFormats();
    }

    testsupport::ConfigHomeScope home_;
    testsupport::TempDir dir_;
    std::string ini_;
    std::string savedAddress_;
    char savedFolder_[sizeof TKvoCaConfig::programFolder] = {};
    TShowMessageFunc previousHook_ = nullptr;
    TKBLayoutProvider previousLayout_ = nullptr;
    kstest::PasswordPolicyScope policy_{8, 32, "90516073"};
};

TEST_F(DemoKeyChange, StartUpOnTheDueDemoChangesBothKeysAndSavesTheSignedRequests)
{
    const Demo demo = keyChangeDemo(dir_.file("data"));
    ASSERT_FALSE(demo.password.isEmpty()) << "keyshell-demo --key-change names its container";
    ASSERT_TRUE(QFile::exists(QString::fromUtf8(kvoCaConfig().programFolder) +
                              QStringLiteral("/nctx/kvo509Template.pft")))
        << "the crypto-parameter template is shipped beside the programs";

    // The requests go to a folder of this run's own: a folder shared with another run of this test
    // (the whole program runs beside the single tests) would already hold files of these names, and
    // the file dialog would ask whether to replace them.
    const QString out = QString::fromStdString(dir_.file("requests"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString signFile = out + QStringLiteral("/demo-keychange.rq7");
    const QString kaFile = out + QStringLiteral("/demo-keychange_ka.rq7");

    const auto openDialog = [&](QWidget* d) {
        auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        ASSERT_NE(nullptr, prompt);
        EXPECT_EQ(demo.path, prompt->Edit1->currentText());
        typeInto(prompt->PasswordEdit, demo.password);
        ModalAnswerer::later(prompt->Button1);
    };
    QString question;
    const auto questionView = [&](QWidget* d) {
        auto* view = qobject_cast<TLogGrabViewForm*>(d);
        ASSERT_NE(nullptr, view) << d->metaObject()->className();
        question = view->lbl2->text();
        view->btn1->click();
    };
    // The editor of each key: the subject comes from the certificate; the first one asks the new
    // container password.
    std::vector<bool> passwordAsked;
    std::vector<QString> commonNames;
    const auto editor = [&](QWidget* d) {
        auto* form = qobject_cast<TEditUserParmsForm*>(d);
        ASSERT_NE(nullptr, form) << d->metaObject()->className();
        const bool asks = form->PasswordEdit->isVisible();
        passwordAsked.push_back(asks);
        if (asks) {
            typeInto(form->PasswordEdit, QString::fromLatin1(kNewPassword));
            typeInto(form->PasswordConfirm, QString::fromLatin1(kNewPassword));
        }
        ModalAnswerer::later(form->Button1);
    };
    // The file dialog: the proposed file name is kept, the folder is the run's own.
    QStringList proposed;
    const auto saveInto = [&](QWidget* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(nullptr, fd) << d->metaObject()->className();
        auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nullptr, name);
        proposed << QDir(fd->directory()).filePath(name->text());
        typeInto(name, out + QLatin1Char('/') + name->text());
        // The dialog's own button: a key press could go to the completer's pop-up instead.
        auto* buttons = fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(nullptr, buttons);
        ModalAnswerer::later(buttons->button(QDialogButtonBox::Save));
    };
    QString result;
    const auto resultView = [&](QWidget* d) {
        auto* view = qobject_cast<TLogGrabViewForm*>(d);
        ASSERT_NE(nullptr, view) << d->metaObject()->className();
        result = view->plainText();
        view->btn2->click();
    };

    TKvoViewCtxForm form;
    ModalAnswerer script({openDialog, questionView, editor, editor, saveInto, saveInto, resultView});
    int code = -1;
    const bool started = startupCheck(&form, TCString(KEYSHELL_XCFG "/keyshell.xcfg"), {demo.path}, &code);
    const QString seen = script.titles().join(QLatin1Char('|'));
    ASSERT_TRUE(started) << seen.toStdString();
    ASSERT_EQ(7, script.seen()) << seen.toStdString();
    EXPECT_EQ(QStringLiteral(u"Выполнить смену ключей сейчас?"), question);
    EXPECT_EQ(std::vector<bool>({true, false}), passwordAsked) << "only the first change asks a password";
    // The editors name the profile of the shipped configuration in its genitive form, as text (a
    // configuration read in the wrong code page showed its bytes as "РїРѕР»СЊ...").
    EXPECT_TRUE(script.titles()[2].startsWith(QStringLiteral(u"Смена ключей ЭЦП пользователя, владелец: ")))
        << script.titles()[2].toStdString();
    EXPECT_TRUE(script.titles()[3].startsWith(QStringLiteral(u"Смена ключей связи пользователя, владелец: ")))
        << script.titles()[3].toStdString();
    const QString page = form.frame()->htmlvwr1->toPlainText();
    EXPECT_TRUE(page.contains(QStringLiteral(u"Профиль сертификата:\nПользователь\n"))) << page.toStdString();
    const QString base = demo.path.left(demo.path.size() - 4);
    EXPECT_EQ(QStringList({base + QStringLiteral(".rq7"), base + QStringLiteral("_ka.rq7")}), proposed)
        << "offered beside the container";
    EXPECT_TRUE(result.contains(QStringLiteral("demo-keychange_ka.rq7"))) << result.toStdString();
    // The password typed in the editor is now the container's: the result says so, without it.
    EXPECT_TRUE(result.contains(QStringLiteral(u"Пароль контейнера сменен успешно"))) << result.toStdString();
    EXPECT_FALSE(result.contains(QString::fromLatin1(kNewPassword)));

    // The new keys wait in the container, which is kept under the new password.
    TKvo509Csp* csp = form.frame()->context();
    TCBaseUserKeysContext* container = csp->container();
    EXPECT_NE(nullptr, container->newSignKey());
    EXPECT_NE(nullptr, container->newEncodeKey());
    EXPECT_EQ(2, csp->reqCount());
    TKvo509Csp reopened;
    EXPECT_EQ(0u, reopened.open(demo.path.toUtf8().constData(), kNewPassword));
    TKvo509Csp old;
    EXPECT_NE(0u, old.open(demo.path.toUtf8().constData(), demo.password.toUtf8().constData()));

    // Each file is a request signed with the signature key in force, for the same owner and
    // profile as the certificate it replaces.
    TKvo509* current = csp->getSelfCrt();
    ASSERT_NE(nullptr, current);
    for (const QString& file : {signFile, kaFile}) {
        SCOPED_TRACE(file.toStdString());
        QString lines;
        EXPECT_EQ(0, kstest::asn1parse(file, &lines));
        EXPECT_TRUE(lines.contains(QStringLiteral("SEQUENCE"))) << lines.toStdString();
        std::vector<unsigned char> der = readAll(file);
        ASSERT_FALSE(der.empty());
        TKvoSignedReq request;
        ASSERT_NE(der.data(), request.d2i(der.data(), static_cast<int>(der.size())));
        ASSERT_NE(nullptr, request.getReq());
        EXPECT_EQ(0, request.x509verify(current));
        EXPECT_STREQ(current->commonName().c_str(), request.getReq()->commonName().c_str());
        EXPECT_EQ(3, request.getReq()->getProfileID());
    }
    form.close();
}

} // namespace
