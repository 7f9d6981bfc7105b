// Key changes on the demonstration containers keyshell-demo makes, without a registration service.
// On the one due for a change the viewer's start-up opens it and asks after the open, the request
// parameters editor is filled in as a user fills it (the new container password typed), the new
// keys and their signed requests are made with the crypto-parameter template shipped beside the
// programs, and the requests are saved, through the file dialog, as .rq7 and _ka.rq7 files that
// openssl reads. On the standard one the early change the viewer advises on its tree page works.
#include "app/dialogs/TLogGrabViewForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/frames/TCtxListsViewFrame.h"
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
#include "harness/viewer_answers.h"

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
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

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

// The container keyshell-demo makes in the data folder given (with args, the other one).
Demo demoContainer(const std::string& dataHome, const QStringList& args = {})
{
    const kstest::DemoRun run = kstest::runDemo(dataHome, args);
    return {QString::fromStdString(run.path), QString::fromStdString(run.password)};
}

// The key-change container keyshell-demo makes in the data folder given.
Demo keyChangeDemo(const std::string& dataHome)
{
    return demoContainer(dataHome, {QStringLiteral("--key-change")});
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

// The container dialog of the start-up: the demo's path offered, its password typed.
ModalAnswerer::Step openDemo(const Demo& demo)
{
    return [demo](QWidget* d) {
        auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        ASSERT_NE(nullptr, prompt) << d->metaObject()->className();
        EXPECT_EQ(demo.path, prompt->Edit1->currentText());
        typeInto(prompt->PasswordEdit, demo.password);
        ModalAnswerer::later(prompt->Button1);
    };
}

// The result view: its lines (and, when asked, its question) kept; "Да" with yes, else the other
// button.
ModalAnswerer::Step answerResult(QString* text, bool yes, QString* question = nullptr)
{
    return [=](QWidget* d) {
        auto* view = qobject_cast<TLogGrabViewForm*>(d);
        ASSERT_NE(nullptr, view) << d->metaObject()->className();
        *text = view->plainText();
        if (question != nullptr) {
            *question = view->lbl2->text();
        }
        (yes ? view->btn1 : view->btn2)->click();
    };
}

// The editor of a key's request: the subject comes from the certificate; when it asks the new
// container password, it gets kNewPassword. Whether it asked is kept.
ModalAnswerer::Step acceptEditor(std::vector<bool>* passwordAsked)
{
    return [=](QWidget* d) {
        auto* form = qobject_cast<TEditUserParmsForm*>(d);
        ASSERT_NE(nullptr, form) << d->metaObject()->className();
        const bool asks = form->PasswordEdit->isVisible();
        passwordAsked->push_back(asks);
        if (asks) {
            typeInto(form->PasswordEdit, QString::fromLatin1(kNewPassword));
            typeInto(form->PasswordConfirm, QString::fromLatin1(kNewPassword));
        }
        ModalAnswerer::later(form->Button1);
    };
}

// The editor of a key's request closed with "Отменить"; its caption is kept.
ModalAnswerer::Step cancelEditor()
{
    return [](QWidget* d) {
        auto* form = qobject_cast<TEditUserParmsForm*>(d);
        ASSERT_NE(nullptr, form) << d->metaObject()->className();
        ASSERT_EQ(QStringLiteral(u"Отменить"), form->Button2->text());
        ModalAnswerer::later(form->Button2);
    };
}

// The file dialog of a request: the proposed file name is kept, the file goes to the folder out.
// (A folder shared with another run of the test would already hold files of these names, and the
// file dialog would ask whether to replace them.)
ModalAnswerer::Step saveInto(const QString& out, QStringList* proposed)
{
    return [=](QWidget* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(nullptr, fd) << d->metaObject()->className();
        auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nullptr, name);
        *proposed << QDir(fd->directory()).filePath(name->text());
        // The name is set whole, not typed key by key: typed keys open the completer's pop-up,
        // which could take the click meant for the dialog's own button.
        kstest::typeFileName(fd, out + QLatin1Char('/') + name->text());
        auto* buttons = fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(nullptr, buttons);
        ModalAnswerer::later(buttons->button(QDialogButtonBox::Save));
    };
}

// Each file is a request signed with the signature key in force, for the same owner and profile
// as the certificate it replaces.
void expectSignedRequestsOf(TKvo509* current, const QStringList& files)
{
    ASSERT_NE(nullptr, current);
    for (const QString& file : files) {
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
}

// The captions of a tree node's children.
QStringList childTexts(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
        texts << node->child(i)->text(0);
    }
    return texts;
}

// The tool-bar button of an action.
QToolButton* buttonOf(QToolBar* bar, QAction* action)
{
    return qobject_cast<QToolButton*>(bar->widgetForAction(action));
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

    // The viewer's start-up on the container with the shipped configuration, the dialogs answered
    // by the steps; whether it started.
    bool startUp(TKvoViewCtxForm* form, const Demo& demo, ModalAnswerer* script)
    {
        int code = -1;
        const bool started = startupCheck(form, TCString(KEYSHELL_XCFG "/keyshell.xcfg"), {demo.path}, &code);
        EXPECT_TRUE(started) << script->titles().join(QLatin1Char('|')).toStdString();
        return started;
    }

    // A folder of this run's own for a request file. Each file gets its own: typed into a folder
    // that holds the first one, the second one's name starts as the first one's, and the file
    // dialog's completer may take that file's name in its place.
    QString requestFolder(const char* name)
    {
        const QString out = QString::fromStdString(dir_.file(name));
        EXPECT_TRUE(QDir().mkpath(out));
        return out;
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
    const QString signOut = requestFolder("sign");
    const QString kaOut = requestFolder("ka");
    const QString signFile = signOut + QStringLiteral("/demo-keychange.rq7");
    const QString kaFile = kaOut + QStringLiteral("/demo-keychange_ka.rq7");

    QString analysis;
    QString question;
    std::vector<bool> passwordAsked;
    QStringList proposed;
    QString result;
    TKvoViewCtxForm form;
    ModalAnswerer script({openDemo(demo), answerResult(&analysis, true, &question),
                          acceptEditor(&passwordAsked), acceptEditor(&passwordAsked),
                          saveInto(signOut, &proposed), saveInto(kaOut, &proposed),
                          answerResult(&result, false)});
    ASSERT_TRUE(startUp(&form, demo, &script));
    const QString seen = script.titles().join(QLatin1Char('|'));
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
    expectSignedRequestsOf(csp->getSelfCrt(), {signFile, kaFile});
    form.close();
}

// The texts of a tree group's children, found by the group's caption.
QStringList groupTexts(QTreeWidget* tree, const QString& group)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(group, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QStringList() : childTexts(found.first());
}

// The planned change at start-up accepted, then one of its editors closed with "Отменить". In the
// signature key's editor nothing is written and the program ends, as after a cancelled open. In
// the key-agreement key's editor, after the signature key's change was saved (the next key, its
// request, the new password), the program stays open on what the file now holds: the tree shows
// the next key and the request, the request's file is offered, and the result lists what was done
// and that the key-agreement key's change was cancelled. (That file was rewritten, with no result,
// no request file and a tree without either, and the program ended.)
TEST_F(DemoKeyChange, AChangeCancelledInAnEditorAtStartUpShowsWhatWasWritten)
{
    const struct
    {
        const char* name;
        bool signatureAccepted;
    } rows[] = {
        {"signature editor cancelled", false},
        {"key-agreement editor cancelled", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Demo demo =
            keyChangeDemo(dir_.file(std::string("data-") + (row.signatureAccepted ? "ka" : "sign")));
        ASSERT_FALSE(demo.password.isEmpty());
        const std::vector<unsigned char> before = readAll(demo.path);
        const QString out = requestFolder(row.signatureAccepted ? "half-ka" : "half-sign");

        QString analysis;
        std::vector<bool> passwordAsked;
        QStringList proposed;
        QString result;
        std::vector<ModalAnswerer::Step> steps{openDemo(demo), answerResult(&analysis, true)};
        if (row.signatureAccepted) {
            steps.push_back(acceptEditor(&passwordAsked));
            steps.push_back(cancelEditor());
            steps.push_back(saveInto(out, &proposed));
            steps.push_back(answerResult(&result, false));
        } else {
            steps.push_back(cancelEditor());
        }
        const std::size_t expected = steps.size();
        TKvoViewCtxForm form;
        ModalAnswerer script(std::move(steps));
        int code = -1;
        const bool started =
            startupCheck(&form, TCString(KEYSHELL_XCFG "/keyshell.xcfg"), {demo.path}, &code);
        const QString seen = script.titles().join(QLatin1Char('|'));
        ASSERT_EQ(static_cast<int>(expected), script.seen()) << seen.toStdString();
        TKvo509Csp* csp = form.frame()->context();
        TCBaseUserKeysContext* container = csp->container();
        EXPECT_EQ(nullptr, container->newEncodeKey());

        if (!row.signatureAccepted) {
            EXPECT_FALSE(started) << "a cancelled change that wrote nothing ends the start-up";
            EXPECT_EQ(0, code);
            EXPECT_TRUE(before == readAll(demo.path)) << "the container file is as it was";
            EXPECT_EQ(nullptr, container->newSignKey());
            form.close();
            continue;
        }
        EXPECT_TRUE(started) << "the program stays open on the change it saved";
        EXPECT_EQ(0, code);
        // The signature key's request, offered beside the container, holds the file's request.
        const QString base = demo.path.left(demo.path.size() - 4);
        EXPECT_EQ(QStringList({base + QStringLiteral(".rq7")}), proposed);
        expectSignedRequestsOf(csp->getSelfCrt(), {out + QStringLiteral("/demo-keychange.rq7")});
        EXPECT_TRUE(result.contains(QStringLiteral("demo-keychange.rq7"))) << result.toStdString();
        EXPECT_TRUE(result.contains(QStringLiteral(u"Пароль контейнера сменен успешно")))
            << result.toStdString();
        EXPECT_TRUE(result.contains(QStringLiteral(u"Смена ключа связи. Операция отменена")))
            << result.toStdString();
        EXPECT_FALSE(result.contains(QStringLiteral("_ka.rq7"))) << result.toStdString();

        // What the file holds is what the window shows: the next signature key and its request.
        TKvo509Csp reopened;
        ASSERT_EQ(0u, reopened.open(demo.path.toUtf8().constData(), kNewPassword));
        ASSERT_NE(nullptr, reopened.container()->newSignKey());
        EXPECT_EQ(nullptr, reopened.container()->newEncodeKey());
        EXPECT_EQ(1, reopened.reqCount());
        ASSERT_NE(nullptr, container->newSignKey());
        EXPECT_EQ(1, csp->reqCount());
        QTreeWidget* tree = form.listsFrame()->tv1;
        const QString nextKey =
            QString::fromLatin1(reopened.container()->newSignKey()->getID()->asHex().c_str()).toUpper();
        EXPECT_EQ(QStringList({nextKey}), groupTexts(tree, QStringLiteral(u"Очередные")));
        EXPECT_EQ(1, groupTexts(tree, QStringLiteral(u"Запросы")).size());
        EXPECT_TRUE(form.frame()->pgc1->isTabVisible(2));
        EXPECT_EQ(QStringLiteral(u"Запрос на сертификат ключа ЭЦП"), form.frame()->pgc1->tabText(2));
        form.close();
    }
}

// The due demo holds the two keys it promises, both in force, and no former key: the tree page
// shows no "Предыдущие" under "Личные ключи". (Its first keys used to include a key-agreement key
// under the signature key's identifier, which the key-agreement certificate retired there, so the
// group showed the certificate in force before any change.)
TEST_F(DemoKeyChange, TheDueDemoHoldsItsTwoKeysAndNoFormerOne)
{
    const Demo demo = keyChangeDemo(dir_.file("data"));
    ASSERT_FALSE(demo.password.isEmpty());
    QString analysis;
    TKvoViewCtxForm form;
    ModalAnswerer script({openDemo(demo), answerResult(&analysis, false)});
    ASSERT_TRUE(startUp(&form, demo, &script));
    ASSERT_EQ(2, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();

    QTabBar* tabs = form.pgc1->tabBar();
    kstest::click(tabs, tabs->tabRect(form.pgc1->indexOf(form.ts2)).center());
    ASSERT_TRUE(form.listsFrame()->detailPage());
    QTreeWidget* tree = form.listsFrame()->tv1;
    ASSERT_EQ(2, tree->topLevelItemCount());
    QTreeWidgetItem* privateKeys = tree->topLevelItem(1);
    EXPECT_EQ(QStringLiteral(u"Личные ключи"), privateKeys->text(0));
    EXPECT_EQ(QStringLiteral(u"Действующие").toStdString(),
              childTexts(privateKeys).join(QLatin1Char('|')).toStdString());
    ASSERT_GT(privateKeys->childCount(), 0);
    const QStringList active = childTexts(privateKeys->child(0));
    ASSERT_EQ(2, active.size()) << active.join(QLatin1Char(',')).toStdString();
    EXPECT_NE(active[0], active[1]) << "each key under an identifier of its own";
    TCBaseUserKeysContext* container = form.frame()->context()->container();
    EXPECT_NE(nullptr, container->actSignKey());
    EXPECT_NE(nullptr, container->actEncodeKey());
    form.close();
}

// On the standard demo no key is due: "Сменить ключи" advises the early change of a key chosen
// under "Подробно", and there "Сменить ключ" of the signature key in force changes it as on a
// real user's container: the editor asks the new container password, the signed request is saved
// beside the container. (The demo's certificate named no profile, and the command answered "Смена
// ключа ЭЦП. Неверно задано значение профиля ключей!".)
TEST_F(DemoKeyChange, OnTheStandardDemoTheAdvisedEarlyChangeWorks)
{
    const Demo demo = demoContainer(dir_.file("data"));
    ASSERT_FALSE(demo.password.isEmpty()) << "keyshell-demo names its container";
    const QString out = requestFolder("requests");
    TKvoViewCtxForm form;
    {
        ModalAnswerer script(openDemo(demo));
        ASSERT_TRUE(startUp(&form, demo, &script));
        ASSERT_EQ(1, script.seen()) << "valid for a year: nothing is asked after the open";
    }
    // Wide enough for the whole tool bar: no button behind its extension arrow.
    form.resize(1270, 700);
    TViewPrivatesFrameEx* frame = form.frame();
    QToolButton* change = buttonOf(frame->tlb1, frame->btnChgKeys);
    ASSERT_NE(nullptr, change);
    ASSERT_TRUE(QTest::qWaitFor([change] { return change->isVisible(); }, kstest::kUiWaitMs));
    {
        ModalAnswerer script(kstest::press(QStringLiteral(u"Принять")));
        kstest::click(change);
        ASSERT_EQ(1, script.seen());
        EXPECT_TRUE(script.text().contains(QStringLiteral(u"\"Подробно\""))) << script.text().toStdString();
    }
    ASSERT_TRUE(form.listsFrame()->detailPage());
    // "Действующие" is selected; the key below it is the one to change.
    QTest::keyClick(form.listsFrame()->tv1, Qt::Key_Down);
    ASSERT_TRUE(form.listsFrame()->activeKeySelected());
    ASSERT_EQ(QStringLiteral(u"Сменить ключ"), change->text());

    std::vector<bool> passwordAsked;
    QStringList proposed;
    QString result;
    const kstest::MessageHookRecorder errors;
    ModalAnswerer script(
        {acceptEditor(&passwordAsked), saveInto(out, &proposed), answerResult(&result, false)});
    // The button was clicked on the same spot before: a click within the double-click time would
    // be a double click, which a tool button does not take.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    kstest::click(change);
    for (const kstest::MessageHookRecorder::Message& m : errors.messages()) {
        ADD_FAILURE() << "a message came: " << toQString(m.text.c_str()).toStdString();
    }
    ASSERT_EQ(3, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(script.titles()[0].startsWith(QStringLiteral(u"Смена ключей ЭЦП пользователя, владелец: ")))
        << script.titles()[0].toStdString();
    EXPECT_EQ(std::vector<bool>({true}), passwordAsked);
    const QString base = demo.path.left(demo.path.size() - 4);
    EXPECT_EQ(QStringList({base + QStringLiteral(".rq7")}), proposed) << "offered beside the container";
    EXPECT_TRUE(result.contains(QStringLiteral(u"Пароль контейнера сменен успешно"))) << result.toStdString();

    TKvo509Csp* csp = frame->context();
    EXPECT_NE(nullptr, csp->container()->newSignKey());
    EXPECT_EQ(1, csp->reqCount());
    TKvo509Csp reopened;
    EXPECT_EQ(0u, reopened.open(demo.path.toUtf8().constData(), kNewPassword));
    expectSignedRequestsOf(csp->getSelfCrt(), {out + QStringLiteral("/demo.rq7")});
    form.close();
}

} // namespace
