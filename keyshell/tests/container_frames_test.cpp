// The container view frame and the container tree frame over real containers of a test CA's
// owners: summary pages, the tree's groups, deletion with its questions, password change, save as,
// HTML save and print.
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/frames/TCtxListsViewFrame.h"
#include "app/frames/TViewPrivatesFrame.h"
#include "app/objectviews/TChainViewForm.h"
#include "app/objectviews/THTMLViewer.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/owner_container.h"
#include "harness/test_objects.h"
#include "harness/test_pki.h"
#include "harness/viewer_answers.h"

#include <components/common/sys_text.h>
#include <components/edits/THistoryEdit.h>

#include <baselib/TCStringList.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509List.h>

#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One CA for the file's tests: its keys take a while to make.
kstest::TestCa& testCa()
{
    static kstest::TestCa ca("Test CA");
    return ca;
}

// The owner's name reaches the window caption and the first summary page; the key-agreement
// certificate gets the second page.
TEST(ContainerViewFrame, ShowsTheOwnersSummaryPages)
{
    auto owner = kstest::certifiedOwner(testCa(), "Owner One", true);
    ASSERT_NE(nullptr, owner);
    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    frame->setContainer(owner.get(), false);

    EXPECT_EQ(QStringLiteral(u"Работа с ключевым контейнером владельца \"Owner One\""), window.windowTitle());
    EXPECT_FALSE(frame->pgc1->isHidden());
    EXPECT_TRUE(frame->pgc1->isTabVisible(0));
    EXPECT_TRUE(frame->htmlvwr1->toPlainText().contains(QStringLiteral("Owner One")));
    EXPECT_EQ(owner->getSelfCrt(), frame->summaryObject(0));
    EXPECT_TRUE(frame->pgc1->tabText(0).startsWith(QStringLiteral(u"Действующий сертификат")));
    EXPECT_TRUE(frame->pgc1->isTabVisible(1)) << frame->pgc1->tabText(1).toStdString();
    EXPECT_FALSE(frame->pgc1->isTabVisible(2));
    EXPECT_FALSE(frame->pgc1->isTabVisible(3));
    EXPECT_EQ(owner->getSelfCrt(), frame->currentObject());
}

} // namespace

namespace {

using kstest::answerContainerDialog;
using kstest::chooseFile;
using kstest::ModalAnswerer;
using kstest::press;
using kstest::pressButton;

void typeInto(QWidget* dialog, const char* name, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(nullptr, edit) << name;
    edit->setText(text);
}

ModalAnswerer::Step answerNewPassword(const QString& password)
{
    return [=](QWidget* d) {
        typeInto(d, "PasswordEdit", password);
        typeInto(d, "PasswordConfirm", password);
        pressButton(d, QStringLiteral(u"&Сохранить"));
    };
}

// Prints as the print dialog proposes.
void acceptPrintDialog(QWidget* d)
{
    auto* dialog = qobject_cast<QPrintDialog*>(d);
    ASSERT_NE(nullptr, dialog) << d->metaObject()->className();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(nullptr, buttons);
    for (QAbstractButton* b : buttons->buttons()) {
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) {
            ModalAnswerer::later(b);
            return;
        }
    }
    ADD_FAILURE() << "no print button";
}

// Runs the action while the script answers its dialogs (they are modal: all of them came and went
// when the action returns).
void runScripted(QAction* action, ModalAnswerer&)
{
    action->trigger();
}

// The container at path opens with the password (status of the load and the decipherment).
unsigned openWith(const std::string& path, const char* password)
{
    TCBaseUserKeysContext ctx;
    unsigned st = ctx.load(path.c_str(), password);
    return st != 0 ? st : ctx.paswDecode(password, nullptr);
}

// A frame in a main window over a container file of a certified owner, opened through the open
// dialog with its password.
class OpenedFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owner = kstest::certifiedOwner(testCa(), "Owner One", false);
        ASSERT_NE(nullptr, owner);
        path_ = (dir_.path() / "owner.pfx").string();
        ASSERT_EQ(0u, kstest::saveContainer(*owner, path_, "password1"));
        frame_ = new TViewPrivatesFrame(&window_);
        window_.setCentralWidget(frame_);
        ModalAnswerer script(
            answerContainerDialog(QString::fromStdString(path_), QStringLiteral("password1")));
        ASSERT_EQ(0u, frame_->openContainer());
        ASSERT_EQ(1, script.seen());
    }
    void TearDown() override { resetContainerFormats(); }

    testsupport::ConfigHomeScope home_;
    testsupport::TempDir dir_;
    std::string path_;
    QMainWindow window_;
    TViewPrivatesFrame* frame_ = nullptr;
};

// The password changes twice in a row: the second change starts from the first one's password
// (a frame that kept the opening password would fail it), and only the last one opens the file.
TEST_F(OpenedFrame, PasswordChangesFollowOneAnother)
{
    for (const char* fresh : {"newpass22", "third333"}) {
        ModalAnswerer script({answerNewPassword(QString::fromLatin1(fresh)), nullptr});
        runScripted(frame_->actChagePassword, script);
        ASSERT_EQ(2, script.texts().size());
        EXPECT_EQ(QStringLiteral(u"Пароль контейнера сменен успешно"), script.texts()[1]) << fresh;
    }
    EXPECT_EQ(0u, openWith(path_, "third333"));
    EXPECT_NE(0u, openWith(path_, "password1"));
    EXPECT_NE(0u, openWith(path_, "newpass22"));
}

// Save as NCTX writes a native container that opens with the password given; later changes of
// the password start from that password.
TEST_F(OpenedFrame, SaveAsNctxReopensAndKeepsItsPassword)
{
    const std::string copy = (dir_.path() / "copy").string();
    {
        ModalAnswerer script(
            answerContainerDialog(QString::fromStdString(copy), QStringLiteral("savepass1"), true));
        runScripted(frame_->actSave, script);
    }
    ASSERT_EQ(0u, openWith(copy + ".nctx", "savepass1"));
    {
        TCBaseUserKeysContext ctx;
        ASSERT_EQ(0u, ctx.load((copy + ".nctx").c_str(), "savepass1"));
        EXPECT_TRUE(ctx.checkFlags(0x2000));
    }
    ModalAnswerer script({answerNewPassword(QStringLiteral("after1234")), nullptr});
    runScripted(frame_->actChagePassword, script);
    ASSERT_EQ(2, script.texts().size());
    EXPECT_EQ(QStringLiteral(u"Пароль контейнера сменен успешно"), script.texts()[1]);
    EXPECT_EQ(0u, openWith(copy + ".nctx", "after1234"));
}

// The printable view of the current summary page reaches the printer; the HTML save writes the
// same view to the chosen file.
TEST_F(OpenedFrame, PrintsAndSavesTheCurrentObject)
{
    const QString pdf = kstest::printPath(QStringLiteral("summary"));
    QFile::remove(pdf);
    frame_->printer()->setOutputFormat(QPrinter::PdfFormat);
    frame_->printer()->setOutputFileName(pdf);
    {
        ModalAnswerer script(acceptPrintDialog);
        runScripted(frame_->PrintAction, script);
        EXPECT_EQ(1, script.seen());
    }
    EXPECT_TRUE(kstest::pdfText(pdf).contains(QStringLiteral("Owner One")));

    const QString html = QString::fromStdString((dir_.path() / "owner.html").string());
    ModalAnswerer script(kstest::chooseFile(html.toStdString()));
    runScripted(frame_->SaveHTMLAction, script);
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The same whole UTF-8 document as the object and chain views save.
    const QString saved = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(
        saved.startsWith(QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">")));
    EXPECT_TRUE(saved.endsWith(QStringLiteral("</html>\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Owner One")));
    EXPECT_TRUE(saved.contains(QStringLiteral(u"Информация о сертификате")));
}

// "Печать" from the page's own menu, opened with a right click, asks for the printer each time: a
// print without a chosen range leaves none behind for the next dialog; a chosen range is kept.
TEST_F(OpenedFrame, PrintFromThePagesMenuKeepsAChosenRangeOnly)
{
    window_.resize(800, 600);
    ASSERT_TRUE(kstest::showAndWait(&window_));
    QPrinter* printer = frame_->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    auto printFromMenu = [&](const QString& name) {
        const QString pdf = kstest::printPath(name);
        QFile::remove(pdf);
        printer->setOutputFileName(pdf);
        kstest::click(frame_->htmlvwr1->viewport(), QPoint(40, 40), Qt::RightButton);
        ASSERT_TRUE(frame_->PopupMenu1->isVisible());
        ModalAnswerer script(acceptPrintDialog);
        kstest::click(frame_->PopupMenu1, frame_->PopupMenu1->actionGeometry(frame_->PrintAction).center());
        EXPECT_EQ(1, script.seen());
        EXPECT_TRUE(kstest::pdfText(pdf).contains(QStringLiteral("Owner One")));
    };
    printFromMenu(QStringLiteral("summary-all"));
    EXPECT_EQ(0, printer->fromPage());

    printer->setPrintRange(QPrinter::PageRange);
    printer->setFromTo(1, 1);
    printFromMenu(QStringLiteral("summary-first"));
    EXPECT_EQ(1, printer->fromPage());
    EXPECT_EQ(1, printer->toPage());
}

} // namespace

namespace {

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text) {
            return parent->child(i);
        }
    }
    return nullptr;
}

QStringList childTexts(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i) {
        texts << node->child(i)->text(0);
    }
    return texts;
}

// A main window with both frames on pages "Кратко" and "Подробно", the tree page shown.
struct TwoPages
{
    explicit TwoPages(TKvo509Csp* context)
    {
        pages = new QTabWidget(&window);
        window.setCentralWidget(pages);
        frame = new TViewPrivatesFrame(&window);
        tree = new TCtxListsViewFrame(&window, nullptr);
        pages->addTab(frame, QStringLiteral(u"Кратко"));
        pages->addTab(tree, QStringLiteral(u"Подробно"));
        frame->attachListsFrame(tree);
        frame->setContainer(context, false);
        pages->setCurrentWidget(tree);
        tree->setDetailPage(true);
        window.resize(900, 600);
    }
    void select(QTreeWidgetItem* node)
    {
        tree->tv1->setCurrentItem(node);
        node->setSelected(true);
    }
    QMainWindow window;
    QTabWidget* pages;
    TViewPrivatesFrame* frame;
    TCtxListsViewFrame* tree;
};

// The groups stand in their order with their lists; a level-1 node shows the green page and no
// object; a key node shows its certificate; the key-agreement certificate is drawn pale blue
// except while selected.
TEST(ContainerTreeFrame, ShowsGroupsPagesAndKeyAgreementColour)
{
    auto owner = kstest::certifiedOwner(testCa(), "Owner Two", true);
    ASSERT_NE(nullptr, owner);
    TwoPages w(owner.get());
    QTreeWidget* tv = w.tree->tv1;
    ASSERT_EQ(2, tv->topLevelItemCount());
    QTreeWidgetItem* publicRoot = tv->topLevelItem(0);
    QTreeWidgetItem* privateRoot = tv->topLevelItem(1);
    EXPECT_EQ(QStringLiteral(u"Открытые ключи"), publicRoot->text(0));
    EXPECT_EQ(QStringLiteral(u"Личные ключи"), privateRoot->text(0));
    EXPECT_EQ(QStringList{QStringLiteral(u"Сертификаты")}, childTexts(publicRoot));
    // The key-agreement key made apart retires the one shared with the signature key.
    EXPECT_EQ((QStringList{QStringLiteral(u"Действующие"), QStringLiteral(u"Предыдущие")}),
              childTexts(privateRoot));
    QTreeWidgetItem* certs = publicRoot->child(0);
    QTreeWidgetItem* active = privateRoot->child(0);
    EXPECT_FALSE(certs->isExpanded());
    EXPECT_TRUE(active->isExpanded());
    EXPECT_TRUE(publicRoot->isExpanded());
    EXPECT_EQ(3, certs->childCount()) << childTexts(certs).join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(2, active->childCount());
    const QString signId = toQString(owner->getSelfCrt()->getKeyIDStr()).toUpper();
    EXPECT_TRUE(childTexts(active).contains(signId))
        << childTexts(active).join(QLatin1Char(',')).toStdString();

    w.select(certs);
    EXPECT_TRUE(
        w.tree->htmlvwr1->toPlainText().contains(QStringLiteral(u"Для просмотра выделите требуемый объект")));
    EXPECT_EQ(nullptr, w.frame->currentObject());
    EXPECT_FALSE(w.frame->actDelete->isEnabled());

    QTreeWidgetItem* signNode = childNamed(active, signId);
    ASSERT_NE(nullptr, signNode);
    w.select(signNode);
    EXPECT_EQ(owner->getSelfCrt(), w.frame->currentObject());
    EXPECT_TRUE(w.tree->htmlvwr1->toPlainText().contains(QStringLiteral("Owner Two")));
    EXPECT_TRUE(w.frame->actDelete->isEnabled());
    EXPECT_TRUE(w.frame->actDelete->isVisible());

    // The key-agreement certificate: the one of the certificates whose node is pale blue.
    ASSERT_TRUE(kstest::showAndWait(&w.window));
    certs->setExpanded(true);
    QTreeWidgetItem* kaNode = nullptr;
    for (int i = 0; i < certs->childCount(); ++i) {
        if (certs->child(i)->background(0).color() == QColor(0xDC, 0xEA, 0xF8)) {
            kaNode = certs->child(i);
        }
    }
    ASSERT_NE(nullptr, kaNode);
    const auto pixelOf = [&](QTreeWidgetItem* node) {
        const QRect r = tv->visualItemRect(node);
        return tv->viewport()->grab().toImage().pixelColor(r.right() - 4, r.center().y());
    };
    w.select(signNode);
    EXPECT_EQ(QColor(0xDC, 0xEA, 0xF8), pixelOf(kaNode));
    w.select(kaNode);
    EXPECT_NE(QColor(0xDC, 0xEA, 0xF8), pixelOf(kaNode));
}

// The tree page at the main window's default size shows a key's certificate with every hex byte
// and word whole: narrow table cells broke them across lines.
TEST(ContainerTreeFrame, CertificatePageKeepsBytesAndWordsWhole)
{
    auto owner = kstest::certifiedOwner(testCa(), "Owner Two", true);
    ASSERT_NE(nullptr, owner);
    TwoPages w(owner.get());
    w.window.resize(760, 560);
    ASSERT_TRUE(kstest::showAndWait(&w.window));
    QTreeWidgetItem* active = w.tree->tv1->topLevelItem(1)->child(0);
    ASSERT_NE(nullptr, active);
    for (int i = 0; i < active->childCount(); ++i) {
        w.select(active->child(i));
        ASSERT_NE(nullptr, w.frame->currentObject());
        const QStringList broken = kstest::wordsBrokenAcrossLines(w.tree->htmlvwr1->document());
        EXPECT_TRUE(broken.isEmpty()) << broken.join(QStringLiteral("  ")).toStdString();
    }
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("main-tree-certificate")));
}

// An empty container shows the two roots without groups; a next key without certificate or
// request shows its identifier and the maroon page.
TEST(ContainerTreeFrame, EmptyListsAndKeysWithoutObject)
{
    auto empty = kstest::newContext(false);
    TCtxListsViewFrame tree(nullptr, empty.get());
    ASSERT_EQ(2, tree.tv1->topLevelItemCount());
    EXPECT_EQ(0, tree.tv1->topLevelItem(0)->childCount());
    EXPECT_EQ(0, tree.tv1->topLevelItem(1)->childCount());

    ASSERT_EQ(0u, empty->container()->generateNewSignKeys(nullptr, nullptr));
    tree.rebuildTree();
    QTreeWidgetItem* next = childNamed(tree.tv1->topLevelItem(1), QStringLiteral(u"Очередные"));
    ASSERT_NE(nullptr, next);
    ASSERT_EQ(1, next->childCount());
    const QString id = toQString(empty->container()->newSignKey()->getID()->asHex()).toUpper();
    EXPECT_EQ(id, next->child(0)->text(0));
    tree.tv1->setCurrentItem(next->child(0));
    EXPECT_EQ(nullptr, tree.currentObject());
    EXPECT_TRUE(tree.htmlvwr1->toPlainText().contains(QStringLiteral(u"Отсутствует связанный PKI-объект")));
}

// Deleting the owner's certificate asks to confirm, then whether its keys go too; "Нет" deletes
// the certificate alone, and the file written back holds the keys without it.
TEST(ContainerTreeFrame, DeletingACertificateAsksBothQuestions)
{
    auto owner = kstest::certifiedOwner(testCa(), "Owner Three", false);
    ASSERT_NE(nullptr, owner);
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "owner.pfx").string();
    ASSERT_EQ(0u, kstest::saveContainer(*owner, path, "password1"));
    const QString signId = toQString(owner->getSelfCrt()->getKeyIDStr()).toUpper();
    TwoPages w(owner.get());
    ASSERT_TRUE(kstest::showAndWait(&w.window));
    QTreeWidgetItem* certs = w.tree->tv1->topLevelItem(0)->child(0);
    certs->setExpanded(true);
    QTreeWidgetItem* ownNode = childNamed(certs, QStringLiteral("Owner Three"));
    ASSERT_NE(nullptr, ownNode);
    w.select(ownNode);

    bool screen = false;
    ModalAnswerer script({press(QStringLiteral(u"Да")),
                          [&](QWidget* d) {
                              screen = kstest::saveScreenshot(QStringLiteral("delete-question"));
                              pressButton(d, QStringLiteral(u"Нет"));
                          },
                          nullptr});
    runScripted(w.frame->actDelete, script);
    ASSERT_EQ(3, script.texts().size());
    EXPECT_TRUE(screen);
    EXPECT_EQ(QStringLiteral(u"Подтвердите удаление сертификата ключей владельца \"Owner Three\"."),
              script.texts()[0]);
    EXPECT_EQ(
        QStringLiteral(u"Удалить личные ключи, связанные с  сертификатом ключей владельца \"Owner Three\"?"),
        script.texts()[1]);
    EXPECT_TRUE(script.texts()[2].endsWith(QStringLiteral(u"успешно удален из контейнера.")))
        << script.texts()[2].toStdString();

    EXPECT_EQ(nullptr, childNamed(w.tree->tv1->topLevelItem(0)->child(0), QStringLiteral("Owner Three")));
    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(path.c_str(), "password1"));
    ASSERT_EQ(0u, back.paswDecode("password1", nullptr));
    EXPECT_EQ(nullptr, back.getSelfActCrtBuff());
    TCStringList keys;
    back.getPrivatesKeysIDList(keys, 7);
    EXPECT_NE(nullptr, keys.find(toSysText(signId), true)) << "the key stays";
}

} // namespace

namespace {

// Summary pages by what the container holds: nothing to show hides the page control; a pending
// own request alone stands on the third page as a request.
TEST(ContainerViewFrame, PagesFollowTheContainersObjects)
{
    auto keysOnly = kstest::newContext(false);
    ASSERT_EQ(0u, keysOnly->container()->generateNewSignKeys(nullptr, nullptr));
    auto requestOnly = kstest::newContext(false);
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(requestOnly.get(), kstest::nameOf("Pending Owner"), nullptr, false));

    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    frame->setContainer(keysOnly.get(), false);
    EXPECT_TRUE(frame->pgc1->isHidden());
    EXPECT_EQ(nullptr, frame->currentObject());
    EXPECT_FALSE(frame->PrintAction->isEnabled());

    frame->setContainer(requestOnly.get(), false);
    ASSERT_FALSE(frame->pgc1->isHidden());
    EXPECT_FALSE(frame->pgc1->isTabVisible(0));
    EXPECT_FALSE(frame->pgc1->isTabVisible(1));
    EXPECT_TRUE(frame->pgc1->isTabVisible(2));
    EXPECT_TRUE(frame->pgc1->tabText(2).startsWith(QStringLiteral(u"Запрос на сертификат")))
        << frame->pgc1->tabText(2).toStdString();
    EXPECT_EQ(2, frame->pgc1->currentIndex());
    EXPECT_EQ(frame->summaryObject(2), frame->currentObject());
    EXPECT_EQ(QStringLiteral(u"Сохранить запрос"), frame->actExportX509->text());
    EXPECT_FALSE(frame->actToReq->isEnabled()) << "a request is no certificate";
}

// A chain file holding the CA's root alone registers that root (the first certificate is a root
// CA); the same file again adds nothing, and each time the result view reports.
TEST(ContainerViewFrame, RegistersAChainFileOnce)
{
    testsupport::TempDir dir;
    const std::string p7b = (dir.path() / "root.p7b").string();
    {
        TKvo509List list;
        list.addCert(testCa().root.get(), true);
        ASSERT_TRUE(list.writeP7(TCString(p7b.c_str()), false));
    }
    auto owner = kstest::newContext(false);
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(owner.get(), kstest::nameOf("Chain Owner"), nullptr, false));
    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    frame->setContainer(owner.get(), false);
    const TCIdentifier rootId(testCa().root->getKeyID());
    ASSERT_EQ(nullptr, owner->container()->findCert(rootId));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ModalAnswerer script({chooseFile(p7b),
                              [](QWidget* d) {
                                  auto* view = qobject_cast<TChainViewForm*>(d);
                                  ASSERT_NE(nullptr, view);
                                  view->actOk->trigger();
                              },
                              nullptr});
        runScripted(frame->actAddCert, script);
        ASSERT_EQ(3, script.seen()) << script.titles().join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(QStringLiteral(u"Результат операции"), script.titles()[2]);
        EXPECT_NE(nullptr, owner->container()->findCert(rootId));
        EXPECT_EQ(1, owner->container()->list(4)->getCount());
    }
}

// A next key with neither certificate nor request is deleted after its question; the owner named
// is the key's identifier, and the tree loses the group.
TEST(ContainerTreeFrame, DeletesAKeyWithoutObject)
{
    auto ctx = kstest::newContext(false);
    ASSERT_EQ(0u, ctx->container()->generateNewSignKeys(nullptr, nullptr));
    const QString id = toQString(ctx->container()->newSignKey()->getID()->asHex()).toUpper();
    TwoPages w(ctx.get());
    QTreeWidgetItem* next = childNamed(w.tree->tv1->topLevelItem(1), QStringLiteral(u"Очередные"));
    ASSERT_NE(nullptr, next);
    w.select(next->child(0));
    ASSERT_TRUE(w.frame->actDelete->isEnabled());

    ModalAnswerer script({press(QStringLiteral(u"Да")), nullptr});
    runScripted(w.frame->actDelete, script);
    ASSERT_EQ(2, script.seen());
    EXPECT_EQ(QStringLiteral(u"Подтвердите удаление личного ключа подписи владельца \"") + id +
                  QStringLiteral("\"."),
              script.texts()[0]);
    EXPECT_EQ(QStringLiteral(u"Личный ключ подписи владельца \"") + id +
                  QStringLiteral(u"\" успешно удален из контейнера."),
              script.texts()[1]);
    EXPECT_EQ(0, ctx->container()->list(1)->getCount());
    EXPECT_EQ(nullptr, childNamed(w.tree->tv1->topLevelItem(1), QStringLiteral(u"Очередные")));
}

// The certificate becomes a PKCS#10 request for the same owner, confirmed and written to the
// chosen file.
TEST(ContainerViewFrame, TurnsTheCertificateIntoARequest)
{
    auto owner = kstest::certifiedOwner(testCa(), "Owner Four", false);
    ASSERT_NE(nullptr, owner);
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "renew.p10").string();
    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    frame->setContainer(owner.get(), false);
    ASSERT_TRUE(frame->actToReq->isEnabled());

    ModalAnswerer script({press(QStringLiteral(u"Выполнить")), chooseFile(file), nullptr});
    runScripted(frame->actToReq, script);
    ASSERT_EQ(3, script.seen());
    EXPECT_EQ(QStringLiteral(u"На основе действущего сертификата ключей владельца \"Owner Four\" сформирован "
                             u"PKCS#10-запрос для последующей перерегистрации"),
              script.texts()[2]);
    TKvo509Req back;
    ASSERT_TRUE(back.read(TCString(file.c_str())));
    EXPECT_STREQ("Owner Four", back.commonName().c_str());
}

} // namespace

namespace {

// The visible tool-bar items, separators as "|".
QStringList visibleButtons(QToolBar* bar)
{
    QStringList names;
    for (QAction* a : bar->actions()) {
        if (a->isVisible()) {
            names << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        }
    }
    return names;
}

// On the tree page the delete command shows and the open and save buttons go (their menu items
// stay); no two separators are left side by side, also after switching back.
TEST(ContainerViewFrame, TreePageSwitchesTheCommands)
{
    auto owner = kstest::certifiedOwner(testCa(), "Owner Five", false);
    ASSERT_NE(nullptr, owner);
    TwoPages w(owner.get());
    w.tree->setDetailPage(false);
    w.frame->refreshActions();
    EXPECT_FALSE(w.frame->actDelete->isVisible());
    EXPECT_EQ((QStringList{QStringLiteral("btnClose"), QStringLiteral("|"), QStringLiteral("btnLoad"),
                           QStringLiteral("btnSave"), QStringLiteral("|"), QStringLiteral("btnExportX509"),
                           QStringLiteral("btnPrint"), QStringLiteral("|")}),
              visibleButtons(w.frame->tlb1));

    for (int round = 0; round < 2; ++round) {
        w.tree->setDetailPage(true);
        w.frame->refreshActions();
        EXPECT_TRUE(w.frame->actDelete->isVisible());
        EXPECT_TRUE(w.frame->actLoad->isVisible()) << "the menu keeps its item";
        const QStringList onTree = visibleButtons(w.frame->tlb1);
        EXPECT_FALSE(onTree.contains(QStringLiteral("btnLoad")));
        EXPECT_TRUE(onTree.contains(QStringLiteral("btnDelete")));
        EXPECT_FALSE(onTree.join(QString()).contains(QStringLiteral("||")))
            << onTree.join(QLatin1Char(' ')).toStdString();
        w.tree->setDetailPage(false);
        w.frame->refreshActions();
        const QStringList onSummary = visibleButtons(w.frame->tlb1);
        EXPECT_TRUE(onSummary.contains(QStringLiteral("btnLoad")));
        EXPECT_FALSE(onSummary.join(QString()).contains(QStringLiteral("||")));
    }
}

} // namespace

namespace {

// An owner holding only the request of its keys, and the certificate the CA issued for it.
struct PendingOwner
{
    explicit PendingOwner(const char* cn) : csp(kstest::newContext(false))
    {
        TKvo509Req req;
        EXPECT_EQ(0, req.generate(csp.get(), kstest::nameOf(cn), nullptr, false));
        cert = testCa().issue(kstest::derOf(req), 3);
    }
    std::unique_ptr<TKvo509Csp> csp;
    std::unique_ptr<TKvo509> cert;
};

// The own certificate from a file: the issuer missing from the container is asked for, checked
// against the certificate, and both are registered; the owner's keys then have their certificate.
TEST(ContainerViewFrame, RegistersTheOwnCertificateWithItsIssuer)
{
    PendingOwner owner("Owner Six");
    ASSERT_NE(nullptr, owner.cert);
    testsupport::TempDir dir;
    const std::string crt = (dir.path() / "own.crt").string();
    const std::string root = (dir.path() / "root.crt").string();
    ASSERT_TRUE(owner.cert->write(TCString(crt.c_str()), false));
    ASSERT_TRUE(testCa().root->write(TCString(root.c_str()), false));
    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    frame->setContainer(owner.csp.get(), false);

    ModalAnswerer script({chooseFile(crt), press(QStringLiteral(u"Выполнить")), chooseFile(root),
                          press(QStringLiteral(u"Выполнить")), nullptr});
    runScripted(frame->actImportSelfCertificate, script);
    ASSERT_EQ(5, script.seen()) << script.titles().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(script.titles()[0].contains(QStringLiteral("Owner Six")));
    EXPECT_TRUE(script.titles()[2].contains(QStringLiteral("Owner Six"))) << "the issuer is asked for";
    EXPECT_EQ(QStringLiteral(u"Результат операции"), script.titles()[4]);
    ASSERT_NE(nullptr, owner.csp->getSelfCrt());
    EXPECT_STREQ("Owner Six", owner.csp->getSelfCrt()->commonName().c_str());
    EXPECT_NE(nullptr, owner.csp->container()->findCert(TCIdentifier(testCa().root->getKeyID())));
    EXPECT_EQ(owner.csp->getSelfCrt(), frame->summaryObject(0)) << "the pages were rebuilt";
}

// A certificate of someone else's keys is refused before anything is stored.
TEST(ContainerViewFrame, RefusesACertificateOfOtherKeys)
{
    PendingOwner owner("Owner Seven");
    PendingOwner other("Someone Else");
    ASSERT_NE(nullptr, other.cert);
    testsupport::TempDir dir;
    const std::string crt = (dir.path() / "other.crt").string();
    ASSERT_TRUE(other.cert->write(TCString(crt.c_str()), false));
    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    frame->setContainer(owner.csp.get(), false);

    ModalAnswerer script({chooseFile(crt), press(QStringLiteral(u"Выполнить")), nullptr});
    runScripted(frame->actImportSelfCertificate, script);
    ASSERT_EQ(3, script.seen());
    EXPECT_EQ(
        QStringLiteral(u"Загруженный сертификат не соответствует ни одному личному ключу, хранящемуся в "
                       u"контейнере!"),
        script.texts()[2]);
    EXPECT_EQ(0, owner.csp->container()->list(4)->getCount());
}

// A certificate whose signature does not check against its issuer in the container: the chain
// check names the failing certificate and nothing is stored.
TEST(ContainerViewFrame, ChainThatFailsItsCheckIsNotRegistered)
{
    auto owner = kstest::certifiedOwner(testCa(), "Owner Eight", false);
    ASSERT_NE(nullptr, owner);
    auto other = kstest::issuedCertificate(testCa(), "Damaged Signature");
    ASSERT_NE(nullptr, other);
    std::vector<std::uint8_t> der = kstest::derOf(*other);
    ASSERT_GT(der.size(), 16u);
    der[der.size() - 3] ^= 0x55;
    testsupport::TempDir dir;
    const std::string crt = (dir.path() / "damaged.crt").string();
    {
        std::ofstream out(crt, std::ios::binary);
        out.write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    }
    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    frame->setContainer(owner.get(), false);
    const int before = owner->container()->list(4)->getCount();

    ModalAnswerer script({chooseFile(crt), press(QStringLiteral(u"Выполнить")), nullptr});
    runScripted(frame->actAddCert, script);
    ASSERT_EQ(3, script.seen()) << script.titles().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(script.texts()[2].startsWith(QStringLiteral(u"Проверка 1-го сертификата цепочки")))
        << script.texts()[2].toStdString();
    EXPECT_EQ(before, owner->container()->list(4)->getCount());
    EXPECT_EQ(nullptr, owner->container()->findCert(TCIdentifier(other->getKeyID())));
}

} // namespace

namespace {

// The identifier of a key as text (empty without a key).
std::string idText(const TCPrivateKey* key)
{
    return key != nullptr ? const_cast<TCPrivateKey*>(key)->getID()->asHex().c_str() : std::string();
}

// The identifiers of the keys of the new, active and previous keys.
std::vector<std::string> keyIds(TCBaseUserKeysContext& c)
{
    std::vector<std::string> ids;
    for (const std::uint8_t list : {1, 2, 7}) {
        for (int i = 0; i < c.list(list)->getCount(); ++i) {
            ids.push_back(idText(c.list(list)->asPrivateKey(i)));
        }
    }
    return ids;
}

// An owner's keys in force and next keys whose certificate started after theirs and is valid now,
// the container saved before the next keys' day came, open alike from a PKCS#12 file and a native
// one: the next keys are put into force, the box says so once, the file keeps them in force, and
// the reopened file shows no second box. So too for an owner whose key-agreement key shares the
// signature key's identifier and certificate: both next keys come into force and the former
// key-agreement key stays as the previous one. (From the PKCS#12 file both signature keys were in
// force, the former one signing, and no box came on any open; the key-agreement keys of a shared
// identifier were read as unmarked previous keys, and the deletion of the former signature key
// took the bag of the key-agreement key beside it.) An owner who also kept an earlier signature
// key whose certificate is still valid (a PKCS#12 file in which an earlier build left two keys in
// force) sees one box too: that key goes with the former one, and the reopened file shows no
// second box (the PKCS#12 file showed it at the reopen, deleting one more key).
TEST(ContainerViewFrame, DueNextKeysComeIntoForceOnceFromEitherFormat)
{
    const struct
    {
        const char* file;
        bool shared;     // default key-agreement parameters: one identifier for the keys of both roles
        bool earlierKey; // an earlier signature key, its certificate still valid, kept as well
    } cases[] = {{"owner.pfx", false, false}, {"owner.nctx", false, false}, {"owner.pfx", true, false},
                 {"owner.nctx", true, false}, {"owner.pfx", false, true},   {"owner.nctx", false, true}};
    for (const auto& [file, shared, earlierKey] : cases) {
        SCOPED_TRACE(std::string(file) + (shared ? ", shared identifier" : "") +
                     (earlierKey ? ", an earlier signature key" : ""));
        auto owner = kstest::newContext(shared);
        ASSERT_TRUE(owner->addCertificate(testCa().root.get()));
        TCBaseUserKeysContext* made = owner->container();
        // The earlier key, certified three days ago and put out of force by the keys in force.
        std::unique_ptr<TCPrivateKey> earlier;
        std::unique_ptr<TKvo509> earlierCert;
        if (earlierKey) {
            TKvo509Req req;
            ASSERT_EQ(0, req.generate(owner.get(), kstest::nameOf("Owner Nine"), nullptr, false));
            earlierCert = testCa().issue(kstest::derOf(req), 3, -3 * 86400L);
            ASSERT_NE(nullptr, earlierCert);
            ASSERT_TRUE(owner->addCertificate(earlierCert.get()));
            ASSERT_NE(nullptr, made->actSignKey());
            earlier = std::make_unique<TCPrivateKey>(*made->actSignKey());
        }
        // The keys in force, certified two days ago (a start on today's date is moved to now).
        TKvo509Req req;
        ASSERT_EQ(0, req.generate(owner.get(), kstest::nameOf("Owner Nine"), nullptr, false));
        const std::unique_ptr<TKvo509> inForce = testCa().issue(kstest::derOf(req), 3, -2 * 86400L);
        ASSERT_NE(nullptr, inForce);
        ASSERT_TRUE(owner->addCertificate(inForce.get()));
        ASSERT_NE(nullptr, made->actSignKey());
        const std::string former = idText(made->actSignKey());
        if (earlier != nullptr) {
            ASSERT_NE(former, idText(earlier.get()));
            made->list(7)->insert(earlier.release());
        }
        std::vector<std::uint8_t> request(16384);
        unsigned size = static_cast<unsigned>(request.size());
        ASSERT_EQ(0u, owner->Kvo_ChangeDefaultKeys(request.data(), &size, 0));
        request.resize(size);
        const std::string next = idText(made->newSignKey());
        ASSERT_FALSE(next.empty());
        // Valid from now, after the certificate in force. Stored while the container knows no
        // context, as on a day before its start: nothing is put into force.
        const std::unique_ptr<TKvo509> cert = testCa().issue(request, 8);
        ASSERT_NE(nullptr, cert);
        made->setCSP(nullptr);
        ASSERT_EQ(0u, made->addCertificate(cert.get()));
        made->setCSP(owner.get());
        ASSERT_EQ(next, idText(made->newSignKey()));
        ASSERT_EQ(shared ? next : std::string(), idText(made->newEncodeKey()));
        testsupport::TempDir dir;
        const std::string path = (dir.path() / file).string();
        ASSERT_EQ(0u, kstest::saveContainer(*owner, path, "password1"));

        QMainWindow window;
        auto* frame = new TViewPrivatesFrame(&window);
        window.setCentralWidget(frame);
        {
            ModalAnswerer script(
                {answerContainerDialog(path, "password1"), press(QStringLiteral(u"Принять"))});
            ASSERT_EQ(0u, frame->openContainer());
            ASSERT_EQ(2, script.seen()) << script.titles().join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(QStringLiteral(u"Очередные ключи владельца \"Owner Nine\" успешно введены в действие."),
                      script.texts()[1]);
        }
        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(reopened ? "reopened" : "opened");
            TCBaseUserKeysContext* c = frame->context()->container();
            EXPECT_EQ(next, idText(c->actSignKey()));
            EXPECT_EQ(shared ? next : std::string(), idText(c->actEncodeKey()));
            EXPECT_EQ(nullptr, c->newSignKey());
            EXPECT_EQ(nullptr, c->newEncodeKey());
            const std::vector<std::string> kept =
                shared ? std::vector<std::string>{next, next, former} : std::vector<std::string>{next};
            EXPECT_EQ(kept, keyIds(*c)) << "the former signature key is deleted";
            EXPECT_EQ(frame->context()->getSelfCrt(), frame->summaryObject(0));
            if (!reopened) {
                ModalAnswerer script(answerContainerDialog(path, "password1"));
                ASSERT_EQ(0u, frame->openContainer());
                EXPECT_EQ(1, script.seen())
                    << "a second box: " << script.texts().join(QLatin1Char(',')).toStdString();
            }
        }
    }
}

} // namespace
