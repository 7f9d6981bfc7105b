// The certificate chain view: the list and signer tree of a chain, the pictures by a certificate's
// flags, the actions of both modes and the tool bar without doubled separators, "Продолжить" that
// closes only over a chain that checks, "Проверить", the pages saved in the order shown, chains
// read from and written to files, and the root approval of the registration-service client.
#include <app/dialogs/modal_results.h>
#include <app/objectviews/TChainViewForm.h>
#include <app/objectviews/THTMLViewer.h>
#include <app/objectviews/chain_view.h>

#include <components/common/sys_text.h>
#include <components/lists/TCAdvancedListView.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/test_objects.h"
#include "harness/viewer_answers.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QWindow>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// In C++20 a u8 literal has the type char8_t, which does not convert to const char*. The cast only
// views the same UTF-8 bytes, so the result lives as long as the argument, here a literal.
const char* utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// Fixture with one test CA and two certificates issued by it, made once for the suite and shared
// by its tests. Each test has its own configuration home and its own message recorder, so box
// counts start from zero. The tests put copies into their chains and leave the shared certificates
// as they are.
class ChainViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The CA comes first, because both certificates are issued from it.
        ca_ = std::make_unique<kstest::TestCa>(utf8(u8"Тестовий ЦСК"));
        first_ = kstest::issuedCertificate(*ca_, utf8(u8"Тестовий Користувач"));
        second_ = kstest::issuedCertificate(*ca_, utf8(u8"Другий Користувач"));
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order, and explicitly, so these objects do not wait for the
        // destruction of statics at program exit.
        second_.reset();
        first_.reset();
        ca_.reset();
    }
    void SetUp() override
    {
        // Checked here and not where they are made: a fatal failure in SetUp keeps the test body
        // from running, so the tests can use the three pointers without looking again.
        ASSERT_NE(nullptr, ca_->root);
        ASSERT_NE(nullptr, first_);
        ASSERT_NE(nullptr, second_);
    }

    // A chain of copies of the certificates, in that order.
    static void fill(TCXCertsChain& chain, std::initializer_list<TKvo509*> certificates)
    {
        for (TKvo509* c : certificates) {
            chain.addCert(c, true);
        }
    }

    static std::unique_ptr<kstest::TestCa> ca_;
    static std::unique_ptr<TKvo509> first_;
    static std::unique_ptr<TKvo509> second_;
    // Declared before the recorder, so the configuration home is set up first and taken down last.
    const testsupport::ConfigHomeScope config_;
    kstest::MessageHookRecorder messages_;
};

std::unique_ptr<kstest::TestCa> ChainViewTest::ca_;
std::unique_ptr<TKvo509> ChainViewTest::first_;
std::unique_ptr<TKvo509> ChainViewTest::second_;

QString quoted(const char* text)
{
    return QLatin1Char('"') + toQString(text) + QLatin1Char('"');
}

// Takes the expected page from the certificate itself, so the tests compare the viewer with the
// same source and contain no fixed HTML.
std::string pageOf(TKvo509& c)
{
    TCString page;
    c.getView(page, false);
    return page.c_str();
}

// The captions of the tree from its first node down, one node per level.
std::vector<QString> treePath(const QTreeWidget& tree)
{
    std::vector<QString> path;
    for (QTreeWidgetItem* item = tree.topLevelItem(0); item != nullptr;
         item = item->childCount() > 0 ? item->child(0) : nullptr) {
        // The walk follows only the first child, so a second branch would be missing from the
        // returned path without notice. This expectation reports it.
        EXPECT_LE(item->childCount(), 1);
        // A node with children must be open, otherwise the signers below it would be in the tree
        // but out of the user's sight.
        EXPECT_TRUE(item->isExpanded() || item->childCount() == 0);
        path.push_back(item->text(0));
    }
    return path;
}

// The tool bar's shown buttons in order; separators as "-".
QStringList shownToolButtons(const QToolBar& bar)
{
    QStringList shown;
    for (QAction* a : bar.actions()) {
        // Hidden actions are skipped together with hidden separators, so two neighbouring "-" in
        // the result mean a doubled separator on screen.
        if (a->isVisible()) {
            shown << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        }
    }
    return shown;
}

TEST(ChainView, PictureFollowsTheFirstMatchingFlag)
{
    struct Case
    {
        unsigned flags;
        int icon;
    };
    // The first four rows mix the deciding flag with weaker ones, which fixes the order 0x400,
    // 0x1, 0x2000, 0x20000, 0x10000. So 0x2000 | 0x20000 | 0x10000 gives 11 and not the 9 of
    // 0x20000. A flag outside this list, such as 0x80000, gives the same 12 as no flag.
    const Case cases[] = {
        {0x400 | 0x1 | 0x20000, 13},
        {0x1 | 0x2000 | 0x20000, 14},
        {0x2000 | 0x20000 | 0x10000, 11},
        {0x20000 | 0x10000, 9},
        {0x10000, 8},
        {0, 12},
        {0x80000, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.icon, TChainViewForm::certificateIcon(c.flags)) << std::hex << c.flags;
    }
}

TEST_F(ChainViewTest, OneSelfSignedCertificateShowsOneRowAndOneNode)
{
    // The form receives a pointer to the chain, so the chain is declared first here and in the
    // other tests and outlives the form.
    TCXCertsChain chain;
    fill(chain, {ca_->root.get()});
    TChainViewForm form(&chain);
    ASSERT_EQ(1, form.lv1->topLevelItemCount());
    EXPECT_EQ(toQString("Тестовий ЦСК"), form.lv1->topLevelItem(0)->text(0));
    // The signer of a self-signed certificate is the certificate itself. The tree has to stop
    // there and not add the same node again.
    EXPECT_EQ(std::vector<QString>{toQString("Тестовий ЦСК")}, treePath(*form.tv1));
    EXPECT_EQ(toQString("Цепочка сертификатов ключей владельца ") + quoted("Тестовий ЦСК"),
              form.windowTitle());
    // Compared by address with the chain's own copy, and without any click before it: the form
    // selects the first row when it is built.
    EXPECT_EQ(chain.at(0), form.selectedCertificate());
    // The page of the row selected at the start already counts as shown, so there is one saved
    // page before the user does anything.
    ASSERT_EQ(1u, form.savedPages().size());
    EXPECT_EQ(pageOf(*ca_->root), form.savedPages()[0].c_str());
    EXPECT_EQ(toQString(form.savedPages()[0]), toQString(form.htmlvwrLite1->page()));
}

TEST_F(ChainViewTest, SignerTreeRunsFromTheSelectedCertificateToTheRoot)
{
    TCXCertsChain chain;
    // The root stands between the two owners. For the third certificate the signer is therefore
    // not the next row and has to be found by the signature relation, not by position.
    fill(chain, {first_.get(), ca_->root.get(), second_.get()});
    TChainViewForm form(&chain);
    ASSERT_EQ(3, form.lv1->topLevelItemCount());
    const std::vector<QString> fromFirst = {toQString("Тестовий Користувач"), toQString("Тестовий ЦСК")};
    EXPECT_EQ(fromFirst, treePath(*form.tv1));

    // A change of the current row rebuilds the signer tree and changes the page, as the next
    // checks show.
    form.lv1->setCurrentItem(form.lv1->topLevelItem(2));
    const std::vector<QString> fromSecond = {toQString("Другий Користувач"), toQString("Тестовий ЦСК")};
    EXPECT_EQ(fromSecond, treePath(*form.tv1));
    EXPECT_EQ(pageOf(*second_), form.htmlvwrLite1->page().c_str());

    // A node of the tree shows its certificate.
    form.tv1->setCurrentItem(form.tv1->topLevelItem(0)->child(0));
    EXPECT_EQ(pageOf(*ca_->root), form.htmlvwrLite1->page().c_str());
}

TEST_F(ChainViewTest, ActionsFollowTheChainAndTheSelection)
{
    TCXCertsChain empty;
    TChainViewForm none(&empty);
    // Browsing mode, where a chain can be built up from nothing. With no certificate, adding and
    // loading are the actions left to start from.
    none.setConfirming(false);
    EXPECT_EQ(0, none.lv1->topLevelItemCount());
    EXPECT_FALSE(none.actOk->isEnabled());
    EXPECT_FALSE(none.actSave->isEnabled());
    EXPECT_TRUE(none.actAdd->isEnabled());
    EXPECT_TRUE(none.actLoad->isEnabled());
    for (QAction* a : {none.actSaveCrt, none.actPrint, none.actSaveHTML, none.actVerify}) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }

    TCXCertsChain chain;
    fill(chain, {first_.get(), ca_->root.get()});
    // Left in the mode the form is built with. Its chain already holds certificates, so adding is
    // off while continuing is on.
    TChainViewForm form(&chain);
    EXPECT_TRUE(form.actOk->isEnabled());
    EXPECT_FALSE(form.actAdd->isEnabled());
    EXPECT_TRUE(form.actVerify->isEnabled());
    // Takes the selection away but leaves the chain. Actions that need one certificate go off, and
    // actOk stays on because it depends on the chain.
    form.lv1->clearSelection();
    EXPECT_EQ(nullptr, form.selectedCertificate());
    for (QAction* a : {form.actSaveCrt, form.actPrint, form.actSaveHTML, form.actVerify}) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }
    EXPECT_TRUE(form.actOk->isEnabled());
}

TEST_F(ChainViewTest, ModesShowTheirActionsWithoutDoubledSeparators)
{
    TCXCertsChain chain;
    fill(chain, {ca_->root.get()});
    TChainViewForm form(&chain);
    ASSERT_TRUE(kstest::showAndWait(&form));
    // Load, save and save certificate are hidden in this mode. The separators on both sides of
    // that group would then stand side by side, so one of them is hidden too: two remain here
    // against three when browsing.
    const QStringList confirming = {QStringLiteral("actOk"), QStringLiteral("actCancel"),
                                    QStringLiteral("-"),     QStringLiteral("actPrint"),
                                    QStringLiteral("-"),     QStringLiteral("actVerify")};
    EXPECT_EQ(confirming, shownToolButtons(*form.tlb1));
    EXPECT_EQ(toQString("Отменть"), form.actCancel->text());

    form.setConfirming(false);
    const QStringList browsing = {
        QStringLiteral("actCancel"), QStringLiteral("-"),          QStringLiteral("actLoad"),
        QStringLiteral("actSave"),   QStringLiteral("actSaveCrt"), QStringLiteral("-"),
        QStringLiteral("actPrint"),  QStringLiteral("-"),          QStringLiteral("actVerify")};
    EXPECT_EQ(browsing, shownToolButtons(*form.tlb1)) << "the separator dropped for the other mode is back";
    EXPECT_EQ(toQString("Закрыть"), form.actCancel->text());
    EXPECT_FALSE(form.actOk->isVisible());
    EXPECT_TRUE(form.actAdd->isVisible());

    // Switching back must give the first list again, so each change of mode works out the
    // separators afresh and does not add to the last result.
    form.setConfirming(true);
    EXPECT_EQ(confirming, shownToolButtons(*form.tlb1));
}

TEST_F(ChainViewTest, ContinueClosesOnlyOverAChainThatChecks)
{
    // The owner's certificate without its CA: the chain is broken.
    TCXCertsChain broken;
    // The signer is not in the chain, so the check cannot get past this certificate.
    fill(broken, {first_.get()});
    TChainViewForm form(&broken);
    ASSERT_TRUE(kstest::showAndWait(&form));
    // trigger runs the handler before it returns, so the window state and the message can be read
    // on the following lines.
    form.actOk->trigger();
    EXPECT_TRUE(form.isVisible()) << "the window stays open";
    EXPECT_NE(mrOk, form.result());
    ASSERT_EQ(1u, messages_.messages().size());
    EXPECT_TRUE(messages_.messages()[0].isError);
    // Only the fixed part of the sentence is compared. The position of the failing certificate
    // comes before it and the reason after it.
    EXPECT_NE(std::string::npos, messages_.messages()[0].text.find("-того сертификата цепочки !\n"))
        << messages_.messages()[0].text;

    TCXCertsChain whole;
    fill(whole, {first_.get(), ca_->root.get()});
    // A second form over a complete chain. The recorder is shared by both, so a count that stays
    // at 1 means that this form reported nothing.
    TChainViewForm good(&whole);
    ASSERT_TRUE(kstest::showAndWait(&good));
    good.actOk->trigger();
    EXPECT_FALSE(good.isVisible());
    EXPECT_EQ(mrOk, good.result());
    EXPECT_EQ(1u, messages_.messages().size()) << "no box for a chain that checks";
}

TEST_F(ChainViewTest, DialogAnswersContinueAndKeepsABrokenChainOpen)
{
    TCXCertsChain whole;
    fill(whole, {first_.get(), ca_->root.get()});
    bool saved = false;
    // Has to exist before chainViewDlg is called: that call returns only after the dialog has
    // closed, so the answer must come from inside its event loop.
    kstest::ModalAnswerer cont([&](QWidget* dialog) {
        auto* form = qobject_cast<TChainViewForm*>(dialog);
        ASSERT_NE(nullptr, form);
        // Taken before actOk, which closes the window. The result goes into a variable of the test
        // and is checked after the dialog has returned.
        saved = kstest::saveScreenshot(QStringLiteral("chain-view"));
        form->actOk->trigger();
    });
    EXPECT_TRUE(chainViewDlg(whole, true));
    EXPECT_TRUE(cont.answered());
    EXPECT_TRUE(saved);

    TCXCertsChain broken;
    fill(broken, {second_.get()});
    bool stayed = false;
    kstest::ModalAnswerer refuse([&](QWidget* dialog) {
        auto* form = qobject_cast<TChainViewForm*>(dialog);
        ASSERT_NE(nullptr, form);
        form->actOk->trigger();
        // Read while the dialog is still running, because the form cannot be reached from the test
        // once chainViewDlg has returned.
        stayed = form->isVisible();
        // Continuing was refused, so the dialog is still open. Cancelling ends its loop and gives
        // the false result expected below.
        form->actCancel->trigger();
    });
    EXPECT_FALSE(chainViewDlg(broken, true));
    EXPECT_TRUE(refuse.answered());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(1u, messages_.messages().size());
}

TEST_F(ChainViewTest, VerifyReportsTheSelectedCertificatesChain)
{
    TCXCertsChain chain;
    fill(chain, {first_.get(), ca_->root.get(), second_.get()});
    TChainViewForm form(&chain);
    // The first row is selected from the start, so its chain is the one checked. The other owner's
    // certificate in the list has no effect on the result.
    form.actVerify->trigger();
    ASSERT_EQ(1u, messages_.messages().size());
    EXPECT_FALSE(messages_.messages()[0].isError);
    EXPECT_EQ("Цепочка сертификатов ключей владельца \"Тестовий Користувач\" проверена успешно.",
              messages_.messages()[0].text);

    TCXCertsChain broken;
    fill(broken, {second_.get()});
    TChainViewForm lone(&broken);
    lone.actVerify->trigger();
    ASSERT_EQ(2u, messages_.messages().size());
    EXPECT_TRUE(messages_.messages()[1].isError);
    // A result of 0 means that the message begins with this text. What follows the line break, the
    // reason, is left open.
    EXPECT_EQ(0u, messages_.messages()[1].text.find("Проверка цепочки сертификата ключей владельца \"Другий "
                                                    "Користувач\"!\n "))
        << messages_.messages()[1].text;
}

// Saved HTML is one whole document in UTF-8 that declares its encoding: code page 1251 bytes
// without a declared charset came out garbled in a Linux browser.
TEST_F(ChainViewTest, SavedHtmlHoldsThePagesInTheOrderShown)
{
    const testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("chain.html"));
    TCXCertsChain chain;
    // The order in the chain is root, first, second. The selections below show the second
    // certificate before the first, so the saved order can be told from the order of the list.
    fill(chain, {ca_->root.get(), first_.get(), second_.get()});
    TChainViewForm form(&chain);
    form.resize(800, 600);
    ASSERT_TRUE(kstest::showAndWait(&form));
    form.lv1->setCurrentItem(form.lv1->topLevelItem(2));
    form.lv1->setCurrentItem(form.lv1->topLevelItem(1));
    QStringList filters;
    kstest::ModalAnswerer pick([&](QWidget* dialog) {
        auto* fd = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(nullptr, fd);
        filters = fd->nameFilters();
        kstest::typeFileName(fd, path);
        // accept is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base still runs the file dialog's own handling of the typed name.
        static_cast<QDialog*>(fd)->accept();
    });
    // "Просмотр" on the menu bar, then "Сохранить в HTML" in it.
    QMenu* viewMenu = nullptr;
    // The menu is recognised by the action it contains and not by its caption. The click lands in
    // the middle of its title on the menu bar.
    for (QAction* a : form.mm1->actions()) {
        if (a->menu() != nullptr && a->menu()->actions().contains(form.actSaveHTML)) {
            viewMenu = a->menu();
            kstest::click(form.mm1, form.mm1->actionGeometry(a).center());
        }
    }
    ASSERT_NE(nullptr, viewMenu);
    // A popup opens asynchronously. A click sent before it is exposed could miss the entry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewMenu));
    kstest::click(viewMenu, viewMenu->actionGeometry(form.actSaveHTML).center());
    ASSERT_TRUE(pick.answered());
    EXPECT_EQ(filters, QStringList{toQString("HTML-файлы(*.html)")}) << "the pattern is shown once";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString utf8Page = QString::fromUtf8(QByteArrayLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
                                                                 "<meta charset=\"utf-8\">\r\n</head>\r\n"));
    // The pages come in the order they were viewed, root, second, first, each followed by a line
    // end, and one closing tag ends the document.
    const QString expected = utf8Page + toQString(pageOf(*ca_->root).c_str()) + QStringLiteral("\r\n") +
                             toQString(pageOf(*second_).c_str()) + QStringLiteral("\r\n") +
                             toQString(pageOf(*first_).c_str()) + QStringLiteral("\r\n</html>\r\n");
    const QByteArray bytes = file.readAll();
    // Compared as bytes, so line ends and encoding have to agree as well as the characters.
    EXPECT_EQ(expected.toUtf8(), bytes);
    // The expected text went through the same conversion as the saved one. Finding the Cyrillic
    // name written out here shows that the conversion itself is right.
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral(u"Другий Користувач")));
}

TEST_F(ChainViewTest, BrowsingLoadsAChainAndRefusesAFileThatHoldsNone)
{
    const testsupport::TempDir dir;
    TCXCertsChain written;
    fill(written, {first_.get(), ca_->root.get()});
    const std::string bundle = dir.file("chain.p7b");
    ASSERT_TRUE(written.writeP7(TCString(bundle.c_str()), false));
    const std::string noise = dir.file("noise.p7b");
    {
        std::ofstream out(noise, std::ios::binary);
        // First 700 letters "Z", then a PEM header whose body consists of "@" signs, which are not
        // in the Base64 alphabet. The file therefore fails both as binary data and as PEM text.
        out << std::string(700, '\x5a') << "-----BEGIN PKCS7-----\n@@@\n";
    }

    TCXCertsChain chain;
    TChainViewForm form(&chain);
    form.setConfirming(false);
    // Answers one file dialog per call with the given name. The answerer is local to the lambda,
    // so each load has a fresh one and its answered state belongs to that call alone.
    auto load = [&](const std::string& file) {
        kstest::ModalAnswerer pick([&](QWidget* dialog) {
            auto* fd = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(nullptr, fd);
            EXPECT_EQ(toQString("Загрузка цепочки сертификатов"), fd->windowTitle());
            kstest::typeFileName(fd, QString::fromStdString(file));
            static_cast<QDialog*>(fd)->accept();
        });
        // Returns only when the dialog has been accepted and the file handled, so callers can look
        // at the list straight away.
        form.actLoad->trigger();
        EXPECT_TRUE(pick.answered());
    };

    load(bundle);
    ASSERT_EQ(2, form.lv1->topLevelItemCount());
    EXPECT_EQ(toQString("Тестовий Користувач"), form.lv1->topLevelItem(0)->text(0));
    EXPECT_TRUE(form.actSave->isEnabled());
    EXPECT_TRUE(messages_.messages().empty());

    // Loaded over a chain that is already shown: the failed read must not have emptied or partly
    // replaced it.
    load(noise);
    ASSERT_EQ(1u, messages_.messages().size());
    EXPECT_EQ("Ошибка чтения цепочки из файла \"" + noise + "\"!", messages_.messages()[0].text);
    EXPECT_EQ(2, chain.getCount()) << "the chain shown stays";
    ASSERT_EQ(2, form.lv1->topLevelItemCount());
    // Selecting a row after the failure shows that the form still refers to living certificates
    // and not just to rows left over in the list.
    form.lv1->setCurrentItem(form.lv1->topLevelItem(1));
    EXPECT_EQ(pageOf(*ca_->root), form.htmlvwrLite1->page().c_str());
}

// The browsing commands as a user gives them: Insert adds the chain from its first certificate,
// Ctrl+S saves it, and the tool bar saves and prints the certificate of the row clicked.
TEST_F(ChainViewTest, BrowsingAddsSavesAndPrintsThroughKeysAndTheToolBar)
{
    const testsupport::TempDir dir;
    const std::string crt = dir.file("first.crt");
    ASSERT_TRUE(first_->write(TCString(crt.c_str()), false));
    TCXCertsChain chain;
    TChainViewForm form(&chain);
    form.setConfirming(false);
    form.resize(800, 600);
    ASSERT_TRUE(kstest::showAndWait(&form));
    // Qt delivers shortcuts only within the active window, so the form is made active before
    // Insert is pressed.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.actAdd->isEnabled());
    {
        kstest::ModalAnswerer script(kstest::chooseFile(crt));
        QTest::keyClick(&form, Qt::Key_Insert);
        // The number of dialogs is not fixed, as adding may ask for more certificates after the
        // first. Only the first title is compared, and the row count below is a lower bound for
        // the same reason.
        ASSERT_GE(script.seen(), 1);
        EXPECT_EQ(toQString("Загрузка первого сертификата цепочки"), script.titles()[0]);
    }
    ASSERT_GE(form.lv1->topLevelItemCount(), 1);
    EXPECT_EQ(toQString("Тестовий Користувач"), form.lv1->topLevelItem(0)->text(0));
    EXPECT_FALSE(form.actAdd->isEnabled()) << "only an empty chain is built";

    const std::string p7b = dir.file("saved.p7b");
    {
        kstest::ModalAnswerer script(kstest::chooseFile(p7b));
        // The file dialogs of the previous step took the activation away, so it is given back
        // before Ctrl+S.
        QApplication::setActiveWindow(&form);
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(1, script.seen());
        EXPECT_EQ(toQString("Сохранение цепочки сертификатов"), script.titles()[0]);
    }
    // Read back into a separate chain, so the count comes from the file and not from the chain in
    // the form.
    TCXCertsChain back;
    ASSERT_TRUE(back.readP7(TCString(p7b.c_str())));
    EXPECT_EQ(chain.getCount(), back.getCount());

    // visualItemRect gives coordinates within the viewport, so the click goes to the viewport and
    // not to the list widget, which also has a header and a frame.
    kstest::click(form.lv1->viewport(), form.lv1->visualItemRect(form.lv1->topLevelItem(0)).center());
    ASSERT_TRUE(form.actSaveCrt->isEnabled());
    const std::string saved = dir.file("saved.crt");
    {
        kstest::ModalAnswerer script(kstest::chooseFile(saved));
        kstest::click(form.tlb1->widgetForAction(form.actSaveCrt));
        EXPECT_GE(script.seen(), 1);
    }
    TKvo509 savedCert;
    ASSERT_TRUE(savedCert.read(TCString(saved.c_str())));
    EXPECT_EQ(std::string(first_->commonName().c_str()), savedCert.commonName().c_str());

    const QString pdf = kstest::printPath(QStringLiteral("chain-browsing"));
    // An output left by an earlier run would satisfy the text check even if this run printed
    // nothing.
    QFile::remove(pdf);
    // The form's own printer is pointed at a PDF file beforehand, so accepting the print dialog
    // unchanged prints there and needs no device.
    form.printer()->setOutputFormat(QPrinter::PdfFormat);
    form.printer()->setOutputFileName(pdf);
    {
        kstest::ModalAnswerer script([](QWidget* d) { static_cast<QDialog*>(d)->accept(); });
        kstest::click(form.tlb1->widgetForAction(form.actPrint));
        EXPECT_EQ(1, script.seen());
    }
    EXPECT_TRUE(kstest::pdfText(pdf).contains(toQString("Тестовий Користувач")));
}

TEST_F(ChainViewTest, RootApprovalTakesARootThatChecksOnly)
{
    // The form is expected to show the root alone in one row. A self-signed root is a complete
    // chain by itself, so continuing closes the dialog and approves it.
    kstest::ModalAnswerer accept([](QWidget* dialog) {
        auto* form = qobject_cast<TChainViewForm*>(dialog);
        ASSERT_NE(nullptr, form);
        EXPECT_EQ(1, form->lv1->topLevelItemCount());
        form->actOk->trigger();
    });
    EXPECT_TRUE(approveRootInChainView(*ca_->root));
    EXPECT_TRUE(accept.answered());

    // Closes the dialog without continuing: the certificate is the same as before, so the false
    // result comes from the user's answer and not from a check.
    kstest::ModalAnswerer decline([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    EXPECT_FALSE(approveRootInChainView(*ca_->root));
    EXPECT_TRUE(decline.answered());

    // A certificate handed out as a root that is none: continuing is refused.
    kstest::ModalAnswerer insist([](QWidget* dialog) {
        auto* form = qobject_cast<TChainViewForm*>(dialog);
        ASSERT_NE(nullptr, form);
        form->actOk->trigger();
    });
    // An issued certificate alone is a chain without its signer, so continuing meets the same
    // refusal as any broken chain. The single message counted at the end belongs to this step, the
    // two before it having shown none.
    EXPECT_FALSE(approveRootInChainView(*first_));
    EXPECT_TRUE(insist.answered());
    EXPECT_EQ(1u, messages_.messages().size());
}

TEST_F(ChainViewTest, MarkupInAnOwnersNameIsShownAsText)
{
    // The name carries an image tag, a link and "[*]", which Qt reads in a window title as the
    // place of the "modified" mark. Each must reach the user as plain characters.
    const char* hostile = utf8(u8"<img src=\"p.png\"><a href=\"http://x/\">L</a> [*]");
    std::unique_ptr<TKvo509> cert = kstest::issuedCertificate(*ca_, hostile);
    ASSERT_NE(nullptr, cert);
    TCXCertsChain chain;
    fill(chain, {cert.get(), ca_->root.get()});
    TChainViewForm form(&chain);
    ASSERT_TRUE(kstest::showAndWait(&form));
    const QString name = QString::fromUtf8(hostile);
    EXPECT_EQ(name, form.lv1->topLevelItem(0)->text(0));
    EXPECT_EQ(name, form.tv1->topLevelItem(0)->text(0));
    // The window handle exists only after the native window has been created, which is why the
    // form is shown first.
    ASSERT_NE(nullptr, form.windowHandle());
    // Qt resolves "[*]" when it passes the title to the window system, so windowTitle() would not
    // show the loss. A literal "[*]" survives only if it is given to Qt doubled.
    EXPECT_EQ(toQString("Цепочка сертификатов ключей владельца ") + QLatin1Char('"') + name +
                  QLatin1Char('"'),
              form.windowHandle()->title())
        << "the title as the window system gets it";
    // If the name were taken as markup, the tags would be missing from the plain text and the
    // search for the full name would fail.
    EXPECT_TRUE(form.htmlvwrLite1->toPlainText().contains(name));
}

} // namespace
