// The container dialog over files: path resolution on OK, the format group, the password row,
// the overwrite question, the start-up path, the hidden keys and paths the system cannot take.
#include "app/dialogs/TNctxLoadPaswordPrompt.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/passwords.h"
#include "harness/viewer_answers.h"

#include <components/common/sys_text.h>
#include <components/edits/TCFlagsBox.h>
#include <components/edits/THistoryEdit.h>
#include <components/registry/TRegistryInfo.h>
#include <components/registry/history_store.h>
#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using kstest::ModalAnswerer;

namespace {

class ContainerDialog : public ::testing::Test
{
protected:
    void TearDown() override { resetContainerFormats(); }

    testsupport::ConfigHomeScope home_;
    testsupport::TempDir dir_;

private:
    kstest::PasswordPolicyScope policy_{8, 32, "12345678"};
};

TNctxLoadPaswordPrompt* prompt(QWidget* d)
{
    return qobject_cast<TNctxLoadPaswordPrompt*>(d);
}

void typePath(TNctxLoadPaswordPrompt* p, const QString& path)
{
    p->Edit1->setEditText(path);
    p->pathExit();
}

QPushButton* boxButton(QWidget* box, const char* caption)
{
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->text() == toQString(caption)) {
            return b;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(ContainerDialog, OkResolvesTheFileExtensionByTheFormat)
{
    const QString base = QString::fromStdString(dir_.path());
    struct Row
    {
        const char* typed;
        int format; // -1: no format group
        const char* chosen;
        int formatAfter;
    } rows[] = {
        // Leaving the path field selects the format its extension names (PFX for any but
        // ".nctx"), and the extension OK gives is that format's.
        {"/k/a", 0, "/k/a.pfx", 0},           {"/k/a", 1, "/k/a.pfx", 0},
        {"/k/A.NCTX", 0, "/k/A.NCTX", 1},     {"/k/a.p12", 1, "/k/a.pfx", 0},
        {"/k/a.pfx", -1, "/k/a.pfx", -1},     {"/k.d/a", -1, "/k.d/a.pfx", -1},
        {"/k/b.nctx  ", -1, "/k/b.nctx", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        int format = r.format;
        TCString path;
        char password[33] = {};
        ModalAnswerer script([&](QWidget* d) {
            auto* p = prompt(d);
            EXPECT_EQ(r.format >= 0, !p->rg1->isHidden());
            typePath(p, base + QString::fromLatin1(r.typed));
            p->PasswordEdit->setText(QStringLiteral("password1"));
            ModalAnswerer::later(p->Button1);
        });
        unsigned flags = 0;
        ASSERT_TRUE(containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, nullptr,
                                       nullptr, r.format >= 0 ? &format : nullptr));
        EXPECT_EQ(base + QString::fromLatin1(r.chosen), toQString(path));
        EXPECT_STREQ("password1", password);
        if (r.format >= 0) {
            EXPECT_EQ(r.formatAfter, format);
        }
    }
}

TEST_F(ContainerDialog, BadPathsAreRefusedAndTheDialogStays)
{
    struct Row
    {
        QString typed;
        const char* message;
    } rows[] = {
        {QStringLiteral("/") + QString(300, u'a'), "Путь к контейнеру длиннее 259 символов!"},
        {QStringLiteral("/tmp/\u4E2D.pfx"),
         "Путь к контейнеру содержит символы, которых нет в кодовой странице Windows-1251!"},
    };
    for (const Row& r : rows) {
        QStringList messages;
        ModalAnswerer script({[&](QWidget* d) {
                                  typePath(prompt(d), r.typed);
                                  prompt(d)->PasswordEdit->setText(QStringLiteral("password1"));
                                  ModalAnswerer::later(prompt(d)->Button1);
                              },
                              [&](QWidget* box) { boxButton(box, "Принять")->click(); },
                              [&](QWidget* d) { prompt(d)->Button2->click(); }});
        TCString path;
        char password[33] = {};
        unsigned flags = 0;
        EXPECT_FALSE(containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, nullptr,
                                        nullptr, nullptr));
        ASSERT_EQ(3, script.seen());
        EXPECT_EQ(toQString(r.message), script.texts()[1]);
        EXPECT_EQ(0u, path.length());
    }
}

TEST_F(ContainerDialog, SaveModeAsksBeforeReplacingAnExistingFile)
{
    const std::string existing = dir_.file("old.pfx");
    std::ofstream(existing) << "x";
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        bool saved = false;
        std::vector<ModalAnswerer::Step> steps = {
            [&](QWidget* d) {
                auto* p = prompt(d);
                EXPECT_EQ(toQString("password1"), p->PasswordEdit->text());
                typePath(p, QString::fromStdString(existing));
                saved = kstest::saveScreenshot(QStringLiteral("container-dialog"));
                ModalAnswerer::later(p->Button1);
            },
            [&](QWidget* box) { boxButton(box, replace ? "Да" : "Нет")->click(); }};
        if (!replace) {
            steps.push_back([&](QWidget* d) { prompt(d)->Button2->click(); });
        }
        ModalAnswerer script(steps);
        TCString path;
        char password[33] = "password1";
        unsigned flags = kPromptSave;
        int format = 0;
        EXPECT_EQ(replace, containerPromptDlg(toQString("Запись контейнера"), path, password, sizeof password,
                                              &flags, nullptr, nullptr, &format));
        ASSERT_GE(script.seen(), 2);
        EXPECT_EQ(toQString("Заменить существующий контейнер?"), script.texts()[1]);
        EXPECT_EQ(replace ? existing : std::string(), std::string(path.c_str()));
        EXPECT_TRUE(saved);
    }
}

// In save mode "..." names a container that does not exist yet: the file dialog takes the new
// name, which becomes the path, and "Выполнить" chooses it. (An open-only file dialog refused
// every name but an existing file's.)
TEST_F(ContainerDialog, BrowseInSaveModeNamesANewContainer)
{
    const std::string fresh = dir_.file("new-container.pfx");
    bool taken = false;
    ModalAnswerer script({[](QWidget* d) { ModalAnswerer::later(prompt(d)->Button3); },
                          [&](QWidget* d) {
                              auto* files = qobject_cast<QFileDialog*>(d);
                              ASSERT_NE(nullptr, files) << d->metaObject()->className();
                              kstest::typeFileName(files, QString::fromStdString(fresh));
                              auto* buttons = files->findChild<QDialogButtonBox*>();
                              ASSERT_NE(nullptr, buttons);
                              for (QAbstractButton* b : buttons->buttons()) {
                                  if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                                      kstest::click(b);
                                  }
                              }
                              taken = !files->isVisible();
                              if (!taken) {
                                  QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
                              }
                          },
                          [&](QWidget* d) {
                              auto* p = prompt(d);
                              ASSERT_NE(nullptr, p);
                              const bool named = QString::fromStdString(fresh) == p->Edit1->currentText();
                              EXPECT_TRUE(named) << p->Edit1->currentText().toStdString();
                              ModalAnswerer::later(named ? p->Button1 : p->Button2);
                          }});
    TCString path;
    char password[33] = "password1";
    unsigned flags = kPromptSave;
    int format = 0;
    EXPECT_TRUE(containerPromptDlg(toQString("Запись контейнера"), path, password, sizeof password, &flags,
                                   nullptr, nullptr, &format));
    EXPECT_EQ(3, script.seen());
    EXPECT_TRUE(taken);
    EXPECT_EQ(fresh, std::string(path.c_str()));
}

TEST_F(ContainerDialog, RowsFormatWriteBackStartupPathAndHiddenKeys)
{
    // Without a password buffer the password row is hidden and any non-empty path enables OK.
    // (Each script lives only while its own dialogs run: a script left polling would answer the
    // next part's dialogs too.)
    TCString path;
    unsigned flags = kPromptSave;
    {
        ModalAnswerer noPassword([&](QWidget* d) {
            auto* p = prompt(d);
            EXPECT_TRUE(p->PasswordEdit->isHidden());
            typePath(p, QStringLiteral("/k/a.nctx"));
            EXPECT_TRUE(p->Button1->isEnabled());
            // A format index is written back on cancel too.
            p->rbPfx->click();
            p->Button2->click();
        });
        int format = 1;
        EXPECT_FALSE(
            containerPromptDlg(QStringLiteral("t"), path, nullptr, 0, &flags, nullptr, nullptr, &format));
        EXPECT_EQ(0, format);
        EXPECT_STREQ(".pfx", containerFormatExt(0));
    }

    // The start-up path is offered in the first dialog only.
    setStartupContainerPath(QStringLiteral("/k/start.pfx"));
    // The password is what remains to be typed there, so it is typed where the focus is; the type
    // box shows the file type.
    QStringList offered;
    QStringList types;
    bool passwordFocused = false;
    const auto offer = [&](QWidget* d) {
        offered.append(prompt(d)->Edit1->currentText());
        types.append(prompt(d)->flbx1->GetCheckedText());
        if (offered.size() == 1) {
            // The start-up dialog's focus; the window system gives it a moment after it shows.
            passwordFocused = QTest::qWaitFor(
                [d] { return QApplication::focusWidget() == prompt(d)->PasswordEdit; }, kstest::kUiWaitMs);
        }
        ModalAnswerer::later(prompt(d)->Button2);
    };
    {
        ModalAnswerer twice({offer, offer});
        char password[33] = {};
        flags = kPromptKeepPlace;
        containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, nullptr, nullptr,
                           nullptr);
        containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, nullptr, nullptr,
                           nullptr);
    }
    ASSERT_EQ(2, offered.size());
    EXPECT_EQ(QStringLiteral("/k/start.pfx"), offered[0]);
    EXPECT_NE(QStringLiteral("/k/start.pfx"), offered[1]);
    EXPECT_TRUE(passwordFocused);
    EXPECT_EQ(QStringList({toQString("[Файл на диске]"), toQString("[Файл на диске]")}), types);

    TNctxLoadPaswordPrompt p(QStringLiteral("t"));
    EXPECT_EQ(32, p.PasswordEdit->maxLength());
    // Typing a short password disables OK; the next timer tick enables it again for a path.
    p.Edit1->setEditText(QStringLiteral("/k/a.pfx"));
    p.PasswordEdit->setText(QStringLiteral("short"));
    EXPECT_FALSE(p.Button1->isEnabled());
    p.Timer1Timer();
    EXPECT_TRUE(p.Button1->isEnabled());
    QTest::keyClick(p.PasswordEdit, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(QStringLiteral("12345678"), p.PasswordEdit->text());
    QTest::keyClick(p.Edit1, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(QStringLiteral("7390mzkp"), p.PasswordEdit->text());
    // The only type without device plug-ins is the file.
    EXPECT_EQ(0u, p.flbx1->GetChecked());
}

TEST_F(ContainerDialog, HistorySwitchesBetweenTheLastTwoPaths)
{
    // Two paths that opened go into the history of the load dialog: the caller keeps each once
    // its container opened.
    for (const char* typed : {"/k/one.pfx", "/k/two.pfx"}) {
        ModalAnswerer script([&](QWidget* d) {
            typePath(prompt(d), QString::fromLatin1(typed));
            prompt(d)->PasswordEdit->setText(QStringLiteral("password1"));
            ModalAnswerer::later(prompt(d)->Button1);
        });
        TCString path;
        char password[33] = {};
        unsigned flags = 0;
        ASSERT_TRUE(containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, "_h",
                                       nullptr, nullptr));
        keepContainerPath();
    }
    QStringList seen;
    ModalAnswerer script([&](QWidget* d) {
        auto* p = prompt(d);
        seen.append(p->Edit1->currentText());
        QTest::keyClick(p->Edit1, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
        seen.append(p->Edit1->currentText());
        QTest::keyClick(p->Edit1, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
        seen.append(p->Edit1->currentText());
        p->Button2->click();
    });
    TCString path;
    char password[33] = {};
    unsigned flags = 0;
    containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, "_h", nullptr, nullptr);
    EXPECT_EQ(QStringList(
                  {QStringLiteral("/k/two.pfx"), QStringLiteral("/k/one.pfx"), QStringLiteral("/k/two.pfx")}),
              seen);
}

// A stored path history with a very long entry (earlier versions kept refused paths) made the
// dialog as wide as that entry, 3,857 pixels for 4,000 characters, with its buttons off the screen
// at every start. The history is offered all the same, and the dialog keeps the width it has
// without it.
TEST_F(ContainerDialog, ALongEntryInTheHistoryDoesNotWidenTheDialog)
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                         QStringLiteral("_CtxPathHistory");
    TRegistryInfo place;
    place.SetKey(TCString("\\Software\\Velmar\\OpenNCTX"));
    place.SetValueName(toSysText(name));
    const QString longPath = QStringLiteral("/") + QString(4000, QLatin1Char('a'));
    std::vector<QRect> frames;
    std::vector<QRect> screens;
    QStringList offered;
    for (const QStringList& history : {QStringList{QStringLiteral("/k/short.pfx")},
                                       QStringList{longPath, QStringLiteral("/k/short.pfx")}}) {
        ASSERT_TRUE(storeHistory(place, history, kComboHistoryBuffer, nullptr));
        ModalAnswerer script([&](QWidget* d) {
            auto* p = prompt(d);
            frames.push_back(p->frameGeometry());
            screens.push_back(p->screen()->availableGeometry());
            kstest::click(p->Edit1->lineEdit());
            offered = p->Edit1->History();
            kstest::click(p->Button2);
        });
        TCString path;
        char password[33] = {};
        unsigned flags = 0;
        EXPECT_FALSE(containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, nullptr,
                                        nullptr, nullptr));
        ASSERT_EQ(1, script.seen());
    }
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(2, offered.size()) << "the long entry is offered";
    EXPECT_EQ(frames[0].width(), frames[1].width());
    EXPECT_TRUE(screens[1].contains(frames[1])) << frames[1].width() << " wide";
}

namespace {

// A real click on the widget once control is back in the event loop (the click may open a modal
// dialog the script must see).
void clickLater(QWidget* widget)
{
    QTimer::singleShot(0, widget, [widget] { kstest::click(widget); });
}

} // namespace

// A file picked through "..." whose name code page 1251 cannot hold was mangled to '?' on the
// way into the path field: OK then opened a file that does not exist ("Файл не найден") and the
// mangled path went into the history. It is refused on every OK with the code-page message, the
// field keeps the name as picked, and the history keeps no trace of it.
TEST_F(ContainerDialog, PickedNameOutsideTheCodePageIsRefusedAndKeptOutOfTheHistory)
{
    const QString picked = QString::fromStdString(dir_.path().string()) + QStringLiteral(u"/ключ\u4E2D.pfx");
    {
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    TCString path;
    char password[33] = {};
    unsigned flags = 0;
    {
        QStringList fieldTexts;
        ModalAnswerer script({[&](QWidget* d) { clickLater(prompt(d)->Button3); },
                              [&](QWidget* d) {
                                  auto* fd = qobject_cast<QFileDialog*>(d);
                                  ASSERT_NE(nullptr, fd);
                                  kstest::typeFileName(fd, picked);
                                  static_cast<QDialog*>(fd)->accept();
                              },
                              [&](QWidget* d) {
                                  fieldTexts << prompt(d)->Edit1->currentText();
                                  prompt(d)->PasswordEdit->setText(QStringLiteral("password1"));
                                  clickLater(prompt(d)->Button1);
                              },
                              [&](QWidget* box) { boxButton(box, "Принять")->click(); },
                              [&](QWidget* d) {
                                  fieldTexts << prompt(d)->Edit1->currentText();
                                  clickLater(prompt(d)->Button1);
                              },
                              [&](QWidget* box) { boxButton(box, "Принять")->click(); },
                              [&](QWidget* d) {
                                  fieldTexts << prompt(d)->Edit1->currentText();
                                  kstest::click(prompt(d)->Button2);
                              }});
        EXPECT_FALSE(containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, "_cp",
                                        nullptr, nullptr));
        ASSERT_EQ(7, script.seen());
        const QString refused =
            toQString("Путь к контейнеру содержит символы, которых нет в кодовой странице Windows-1251!");
        EXPECT_EQ(refused, script.texts()[3]);
        EXPECT_EQ(refused, script.texts()[5]) << "a second OK refuses the path again";
        EXPECT_EQ(QStringList({picked, picked, picked}), fieldTexts) << "the field keeps the name as picked";
        EXPECT_EQ(0u, path.length());
    }

    QStringList history;
    ModalAnswerer again([&](QWidget* d) {
        prompt(d)->Edit1->Load();
        history = prompt(d)->Edit1->History();
        kstest::click(prompt(d)->Button2);
    });
    containerPromptDlg(QStringLiteral("t"), path, password, sizeof password, &flags, "_cp", nullptr, nullptr);
    ASSERT_EQ(1, again.seen());
    EXPECT_TRUE(history.isEmpty()) << history.join(QLatin1Char('|')).toStdString();
}
