// The object view windows: the question buttons of each kind, the object's page with its issuers on
// tab pages of their own, long CRLs shown first without their entries, printing and saving, the
// confirmation run with its caption, and object texts that look like markup shown as they stand.
#include <app/objectviews/TCViewKvo509BaseForm.h>
#include <app/objectviews/THTMLViewer.h>
#include <app/objectviews/object_views.h>

#include <components/common/sys_text.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/test_objects.h"
#include "harness/viewer_answers.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QWindow>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

// A u8 literal is an array of char8_t, which does not convert to const char*. The cast passes the
// same bytes on without converting them, so names given to the test CA stay UTF-8 whatever
// character set the plain literals compile to. The result points into the literal and needs no
// freeing.
const char* utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// The CA and the user certificate are made once for the whole suite and shared by its tests, so a
// test must leave both as it found them. A test that needs another certificate, request or CRL
// makes its own.
class ObjectViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ca_ = std::make_unique<kstest::TestCa>(utf8(u8"Тестовий ЦСК"));
        user_ = kstest::issuedCertificate(*ca_, utf8(u8"Тестовий Користувач"));
    }
    static void TearDownTestSuite()
    {
        // The certificate goes before the CA that issued it, the reverse of the order in which
        // they were made.
        user_.reset();
        ca_.reset();
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests use the root and
        // the user certificate without checking them again.
        ASSERT_NE(nullptr, ca_->root);
        ASSERT_NE(nullptr, user_);
    }

    static std::unique_ptr<kstest::TestCa> ca_;
    static std::unique_ptr<TKvo509> user_;
    // Not static: googletest makes a new fixture object for each test, so each test has a scope of
    // its own, which ends with that test.
    const testsupport::ConfigHomeScope config_;
};

std::unique_ptr<kstest::TestCa> ObjectViewTest::ca_;
std::unique_ptr<TKvo509> ObjectViewTest::user_;

// The page as getView gives it, the expected value for what a window shows. For a CRL of 1001
// entries this is the page without the entries; htmlView gives the full one.
QString pageOf(TKvo509Base& object, bool printable)
{
    TCString page;
    object.getView(page, printable);
    return toQString(page);
}

// The shown question buttons, left to right as they stand: caption and modal result.
struct ShownButton
{
    const char* caption;
    int result;
};

TEST_F(ObjectViewTest, ButtonKindsShowTheirButtonsDefaultAndEscape)
{
    struct Case
    {
        // The kind handed to setViewButtons. The number selects the set of buttons, their results,
        // the default button and the one Escape stands for.
        int kind;
        std::vector<ShownButton> buttons; // Button4 to Button1, the shown ones
        const char* byDefault;
        const char* onEscape;
    };
    const std::vector<Case> cases = {
        {0, {{"Выполнить", 1}, {"Прекратить", 2}}, "Выполнить", "Прекратить"},
        {3, {{"Закрыть", 2}}, "Закрыть", "Закрыть"},
        {4, {{"Выполнить", 1}, {"Пропустить", 7}, {"Прекратить", 2}}, "Выполнить", "Прекратить"},
        {5, {{"Выполнить", 1}, {"Пропустить", 7}, {"Все", 12}, {"Прекратить", 2}}, "Выполнить", "Пропустить"},
        {1, {{"Закрыть", 2}}, "Закрыть", "Закрыть"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TKeyViewFormEx form;
        // Kind 4 shows three buttons. If one of them stayed after the switch to kind 3, the count
        // below would be more than the one button expected.
        form.setViewButtons(4); // another kind first: nothing of it may stay
        form.setViewButtons(c.kind);
        ASSERT_TRUE(kstest::showAndWait(&form));
        std::vector<QPushButton*> shown;
        // isVisible() is true for a button only while its window is shown too, so the buttons are
        // collected after showAndWait. Going from Button4 down to Button1 gives the order of the
        // table's rows.
        for (QPushButton* b : {form.Button4, form.Button3, form.Button2, form.Button1}) {
            if (b->isVisible()) {
                shown.push_back(b);
            }
        }
        ASSERT_EQ(c.buttons.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(toQString(c.buttons[i].caption), shown[i]->text());
        }
        // The pointer stays null until the first default button turns up, so a second one fails
        // inside the loop and none at all fails after it.
        QPushButton* byDefault = nullptr;
        for (QPushButton* b : shown) {
            if (b->isDefault()) {
                EXPECT_EQ(nullptr, byDefault) << "one default button";
                byDefault = b;
            }
        }
        ASSERT_NE(nullptr, byDefault);
        EXPECT_EQ(toQString(c.byDefault), byDefault->text());

        // Each shown button closes the window with its result.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // The click before has closed the window, so it is shown again for each button. The
            // same form serves throughout, which keeps the pointers in the list valid.
            form.show();
            shown[i]->click();
            EXPECT_EQ(c.buttons[i].result, form.result()) << c.buttons[i].caption;
            EXPECT_FALSE(form.isVisible());
        }
        // Escape presses the escape button (for kind 5 "Пропустить", not "Прекратить").
        ASSERT_TRUE(kstest::showAndWait(&form));
        // The key event goes straight to the form, so the outcome does not depend on which widget
        // has the focus. sendEvent returns after the event is handled, so the result can be read
        // at once.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &escape);
        int expected = 0;
        for (const ShownButton& b : c.buttons) {
            // Compared as std::string because two equal literals need not share an address. For
            // kind 5 the match is "Пропустить", which makes the expected result 7. A caption
            // missing from the row would leave 0, a result no row of the table has.
            if (std::string(b.caption) == c.onEscape) {
                expected = b.result;
            }
        }
        EXPECT_EQ(expected, form.result());
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(ObjectViewTest, CertificateWithIssuerGetsAPagePerIssuer)
{
    TCViewKvo509BaseForm form;
    form.setViewObject(user_.get());
    ASSERT_TRUE(kstest::showAndWait(&form));
    ASSERT_TRUE(form.pgc1->isVisible());
    ASSERT_EQ(2, form.pgc1->count());
    EXPECT_EQ(form.ts1, form.pgc1->widget(0));
    EXPECT_TRUE(form.ts1->isAncestorOf(form.htmlLite1)) << "the object's own page moves onto the first sheet";

    // The expected caption is put together from the same caption and kind functions the library
    // offers, so only the fixed words, the two spaces and the quotes are spelled out here.
    TCString first;
    first.printf("%s ключа%s владельца  \"Тестовий Користувач\"", getKvoCaption(kcnCertificate, false),
                 user_->getKindDescirption(false).c_str());
    EXPECT_EQ(toQString(first), form.pgc1->tabText(0));
    EXPECT_EQ(toQString("Издатель: \"Тестовий ЦСК\""), form.pgc1->tabText(1));
    // The search starts at the second sheet, so it cannot return htmlLite1, which stands on the
    // first. The issuer's viewer is a separate widget, hence the checks that its background and
    // fixed-width font match those of the main one.
    auto* issuerView = form.pgc1->widget(1)->findChild<THTMLViewer*>();
    ASSERT_NE(nullptr, issuerView);
    EXPECT_EQ(pageOf(*ca_->root, false), toQString(issuerView->page()));
    EXPECT_EQ(form.htmlLite1->palette().color(QPalette::Base), issuerView->palette().color(QPalette::Base));
    EXPECT_EQ(form.htmlLite1->preformattedFont(), issuerView->preformattedFont());

    EXPECT_EQ(user_.get(), form.currentObject());
    form.pgc1->setCurrentIndex(1);
    EXPECT_EQ(ca_->root.get(), form.currentObject()) << "printing and saving take the active sheet's object";

    // Shown again without related objects: the sheets go and the page stands alone.
    form.setViewObject(ca_->root.get());
    EXPECT_FALSE(form.pgc1->isVisible());
    EXPECT_EQ(1, form.pgc1->count());
    EXPECT_TRUE(form.htmlLite1->isVisible());
    EXPECT_EQ(ca_->root.get(), form.currentObject());
    EXPECT_EQ(pageOf(*ca_->root, false), toQString(form.savedPage()));
}

TEST_F(ObjectViewTest, CertifierCaptionForObjectsOtherThanCertificatesAndCrls)
{
    // A request stands for every other class: its issuer page is captioned as a certifier.
    auto req = std::make_unique<TKvo509Req>();
    ASSERT_EQ(
        0, req->generate(kstest::newContext(false).get(), kstest::nameOf(utf8(u8"Заявник")), nullptr, false));
    // The request is freshly generated and has no issuer of its own, so the root is set by hand to
    // give the window something to put on a second sheet.
    req->setIssuerCrt(ca_->root.get());
    TCViewKvo509BaseForm form;
    form.setViewObject(req.get());
    ASSERT_EQ(2, form.pgc1->count());
    EXPECT_EQ(toQString("Удостоверитель: \"Тестовий ЦСК\""), form.pgc1->tabText(1));
}

TEST_F(ObjectViewTest, RevocationRequestShowsTheCertificateItRevokes)
{
    const TKvo509Rev entry(user_.get(), 1, 0, 0);
    // The certificate to show is assigned by value through revokedCert(true) once the request
    // exists. The request therefore holds its own copy, and the check at the end compares with
    // revokedCert(false) and not with user_.
    TKvoRevReq request(&entry);
    *request.revokedCert(true) = *user_;
    TCViewKvo509BaseForm form;
    form.setViewObject(&request);
    ASSERT_EQ(2, form.pgc1->count());
    EXPECT_EQ(toQString("Отзываемый сертификат, владелец-\"Тестовий Користувач\""), form.pgc1->tabText(1));
    form.pgc1->setCurrentIndex(1);
    EXPECT_EQ(request.revokedCert(false), form.currentObject());
}

TEST_F(ObjectViewTest, CrlEntriesShownAtOnceUpToAThousand)
{
    struct Case
    {
        int entries;
        bool entriesAtOnce;
    };
    // The two counts stand on either side of the limit: 1000 entries are shown at once, 1001 only
    // after the action is triggered.
    for (const Case c : {Case{1000, true}, Case{1001, false}}) {
        SCOPED_TRACE(c.entries);
        std::unique_ptr<TKvoCrl> crl = kstest::crlOf(*ca_, c.entries);
        ASSERT_NE(nullptr, crl);
        ASSERT_EQ(c.entries, crl->numRev());
        TCString full;
        crl->htmlView(full, false);
        ASSERT_GT(full.length(), 65536u) << "a page far past any fixed buffer";

        TCViewKvo509BaseForm form;
        form.setViewObject(crl.get());
        ASSERT_EQ(2, form.pgc1->count());
        EXPECT_EQ(toQString("Издатель: \"Тестовий ЦСК\""), form.pgc1->tabText(1));
        // A label from the entries' part of the page. The 1001 case shows it is absent from the
        // short page, so finding it later proves that the entries are there.
        const QString lastSerial = toQString("Серийный №");
        if (c.entriesAtOnce) {
            EXPECT_EQ(toQString(full), toQString(form.savedPage()));
            // This is an action's own visibility, not a widget's, so it can be read although the
            // form is never shown in this test.
            EXPECT_FALSE(form.actViewCRLElements->isVisible());
        } else {
            EXPECT_EQ(pageOf(*crl, false), toQString(form.savedPage()));
            EXPECT_FALSE(form.htmlLite1->toPlainText().contains(lastSerial));
            ASSERT_TRUE(form.actViewCRLElements->isVisible());
            ASSERT_TRUE(form.actViewCRLElements->isEnabled());
            EXPECT_EQ(toQString("Показать список элементов"), form.actViewCRLElements->text());
            // trigger() runs the connected slots before it returns, so the full page is in place
            // on the next line. The action is then disabled, the list being already shown.
            form.actViewCRLElements->trigger();
            EXPECT_EQ(toQString(full), toQString(form.savedPage()));
            EXPECT_FALSE(form.actViewCRLElements->isEnabled());
        }
        // The page is shown whole: the text of the last entry's row stands at its end.
        const QString shown = form.htmlLite1->toPlainText();
        EXPECT_TRUE(shown.contains(lastSerial));
        TCString tail;
        // Entries count from zero: for 1001 entries the last has index 1000. Its serial appearing
        // in the viewer shows that the page was not cut short.
        crl->getSerialAt(tail, c.entries - 1);
        EXPECT_TRUE(shown.contains(toQString(tail))) << tail.c_str();
    }
}

TEST_F(ObjectViewTest, ObjectWithoutRelatedObjectsHasNoPageControl)
{
    TCViewKvo509BaseForm form;
    form.setViewObject(ca_->root.get());
    ASSERT_TRUE(kstest::showAndWait(&form));
    EXPECT_FALSE(form.pgc1->isVisible());
    EXPECT_TRUE(form.htmlLite1->isVisible());
    EXPECT_EQ(pageOf(*ca_->root, false), toQString(form.savedPage()));
}

TEST_F(ObjectViewTest, ConfirmationShowsCaptionAboveThePageAndAnswersItsButton)
{
    bool saved = false;
    QString caption;
    QString label;
    // The answerer has to exist before the dialog opens, since confirmObjectView returns only when
    // the dialog is closed. The lambda fills the locals by reference and they are checked after
    // the call.
    kstest::ModalAnswerer answer([&](QWidget* dialog) {
        auto* form = qobject_cast<TCViewKvo509BaseForm*>(dialog);
        // A failed ASSERT leaves only the lambda, not the test. That is why the test itself checks
        // answered() and the collected values once the dialog is gone.
        ASSERT_NE(nullptr, form);
        caption = form->windowTitle();
        // A hidden label counts as empty text, so the comparison with the expected caption also
        // fails when the label is not shown.
        label = form->lbl1->isVisible() ? form->lbl1->text() : QString();
        EXPECT_TRUE(form->pgc1->isVisible());
        saved = kstest::saveScreenshot(QStringLiteral("object-view"));
        ASSERT_TRUE(form->Button2->isVisible());
        form->Button2->click();
    });
    EXPECT_EQ(1, confirmObjectView(user_.get(), true, "Загрузка"));
    ASSERT_TRUE(answer.answered());
    EXPECT_TRUE(saved);
    TCString expected;
    expected.printf("Загрузка %s, владелец - \"Тестовий Користувач\"", getKvoGI_caption(kcnCertificate));
    EXPECT_EQ(toQString(expected), caption);
    EXPECT_EQ(toQString(expected), label.trimmed());

    // Plain viewing: no label, "Закрыть" alone, which answers Cancel.
    kstest::ModalAnswerer view([&](QWidget* dialog) {
        auto* form = qobject_cast<TCViewKvo509BaseForm*>(dialog);
        ASSERT_NE(nullptr, form);
        EXPECT_FALSE(form->lbl1->isVisible());
        EXPECT_FALSE(form->Button2->isVisible());
        EXPECT_EQ(toQString("Закрыть"), form->Button1->text());
        form->Button1->click();
    });
    EXPECT_EQ(2, objectViewDlg(ca_->root.get(), 3, "Сертификат", "Просмотр"));
    EXPECT_TRUE(view.answered());
}

TEST_F(ObjectViewTest, PrintsTheObjectsPrintablePage)
{
    TCViewKvo509BaseForm form;
    form.setViewObject(user_.get());
    const QString path = kstest::printPath(QStringLiteral("object-view"));
    // A file from an earlier run is removed first, so the text read below can only come from this
    // print.
    QFile::remove(path);
    // With PDF output and a file name set, QPrinter writes to the file and needs no printer. Both
    // have to be set before printing starts.
    form.printer()->setOutputFormat(QPrinter::PdfFormat);
    form.printer()->setOutputFileName(path);
    ASSERT_TRUE(form.printObjectView(user_.get(), false, 0));
    const QString text = kstest::pdfText(path);
    EXPECT_TRUE(text.contains(toQString("Тестовий Користувач"))) << text.toStdString();
    // In Qt a first page of 0 means that no range is set.
    EXPECT_EQ(0, form.printer()->fromPage()) << "no page range is left behind for the next print";

    EXPECT_FALSE(form.printObjectView(nullptr, false, 0));
}

// The saved page is a whole UTF-8 document that declares its encoding (code page 1251 bytes
// without a charset came out garbled in a Linux browser).
TEST_F(ObjectViewTest, SavesTheActiveSheetsPrintablePage)
{
    const testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("issuer.html"));
    TCViewKvo509BaseForm form;
    form.setViewObject(user_.get());
    ASSERT_TRUE(kstest::showAndWait(&form));
    // With the second sheet active, the file must hold the root's page and not that of the user
    // certificate the window was opened for.
    form.pgc1->setCurrentIndex(1);
    QStringList filters;
    kstest::ModalAnswerer pick([&](QWidget* dialog) {
        auto* fd = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(nullptr, fd);
        EXPECT_EQ(QStringLiteral("Html"), fd->defaultSuffix());
        filters = fd->nameFilters();
        kstest::typeFileName(fd, path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own accept() still runs.
        static_cast<QDialog*>(fd)->accept();
    });
    kstest::click(form.Button6);
    ASSERT_TRUE(pick.answered());
    EXPECT_EQ(filters, QStringList{toQString("HTML-файлы(*.html)")}) << "the pattern is shown once";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TCString page;
    // The printable form of the page is expected here, unlike the one on screen, which pageOf(...,
    // false) gives.
    ca_->root->getView(page, true);
    const QString expected =
        QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                       "</head>\r\n") +
        toQString(page) + QStringLiteral("\r\n</html>\r\n");
    // The file is opened without the Text flag, so the line ends arrive unchanged and the
    // comparison covers every byte, CR LF included.
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(expected.toUtf8(), bytes);
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral(u"Информация о сертификате")));
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral(u"Тестовий ЦСК")));
}

// At the window's default size no line of the certificate page breaks inside a word: a narrow
// table cell broke a hex byte ("0" above "4") and labels inside a word ("Идентификат|ор").
TEST_F(ObjectViewTest, CertificatePageKeepsBytesAndWordsWhole)
{
    for (TKvo509* object : {user_.get(), ca_->root.get()}) {
        TCViewKvo509BaseForm form;
        form.setViewObject(object);
        // Line breaks depend on the viewer's width, so the lines are examined only in a shown
        // window whose size is confirmed first.
        ASSERT_TRUE(kstest::showAndWait(&form));
        EXPECT_EQ(QSize(640, 520), form.size()) << "the default size";
        const QStringList broken = kstest::wordsBrokenAcrossLines(form.htmlLite1->document());
        EXPECT_TRUE(broken.isEmpty()) << broken.join(QStringLiteral("  ")).toStdString();
    }
}

TEST_F(ObjectViewTest, MarkupInAnOwnersNameIsShownAsText)
{
    // An owner's name that would be a picture and a link were it read as markup.
    const char* hostile = utf8(u8"<img src=\"p.png\"><a href=\"http://x/\">L</a> & [*]");
    std::unique_ptr<TKvo509> cert = kstest::issuedCertificate(*ca_, hostile);
    ASSERT_NE(nullptr, cert);
    const QString name = toQString(cert->commonName());
    // Confirms that the certificate carries the name unaltered; otherwise the checks below would
    // look for a text that is no longer markup.
    ASSERT_EQ(QString::fromUtf8(hostile), name);

    QString caption;
    QString label;
    QString tab;
    QString shown;
    kstest::ModalAnswerer answer([&](QWidget* dialog) {
        auto* form = qobject_cast<TCViewKvo509BaseForm*>(dialog);
        ASSERT_NE(nullptr, form);
        ASSERT_NE(nullptr, form->windowHandle());
        caption = form->windowHandle()->title(); // as the window system gets it
        label = form->lbl1->text();
        // A QLabel's default format guesses whether a text is rich text, and this name could be
        // taken for it. Plain text rules the guess out.
        EXPECT_EQ(Qt::PlainText, form->lbl1->textFormat());
        tab = form->pgc1->tabText(0);
        shown = form->htmlLite1->toPlainText();
        form->Button1->click();
    });
    EXPECT_EQ(2, confirmObjectView(cert.get(), true, "Загрузка"));
    ASSERT_TRUE(answer.answered());
    EXPECT_TRUE(caption.endsWith(QLatin1Char('"') + name + QLatin1Char('"'))) << caption.toStdString();
    EXPECT_TRUE(label.contains(name));
    // A tab caption reads "&&" as one "&" (not as a shortcut mark).
    EXPECT_TRUE(tab.contains(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    // Had the name been parsed as markup, toPlainText() would have lost the tags, and the full
    // name would not be found.
    EXPECT_TRUE(shown.contains(name)) << "the page shows the name's characters, not a picture and a link";
}

TEST(HtmlViewer, LoadsNothingAndFollowsNoLink)
{
    const testsupport::TempDir dir;
    // A picture and a style sheet that are there to be read, were the viewer to read anything.
    const QString picture = QString::fromStdString(dir.file("probe.png"));
    // The odd size of 9 by 7 marks the picture: an image of that size coming back from the
    // document below would mean that the file was read.
    QImage probe(9, 7, QImage::Format_RGB32);
    probe.fill(Qt::red);
    ASSERT_TRUE(probe.save(picture));
    const QString sheet = QString::fromStdString(dir.file("probe.css"));
    {
        // The inner scope closes the file, which writes out the buffered bytes before the viewer
        // could ask for it.
        QFile css(sheet);
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        css.write("body { color: #ff0000; }");
    }
    const QString other = QString::fromStdString(dir.file("other.html"));
    {
        QFile page(other);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>OTHER PAGE</body></html>");
    }
    const QString fileUrl = QUrl::fromLocalFile(picture).toString();
    // The same picture as a file URL and as a bare path, then an address on this machine over
    // HTTP, so each way of naming a source is tried.
    const std::vector<QString> sources = {fileUrl, picture, QStringLiteral("http://127.0.0.1:9/p.png")};

    THTMLViewer viewer;
    viewer.resize(400, 300);
    QString html = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"") +
                   QUrl::fromLocalFile(sheet).toString() + QStringLiteral("\"></head><body><p>before</p>");
    for (const QString& s : sources) {
        html += QStringLiteral("<img src=\"") + s + QStringLiteral("\">");
    }
    html += QStringLiteral("<p><a href=\"") + QUrl::fromLocalFile(other).toString() +
            QStringLiteral("\">LINK</a></p><p>after</p></body></html>");
    viewer.loadPage(toSysText(html));
    ASSERT_TRUE(kstest::showAndWait(&viewer));
    viewer.document()->size(); // laid out, pictures asked for

    for (const QString& s : sources) {
        const QVariant got = viewer.document()->resource(QTextDocument::ImageResource, QUrl(s));
        // Only the size is compared, so an empty result and a substitute picture both pass, while
        // the probe itself does not.
        EXPECT_NE(QSize(9, 7), got.value<QImage>().size()) << s.toStdString();
    }
    const QVariant css =
        viewer.document()->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(sheet));
    EXPECT_FALSE(css.toString().contains(QStringLiteral("ff0000")));

    // A click on the link reaches it and follows nothing.
    int clicked = 0;
    QObject::connect(&viewer, &QTextBrowser::anchorClicked, &viewer, [&] { ++clicked; });
    const QString before = viewer.toPlainText();
    QTextCursor link = viewer.document()->find(QStringLiteral("LINK"));
    ASSERT_FALSE(link.isNull());
    // setPosition drops the selection and puts the cursor between "I" and "N", so the click lands
    // inside the link and not on its edge. cursorRect() is in viewport coordinates, hence the
    // click on the viewport.
    link.setPosition(link.selectionStart() + 2);
    kstest::click(viewer.viewport(), viewer.cursorRect(link).center());
    EXPECT_EQ(1, clicked);
    EXPECT_TRUE(viewer.source().isEmpty());
    EXPECT_EQ(before, viewer.toPlainText());
    // Navigation is also tried directly, without a click, so that the result does not rest on link
    // handling alone.
    viewer.setSource(QUrl::fromLocalFile(other));
    EXPECT_EQ(before, viewer.toPlainText()) << "no other page replaces the one shown";
}

TEST(HtmlViewer, ShowsLongPagesWhole)
{
    // Pages around the old fixed buffer sizes and far past them keep their last line.
    for (const int size : {16383, 16384, 16385, 32767, 32768, 32769, 200000}) {
        SCOPED_TRACE(size);
        TCString page("<html><body><pre>");
        while (page.length() + 64 < static_cast<unsigned>(size)) {
            page += "0123456789abcdef0123456789abcdef0123456789abcdef\n";
        }
        page += "THE END</pre></body></html>";
        THTMLViewer viewer;
        viewer.loadPage(page);
        EXPECT_TRUE(viewer.toPlainText().endsWith(QStringLiteral("THE END")));
        // The viewer also keeps the source it was given, tags included, so its length must equal
        // that of the page loaded.
        EXPECT_EQ(page.length(), viewer.page().length());
    }
}

} // namespace
