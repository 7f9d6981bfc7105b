// The main window as a user with a mouse meets it: the menus opened on the menu bar, nodes of the
// container tree clicked, a re-open that does not succeed (the open container stays), a FIFO named
// as the container, the paths kept for the next open, a deletion or a password change that cannot
// be written back, a password change after a cancelled open, the format and the password of a
// container saved under a new name, the print dialog of every print, and what a certificate
// registration reports.
#include "app/dialogs/TLogGrabViewForm.h"
#include "app/dialogs/TMakePasswordForm.h"
#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/TNAboutForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/frames/TCtxListsViewFrame.h"
#include "app/frames/TKvoViewCtxForm.h"
#include "app/frames/TViewPrivatesFrameEx.h"
#include "app/objectviews/THTMLViewer.h"
#include "app/ra/TKvoCaConfig.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/owner_container.h"
#include "harness/passwords.h"
#include "harness/test_pki.h"
#include "harness/viewer_answers.h"

#include <components/common/sys_text.h>
#include <components/edits/THistoryEdit.h>

#include <baselib/journal.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <testsupport/config_home.h>
#include <testsupport/hang_bound.h>
#include <testsupport/temp_dir.h>

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtPrintSupport/QPrintDialog>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kstest::answerContainerDialog;
using kstest::chooseFile;
using kstest::ModalAnswerer;
using kstest::press;
using kstest::pressButton;

constexpr const char* kPassword = "password1";

kstest::TestCa& testCa()
{
    static kstest::TestCa ca("Window CA");
    return ca;
}

ModalAnswerer::Step answerNewPassword(const char* password)
{
    return [=](QWidget* d) {
        auto* form = qobject_cast<TMakePasswordForm*>(d);
        ASSERT_NE(nullptr, form) << d->metaObject()->className();
        form->PasswordEdit->setText(QString::fromLatin1(password));
        form->PasswordConfirm->setText(QString::fromLatin1(password));
        ModalAnswerer::later(form->Button1);
    };
}

unsigned openWith(const std::string& path, const char* password)
{
    TCBaseUserKeysContext ctx;
    const unsigned st = ctx.load(path.c_str(), password);
    return st != 0 ? st : ctx.paswDecode(password, nullptr);
}

// Opens the menu by a click on its title in the window's menu bar, then clicks the item in it.
void clickMenuItem(QMainWindow& window, QMenu* menu, QAction* item)
{
    QMenuBar* bar = window.menuBar();
    ASSERT_TRUE(bar->isVisible()) << "the window shows its menu bar";
    const QRect title = bar->actionGeometry(menu->menuAction());
    ASSERT_FALSE(title.isEmpty());
    kstest::click(bar, title.center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kstest::kUiWaitMs)) << "the menu opens";
    const QRect r = menu->actionGeometry(item);
    ASSERT_FALSE(r.isEmpty()) << item->text().toStdString();
    ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
    kstest::click(menu, r.center());
}

void clickTab(QTabWidget* pages, int index)
{
    kstest::click(pages->tabBar(), pages->tabBar()->tabRect(index).center());
    ASSERT_EQ(index, pages->currentIndex());
}

// A press that opened a pop-up menu (a right click) leaves it open: it goes, as Escape would.
void closePopup()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

void clickNode(QTreeWidget* tree, QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton)
{
    tree->scrollToItem(node);
    kstest::click(tree->viewport(), tree->visualItemRect(node).center(), button);
    closePopup();
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text) {
            return parent->child(i);
        }
    }
    return nullptr;
}

// The nodes under the two roots' groups (the objects and keys the tree shows).
int objectNodes(QTreeWidget* tree)
{
    int n = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j) {
            n += tree->topLevelItem(i)->child(j)->childCount();
        }
    }
    return n;
}

// The main window over a certified owner's container file opened as the program opens it at
// start-up; no registration service is configured.
class MainWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, Kvo_Initalize()); }

    void SetUp() override
    {
        savedAddress_ = kvoCaConfig().registrationAddress();
        TViewPrivatesFrameEx::setProgramIniFile(dir_.file("keyshell.ini").c_str());
    }
    void TearDown() override
    {
        window_.reset();
        TViewPrivatesFrameEx::setProgramIniFile(nullptr);
        kvoCaConfig().setRegistrationAddress(savedAddress_.c_str());
        resetContainerFormats();
    }

    // The owner's container saved as file under kPassword, opened in a new shown window.
    void openOwner(const char* file = "owner.pfx")
    {
        auto owner = kstest::certifiedOwner(testCa(), "Owner Mouse", false);
        ASSERT_NE(nullptr, owner);
        path_ = dir_.file(file);
        ASSERT_EQ(0u, kstest::saveContainer(*owner, path_, kPassword));
        window_ = std::make_unique<TKvoViewCtxForm>();
        ASSERT_TRUE(kstest::showAndWait(window_.get()));
        ModalAnswerer script(answerContainerDialog(path_, kPassword));
        ASSERT_EQ(0u, frame()->openContainer());
        ASSERT_EQ(1, script.seen());
    }

    TViewPrivatesFrameEx* frame() const { return window_->frame(); }
    TCtxListsViewFrame* tree() const { return window_->listsFrame(); }
    TCBaseUserKeysContext* container() const { return frame()->context()->container(); }

    // The tree page, and the owner's active key clicked there.
    void selectOwnKeyOnTheTree()
    {
        clickTab(window_->pgc1, 1);
        QTreeWidgetItem* active = tree()->activeGroupNode();
        ASSERT_NE(nullptr, active);
        ASSERT_GT(active->childCount(), 0);
        clickNode(tree()->tv1, active->child(0));
        ASSERT_EQ(frame()->context()->getSelfCrt(), frame()->currentObject());
    }

    // Another program writes the container's file: the viewer's next write to it is refused.
    void fileChangedByAnotherProgram()
    {
        auto other = kstest::certifiedOwner(testCa(), "Someone Else", false);
        ASSERT_NE(nullptr, other);
        ASSERT_EQ(0u, kstest::saveContainer(*other, path_, "otherpass1"));
    }

    testsupport::ConfigHomeScope home_;
    testsupport::TempDir dir_;
    std::string path_;
    std::string savedAddress_;
    std::unique_ptr<TKvoViewCtxForm> window_;
};

// Both menus open from the menu bar and run their commands: the password change of "Контейнер"
// and the About box of "Просмотр". A window that kept the frame's menu bar hidden offers neither.
TEST_F(MainWindow, MenusOpenOnTheMenuBarAndRunTheirCommands)
{
    openOwner();
    {
        ModalAnswerer script({answerNewPassword("newpass22"), nullptr});
        clickMenuItem(*window_, frame()->containerMenu, frame()->actChagePassword);
        ASSERT_EQ(2, script.seen());
        EXPECT_EQ(QStringLiteral(u"Пароль контейнера сменен успешно"), script.texts()[1]);
    }
    EXPECT_EQ(0u, openWith(path_, "newpass22"));
    bool about = false;
    ModalAnswerer script([&about](QWidget* d) {
        about = qobject_cast<TNAboutForm*>(d) != nullptr;
        QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
    });
    clickMenuItem(*window_, frame()->viewMenu, frame()->actAbout);
    EXPECT_EQ(1, script.seen());
    EXPECT_TRUE(about);
}

// A click on a tree node, left or right, selects its object as the arrow keys do: the page shows
// it, "Удалить" is enabled and the key-change command reads "Сменить ключ"; a click on a group
// leaves no object. (Taking the node before the click had selected it left the page empty.)
TEST_F(MainWindow, ClickingATreeNodeSelectsItsObject)
{
    openOwner();
    clickTab(window_->pgc1, 1);
    ASSERT_TRUE(tree()->detailPage());
    QTreeWidget* tv = tree()->tv1;
    QTreeWidgetItem* active = tree()->activeGroupNode();
    ASSERT_NE(nullptr, active);
    ASSERT_EQ(1, active->childCount());
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left button" : "right button");
        clickNode(tv, active, button);
        EXPECT_EQ(nullptr, frame()->currentObject());
        EXPECT_TRUE(tree()->htmlvwr1->toPlainText().contains(QStringLiteral(u"Для просмотра выделите")));
        EXPECT_FALSE(frame()->actDelete->isEnabled());

        clickNode(tv, active->child(0), button);
        EXPECT_EQ(frame()->context()->getSelfCrt(), frame()->currentObject());
        EXPECT_TRUE(tree()->htmlvwr1->toPlainText().contains(QStringLiteral("Owner Mouse")));
        EXPECT_TRUE(frame()->actDelete->isEnabled());
        EXPECT_TRUE(frame()->actChgKeys->isVisible());
        EXPECT_EQ(QStringLiteral(u"Сменить ключ"), frame()->actChgKeys->text());
    }
}

namespace {

// A real click on the widget once control is back in the event loop (the click opens a modal
// dialog the script must see).
void clickLater(QWidget* widget)
{
    QTimer::singleShot(0, widget, [widget] { kstest::click(widget); });
}

// Answers the container dialog with the keyboard and the mouse: the path typed into its field, a
// click into the password field (leaving the path field), the password typed, "Выполнить".
ModalAnswerer::Step typeIntoContainerDialog(const QString& path, const QString& password)
{
    return [=](QWidget* d) {
        auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        ASSERT_NE(nullptr, prompt);
        QLineEdit* pathField = prompt->Edit1->lineEdit();
        kstest::click(pathField);
        QTest::keyClick(pathField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pathField, path);
        kstest::click(prompt->PasswordEdit);
        QTest::keyClick(prompt->PasswordEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(prompt->PasswordEdit, password);
        ASSERT_TRUE(prompt->Button1->isEnabled());
        clickLater(prompt->Button1);
    };
}

ModalAnswerer::Step clickButton(const QString& caption)
{
    return [=](QWidget* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            if (b->text() == caption && b->isVisible()) {
                kstest::click(b);
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString() << " on " << d->windowTitle().toStdString();
    };
}

// The libraries' messages come in the viewer's message box while it lives, as in the program.
class ViewerMessageBoxes
{
public:
    ViewerMessageBoxes() : previous_(bxlGetShowMessageFunc()) { installMessageHook(); }
    ~ViewerMessageBoxes() { bxlSetShowMessageFunc(previous_, nullptr); }
    ViewerMessageBoxes(const ViewerMessageBoxes&) = delete;
    ViewerMessageBoxes& operator=(const ViewerMessageBoxes&) = delete;

private:
    TShowMessageFunc previous_;
};

// The bytes of every file of the folder and those under it.
std::string folderBytes(const std::filesystem::path& folder)
{
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return all;
}

} // namespace

// A FIFO named as the container held the viewer in the FIFO's open for good (no writer ever
// comes): the window stopped answering. The open answers at once with the load's error box.
// (Should the open wait all the same, a writer comes after a while and ends the wait, so that the
// test fails instead of hanging.)
TEST_F(MainWindow, AFifoNamedAsTheContainerIsRefusedAtOnce)
{
    const ViewerMessageBoxes boxes;
    openOwner();
    const std::string fifo = dir_.file("fifo.pfx");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::atomic<bool> done{false};
    std::atomic<bool> unblocked{false};
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBound;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                unblocked = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    ModalAnswerer script(
        {typeIntoContainerDialog(QString::fromStdString(fifo), QString::fromLatin1(kPassword)),
         clickButton(QStringLiteral(u"Принять"))});
    clickMenuItem(*window_, frame()->containerMenu, frame()->actLoad);
    done = true;
    writer.join();
    EXPECT_FALSE(unblocked) << "the open waited for a writer";
    ASSERT_EQ(2, script.seen()) << script.titles().join(u'|').toStdString();
    EXPECT_TRUE(
        script.texts()[1].startsWith(QStringLiteral(u"Загрузка контейнера ") + QString::fromStdString(fifo)))
        << script.texts()[1].toStdString();
}

// Every path typed into the container dialog went into its history, and the last one was offered
// at every start, whether it opened or not: a path refused as too long (whose history entry then
// widened the dialog for good), a file that was not there, a password typed into the path field
// by mistake (kept in plain text). Only a path that opened is kept; the others are nowhere in the
// stored settings.
TEST_F(MainWindow, OnlyAPathThatOpenedIsKeptForTheNextOpen)
{
    const ViewerMessageBoxes boxes;
    openOwner();
    const QString longPath = QStringLiteral("/never-opened/") + QString(300, QLatin1Char('a'));
    const QString missing = QString::fromStdString(dir_.file("never-opened.pfx"));
    const QString secret = QStringLiteral("Secret-Never-Opened-77");
    const struct
    {
        const char* name;
        QString typed;
        std::vector<ModalAnswerer::Step> after;
    } rows[] = {
        {"path too long",
         longPath,
         {clickButton(QStringLiteral(u"Принять")), clickButton(QStringLiteral(u"&Отменить"))}},
        {"missing file", missing, {clickButton(QStringLiteral(u"Принять"))}},
        {"password typed as the path", secret, {clickButton(QStringLiteral(u"Принять"))}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ModalAnswerer::Step> steps = {
            typeIntoContainerDialog(row.typed, QString::fromLatin1(kPassword))};
        steps.insert(steps.end(), row.after.begin(), row.after.end());
        ModalAnswerer script(steps);
        clickMenuItem(*window_, frame()->containerMenu, frame()->actLoad);
        EXPECT_EQ(static_cast<int>(steps.size()), script.seen()) << script.titles().join(u'|').toStdString();
    }

    QStringList history;
    QString offered;
    ModalAnswerer look([&](QWidget* d) {
        auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        ASSERT_NE(nullptr, prompt);
        offered = prompt->Edit1->currentText();
        kstest::click(prompt->Edit1->lineEdit());
        history = prompt->Edit1->History();
        kstest::click(prompt->Button2);
    });
    clickMenuItem(*window_, frame()->containerMenu, frame()->actLoad);
    ASSERT_EQ(1, look.seen());
    EXPECT_EQ(path_, history.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(path_, offered.toStdString());
    const std::string stored = folderBytes(home_.path());
    EXPECT_NE(std::string::npos, stored.find(path_));
    EXPECT_EQ(std::string::npos, stored.find("never-opened"));
    EXPECT_EQ(std::string::npos, stored.find(secret.toStdString()));
}

// A re-open that does not succeed ("Принять" on a file that does not open, "Отменить" after a
// wrong password) emptied the window and unloaded the container that was open. That container
// stays loaded and shown: its pages, its tree and its commands work on as before.
TEST_F(MainWindow, AReopenThatDoesNotSucceedKeepsTheOpenContainer)
{
    const ViewerMessageBoxes boxes;
    const std::string damaged = dir_.file("damaged.pfx");
    std::ofstream(damaged) << "not a container at all";
    const struct
    {
        const char* name;
        std::string path;
        const char* password;
        std::vector<ModalAnswerer::Step> after; // the dialogs after the container dialog
    } rows[] = {
        {"wrong password, then the password dialog cancelled",
         "",
         "wrongpass1",
         {clickButton(QStringLiteral(u"Принять")), clickButton(QStringLiteral(u"&Отменить"))}},
        {"missing file", dir_.file("missing.pfx"), kPassword, {clickButton(QStringLiteral(u"Принять"))}},
        {"damaged file", damaged, kPassword, {clickButton(QStringLiteral(u"Принять"))}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        openOwner();
        selectOwnKeyOnTheTree();
        TKvo509* own = frame()->context()->getSelfCrt();
        ASSERT_NE(nullptr, own);
        const int nodes = objectNodes(tree()->tv1);
        const QString caption = window_->windowTitle();
        std::vector<ModalAnswerer::Step> steps = {typeIntoContainerDialog(
            QString::fromStdString(row.path.empty() ? path_ : row.path), QString::fromLatin1(row.password))};
        steps.insert(steps.end(), row.after.begin(), row.after.end());
        ModalAnswerer script(steps);
        clickMenuItem(*window_, frame()->containerMenu, frame()->actLoad);
        EXPECT_EQ(static_cast<int>(steps.size()), script.seen()) << script.titles().join(u'|').toStdString();

        ASSERT_FALSE(container()->empty());
        EXPECT_EQ(own, frame()->context()->getSelfCrt());
        EXPECT_EQ(own, frame()->currentObject()) << "the tree keeps its selection";
        EXPECT_EQ(own, frame()->summaryObject(0));
        EXPECT_EQ(nodes, objectNodes(tree()->tv1));
        EXPECT_EQ(caption, window_->windowTitle());
        clickTab(window_->pgc1, 0);
        EXPECT_FALSE(frame()->pgc1->isHidden());
        EXPECT_EQ(own, frame()->currentObject());
        EXPECT_TRUE(frame()->htmlvwr1->toPlainText().contains(QStringLiteral("Owner Mouse")));
        selectOwnKeyOnTheTree();

        // The container goes on working: its password changes and it is saved under the new one.
        ModalAnswerer change({answerNewPassword("newpass22"), nullptr});
        clickMenuItem(*window_, frame()->containerMenu, frame()->actChagePassword);
        ASSERT_EQ(2, change.seen());
        EXPECT_EQ(QStringLiteral(u"Пароль контейнера сменен успешно"), change.texts()[1]);
        EXPECT_EQ(0u, openWith(path_, "newpass22"));
    }
}

// A re-open of a container that holds a certificate but no keys: the pages and the tree show that
// certificate alone, nothing of the owner's container it replaced.
TEST_F(MainWindow, AContainerWithoutKeysReplacesTheOldOneInEveryView)
{
    auto keyless = kstest::newContext(false);
    ASSERT_TRUE(keyless->addCertificate(testCa().root.get()));
    const std::string file = dir_.file("keyless.pfx");
    ASSERT_EQ(0u, kstest::saveContainer(*keyless, file, kPassword));
    openOwner();
    selectOwnKeyOnTheTree();
    ModalAnswerer script(answerContainerDialog(file, kPassword));
    clickMenuItem(*window_, frame()->containerMenu, frame()->actLoad);
    EXPECT_EQ(1, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();

    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nullptr, frame()->summaryObject(i)) << "page " << i;
    }
    EXPECT_EQ(nullptr, frame()->currentObject());
    EXPECT_TRUE(frame()->pgc1->isHidden());
    EXPECT_EQ(1, objectNodes(tree()->tv1)) << "the root certificate";
    EXPECT_EQ(nullptr, tree()->activeGroupNode());
    QTreeWidgetItem* certs = tree()->tv1->topLevelItem(0)->child(0);
    ASSERT_NE(nullptr, certs);
    certs->setExpanded(true);
    clickNode(tree()->tv1, certs->child(0));
    EXPECT_EQ(container()->findCert(TCIdentifier(testCa().root->getKeyID())), frame()->currentObject());
    clickTab(window_->pgc1, 0);
    EXPECT_EQ(nullptr, frame()->currentObject());
}

// A certificate deletion whose write-back fails has freed the certificate already: the tree and
// the pages drop it before the box, which says the loaded container no longer holds it.
TEST_F(MainWindow, ADeletionThatCannotBeWrittenBackRebuildsTheViews)
{
    openOwner();
    selectOwnKeyOnTheTree();
    QTreeWidgetItem* certs = tree()->tv1->topLevelItem(0)->child(0);
    ASSERT_NE(nullptr, certs);
    certs->setExpanded(true);
    QTreeWidgetItem* own = childNamed(certs, QStringLiteral("Owner Mouse"));
    ASSERT_NE(nullptr, own);
    clickNode(tree()->tv1, own);
    ASSERT_EQ(frame()->context()->getSelfCrt(), frame()->currentObject());
    ASSERT_EQ(frame()->context()->getSelfCrt(), frame()->summaryObject(0));
    fileChangedByAnotherProgram();

    ModalAnswerer script({press(QStringLiteral(u"Да")), press(QStringLiteral(u"Нет")), [this](QWidget* d) {
                              // While the box is up nothing shows the freed certificate any more.
                              EXPECT_EQ(nullptr, frame()->summaryObject(0));
                              EXPECT_EQ(nullptr, frame()->currentObject());
                              pressButton(d, QStringLiteral(u"Принять"));
                          }});
    clickMenuItem(*window_, frame()->containerMenu, frame()->actDelete);
    ASSERT_EQ(3, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(script.texts()[2].startsWith(QStringLiteral(u"Удаление сертификата ключей владельца")))
        << script.texts()[2].toStdString();
    EXPECT_TRUE(script.texts()[2].contains(QStringLiteral(u"удален из загруженного контейнера, но контейнер "
                                                          u"не сохранен.")))
        << script.texts()[2].toStdString();

    EXPECT_EQ(nullptr, container()->getSelfActCrtBuff());
    EXPECT_EQ(nullptr, frame()->summaryObject(0));
    EXPECT_EQ(nullptr, frame()->currentObject());
    EXPECT_EQ(nullptr, childNamed(tree()->tv1->topLevelItem(0)->child(0), QStringLiteral("Owner Mouse")));
    clickNode(tree()->tv1, tree()->activeGroupNode()->child(0));
    EXPECT_EQ(nullptr, frame()->currentObject()) << "the key has no certificate now";
}

// A private key's deletion whose write-back fails has taken the key out of the loaded container:
// the box says so, as it does for a certificate, and the tree no longer shows the key.
TEST_F(MainWindow, AKeyDeletionThatCannotBeWrittenBackSaysTheKeyIsGone)
{
    openOwner();
    selectOwnKeyOnTheTree();
    const int keys = tree()->activeGroupNode()->childCount();
    fileChangedByAnotherProgram();

    ModalAnswerer script({press(QStringLiteral(u"Да")), nullptr});
    clickMenuItem(*window_, frame()->containerMenu, frame()->actDelete);
    ASSERT_EQ(2, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(script.texts()[1].startsWith(
        QStringLiteral(u"Удаление личного ключа подписи владельца \"Owner Mouse\". ")))
        << script.texts()[1].toStdString();
    EXPECT_TRUE(script.texts()[1].endsWith(QStringLiteral(u"\nЛичный ключ подписи владельца \"Owner Mouse\" "
                                                          u"удален из загруженного контейнера, но контейнер "
                                                          u"не сохранен.")))
        << script.texts()[1].toStdString();
    EXPECT_EQ(nullptr, container()->actSignKey());
    const QTreeWidgetItem* active = tree()->activeGroupNode();
    EXPECT_TRUE(active == nullptr || active->childCount() == keys - 1);
}

// After an open that was cancelled, "Сменить пароль" still starts from the password the container
// was opened with (the open dialog wiped the frame's own copy of it before the user cancelled).
TEST_F(MainWindow, ThePasswordChangesAfterACancelledOpen)
{
    openOwner();
    {
        ModalAnswerer script(nullptr);
        clickMenuItem(*window_, frame()->containerMenu, frame()->actLoad);
        ASSERT_EQ(1, script.seen());
    }
    ASSERT_FALSE(container()->empty()) << "a cancelled dialog loads nothing";
    ModalAnswerer script({answerNewPassword("newpass22"), nullptr});
    clickMenuItem(*window_, frame()->containerMenu, frame()->actChagePassword);
    ASSERT_EQ(2, script.seen());
    EXPECT_EQ(QStringLiteral(u"Пароль контейнера сменен успешно"), script.texts()[1]);
    EXPECT_EQ(0u, openWith(path_, "newpass22"));
}

// A password change whose save fails leaves the container under its old password: a later
// write-back does not store it under a password the user was told was not set.
TEST_F(MainWindow, APasswordChangeThatCannotBeSavedLeavesTheOldPassword)
{
    openOwner();
    fileChangedByAnotherProgram();
    ModalAnswerer script({answerNewPassword("newpass22"), nullptr});
    clickMenuItem(*window_, frame()->containerMenu, frame()->actChagePassword);
    ASSERT_EQ(2, script.seen());
    EXPECT_TRUE(script.texts()[1].startsWith(QStringLiteral(u"Смена пароля контейнера.")))
        << script.texts()[1].toStdString();
    EXPECT_STREQ(kPassword, container()->dp());
    EXPECT_EQ(0u, container()->checkPassword(kPassword));

    // Written elsewhere, the container opens with the old password only.
    const std::string copy = dir_.file("copy.pfx");
    ASSERT_EQ(0u, container()->saveAs(copy.c_str(), false));
    EXPECT_EQ(0u, openWith(copy, kPassword));
    EXPECT_NE(0u, openWith(copy, "newpass22"));
}

// "Сохранить как" of a native container under a name without extension, the path field left
// with the mouse: the format the path field chose is the format written and the one the container
// is marked with afterwards.
TEST_F(MainWindow, SaveAsWritesTheFormatItMarks)
{
    openOwner("owner.nctx");
    ASSERT_TRUE(container()->checkFlags(KVO_CTX_NATIVE));
    const std::string copy = dir_.file("copy");
    ModalAnswerer script([&copy](QWidget* d) {
        auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        ASSERT_NE(nullptr, prompt);
        ASSERT_TRUE(prompt->rbNctx->isChecked());
        kstest::click(prompt->Edit1->lineEdit());
        QTest::keyClick(prompt->Edit1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(prompt->Edit1->lineEdit(), QString::fromStdString(copy));
        kstest::click(prompt->PasswordEdit);
        EXPECT_TRUE(prompt->rbPfx->isChecked()) << "a path without extension selects PFX";
        ModalAnswerer::later(prompt->Button1);
    });
    clickMenuItem(*window_, frame()->containerMenu, frame()->actSave);
    ASSERT_EQ(1, script.seen());
    EXPECT_TRUE(std::filesystem::exists(copy + ".pfx"));
    EXPECT_FALSE(std::filesystem::exists(copy + ".nctx"));
    EXPECT_FALSE(container()->checkFlags(KVO_CTX_NATIVE));
    EXPECT_EQ(0u, openWith(copy + ".pfx", kPassword));
}

// Every "Печать" asks for its printer. After a print into a PDF file, the next print (the tool
// button this time, over another object) opens the print dialog again, proposing that file; cancelled
// there, it leaves the file as the first print wrote it. (The frame used to skip the dialog once a
// file had been chosen and wrote every later page over that file.)
TEST_F(MainWindow, EveryPrintAsksForItsPrinter)
{
    openOwner();
    const QString pdf = QString::fromStdString(dir_.file("first.pdf"));
    const auto printDialog = [](QWidget* d) -> QPrintDialog* {
        auto* dialog = qobject_cast<QPrintDialog*>(d);
        EXPECT_NE(nullptr, dialog) << d->metaObject()->className();
        return dialog;
    };
    const auto button = [](QWidget* dialog, QDialogButtonBox::ButtonRole role) -> QAbstractButton* {
        auto* box = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* b : box != nullptr ? box->buttons() : QList<QAbstractButton*>()) {
            if (box->buttonRole(b) == role) {
                return b;
            }
        }
        ADD_FAILURE() << "no button of role " << role;
        return nullptr;
    };
    {
        // The user prints into a file: its name typed into the dialog's file field.
        ModalAnswerer script([&](QWidget* d) {
            QPrintDialog* dialog = printDialog(d);
            ASSERT_NE(nullptr, dialog);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(nullptr, name);
            name->setFocus(Qt::OtherFocusReason);
            name->selectAll();
            QTest::keyClick(name, Qt::Key_Delete);
            QTest::keyClicks(name, pdf);
            ModalAnswerer::later(button(dialog, QDialogButtonBox::AcceptRole));
        });
        clickMenuItem(*window_, frame()->viewMenu, frame()->PrintAction);
        ASSERT_EQ(1, script.seen());
    }
    QFile first(pdf);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly)) << "the first print wrote the file";
    const QByteArray printed = first.readAll();
    first.close();
    EXPECT_TRUE(kstest::pdfText(pdf).contains(QStringLiteral("Owner Mouse")));

    // Another object: the CA's certificate on the tree page.
    clickTab(window_->pgc1, 1);
    QTreeWidgetItem* certs = tree()->tv1->topLevelItem(0)->child(0);
    ASSERT_NE(nullptr, certs);
    certs->setExpanded(true);
    QTreeWidgetItem* root = childNamed(certs, QStringLiteral("Window CA"));
    ASSERT_NE(nullptr, root);
    clickNode(tree()->tv1, root);
    ASSERT_NE(nullptr, frame()->currentObject());
    QString proposed;
    ModalAnswerer script([&](QWidget* d) {
        QPrintDialog* dialog = printDialog(d);
        ASSERT_NE(nullptr, dialog);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) {
            proposed = name->text();
        }
        ModalAnswerer::later(button(dialog, QDialogButtonBox::RejectRole));
    });
    kstest::click(frame()->tlb1->widgetForAction(frame()->btnPrintAction));
    EXPECT_EQ(1, script.seen()) << "the second print asks as well";
    EXPECT_EQ(pdf.toStdString(), proposed.toStdString()) << "the dialog proposes the file printed into last";
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed == first.readAll()) << "a cancelled print writes nothing";
}

// Registering through "Зарегистрировать сертификат" says what came of it. A certificate the
// container holds already, with its root, is named in the result as being there (the result view
// used to come up empty). A file that holds no certificate, or no chain, gets the decoding's
// failure text (it used to say the data could not be read, and before that it got the text of an
// unregistered message source).
TEST_F(MainWindow, RegistrationSaysWhatCameOfIt)
{
    openOwner();
    const std::string own = dir_.file("own.crt");
    ASSERT_TRUE(frame()->context()->getSelfCrt()->write(TCString(own.c_str()), false));
    QString result;
    {
        ModalAnswerer script({chooseFile(own), press(QStringLiteral(u"Выполнить")), [&result](QWidget* d) {
                                  auto* view = qobject_cast<TLogGrabViewForm*>(d);
                                  ASSERT_NE(nullptr, view) << d->metaObject()->className();
                                  result = view->plainText();
                                  ModalAnswerer::later(view->btn2);
                              }});
        clickMenuItem(*window_, frame()->containerMenu, frame()->actAddCert);
        ASSERT_EQ(3, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(result.contains(
        QStringLiteral(u"Сертификат ключей владельца \"Owner Mouse\" уже присутствует в данном контейнере")))
        << result.toStdString();
    EXPECT_TRUE(result.contains(
        QStringLiteral(u"Корневой сертификат ключей ЭЦП владельца \"Window CA\" уже присутствует в данном "
                       u"контейнере")))
        << result.toStdString();

    // A file that was read but holds no certificate (or no chain) fails by its structure, as such
    // bytes opened as a container do: it does not say the data could not be read.
    struct Case
    {
        const char* name;
        const char* content;
    };
    const Case cases[] = {
        {"junk.crt", "no certificate here"},
        {"junk.p7b", "no certificate here"},
        {"empty.crt", ""},
        {"empty.p7b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_.file(c.name);
        std::ofstream(file) << c.content;
        const kstest::MessageHookRecorder errors;
        ModalAnswerer script(chooseFile(file));
        clickMenuItem(*window_, frame()->containerMenu, frame()->actAddCert);
        ASSERT_EQ(1, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(1u, errors.messages().size());
        const QString text = toQString(errors.messages()[0].text.c_str());
        EXPECT_TRUE(errors.messages()[0].isError);
        EXPECT_TRUE(text.startsWith(QStringLiteral(u"Ошибка загрузки"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(u"Неверная стуктура данных"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(u"Ошибка чтения данных"))) << text.toStdString();
    }
}

// A registration whose save fails takes its certificate back: the box says the container was not
// saved, and neither the loaded container nor the tree holds the certificate, so that a later
// write of the container (here "Сохранить как" elsewhere) does not hold it either. (The certificate
// stayed in the container, marked modified, shown in the tree and written by the next save.)
TEST_F(MainWindow, ARegistrationThatCannotBeSavedTakesItsCertificateBack)
{
    openOwner();
    auto other = kstest::certifiedOwner(testCa(), "Registered Later", false);
    ASSERT_NE(nullptr, other);
    const std::string file = dir_.file("later.crt");
    ASSERT_TRUE(other->getSelfCrt()->write(TCString(file.c_str()), false));
    const TCIdentifier id(other->getSelfCrt()->getKeyID());
    fileChangedByAnotherProgram();

    ModalAnswerer script({chooseFile(file), press(QStringLiteral(u"Выполнить")), nullptr});
    clickMenuItem(*window_, frame()->containerMenu, frame()->actAddCert);
    ASSERT_EQ(3, script.seen()) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(script.texts()[2].startsWith(QStringLiteral(u"Сохраненине контейнера личных ключей.")))
        << script.texts()[2].toStdString();

    EXPECT_EQ(nullptr, container()->findCert(id));
    EXPECT_FALSE(container()->modified());
    EXPECT_EQ(0, container()->updateCount());
    EXPECT_TRUE(
        tree()
            ->tv1->findItems(QStringLiteral("Registered Later"), Qt::MatchExactly | Qt::MatchRecursive)
            .isEmpty());

    const std::string copy = dir_.file("copy.pfx");
    ASSERT_EQ(0u, container()->saveAs(copy.c_str(), false));
    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(copy.c_str(), kPassword));
    EXPECT_EQ(nullptr, back.findCert(id));
    EXPECT_NE(nullptr, back.getSelfActCrtBuff());
}

// "Сохранить как" holds the new container's password to the password policy as "Сменить пароль"
// does: with three characters neither dialog can be confirmed, by its button or by Enter, also once
// the container dialog's timer has ticked, and nothing is written; eight characters save. (The
// timer used to enable "Выполнить" for any password in save mode too, and the container was
// written under a password the change refuses.)
TEST_F(MainWindow, SaveAsHoldsThePasswordToThePolicyAsTheChangeDoes)
{
    const kstest::PasswordPolicyScope policy(8, 32, "90516073");
    openOwner();
    const std::string copy = dir_.file("copy.pfx");
    const auto retype = [](QLineEdit* edit, const QString& text) {
        kstest::click(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    };
    {
        ModalAnswerer script([&](QWidget* d) {
            auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(d);
            ASSERT_NE(nullptr, prompt) << d->metaObject()->className();
            retype(prompt->Edit1->lineEdit(), QString::fromStdString(copy));
            retype(prompt->PasswordEdit, QStringLiteral("abc"));
            QTest::qWait(3 * prompt->Timer1->interval());
            EXPECT_FALSE(prompt->Button1->isEnabled());
            QTest::keyClick(prompt->PasswordEdit, Qt::Key_Return);
            ASSERT_TRUE(prompt->isVisible()) << "Enter saved under a three-character password";
            retype(prompt->PasswordEdit, QStringLiteral("savepass"));
            ASSERT_TRUE(prompt->Button1->isEnabled());
            ModalAnswerer::later(prompt->Button1);
        });
        clickMenuItem(*window_, frame()->containerMenu, frame()->actSave);
        ASSERT_EQ(1, script.seen());
    }
    EXPECT_EQ(0u, openWith(copy, "savepass"));

    ModalAnswerer script([&](QWidget* d) {
        auto* form = qobject_cast<TMakePasswordForm*>(d);
        ASSERT_NE(nullptr, form) << d->metaObject()->className();
        retype(form->PasswordEdit, QStringLiteral("abc"));
        retype(form->PasswordConfirm, QStringLiteral("abc"));
        QTest::qWait(3 * form->Timer1->interval());
        EXPECT_FALSE(form->Button1->isEnabled());
        QTest::keyClick(form->PasswordConfirm, Qt::Key_Return);
        ASSERT_TRUE(form->isVisible());
        ModalAnswerer::later(form->Button2);
    });
    clickMenuItem(*window_, frame()->containerMenu, frame()->actChagePassword);
    ASSERT_EQ(1, script.seen());
    EXPECT_EQ(0u, openWith(path_, kPassword)) << "the password stays";
}

} // namespace
