// The viewer's start-up run in-process on the demonstration container: the open dialog offers the
// command-line container and its password field, the caption names the owner, the pages switch;
// a configuration that fails shows its journal line and ends the program with 1, a cancelled
// first open with 0, a missing container with 1.
#include <app/dialogs/TNctxLoadPaswordPrompt.h>
#include <app/frames/TCtxListsViewFrame.h>
#include <app/frames/TKvoViewCtxForm.h>
#include <app/shell/system_config.h>
#include <app/shell/viewer_entry.h>

#include "demo_run.h"
#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <baselib/journal.h>
#include <baselib/process_helpers.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include <components/edits/THistoryEdit.h>

#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QTimer>
#include <QtCore/QTranslator>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct Demo
{
    QString path;
    QString password;
};

// The container keyshell-demo makes in the tests' own data folder.
Demo demoContainer()
{
    const kstest::DemoRun run = kstest::runDemo();
    return {QString::fromStdString(run.path), QString::fromStdString(run.password)};
}

class ViewerEntry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousHook_ = bxlGetShowMessageFunc();
        previousLayout_ = setKBLayoutProvider(nullptr);
    }
    void TearDown() override
    {
        bxlSetShowMessageFunc(previousHook_, nullptr);
        setKBLayoutProvider(previousLayout_);
        setStartupContainerPath(QString());
        systemConfigParser().clear();
        releaseProfileRegistries();
    }
    static TCString config() { return TCString(KEYSHELL_XCFG "/keyshell.xcfg"); }

    testsupport::ConfigHomeScope home_;
    TShowMessageFunc previousHook_ = nullptr;
    TKBLayoutProvider previousLayout_ = nullptr;
};

TEST_F(ViewerEntry, OpensTheCommandLineContainerUnderItsOwnersCaption)
{
    const Demo demo = demoContainer();
    ASSERT_FALSE(demo.password.isEmpty());
    TKvoViewCtxForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral(u"Работа с ключевым контейнером"));
    QString offeredPath;
    bool passwordFocused = false;
    kstest::ModalAnswerer answerer([&](QWidget* dialog) {
        auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(dialog);
        ASSERT_NE(prompt, nullptr);
        offeredPath = prompt->Edit1->currentText();
        // The window system gives the dialog its focus a moment after it shows, later on a busy
        // machine.
        passwordFocused = QTest::qWaitFor(
            [prompt] { return QApplication::focusWidget() == prompt->PasswordEdit; }, kstest::kUiWaitMs);
        prompt->PasswordEdit->setText(demo.password);
        prompt->Button1->click();
    });
    int code = -1;
    ASSERT_TRUE(startupCheck(&form, config(), {demo.path, QStringLiteral("second-ignored")}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(answerer.title().trimmed(), QStringLiteral(u"Загрузка контейнера"));
    EXPECT_EQ(offeredPath, demo.path) << "only the first argument is the container";
    EXPECT_TRUE(passwordFocused);
    EXPECT_NE(nullptr, setKBLayoutProvider(nullptr))
        << "the dialogs' layout indicators follow the toolkit's input language";
    EXPECT_EQ(form.windowTitle(),
              QStringLiteral(u"Работа с ключевым контейнером владельца \"Демо Користувач\""));
    EXPECT_TRUE(plannedCheckFlag());
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("main-summary")));

    form.pgc1->setCurrentWidget(form.ts2);
    EXPECT_TRUE(form.listsFrame()->detailPage());
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("main-tree")));
    form.pgc1->setCurrentWidget(form.ts1);
    EXPECT_FALSE(form.listsFrame()->detailPage());
    form.close();
}

TEST_F(ViewerEntry, FailedStartUpEndsWithOneAndCancelledOpenWithZero)
{
    const testsupport::TempDir dir;
    const struct
    {
        const char* name;
        TCString config;
        QString container;
        bool cancel;
        int code;
    } cases[] = {
        {"configuration missing", TCString(dir.file("none.xcfg").c_str()), QString(), false, 1},
        {"open cancelled", config(), QString(), true, 0},
        {"container missing", config(), QString::fromStdString(dir.file("none.pfx")), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKvoViewCtxForm form;
        QStringList boxes;
        // The configuration's box, or the open dialog (typed into and accepted, or cancelled) and
        // then the load's error box.
        kstest::ModalAnswerer first([&](QWidget* dialog) {
            auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
            if (password == nullptr) {
                for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                    boxes << label->text();
                }
                return;
            }
            if (c.cancel) {
                dialog->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
                return;
            }
            password->setText(QStringLiteral("password1"));
            dialog->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        kstest::ModalAnswerer second;
        int code = -1;
        EXPECT_FALSE(startupCheck(&form, c.config,
                                  c.container.isEmpty() ? QStringList() : QStringList{c.container}, &code));
        EXPECT_EQ(code, c.code);
        if (c.config.compare(config().c_str()) != 0) {
            const QString text = boxes.join(QLatin1Char('\n'));
            EXPECT_TRUE(text.contains(QStringLiteral("none.xcfg\"!"))) << text.toStdString();
        }
        form.close();
    }
}

// A container named on the command line with a character code page 1251 lacks was offered with
// '?' in its place: it did not open ("Файл не найден") and the mangled name went into the path
// history. The dialog offers the name whole and refuses it with the code-page message, as a name
// typed there; nothing of it is kept.
TEST_F(ViewerEntry, CommandLineNameTheCodePageCannotHoldIsRefusedWhole)
{
    const Demo demo = demoContainer();
    const testsupport::TempDir dir;
    const QString named = QString::fromStdString(dir.path().string()) + QStringLiteral(u"/\u4E2D.pfx");
    ASSERT_TRUE(QFile::copy(demo.path, named));
    TKvoViewCtxForm form;
    QString offered;
    const auto clickLater = [](QWidget* widget) {
        QTimer::singleShot(0, widget, [widget] { kstest::click(widget); });
    };
    kstest::ModalAnswerer script({[&](QWidget* dialog) {
                                      auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(dialog);
                                      ASSERT_NE(prompt, nullptr);
                                      offered = prompt->Edit1->currentText();
                                      kstest::click(prompt->PasswordEdit);
                                      QTest::keyClicks(prompt->PasswordEdit, demo.password);
                                      clickLater(prompt->Button1);
                                  },
                                  [](QWidget* box) {
                                      auto* ok = box->findChild<QPushButton*>();
                                      ASSERT_NE(ok, nullptr);
                                      kstest::click(ok);
                                  },
                                  [](QWidget* dialog) {
                                      auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(dialog);
                                      ASSERT_NE(prompt, nullptr);
                                      kstest::click(prompt->Button2);
                                  }});
    int code = -1;
    EXPECT_FALSE(startupCheck(&form, config(), {named}, &code));
    EXPECT_EQ(code, 0) << "the dialog was cancelled, after the refusal";
    ASSERT_EQ(script.seen(), 3) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(offered, named);
    EXPECT_EQ(
        script.texts()[1],
        QStringLiteral(u"Путь к контейнеру содержит символы, которых нет в кодовой странице Windows-1251!"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("?.pfx"), std::string::npos) << entry.path();
    }
    form.close();
}

} // namespace

namespace {

// The texts of every button and label of a dialog.
QString dialogTexts(QWidget* dialog)
{
    QStringList texts{dialog->windowTitle()};
    for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        texts << b->text();
    }
    for (const QLabel* l : dialog->findChildren<QLabel*>()) {
        texts << l->text();
    }
    return texts.join(QLatin1Char('|'));
}

// The texts Qt's own file and print dialogs show, each answered by closing it.
QString qtDialogsTexts()
{
    QString texts;
    kstest::ModalAnswerer fileAnswer([&](QWidget* d) { texts += dialogTexts(d); });
    QFileDialog file(nullptr, QStringLiteral("x"));
    file.setOption(QFileDialog::DontUseNativeDialog);
    file.setAcceptMode(QFileDialog::AcceptSave);
    file.exec();
    EXPECT_TRUE(fileAnswer.answered());
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    kstest::ModalAnswerer printAnswer([&](QWidget* d) { texts += QLatin1Char('|') + dialogTexts(d); });
    QPrintDialog print(&printer);
    print.exec();
    EXPECT_TRUE(printAnswer.answered());
    return texts;
}

// Qt's own dialogs spoke English in an otherwise Russian program; where Qt's Russian texts are
// missing the program goes on in English without a word.
TEST(QtTranslations, QtsOwnDialogsSpeakRussianWhereItsTextsAreInstalled)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/qtbase_ru.qm")))
        << "Qt's Russian texts are a dependency of the viewer";
    {
        std::unique_ptr<QTranslator> russian(installQtTranslations(nullptr, folder));
        ASSERT_NE(nullptr, russian);
        const QString texts = qtDialogsTexts();
        EXPECT_TRUE(texts.contains(QStringLiteral(u"Сохранить"))) << texts.toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral(u"Отмена"))) << texts.toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral(u"Печать"))) << texts.toStdString();
    }
    const testsupport::TempDir empty;
    EXPECT_EQ(nullptr, installQtTranslations(nullptr, QString::fromStdString(empty.path().string())));
    const QString texts = qtDialogsTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cancel"))) << "the Russian texts left with their translator";
}

} // namespace
