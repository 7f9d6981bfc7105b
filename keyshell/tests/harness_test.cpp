// The test helpers themselves: blank screens are told from drawn ones, a PDF printed with Qt's
// printer is read back by an independent tool, the answerer takes the dialogs in turn and shares
// them with the answerers alive beside it, and a dialog nobody answers does not hang a test.
#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

TEST(Harness, BlankImagesAreToldFromDrawnOnes)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    EXPECT_TRUE(kstest::isBlank(image));
    image.setPixel(7, 7, qRgb(1, 0, 0));
    EXPECT_FALSE(kstest::isBlank(image));
    EXPECT_TRUE(kstest::isBlank(QImage()));
}

TEST(Harness, ScreenshotsCountOnlyWhatWindowsDraw)
{
    // Two windows of one colour with screen between them: the screen between reads as the fill,
    // and nothing drawn makes no screenshot.
    auto solid = [](QRect at) {
        auto w = std::make_unique<QWidget>();
        QPalette p = w->palette();
        p.setColor(QPalette::Window, Qt::red);
        w->setPalette(p);
        w->setAutoFillBackground(true);
        w->setGeometry(at);
        return w;
    };
    auto left = solid(QRect(10, 10, 60, 60));
    auto right = solid(QRect(200, 150, 60, 60));
    ASSERT_TRUE(kstest::showAndWait(left.get()));
    ASSERT_TRUE(kstest::showAndWait(right.get()));
    const QImage screen = kstest::grabScreen();
    const QPoint origin = left->frameGeometry().topLeft();
    EXPECT_EQ(kstest::kScreenFill, screen.pixel(QPoint(120, 100) - origin));
    EXPECT_EQ(QColor(Qt::red).rgb(), screen.pixel(QPoint(40, 40) - origin));
    EXPECT_FALSE(kstest::saveScreenshot(QStringLiteral("harness-solid")));

    auto* text = new QLabel(QStringLiteral("drawn"), right.get());
    text->show();
    QApplication::processEvents();
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("harness-drawn")));
}

TEST(Harness, PrintedPdfReadsBackThroughPdftotext)
{
    const QString path = kstest::printPath(QStringLiteral("harness-check"));
    QFile::remove(path);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QTextDocument doc;
    doc.setPlainText(QStringLiteral(u"Проверка печати"));
    doc.print(&printer);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/prints/harness-check.pdf")));
    EXPECT_TRUE(kstest::pdfText(path).contains(QStringLiteral(u"Проверка печати")));
}

// A tool the tests run that is missing fails the test and names the package to install; the test
// of the window system's captions skipped itself silently when xwininfo was missing.
TEST(Harness, AMissingToolFailsTheTestNamingItsPackage)
{
    EXPECT_NONFATAL_FAILURE(
        EXPECT_TRUE(kstest::requiredTool(QStringLiteral("kvo-no-such-tool"), "kvo-tools").isEmpty()),
        "kvo-no-such-tool is missing: install the Debian package kvo-tools");
    EXPECT_FALSE(kstest::requiredTool(QStringLiteral("sh"), "dash").isEmpty());
}

TEST(Harness, DialogLeftOpenByTheStepIsClosed)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Left open"));
    kstest::ModalAnswerer answer([](QWidget*) {});
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.title(), QStringLiteral("Left open"));
}

// A dialog whose button opens a message box (the events waiting handled first): the box is the
// next step's, and the dialog under it comes up again for the step after; a dialog beyond the
// steps is closed and counted.
TEST(Harness, StepsAnswerTheDialogsInTurn)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Form"));
    auto* ask = new QPushButton(QStringLiteral("Ask"), &dialog);
    QObject::connect(ask, &QPushButton::clicked, &dialog, [&dialog] {
        QApplication::processEvents();
        QMessageBox::warning(&dialog, QStringLiteral("Sure?"), QStringLiteral("Really?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    });
    kstest::ModalAnswerer script({[ask](QWidget*) { kstest::ModalAnswerer::later(ask); },
                                  [](QWidget* box) { kstest::ModalAnswerer::press(box, QMessageBox::Yes); },
                                  [](QWidget* d) { static_cast<QDialog*>(d)->accept(); }});
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(script.titles(),
              QStringList({QStringLiteral("Form"), QStringLiteral("Sure?"), QStringLiteral("Form")}));
    EXPECT_EQ(script.texts()[1], QStringLiteral("Really?"));

    QDialog beyond;
    beyond.setWindowTitle(QStringLiteral("Beyond"));
    EXPECT_EQ(beyond.exec(), QDialog::Rejected);
    EXPECT_EQ(4, script.seen());
}

// Answerers alive at once: the first dialog is the earlier one's, the next the later one's; one made
// in a step answers the dialog its step opens, and the dialog of that step stays in its hands.
TEST(Harness, AnswerersAliveAtOnceShareTheDialogs)
{
    QStringList order;
    kstest::ModalAnswerer first([&](QWidget* d) {
        order << QStringLiteral("first:") + d->windowTitle();
        kstest::ModalAnswerer inner(
            [&](QWidget* box) { order << QStringLiteral("inner:") + box->windowTitle(); });
        QMessageBox::information(d, QStringLiteral("Nested"), QStringLiteral("In a step"));
        EXPECT_TRUE(d->isVisible());
        static_cast<QDialog*>(d)->accept();
    });
    kstest::ModalAnswerer second([&](QWidget* d) { order << QStringLiteral("second:") + d->windowTitle(); });
    QDialog one;
    one.setWindowTitle(QStringLiteral("One"));
    EXPECT_EQ(one.exec(), QDialog::Accepted);
    QDialog two;
    two.setWindowTitle(QStringLiteral("Two"));
    EXPECT_EQ(two.exec(), QDialog::Rejected);
    EXPECT_EQ(order.join(QLatin1Char(',')), QStringLiteral("first:One,inner:Nested,second:Two"));
    EXPECT_EQ(1, first.seen());
    EXPECT_EQ(1, second.seen());
}

// A step that fails an assertion on its dialog leaves no dialog open behind it.
int execWithAFailingStep()
{
    QDialog dialog;
    kstest::ModalAnswerer answer([](QWidget* d) { ASSERT_EQ(nullptr, d) << "the step gives up"; });
    return dialog.exec();
}

TEST(Harness, DialogOfAFailedStepIsClosed)
{
    static int result = -1;
    EXPECT_FATAL_FAILURE(result = execWithAFailingStep(), "the step gives up");
    EXPECT_EQ(QDialog::Rejected, result);
}

// Once its time is up, an answerer watches no more: a dialog that comes later is another's.
TEST(Harness, AnswererStopsWatchingWhenItsTimeIsUp)
{
    const kstest::ModalAnswerer early(nullptr, 100);
    QTest::qWait(300);
    kstest::ModalAnswerer later([](QWidget* d) { static_cast<QDialog*>(d)->accept(); });
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(early.answered());
    EXPECT_TRUE(later.answered());
}

// A dialog nobody answers, from a step that gave up or that no step expected, fails the test and
// is closed once the watchdog's limit has passed, instead of holding the program for ever.
TEST(Harness, DialogNobodyAnswersFailsTheTestAndIsClosed)
{
    const int previous = kstest::installModalWatchdog(300);
    QDialog plain;
    plain.setWindowTitle(QStringLiteral("Nobody answers"));
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = plain.exec(), "\"Nobody answers\" (QDialog) stayed unanswered");
    EXPECT_EQ(QDialog::Rejected, result);

    QMessageBox box(QMessageBox::Question, QStringLiteral("Replace?"), QStringLiteral("The file exists."),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    EXPECT_NONFATAL_FAILURE(result = box.exec(), "\"Replace?\" (QMessageBox) stayed unanswered");
    EXPECT_EQ(QMessageBox::No, result);
    if (previous > 0) {
        kstest::installModalWatchdog(previous);
    }
}

} // namespace
