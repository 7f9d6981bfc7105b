// The test helpers themselves: blank screens are told from drawn ones, a PDF printed with Qt's
// printer is read back by an independent tool, and a dialog nobody answers does not hang a test.
#include "harness/gui_test.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QDialog>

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

TEST(Harness, DialogLeftOpenByTheActionIsClosed)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Left open"));
    kstest::ModalAnswerer answer([](QWidget*) {});
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.title(), QStringLiteral("Left open"));
}

} // namespace
