// The table printer, printing to PDF files read back with pdftotext: titles and headers on the
// right pages, cell widths, rows refused by their supplier, a row taller than a page, margins
// frozen during a job and one job at a time.
#include <components/common/sys_text.h>
#include <components/lists/TCAdvancedListView.h>
#include <components/printing/TCTablePrinter.h>

#include "harness/gui_test.h"

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtPrintSupport/QPrinter>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The pages of a printed PDF as pdftotext reads them.
QStringList pagesOf(const QString& path)
{
    QStringList pages = kstest::pdfText(path).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

// A printer writing the named PDF, with a table header row and body rows "row <n>" until count.
struct Table
{
    Table(const QString& name, int count) : path(kstest::printPath(name)), rows(count)
    {
        printer.Printer()->setOutputFileName(path);
        printer.SetPrintTableHeader(true);
        printer.OnGetRow = [this](QObject*, int type, int row, bool& cancel) { supply(type, row, cancel); };
    }
    void supply(int type, int row, bool& cancel)
    {
        types.push_back(type);
        switch (type) {
        case ctTitle:
            printer.AddCell(QStringLiteral("TITLEMARK"), caCenter, 1.0, clWhite);
            break;
        case ctTableHeader:
            printer.AddCell(QStringLiteral("HEADMARK"), caCenter, 0.5, clNavy);
            printer.AddCell(QStringLiteral("Second"), caCenter, 0.5, clNavy);
            break;
        case ctBody:
            if (row >= rows) {
                cancel = true;
                return;
            }
            if (bodyText) {
                printer.AddCell(bodyText(row), caLeft, 0.5, clWhite);
            } else {
                printer.AddCell(QStringLiteral("row %1").arg(row), caLeft, 0.5, clWhite);
            }
            printer.AddCell(QStringLiteral("cell"), caRight, 0.5, clWhite);
            break;
        default:
            break;
        }
    }
    int count(int type) const { return static_cast<int>(std::count(types.begin(), types.end(), type)); }

    QString path;
    int rows;
    TCTablePrinter printer;
    std::vector<int> types;
    std::function<QString(int)> bodyText;
};

TEST(TablePrinter, ListOfFiveHundredRowsHasItsHeaderOnEveryPage)
{
    TCAdvancedListView view;
    view.AddColumn(toQString("Номер"), 80, Qt::AlignRight);
    view.AddColumn(toQString("Текст"), 240);
    for (int i = 1; i <= 500; ++i) {
        view.AddItem(QString::number(i), {toQString("Строка ") + QString::number(i)});
    }
    view.SetTitle("Проверка печати");
    view.PrinterSettings().SetPrintTableHeader(true);
    view.PrinterSettings().SetRepeatTableHeader(true);
    const QString path = kstest::printPath(QStringLiteral("table-500"));
    view.Printer()->Printer()->setOutputFileName(path);
    view.Print("Проверка печати");
    EXPECT_FALSE(view.Printer()->GetIsPrinting());

    const QStringList pages = pagesOf(path);
    ASSERT_GT(pages.size(), 1);
    const QString text = pages.join(QLatin1Char('\n'));
    EXPECT_EQ(1, text.count(toQString("Проверка печати"))) << "the title is on page 1 only";
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(toQString("Номер"))) << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(toQString("Текст"))) << "page " << i + 1;
    }
    EXPECT_EQ(500, text.count(toQString("Строка "))) << "every row once";
    EXPECT_TRUE(text.contains(toQString("Строка 500")));
    EXPECT_TRUE(pages.first().contains(toQString("Строка 1")));
}

TEST(TablePrinter, TitleOnFirstPageAndHeaderAgainOnlyWhenRepeated)
{
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        Table t(repeat ? QStringLiteral("repeated-header") : QStringLiteral("single-header"), 150);
        t.printer.SetPrintTitle(true);
        t.printer.SetRepeatTableHeader(repeat);
        t.printer.Print();
        const QStringList pages = pagesOf(t.path);
        ASSERT_GT(pages.size(), 1);
        const QString text = pages.join(QLatin1Char('\n'));
        EXPECT_EQ(1, text.count(QStringLiteral("TITLEMARK")));
        EXPECT_TRUE(pages.first().contains(QStringLiteral("TITLEMARK")));
        EXPECT_EQ(repeat ? pages.size() : 1, text.count(QStringLiteral("HEADMARK")));
        EXPECT_EQ(150, text.count(QStringLiteral("row ")));
        EXPECT_EQ(1, t.count(ctTitle));
    }
    TCTablePrinter p;
    p.SetRepeatTableHeader(true);
    p.SetPrintTableHeader(false);
    EXPECT_FALSE(p.RepeatTableHeader()) << "no table header means no repeated one";
}

TEST(TablePrinter, ARowTallerThanAPagePrintsCutAndTheJobEnds)
{
    Table t(QStringLiteral("oversized-row"), 3);
    QString huge;
    for (int i = 0; i < 400; ++i) {
        huge += QStringLiteral("tall line %1\n").arg(i);
    }
    t.bodyText = [&huge](int row) { return row == 1 ? huge : QStringLiteral("row %1").arg(row); };
    t.printer.Print();
    const QStringList pages = pagesOf(t.path);
    const QString text = pages.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("row 0")));
    EXPECT_TRUE(text.contains(QStringLiteral("tall line 0")));
    EXPECT_FALSE(text.contains(QStringLiteral("tall line 399"))) << "cut at the page's end";
    EXPECT_TRUE(text.contains(QStringLiteral("row 2"))) << "the rows after it follow";
    // Row 0 on page 1; row 1 asked again on page 2, where it fills the page; row 2 on page 3.
    EXPECT_EQ(3, pages.size());
    EXPECT_EQ(6, t.count(ctBody)) << "asked: 0, 1, 1, 2, 2 and the refused 3";
}

// A first body row that fits on an empty page but not in what the title leaves of page 1 moves
// whole to page 2; it was printed cut on page 1 and the rest of it appeared nowhere.
TEST(TablePrinter, ARowThatFitsAnEmptyPageMovesOffTheTitlePage)
{
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        Table t(repeat ? QStringLiteral("tall-first-row-repeated") : QStringLiteral("tall-first-row"), 2);
        t.printer.SetPrintTitle(true);
        t.printer.SetRepeatTableHeader(repeat);
        // Half a page of lines each for the title and the first row: together they overfill page 1.
        const QFontMetrics metrics(t.printer.PrintFont().font, t.printer.Printer());
        const int halfPage = t.printer.Printer()->height() / metrics.lineSpacing() / 2;
        ASSERT_GT(halfPage, 5);
        auto lines = [halfPage](const QString& stem) {
            QStringList out;
            for (int i = 0; i < halfPage; ++i) {
                out << stem + QString::number(i);
            }
            return out.join(QLatin1Char('\n'));
        };
        const QString tallTitle = QStringLiteral("TITLEMARK\n") + lines(QStringLiteral("title line "));
        t.bodyText = [&lines](int row) {
            return row == 0 ? lines(QStringLiteral("body line ")) : QStringLiteral("row %1").arg(row);
        };
        t.printer.OnGetRow = [&t, &tallTitle](QObject*, int type, int row, bool& cancel) {
            if (type == ctTitle) {
                t.types.push_back(type);
                t.printer.AddCell(tallTitle, caLeft, 1.0, clWhite);
                return;
            }
            t.supply(type, row, cancel);
        };
        t.printer.Print();
        const QStringList pages = pagesOf(t.path);
        ASSERT_EQ(2, pages.size());
        EXPECT_TRUE(pages[0].contains(QStringLiteral("title line %1").arg(halfPage - 1)));
        EXPECT_FALSE(pages[0].contains(QStringLiteral("body line")))
            << "nothing of the row stays cut on page 1";
        for (int i = 0; i < halfPage; ++i) {
            EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("body line %1\\b").arg(i))))
                << "line " << i << " of the row on page 2";
        }
        EXPECT_TRUE(pages[1].contains(QStringLiteral("row 1")));
        EXPECT_EQ(repeat ? 2 : 1, pages.join(QString()).count(QStringLiteral("HEADMARK")));
    }
}

TEST(TablePrinter, CellWidthsShareTheTable)
{
    TCTablePrinter p;
    p.Printer()->setOutputFileName(kstest::printPath(QStringLiteral("widths")));
    p.CalcPageRect();
    const int hs = p.MeasureUnitToPixelsHorz(p.HorSpace());
    for (int i = 0; i < 4; ++i) {
        p.AddCell(QStringLiteral("x"), caLeft, 0, clWhite);
    }
    p.CalcRowHeight();
    const int quarter = p.Cells().At(0)->width;
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(quarter, p.Cells().At(i)->width) << "fraction 0 is an equal share";
    }
    const int table = quarter * 4;

    TCTablePrinter q;
    q.Printer()->setOutputFileName(kstest::printPath(QStringLiteral("widths")));
    q.CalcPageRect();
    q.AddCell(QStringLiteral("a"), caLeft, 0.25, clWhite);
    q.AddCell(QStringLiteral("b"), caLeft, 0.75, clWhite);
    EXPECT_GT(q.CalcRowHeight(), 0);
    const int a = q.Cells().At(0)->width;
    const int b = q.Cells().At(1)->width;
    EXPECT_NEAR(table, a + b, 4);
    EXPECT_NEAR(3.0 * (a - 2 * hs), b - 2 * hs, 3) << "the shares split what is left after 2 spaces a cell";
}

TEST(TablePrinter, EmptyHeaderRowsPrintNothingAndPrintingGoesOn)
{
    Table t(QStringLiteral("empty-page-header"), 5);
    t.printer.SetPrintHeader(true);
    t.printer.SetPrintFooter(true);
    t.printer.Print();
    EXPECT_EQ(1, t.count(ctPageHeader));
    EXPECT_EQ(1, t.count(ctPageFooter));
    EXPECT_EQ(5, pagesOf(t.path).join(QLatin1Char('\n')).count(QStringLiteral("row ")));
}

TEST(TablePrinter, RefusedTitleEndsTheDocument)
{
    Table t(QStringLiteral("refused-title"), 5);
    t.printer.SetPrintTitle(true);
    int ended = 0;
    t.printer.OnEndDoc = [&ended](QObject*) { ++ended; };
    t.printer.OnGetRow = [&t](QObject*, int type, int row, bool& cancel) {
        t.types.push_back(type);
        cancel = type == ctTitle;
        (void)row;
    };
    t.printer.Print();
    EXPECT_EQ(1, ended);
    EXPECT_EQ(0, t.count(ctBody)) << "no body row is asked for";
    EXPECT_FALSE(t.printer.GetIsPrinting());
}

TEST(TablePrinter, MarginsStayWhileAJobRuns)
{
    Table t(QStringLiteral("frozen-margins"), 3);
    int pagesSeen = 0;
    t.printer.OnNewPage = [&](QObject*) {
        ++pagesSeen;
        t.printer.SetLeftMargin(50);
        t.printer.SetTopMargin(50);
        t.printer.SetHorSpace(2);
    };
    t.printer.Print();
    EXPECT_EQ(1, pagesSeen);
    EXPECT_EQ(25, t.printer.LeftMargin());
    EXPECT_EQ(20, t.printer.TopMargin());
    EXPECT_EQ(2, t.printer.HorSpace()) << "only margins are frozen";
    t.printer.SetLeftMargin(30);
    EXPECT_EQ(30, t.printer.LeftMargin());
}

TEST(TablePrinter, AJobThatCannotStartLeavesThePrinterFree)
{
    const testsupport::TempDir dir;
    Table t(QStringLiteral("unused"), 2);
    t.path = QString::fromStdString(dir.file("no/such/folder/x.pdf"));
    t.printer.Printer()->setOutputFileName(t.path);
    t.printer.Print();
    EXPECT_FALSE(t.printer.GetIsPrinting());
    EXPECT_EQ(0, t.count(ctBody));
    EXPECT_FALSE(QFile::exists(t.path));
    // Another printer may print at once.
    Table next(QStringLiteral("after-failed-job"), 1);
    next.printer.Print();
    EXPECT_EQ(1, pagesOf(next.path).join(QLatin1Char('\n')).count(QStringLiteral("row ")));
}

TEST(TablePrinter, OneJobAtATime)
{
    Table outer(QStringLiteral("outer-job"), 2);
    Table inner(QStringLiteral("inner-job"), 2);
    int innerStarts = 0;
    inner.printer.OnBeginDoc = [&innerStarts](QObject*) { ++innerStarts; };
    outer.printer.OnGetRow = [&](QObject* sender, int type, int row, bool& cancel) {
        inner.printer.Print();
        outer.supply(type, row, cancel);
        (void)sender;
    };
    outer.printer.Print();
    EXPECT_EQ(0, innerStarts);
    EXPECT_EQ(2, pagesOf(outer.path).join(QLatin1Char('\n')).count(QStringLiteral("row ")));
    inner.printer.Print();
    EXPECT_EQ(1, innerStarts) << "free again once the first job ended";
}

} // namespace
