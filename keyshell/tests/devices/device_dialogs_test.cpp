// The container dialog and the device chooser over devices: a bare device symbol resolving to its
// one medium or opening the chooser, no media, the overwrite question in save mode with a PIN the
// device refused, SoftHSM 2 tokens through the token plug-in, and the device progress window.
#include "app/dialogs/TCProgressForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/dialogs/TSelDevForm.h"
#include "app/dialogs/device_progress.h"
#include "app/frames/TViewPrivatesFrame.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/owner_container.h"
#include "harness/test_pki.h"

#include <components/common/sys_text.h>
#include <components/edits/TCFlagsBox.h>
#include <components/edits/THistoryEdit.h>
#include <testsupport/config_home.h>
#include <testsupport/fake_device.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include <baselib/TCStringList.h>
#include <baselib/password_policy.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_devices.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>

#include <dlfcn.h>
#include <unistd.h>

using kstest::ModalAnswerer;

namespace {

// The program's device list: the token plug-in ('#') and the scripted device ('F'). The client
// library reads its list while it starts, before this program's own start-up code, so the
// program starts itself once more with the list named.
__attribute__((constructor(101))) void useTestDeviceList(int /*argc*/, char** argv, char** /*envp*/)
{
    // This check ends the restart: the second start finds the setting equal to
    // KEYSHELL_DEVICES_INI and goes on. Any other value, set or unset, is overwritten and leads to
    // one more start.
    const char* named = std::getenv(kKvoStoragesIniSetting);
    if (named != nullptr && std::strcmp(named, KEYSHELL_DEVICES_INI) == 0) {
        return;
    }
    ::setenv(kKvoStoragesIniSetting, KEYSHELL_DEVICES_INI, 1);
    ::execv("/proc/self/exe", argv);
}

// Gives the scripted device's state inside the plug-in that the client library itself loaded, so
// what a test writes here is what the device then acts on. Null means the plug-in is not loaded.
FakeDevState* fakeState()
{
    TCStringList probe;
    Kvo_GetDevicesList("F", probe); // loads the plug-in
    // RTLD_NOLOAD only finds a library that is already in the process, so the device query above
    // has to come first. The dlclose below gives back just the reference taken here; the pointer
    // stays good as long as the client library keeps the plug-in loaded.
    void* h = ::dlopen(KEYSHELL_FAKEDEV, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return nullptr;
    }
    auto* state = reinterpret_cast<FakeDevStateFunc>(::dlsym(h, "fakedev_state"))();
    ::dlclose(h);
    return state;
}

// Fixture for the tests that use the scripted device. The device state and the password policy are
// shared by the whole process, so both are saved before each test and put back after it.
class DeviceDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state_ = fakeState();
        ASSERT_NE(nullptr, state_);
        // The whole state is copied before the first change, so a test may alter any field of it
        // without undoing that itself.
        saved_ = *state_;
        state_->mediaCount = 1;
        std::strcpy(state_->correctPin, "12345678");
        // The old policy is read before the new one is set; the tests count on a minimum of 8
        // whatever ran before them.
        previousDefault_ = getPassMinMax(min_, max_);
        setPassMinMax(8, 32, "12345678");
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp stopped at its assertion, and then there is no device
        // state to write back.
        if (state_ != nullptr) {
            *state_ = saved_;
        }
        setPassMinMax(min_, max_, previousDefault_.c_str());
    }

    // Runs the dialog with the path typed and OK pressed, then the further steps.
    bool run(const char* typed, unsigned flags, std::vector<ModalAnswerer::Step> more, TCString& chosen,
             ModalAnswerer** script = nullptr, const char* pin = "12345678")
    {
        // The first step fills in the prompt. setEditText moves no focus, so pathExit() is called
        // by hand to have the typed path taken up. OK goes through later() and not click(),
        // because pressing it may open the next window while this step is still running.
        std::vector<ModalAnswerer::Step> steps = {[typed, pin](QWidget* d) {
            auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
            p->PasswordEdit->setText(QString::fromLatin1(pin));
            p->Edit1->setEditText(QString::fromLatin1(typed));
            p->pathExit();
            ModalAnswerer::later(p->Button1);
        }};
        steps.insert(steps.end(), more.begin(), more.end());
        // The answerer lives on the heap so that it can outlast this call. A caller that passes
        // `script` gets it to read seen() and texts() and must delete it; otherwise it is deleted
        // here.
        auto* s = new ModalAnswerer(steps);
        char password[33] = {};
        // The buffer has room for 32 characters and the terminator, so `pin` must not be longer
        // than that.
        std::strcpy(password, pin);
        // The dialog works on local copies of the password and the flags; a caller of run() sees
        // only the chosen path and the result.
        const bool ok = containerPromptDlg(QStringLiteral("t"), chosen, password, sizeof password, &flags,
                                           nullptr, nullptr, nullptr);
        if (script != nullptr) {
            *script = s;
        } else {
            delete s;
        }
        return ok;
    }

    // Points into the plug-in, not owned by the fixture.
    FakeDevState* state_ = nullptr;
    testsupport::ConfigHomeScope home_;

private:
    FakeDevState saved_;
    int min_ = 0;
    int max_ = 0;
    std::string previousDefault_;
};

// Finds a button of a message box by its exact caption, at any depth, or gives null. The steps
// click the result directly, so a caption that is not on the box breaks the test at that point.
QPushButton* boxButton(QWidget* box, const char* caption)
{
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->text() == toQString(caption)) {
            return b;
        }
    }
    return nullptr;
}

// A last step for runs in which the prompt is still open after the other windows: it presses
// Button2, so that the dialog ends and run() returns false.
ModalAnswerer::Step cancelPrompt()
{
    return [](QWidget* d) { qobject_cast<TNctxLoadPaswordPrompt*>(d)->Button2->click(); };
}

} // namespace

TEST_F(DeviceDialogs, ABareSymbolResolvesToItsOneMediumOrOpensTheChooser)
{
    // SetUp left one medium, so no chooser step is given: with or without the colon the symbol has
    // to become F:tok0 by itself.
    for (const char* typed : {"F", "F:"}) {
        SCOPED_TRACE(typed);
        TCString chosen;
        EXPECT_TRUE(run(typed, 0, {}, chosen));
        EXPECT_STREQ("F:tok0", chosen.c_str());
    }

    // Two media: the chooser, whose choice becomes the path.
    state_->mediaCount = 2;
    QStringList rows;
    bool saved = false;
    TCString chosen;
    EXPECT_TRUE(run("F", 0, {[&](QWidget* d) {
                        auto* f = qobject_cast<TSelDevForm*>(d);
                        // An ASSERT in a step leaves only the step, not the test; the checks after
                        // run() still take place.
                        ASSERT_NE(nullptr, f);
                        for (int i = 0; i < f->lv1->topLevelItemCount(); ++i) {
                            rows.append(f->lv1->topLevelItem(i)->text(0));
                        }
                        // Nothing is selected at first, so the button must be off until a row
                        // becomes current.
                        EXPECT_FALSE(f->btnSelect->isEnabled());
                        // The second row is taken because F:tok0 is also what a single medium
                        // gives; F:tok1 can come only from the choice made here.
                        f->lv1->setCurrentItem(f->lv1->topLevelItem(1));
                        EXPECT_TRUE(f->btnSelect->isEnabled());
                        saved = kstest::saveScreenshot(QStringLiteral("device-chooser"));
                        f->btnSelect->click();
                    }},
                    chosen));
    EXPECT_EQ(QStringList({QStringLiteral("F:tok0"), QStringLiteral("F:tok1")}), rows);
    EXPECT_STREQ("F:tok1", chosen.c_str());
    EXPECT_TRUE(saved);

    // Cancelling the chooser keeps the dialog open; no media gives the message.
    ModalAnswerer* script = nullptr;
    // The empty step cancels the chooser. The prompt is then still there and needs a step of its
    // own, or the run would not end.
    EXPECT_FALSE(run("F", 0, {nullptr, cancelPrompt()}, chosen, &script));
    // Three windows: the prompt, the chooser, and the prompt again.
    EXPECT_EQ(3, script->seen());
    delete script;
    state_->mediaCount = 0;
    EXPECT_FALSE(run("F:", 0, {[](QWidget* box) { boxButton(box, "Принять")->click(); }, cancelPrompt()},
                     chosen, &script));
    // An ASSERT, since texts() is indexed next. Entry 0 belongs to the prompt and entry 1 to the
    // message that followed it.
    ASSERT_EQ(3, script->seen());
    EXPECT_EQ(toQString("Нет ни одного подключенного носителя выбранного типа!"), script->texts()[1]);
    delete script;
}

TEST_F(DeviceDialogs, TypeBoxAndPathFollowEachOther)
{
    TNctxLoadPaswordPrompt p(QStringLiteral("t"));
    TCString chosen;
    char password[33] = {};
    unsigned flags = 0;
    ModalAnswerer script([&](QWidget* d) {
        auto* dialog = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        // A token path typed while the file type is checked: the box switches and the path is cut.
        dialog->Edit1->setEditText(QStringLiteral("F:tok1"));
        dialog->pathExit();
        // A device type is checked under the character code of its symbol, and the file type under
        // 0, as used further down.
        EXPECT_EQ(static_cast<std::uint64_t>('F'), dialog->flbx1->GetChecked());
        EXPECT_EQ(QStringLiteral("F:"), dialog->Edit1->currentText());
        // Choosing the file type after a device empties the path.
        dialog->typeListShow();
        // The handlers are called by hand in the order a user would cause them: the list opens,
        // another type is checked, the change is reported. typeChanged() has to come last to find
        // the new type.
        dialog->flbx1->SetChecked(0);
        dialog->typeChanged();
        EXPECT_EQ(QString(), dialog->Edit1->currentText());
        dialog->Button2->click();
    });
    p.run(chosen, password, sizeof password, &flags, nullptr, nullptr, nullptr);
    EXPECT_EQ(1, script.seen());
}

TEST_F(DeviceDialogs, SaveModeDoesNotRetryAPinTheDeviceRefused)
{
    state_->openStatus = 0xC0800020u; // the device refuses every PIN
    TNctxLoadPaswordPrompt p(QStringLiteral("t"));
    int opensAtFirst = 0;
    int opensAtSecond = 0;
    ModalAnswerer script({[&](QWidget* d) {
                              auto* dialog = qobject_cast<TNctxLoadPaswordPrompt*>(d);
                              dialog->Edit1->setEditText(QStringLiteral("F:tok0"));
                              // The field starts with the password passed in through the buffer,
                              // so this step types only the path.
                              EXPECT_EQ(QStringLiteral("12345678"), dialog->PasswordEdit->text());
                              // The counter is read before OK is pressed, so that the next step
                              // can tell that OK made the device open something.
                              opensAtFirst = state_->opens;
                              ModalAnswerer::later(dialog->Button1);
                          },
                          [&](QWidget* box) {
                              // Refused: counted as holding a container.
                              EXPECT_GT(state_->opens, opensAtFirst);
                              // Taken while the first question is up, this is the mark for both
                              // later steps: an equal count means the device was left alone, a
                              // higher one that it was asked again.
                              opensAtSecond = state_->opens;
                              boxButton(box, "Нет")->click();
                              // "Нет" leads back to the prompt. This step was handed the question
                              // box, so the prompt is reached through the captured `p`.
                              ModalAnswerer::later(p.Button1);
                          },
                          [&](QWidget* box) {
                              // Same PIN: the device is not asked again.
                              EXPECT_EQ(opensAtSecond, state_->opens);
                              boxButton(box, "Нет")->click();
                              // A changed PIN must lift the block. The device refuses this one as
                              // well, so the question comes up once more, but only after a new
                              // attempt.
                              p.PasswordEdit->setText(QStringLiteral("87654321"));
                              ModalAnswerer::later(p.Button1);
                          },
                          [&](QWidget* box) {
                              EXPECT_GT(state_->opens, opensAtSecond);
                              boxButton(box, "Да")->click();
                          }});
    TCString chosen;
    char password[33] = "12345678";
    unsigned flags = kPromptSave;
    char mediaId[32] = {};
    EXPECT_TRUE(p.run(chosen, password, sizeof password, &flags, nullptr, mediaId, nullptr));
    // The prompt once and the question three times: for the first PIN, for the same PIN again, and
    // for the changed one.
    EXPECT_EQ(4, script.seen());
    EXPECT_STREQ("F:tok0", chosen.c_str());
    EXPECT_EQ(toQString("Заменить существующий контейнер?"), script.texts().value(1));
}

// A token's PIN is the token's own, not a container password: in save mode a device path takes any
// PIN that is not empty, "Выполнить" and Enter alike, as an open does; a file's password is still
// held to the policy's minimum of 8.
TEST_F(DeviceDialogs, SaveModeTakesAnyPinForADevicePath)
{
    // Four characters, below the policy's minimum of 8, so a row with this PIN passes only if the
    // policy is not applied to it.
    std::strcpy(state_->correctPin, "1234");
    const testsupport::TempDir dir;
    const QString file = QString::fromStdString(dir.file("k.pfx"));
    const struct
    {
        const char* name;
        QString path;
        QString pin;
        unsigned flags;
        bool taken;
    } rows[] = {
        {"a PIN of 4 for a token", QStringLiteral("F:tok0"), QStringLiteral("1234"), kPromptSave, true},
        {"a bare device symbol", QStringLiteral("F:"), QStringLiteral("1234"), kPromptSave, true},
        {"no PIN for a token", QStringLiteral("F:tok0"), QString(), kPromptSave, false},
        {"blanks for a token", QStringLiteral("F:tok0"), QStringLiteral("  "), kPromptSave, false},
        {"a password of 4 for a file", file, QStringLiteral("1234"), kPromptSave, false},
        {"a PIN of 4 for a token, opening", QStringLiteral("F:tok0"), QStringLiteral("1234"), 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool enabledAtOnce = false;
        bool enabledAfterTick = false;
        ModalAnswerer script([&](QWidget* d) {
            auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
            // Real key events are sent instead of setting the texts, so the dialog reacts as it
            // does to a user's typing, including switching the button on and off.
            QTest::keyClicks(p->Edit1->lineEdit(), row.path);
            // The container's password stands in the field: the user puts the PIN in its place.
            QTest::keyClick(p->PasswordEdit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(p->PasswordEdit, Qt::Key_Backspace);
            QTest::keyClicks(p->PasswordEdit, row.pin);
            enabledAtOnce = p->Button1->isEnabled();
            // Waiting two intervals lets the dialog's timer fire at least once. Reading the button
            // before and after shows that typing and the timer come to the same verdict.
            QTest::qWait(2 * p->Timer1->interval());
            enabledAfterTick = p->Button1->isEnabled();
            // Enter is tried in every row, also where the button is off: it must not get past a
            // disabled button.
            QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
            // Still visible means Enter was refused, so the prompt has to be cancelled for the
            // call to return. An accepted one has already closed.
            if (p->isVisible()) {
                ModalAnswerer::later(p->Button2);
            }
        });
        TCString chosen;
        char password[33] = "container-password";
        unsigned flags = row.flags;
        char mediaId[32] = {};
        EXPECT_EQ(row.taken, containerPromptDlg(QStringLiteral("t"), chosen, password, sizeof password,
                                                &flags, nullptr, mediaId, nullptr));
        EXPECT_EQ(1, script.seen()) << "no question, no message";
        EXPECT_EQ(row.taken, enabledAtOnce);
        EXPECT_EQ(row.taken, enabledAfterTick);
        if (row.taken) {
            // The bare "F:" row ends here too: its one medium makes it F:tok0.
            EXPECT_STREQ("F:tok0", chosen.c_str());
            // The buffer went in with the container's password and must come back holding the PIN.
            EXPECT_STREQ("1234", password);
        }
    }

    // "Сохранить как" of an open container writes it onto the token under that PIN.
    kstest::TestCa ca("Token CA");
    std::unique_ptr<TKvo509Csp> owner = kstest::certifiedOwner(ca, "Owner On Token", false);
    ASSERT_NE(nullptr, owner);
    const std::string ownerFile = dir.file("owner.pfx");
    ASSERT_EQ(0u, owner->container()->save(ownerFile.c_str(), "password1"));
    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    {
        // The block ends this answerer before the one for saving is made, so that each dialog
        // meets only its own script.
        ModalAnswerer open([&](QWidget* d) {
            auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
            QTest::keyClicks(p->Edit1->lineEdit(), QString::fromStdString(ownerFile));
            QTest::keyClicks(p->PasswordEdit, QStringLiteral("password1"));
            QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
        });
        ASSERT_EQ(0u, frame->openContainer());
    }
    char pin[] = "1234";
    // The same query is made before and after the save. As it finds no container here, the 0 at
    // the end can come only from "Сохранить как".
    ASSERT_EQ(0xC0800019u, Kvo_FileExistsEx("F:tok0", kContainerObjectNumber, pin, nullptr))
        << "none there yet";
    ModalAnswerer saveAs([](QWidget* d) {
        auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        QTest::keyClicks(p->Edit1->lineEdit(), QStringLiteral("F:tok0"));
        // The typed PIN has to replace whatever the field holds, so the field is emptied first;
        // added to it, the PIN would be a wrong one.
        QTest::keyClick(p->PasswordEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(p->PasswordEdit, Qt::Key_Backspace);
        QTest::keyClicks(p->PasswordEdit, QStringLiteral("1234"));
        QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    });
    // trigger() returns only after the modal dialog has closed, so the count and the token can be
    // checked right away.
    frame->actSave->trigger();
    EXPECT_EQ(1, saveAs.seen());
    EXPECT_EQ(0u, Kvo_FileExistsEx("F:tok0", kContainerObjectNumber, pin, nullptr));
}

TEST_F(DeviceDialogs, SaveModeRefusesAMediumWhoseIdentifierDoesNotFit)
{
    std::strcpy(state_->mediaId, "ARM0123456789ABCDEF0"); // 20 characters: one too many
    TNctxLoadPaswordPrompt p(QStringLiteral("t"));
    ModalAnswerer script({[&](QWidget* d) {
                              auto* dialog = qobject_cast<TNctxLoadPaswordPrompt*>(d);
                              dialog->Edit1->setEditText(QStringLiteral("F:tok0"));
                              ModalAnswerer::later(dialog->Button1);
                          },
                          [&](QWidget* box) {
                              // The dialog stays; the next medium fits.
                              boxButton(box, "Принять")->click();
                              // The medium is swapped while the message is up; the prompt keeps
                              // its path, and pressing OK again reads the new identifier of 19
                              // characters.
                              std::strcpy(state_->mediaId, "ARM0123456789ABCDEF");
                              ModalAnswerer::later(p.Button1);
                          }});
    TCString chosen;
    char password[33] = "12345678";
    unsigned flags = kPromptSave;
    // Exactly 19 characters and the terminator. run() is not told this size, so the limit has to
    // be kept by the dialog.
    char mediaId[20];
    // Filled with 'x' so that no zero is there by chance: the comparison at the end holds only if
    // the terminator was written too.
    std::memset(mediaId, 'x', sizeof mediaId);
    EXPECT_TRUE(p.run(chosen, password, sizeof password, &flags, nullptr, mediaId, nullptr));
    EXPECT_EQ(2, script.seen()); // no container on the medium: nothing to replace
    EXPECT_STREQ("F:tok0", chosen.c_str());
    EXPECT_EQ(toQString("Идентификатор носителя длиннее 19 символов. Выберите другой носитель!"),
              script.texts().value(1));
    EXPECT_STREQ("ARM0123456789ABCDEF", mediaId);
}

TEST_F(DeviceDialogs, SoftHsmTokensThroughTheTokenPlugIn)
{
    testsupport::TempDir dir;
    {
        // The inner block closes the stream, so the file is complete on disk before the plug-in is
        // pointed to it.
        std::ofstream c(dir.file("medkit.conf"));
        c << "[modules]\n6=" KEYSHELL_SOFTHSM_MODULE "\n";
    }
    ::setenv("MEDKIT_CONF", dir.file("medkit.conf").c_str(), 1);
    ASSERT_FALSE(kstest::requiredTool(QStringLiteral("softhsm2-util"), "softhsm2").isEmpty());
    testsupport::SoftHsmToken token(dir, KEYSHELL_SOFTHSM_MODULE);
    std::string out;
    ASSERT_EQ(0, token.init("12345678", &out)) << out;
    // A second token is needed for the chooser to appear at all; --free puts it into the first
    // slot not yet initialised.
    ASSERT_EQ(0, testsupport::runShell(
                     "softhsm2-util --init-token --free --label kvo2 --so-pin 12345678 --pin 12345678", &out))
        << out;
    TCStringList media;
    const int count = Kvo_GetDevicesList("#", media);
    // At least two, as a single medium would be taken without asking and the chooser step would
    // never run.
    ASSERT_GE(count, 2);
    QStringList rows;
    TCString chosen;
    EXPECT_TRUE(run("#", 0, {[&](QWidget* d) {
                        auto* f = qobject_cast<TSelDevForm*>(d);
                        ASSERT_NE(nullptr, f);
                        for (int i = 0; i < f->lv1->topLevelItemCount(); ++i) {
                            rows.append(f->lv1->topLevelItem(i)->text(0));
                        }
                        f->lv1->setCurrentItem(f->lv1->topLevelItem(0));
                        f->btnSelect->click();
                    }},
                    chosen));
    // The chooser must list what the library reports, no more and no less. The names are not fixed
    // in advance, so the choice is compared with the row that was picked.
    EXPECT_EQ(count, rows.size());
    EXPECT_EQ(rows.value(0), toQString(chosen));
    EXPECT_TRUE(rows.value(0).startsWith(QStringLiteral("#:")));
    ::unsetenv("MEDKIT_CONF");
    ::unsetenv("SOFTHSM2_CONF");
}

// A container on a device has no password of its own to change: the command stays off there and
// is on for a container file.
TEST_F(DeviceDialogs, PasswordChangeStaysOffForADeviceContainer)
{
    testsupport::TempDir dir;
    kstest::TestCa ca("Token CA");
    std::unique_ptr<TKvo509Csp> owner = kstest::certifiedOwner(ca, "Owner On Token", false);
    ASSERT_NE(nullptr, owner);
    const std::string file = dir.file("owner.pfx");
    ASSERT_EQ(0u, owner->container()->save(file.c_str(), "password1"));
    // The same owner goes into the file and onto the token, so the two passes differ only in where
    // the container lies.
    ASSERT_EQ(0u, owner->container()->save("F:tok0", "12345678"));
    for (const auto& [path, password, changeable] :
         {std::tuple<std::string, const char*, bool>{file, "password1", true},
          std::tuple<std::string, const char*, bool>{"F:tok0", "12345678", false}}) {
        SCOPED_TRACE(path);
        // Each pass has a new window and frame, so the state of the command cannot carry over from
        // the pass before.
        QMainWindow window;
        auto* frame = new TViewPrivatesFrame(&window);
        window.setCentralWidget(frame);
        ModalAnswerer script([&](QWidget* d) {
            auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
            ASSERT_NE(nullptr, p);
            p->Edit1->setEditText(QString::fromStdString(path));
            p->pathExit();
            p->PasswordEdit->setText(QString::fromLatin1(password));
            ModalAnswerer::later(p->Button1);
        });
        ASSERT_EQ(0u, frame->openContainer());
        // Makes sure a container is really loaded; otherwise the command could be off merely
        // because nothing is open.
        ASSERT_FALSE(frame->context()->empty());
        EXPECT_EQ(changeable, frame->actChagePassword->isEnabled());
    }
}

TEST(DeviceProgress, ShownWhileADeviceWorksAndFreedOnClose)
{
    // No window exists until the first show, and a close without one must do nothing.
    EXPECT_EQ(nullptr, devProgressWindow());
    devProgressClose(nullptr);
    devProgressShow("Чтение контейнера", nullptr);
    TCProgressForm* w = devProgressWindow();
    ASSERT_NE(nullptr, w);
    EXPECT_FALSE(w->isHidden());
    // The label carries a line break in front of the text that was passed in.
    EXPECT_EQ(toQString("\nЧтение контейнера"), w->CAnimText->text());
    devProgressShow("Запись", nullptr);
    // A second show while the window is up reuses it and makes no new one.
    EXPECT_EQ(w, devProgressWindow());
    devProgressClose(nullptr);
    // Shows are not counted: one close after two of them removes the window.
    EXPECT_EQ(nullptr, devProgressWindow());
}
