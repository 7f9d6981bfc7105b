// The viewer's file and container dialogs over real objects: certificates read and written,
// requests written, a container saved by the library opened with wrong and right passwords, the
// save dialog's format switch, and tool-bar separators.
#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/dialogs/container_load.h"
#include "app/dialogs/file_dialogs.h"
#include "app/frames/toolbar_separators.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/passwords.h"
#include "harness/test_pki.h"
#include "harness/viewer_answers.h"

#include <components/common/sys_text.h>
#include <components/edits/THistoryEdit.h>
#include <testsupport/config_home.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/requests/TKvo509Req.h>

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using kstest::ModalAnswerer;

namespace {

// Finds a push button by its caption. findChildren() searches the whole widget tree, so a button
// nested in a button box is found too, and the text has to match exactly, including any mnemonic
// mark. Without a match the result is nullptr.
QPushButton* boxButton(QWidget* box, const char* caption)
{
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->text() == toQString(caption)) {
            return b;
        }
    }
    return nullptr;
}

// A step choosing the file in a file dialog.
ModalAnswerer::Step chooseFile(const std::string& path)
{
    // The path is captured by value because the step runs later, when the dialog comes up, and the
    // caller's string may be a temporary that is gone by then.
    return [path](QWidget* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(nullptr, dialog);
        // Typed into the name field and accepted as typed: the dialog's own check follows its
        // folder model, which loads in the background.
        kstest::typeFileName(dialog, QString::fromStdString(path));
        // done() is protected in QFileDialog but public in QDialog, so the call goes through a
        // base pointer; being virtual, it still runs the file dialog's own version. The queued
        // connection lets this step return before the dialog closes.
        QDialog* base = dialog;
        QMetaObject::invokeMethod(
            base, [base] { base->done(QDialog::Accepted); }, Qt::QueuedConnection);
    };
}

ModalAnswerer::Step pressOk()
{
    return [](QWidget* box) { boxButton(box, "Принять")->click(); };
}

// The suite shares one CA, while gtest builds a new fixture object for each test, so the folder,
// configuration home and password policy start afresh every time. A test that needs to save a
// container or generate a request therefore makes a context of its own and leaves ca_ unchanged.
class FileDialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The cast lets the u8 literal pass as const char* also where such literals have type
        // char8_t, as they do from C++20.
        ca_ = new kstest::TestCa(reinterpret_cast<const char*>(u8"Тестовий Користувач"));
    }
    static void TearDownTestSuite()
    {
        delete ca_;
        ca_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the tests can use ca_->root
        // without checking it again.
        ASSERT_NE(nullptr, ca_->root);
        // The current hook has to be read before installMessageHook() replaces it, or TearDown()
        // would put back the wrong one.
        previousHook_ = bxlGetShowMessageFunc();
        installMessageHook();
    }
    void TearDown() override
    {
        bxlSetShowMessageFunc(previousHook_, nullptr);
        // Clears the callback a test may have set, so that it does not act on certificates read in
        // a later test.
        setConfirmObjectViewFunc(nullptr);
    }

    static kstest::TestCa* ca_;
    // Members are constructed before SetUp() and destroyed after TearDown(), in reverse order, so
    // the files in dir_ last for the whole test body.
    testsupport::ConfigHomeScope home_;
    testsupport::TempDir dir_;

private:
    TShowMessageFunc previousHook_ = nullptr;
    kstest::PasswordPolicyScope policy_{8, 32, "12345678"};
};

kstest::TestCa* FileDialogs::ca_ = nullptr;

// Counts the calls of the view callback, which captures nothing and so keeps its count outside the
// test. The test resets it before use.
int g_confirmCalls = 0;

} // namespace

// Opens each preset dialog, notes its settings while it is on screen and rejects it. A rejected
// dialog must make the preset return false.
TEST_F(FileDialogs, PresetsShowTheirTitlesFiltersAndExtensions)
{
    struct Row
    {
        // Wraps each preset in one common signature, so functions with different extra arguments,
        // such as a custom title or the signed-request flag, can run through the same loop.
        std::function<bool(TCString&)> open;
        const char* title;
        int filters;
        const char* suffix;
        bool save;
    } rows[] = {
        {[](TCString& p) { return openCertificateFileDlg(p); }, "Загрузка сертификата", 3, "crt", false},
        {[](TCString& p) { return openCertificateFileDlg(p, toQString("Свой")); }, "Свой", 3, "crt", false},
        {[](TCString& p) { return saveCertificateFileDlg(p); }, "Запись сертификата", 2, "crt", true},
        {[](TCString& p) { return saveReqFileDlg(p, false); }, "Запись запроса", 2, "p10", true},
        {[](TCString& p) { return saveReqFileDlg(p, true); }, "Запись запроса", 4, "p10", true},
        {[](TCString& p) { return saveSignedReqFileDlg(p); }, "Запись запроса", 2, "rq7", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        // These are filled inside the script, since the dialog exists only while r.open() runs,
        // and compared after it returns.
        QStringList filters;
        QString suffix;
        bool save = false;
        ModalAnswerer script([&](QWidget* d) {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            save = dialog->acceptMode() == QFileDialog::AcceptSave;
            dialog->reject();
        });
        // Only the path is set up here; no start.crt is created, as the dialog is rejected before
        // anything could be read.
        TCString path(dir_.file("start.crt").c_str());
        EXPECT_FALSE(r.open(path));
        // value(0) gives an empty string when no dialog came up, so that case ends as a failed
        // comparison and not as an index out of range.
        EXPECT_EQ(toQString(r.title), script.titles().value(0));
        EXPECT_EQ(r.filters, filters.size()) << filters.join(u'|').toStdString();
        EXPECT_EQ(QString::fromLatin1(r.suffix), suffix);
        EXPECT_EQ(r.save, save);
    }
    // The signed-request filter keeps its empty pair before "Все файлы".
    EXPECT_TRUE(requestFilter(true).contains(QStringLiteral("|*.rq7||")));
}

// Runs one readCertificateDlg() call through four choices: two unreadable files, each followed by
// an error box, then a good file whose view is declined, then the same file confirmed. The call
// must keep asking until the last one succeeds.
TEST_F(FileDialogs, ReadCertificateRetriesAfterNoiseAndADeclinedView)
{
    const std::string noise = dir_.file("noise.crt");
    // 700 bytes of the letter Z: neither a PEM header nor the start of a DER structure.
    std::ofstream(noise, std::ios::binary) << std::string(700, '\x5a');
    const std::string p7b = dir_.file("bundle.p7b");
    // Well-formed PEM armour, but labelled PKCS7 and holding only a stub of a body, so it must be
    // reported as unreadable like the noise.
    std::ofstream(p7b, std::ios::binary) << "-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----\n";
    const std::string good = dir_.file("root.pem");
    ASSERT_TRUE(ca_->root->write(TCString(good.c_str()), true));

    g_confirmCalls = 0;
    setConfirmObjectViewFunc([](TKvo509Base*, bool confirm, const QString& action) {
        EXPECT_TRUE(confirm);
        EXPECT_EQ(toQString("Загрузка"), action);
        // The first call returns 2, which declines, and later ones return 1, which confirms.
        // Declining brings the file dialog back without an error box, which is why
        // chooseFile(good) stands twice in a row in the script.
        return ++g_confirmCalls == 1 ? 2 : 1; // declined once, then confirmed
    });
    ModalAnswerer script(
        {chooseFile(noise), pressOk(), chooseFile(p7b), pressOk(), chooseFile(good), chooseFile(good)});
    TKvo509 cert;
    EXPECT_TRUE(readCertificateDlg(toQString("Сертификат издателя"), cert, true));
    // Four file dialogs and two boxes make six. The check is fatal because the lines below index
    // titles and texts directly; the boxes are at 1 and 3.
    ASSERT_EQ(6, script.seen());
    EXPECT_EQ(toQString("Ошибка!"), script.titles()[1]);
    EXPECT_TRUE(script.texts()[1].startsWith(toQString("Сертификат издателя. Ошибка чтения сертификата!")));
    EXPECT_EQ(toQString("Ошибка!"), script.titles()[3]);
    EXPECT_EQ(2, g_confirmCalls);
    EXPECT_EQ(ca_->root->commonName(), cert.commonName());
    // Compares with the literal name as well, so a mistake in encoding that affected both
    // certificates alike would still show.
    EXPECT_EQ(toQString("Тестовий Користувач"), toQString(cert.commonName()));
}

namespace {

// Types the path into the file dialog's name field and presses Enter there, as a user does.
ModalAnswerer::Step keyInFileName(const QString& path)
{
    // Unlike chooseFile(), this goes through the dialog's own handling of the name field and of
    // Enter, so the name arrives just as typed input would.
    return [path](QWidget* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(nullptr, dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nullptr, name);
        kstest::click(name);
        // Selects whatever the dialog put in the field beforehand, so the first character typed
        // replaces it and the path is not appended to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        // Key presses carrying the characters, as a keyboard of any layout sends them.
        for (const QChar c : path) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(name, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(name, &release);
        }
        // The name completion's list, should it have come up, goes as Escape would take it.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// Clicks the button of the box or dialog with that role (the file dialog's "Cancel") or caption.
ModalAnswerer::Step clickButton(QDialogButtonBox::ButtonRole role, const char* caption = nullptr)
{
    // When a caption is given, the role is ignored, so callers pass InvalidRole beside it merely
    // to fill the argument. Without one, a button counts only if its direct parent is a
    // QDialogButtonBox that gives it this role. The caption is captured as a pointer, so it has to
    // outlive the step; string literals do.
    return [=](QWidget* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget());
            const bool match = caption != nullptr ? b->text() == toQString(caption)
                                                  : box != nullptr && box->buttonRole(b) == role;
            // Hidden buttons are passed over, so the click goes to one the user could press.
            if (match && b->isVisible()) {
                kstest::click(b);
                return;
            }
        }
        ADD_FAILURE() << "no such button on " << d->windowTitle().toStdString();
    };
}

std::string fileText(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which would read as
    // an empty string.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

} // namespace

// A file name code page 1251 cannot hold reached the system with '?' in place of what it lacks: a
// certificate saved as "中.crt" was written to "?.crt", over whatever file had that name, and
// reported saved; a good certificate named so did not read ("Ошибка чтения сертификата!"). Such a
// name is refused with the code-page message before anything is read or written, and the file
// dialog comes again; a Cyrillic name goes through whole.
TEST_F(FileDialogs, NamesTheCodePageCannotHoldAreRefusedBeforeAnyFileIsTouched)
{
    const QString dir = QString::fromStdString(dir_.path().string()) + QLatin1Char('/');
    const QString plain = dir + QStringLiteral("plain.crt");
    // Written under a plain ASCII name, this certificate is the source for the copies that the
    // reading half needs under names the code page lacks.
    ASSERT_TRUE(ca_->root->write(toSysText(plain), false));
    const struct
    {
        QString name;
        QString mangled; // what the name became as system text; empty for a name that fits
    } rows[] = {
        {QStringLiteral(u"\u4E2D.crt"), QStringLiteral("?.crt")},
        {QStringLiteral(u"M\u00FCller.crt"), QStringLiteral("M?ller.crt")},
        {QStringLiteral(u"ключ.crt"), QString()},
    };
    const QString refused =
        toQString("Путь к файлу содержит символы, которых нет в кодовой странице Windows-1251!");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // An empty mangled name marks the row that must succeed. It decides the expected result,
        // the number of dialogs and the checks in both halves below.
        const bool fits = row.mangled.isEmpty();
        const QString target = dir + row.name;
        if (!fits) {
            // Puts a file exactly where a mangled name would lead: for "Müller.crt" that is
            // "M?ller.crt". If the write were to go there, its content would change. The QFile
            // closes at the end of this block, so the text is on disk before the dialog opens.
            QFile unrelated(dir + row.mangled);
            ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
            unrelated.write("unrelated");
        }
        {
            // A name that fits needs one dialog. A refused one needs three: the file dialog, the
            // message box and the file dialog again, which is cancelled to end the loop.
            std::vector<ModalAnswerer::Step> steps = {keyInFileName(target)};
            if (!fits) {
                steps.push_back(clickButton(QDialogButtonBox::InvalidRole, "Принять"));
                steps.push_back(clickButton(QDialogButtonBox::RejectRole));
            }
            ModalAnswerer script(steps);
            // For a refused name the call returns false because the second file dialog is
            // cancelled, not directly because of the refusal.
            EXPECT_EQ(fits, writeCertificateDlg(*ca_->root));
            ASSERT_EQ(fits ? 1 : 3, script.seen()) << script.titles().join(u'|').toStdString();
            if (!fits) {
                EXPECT_EQ(refused, script.texts()[1]);
                EXPECT_EQ(toQString("Запись сертификата"), script.titles()[2]) << "the dialog again";
                EXPECT_EQ("unrelated", fileText(dir + row.mangled)) << "another file was written";
                EXPECT_FALSE(QFile::exists(target));
            }
        }
        if (!fits) {
            // Qt copies the file by its Unicode name, so a good certificate really exists at the
            // target. The refusal below can then come only from the name, not from a missing or
            // broken file. For the name that fits, the file written above is read back instead.
            ASSERT_TRUE(QFile::copy(plain, target));
        }
        std::vector<ModalAnswerer::Step> steps = {keyInFileName(target)};
        if (!fits) {
            steps.push_back(clickButton(QDialogButtonBox::InvalidRole, "Принять"));
            steps.push_back(clickButton(QDialogButtonBox::RejectRole));
        }
        ModalAnswerer script(steps);
        TKvo509 cert;
        EXPECT_EQ(fits, readCertificateDlg(QString(), cert, false));
        ASSERT_EQ(fits ? 1 : 3, script.seen()) << script.titles().join(u'|').toStdString();
        if (fits) {
            EXPECT_EQ(ca_->root->commonName(), cert.commonName());
        } else {
            EXPECT_EQ(refused, script.texts()[1]);
        }
    }
}

// Covers both ends of the retry loop: the certificate part fails once and then succeeds, while the
// request part fails once and is then cancelled, which must return false.
TEST_F(FileDialogs, WritesCertificatesAndRequestsAskingAgainAfterAFailure)
{
    const std::string crt = dir_.file("out.crt");
    {
        // Each script answers only its own dialogs: a script left polling would take the next
        // part's dialogs too.
        ModalAnswerer script(
            {chooseFile(dir_.path().string() + "/no/such/folder/x.crt"), pressOk(), chooseFile(crt)});
        EXPECT_TRUE(writeCertificateDlg(*ca_->root));
        ASSERT_EQ(3, script.seen());
        // Only the start of the message is compared, as the text goes on with the file name.
        EXPECT_TRUE(script.texts()[1].startsWith(toQString("Ошибка записи сертификата в файл \"")));
    }
    std::string out;
    ASSERT_FALSE(kstest::requiredTool(QStringLiteral("openssl"), "openssl").isEmpty());
    // openssl reads the file independently of the library. Exit code 0 shows that the saved
    // certificate parses as DER; otherwise the tool's output is printed with the failure.
    EXPECT_EQ(0, testsupport::runShell("openssl x509 -inform DER -noout -in '" + crt + "'", &out)) << out;

    // A read-only file: the error, then the dialog again (cancelled here).
    const std::string locked = dir_.file("locked.p10");
    std::ofstream(locked) << "x";
    ::chmod(locked.c_str(), 0400);
    // The request comes from keys of its own: the suite's CA keeps its key and its container stays
    // unnamed.
    std::unique_ptr<TKvo509Csp> requester = kstest::newContext(false);
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(requester.get(), kstest::nameOf("Запит"), nullptr, true));
    // Root is not bound by the permission bits, so mode 0400 would not stop the write. When run as
    // root, the test chooses a path in a missing folder instead, and the same error box is
    // expected.
    bool refused = ::geteuid() != 0;
    // The closing nullptr step cancels the dialog that comes back after the error.
    ModalAnswerer requests(
        {chooseFile(refused ? locked : dir_.path().string() + "/missing/r.p10"), pressOk(), nullptr});
    EXPECT_FALSE(writeRequestDlg(req));
    ASSERT_EQ(3, requests.seen()) << requests.titles().join(u'|').toStdString();
    EXPECT_TRUE(requests.texts()[1].startsWith(toQString("Сохранение запроса на сертификат в файл \"")));
}

TEST_F(FileDialogs, LoadsALibraryContainerWithWrongAndRightPasswords)
{
    // A container of its own: saving names the container after its file, and the suite's CA must
    // not go on writing to a file of this test's folder, which is gone after the test.
    const std::string pfx = dir_.file("user.pfx");
    std::unique_ptr<TKvo509Csp> owner = kstest::newContext(false);
    TKvo509Req keys;
    ASSERT_EQ(0, keys.generate(owner.get(), kstest::nameOf("Власник"), nullptr, true));
    ASSERT_EQ(0u, owner->container()->save(pfx.c_str(), "password1"));

    // Builds the step that fills in the load prompt. typed is captured by value because it is a
    // parameter of this outer lambda and is gone when the step runs; pfx is captured by reference
    // and lives to the end of the test.
    auto openWith = [&](const char* typed) {
        return [&, typed](QWidget* d) {
            auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
            p->Edit1->setEditText(QString::fromStdString(pfx));
            // Called directly after the path is set and before the password goes in, so the form
            // handles the new path first.
            p->pathExit();
            p->PasswordEdit->setText(QString::fromLatin1(typed));
            ModalAnswerer::later(p->Button1);
        };
    };
    // Answers the second dialog, which asks only for the password: the path from the first prompt
    // is kept, so one mistyped password does not mean choosing the file again.
    auto enterPassword = [](const char* typed) {
        return [typed](QWidget* d) {
            ModalAnswerer::child<QLineEdit>(d, "PasswordEdit")->setText(QString::fromLatin1(typed));
            ModalAnswerer::later(ModalAnswerer::child<QPushButton>(d, "Button1"));
        };
    };
    {
        // Three dialogs in turn: the load prompt with a wrong password, the error box, then the
        // password dialog with the right one.
        ModalAnswerer script({openWith("wrong1234"), pressOk(), enterPassword("password1")});
        TCBaseUserKeysContext c;
        char password[33] = {};
        EXPECT_EQ(0u, loadContainerDlg(QString(), c, password, sizeof password, nullptr));
        ASSERT_EQ(3, script.seen());
        EXPECT_EQ(toQString("Загрузка контейнера "), script.titles()[0]);
        EXPECT_EQ(toQString("Пароль введен неверно!"), script.texts()[1]);
        EXPECT_EQ(toQString("Ошибка"), script.titles()[1]);
        EXPECT_EQ(toQString("Пароль шифрования контейнера "), script.titles()[2]);
        // The buffer must hold the password that opened the container, not the "wrong1234" typed
        // first.
        EXPECT_STREQ("password1", password);
    }
    {
        // A wrong password, then the password dialog cancelled: no further box.
        ModalAnswerer script({openWith("wrong1234"), pressOk(), nullptr});
        TCBaseUserKeysContext c;
        // Giving up after a wrong password is reported as a cancel, not as a password error. The
        // null buffer with size 0 is for a caller that does not want the password back.
        EXPECT_EQ(KVO_E_CANCELLED, loadContainerDlg(QString(), c, nullptr, 0, nullptr));
        EXPECT_EQ(3, script.seen());
    }
    {
        // With the right password at once, the prompt is the only dialog: success shows no box.
        ModalAnswerer script(openWith("password1"));
        TCBaseUserKeysContext c;
        EXPECT_EQ(0u, loadContainerDlg(QString(), c, nullptr, 0, nullptr));
        EXPECT_EQ(1, script.seen());
    }
    {
        // Cancelling the very first prompt gives the same status as cancelling the later password
        // dialog.
        ModalAnswerer script(nullptr);
        TCBaseUserKeysContext c;
        EXPECT_EQ(KVO_E_CANCELLED, loadContainerDlg(QString(), c, nullptr, 0, nullptr));
    }
}

// A container whose items decode with a warning.
class WarnedContainer : public TCBaseUserKeysContext
{
public:
    KvoStatus paswDecode(const char* password, TCSBaseBuff* sblock) override
    {
        // The base class does the real decoding. Only a status of 0 is turned into the warning, so
        // a wrong password or another error would still come through unchanged.
        const KvoStatus st = TCBaseUserKeysContext::paswDecode(password, sblock);
        return st == 0 ? KVO_W_SKIPPED : st;
    }
};

// A warning is a nonzero status, so a load that took everything but 0 for failure would show a box
// here. The warning must reach the caller as it is, after a single dialog.
TEST_F(FileDialogs, ContainerLoadWarningsAreNoFailures)
{
    const std::string pfx = dir_.file("warned.pfx");
    std::unique_ptr<TKvo509Csp> owner = kstest::newContext(false);
    TKvo509Req keys;
    ASSERT_EQ(0, keys.generate(owner.get(), kstest::nameOf("Власник"), nullptr, true));
    ASSERT_EQ(0u, owner->container()->save(pfx.c_str(), "password1"));
    ModalAnswerer script([&](QWidget* d) {
        auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        p->Edit1->setEditText(QString::fromStdString(pfx));
        p->pathExit();
        p->PasswordEdit->setText(QStringLiteral("password1"));
        ModalAnswerer::later(p->Button1);
    });
    WarnedContainer c;
    EXPECT_EQ(KVO_W_SKIPPED, loadContainerDlg(QString(), c, nullptr, 0, nullptr));
    EXPECT_EQ(1, script.seen()) << "no error box: " << script.titles().join(u'|').toStdString();
}

// Failures other than a wrong password end the load after one box. The script has two steps, and
// no second prompt follows.
TEST_F(FileDialogs, ContainerLoadFailuresShowInTheViewersBox)
{
    const std::string noise = dir_.file("noise.pfx");
    std::ofstream(noise, std::ios::binary) << std::string(500, '\x33');
    // Three inputs that cannot be loaded: a file of 500 identical bytes, a folder, and a bare
    // drive name.
    for (const std::string& typed : {noise, dir_.path().string(), std::string("Z:")}) {
        SCOPED_TRACE(typed);
        ModalAnswerer script({[&](QWidget* d) {
                                  auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
                                  p->Edit1->setEditText(QString::fromStdString(typed));
                                  p->PasswordEdit->setText(QStringLiteral("password1"));
                                  ModalAnswerer::later(p->Button1);
                              },
                              pressOk()});
        TCBaseUserKeysContext c;
        const KvoStatus st = loadContainerDlg(QString(), c, nullptr, 0, nullptr);
        // Error statuses have the top bit set, so this rules out success and warnings. The next
        // check rules out a cancel, which would mean the error had been taken for the user's
        // choice.
        EXPECT_GE(st, 0x80000000u);
        EXPECT_NE(KVO_E_CANCELLED, st);
        ASSERT_EQ(2, script.seen());
        // This title ends in an exclamation mark, while the wrong-password box is titled "Ошибка"
        // without one, so the two paths can be told apart.
        EXPECT_EQ(toQString("Ошибка!"), script.titles()[1]);
        EXPECT_TRUE(script.texts()[1].startsWith(toQString("Загрузка контейнера ")))
            << script.texts()[1].toStdString();
    }
}

// Saving uses the same form as loading, but with the password field hidden and the format buttons
// in play. The dialog starts on the native format, and the switch to PFX must show in both
// outputs.
TEST_F(FileDialogs, SaveDialogKeepsTheFormatSwitch)
{
    ModalAnswerer script([&](QWidget* d) {
        auto* p = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        EXPECT_TRUE(p->rbNctx->isChecked());
        // isHidden() reports the widget's own state. A check for not visible would also pass if
        // merely a parent were not shown.
        EXPECT_TRUE(p->PasswordEdit->isHidden());
        p->Edit1->setEditText(QString::fromStdString(dir_.file("new")));
        p->pathExit();
        p->rbPfx->click();
        ModalAnswerer::later(p->Button1);
    });
    TCString path;
    // Starts as true so that the false expected below can come only from the switch made in the
    // dialog.
    bool native = true;
    ASSERT_TRUE(saveContainerDlg(path, native, nullptr, 0, nullptr));
    EXPECT_EQ(toQString("Запись контейнера"), script.titles().value(0));
    EXPECT_FALSE(native);
    // "new" was typed without an extension; the path comes back as "new.pfx", matching the chosen
    // format.
    EXPECT_EQ(dir_.file("new.pfx"), std::string(path.c_str()));
}

TEST(ToolBarSeparators, NoTwoSeparatorsStandTogetherAmongVisibleButtons)
{
    // 'a' a button, '|' a separator, lower case or '!' hidden.
    struct Row
    {
        // Each character stands for one action in order. In "a|B|c" the button B is hidden, so the
        // separators on both sides of it meet on screen: the first goes and the second stays,
        // giving "aB|c". Single separators at either end stay, as in "|a" and "a|b|".
        const char* before;
        const char* after;
    } rows[] = {
        {"a||b", "a|b"}, {"a|||b", "a|b"}, {"a|B|c", "aB|c"}, {"a|b|", "a|b|"},
        {"a||", "a|"},   {"|a", "|a"},     {"a|!|b", "a|b"},  {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        QToolBar bar;
        for (const char* c = r.before; *c != '\0'; ++c) {
            QAction* a = nullptr;
            if (*c == '|' || *c == '!') {
                a = bar.addSeparator();
                // '!' makes a separator that is already hidden. In "a|!|b" it must not keep the
                // two visible ones apart, and only one separator is left.
                a->setVisible(*c == '|');
            } else {
                a = bar.addAction(QString(QChar(QLatin1Char(*c)).toLower()));
                // Lower-case letters compare as 'a' or above and become visible buttons; capitals
                // sort below them in ASCII and are hidden.
                a->setVisible(*c >= 'a');
            }
            // The object name keeps the original character, so the result can be spelled out even
            // though the button text is in lower case and separators have none.
            a->setObjectName(QString(QChar(QLatin1Char(*c))));
        }
        tidyToolBarSeparators(&bar);
        QString after;
        // actions() lists hidden actions too, so the string shows what was removed from the bar,
        // not just what is out of sight: the hidden B is still there.
        for (QAction* a : bar.actions()) {
            after += a->objectName();
        }
        EXPECT_EQ(QString::fromLatin1(r.after), after);
    }
}
