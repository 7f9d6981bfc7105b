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
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QHeaderView>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The pages of a printed PDF as pdftotext reads them.
QStringList pagesOf(const QString& path)
{
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page. The loop drops it together with blank pages at the end, which means that page counts
    // in these tests leave such pages out. A file without text gives an empty list.
    QStringList pages = kstest::pdfText(path).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

// A printer writing the named PDF, with a table header row and body rows "row <n>" until count.
struct Table
{
    // The handler keeps a pointer to this object, so a Table must stay where it was built and not
    // be copied. Tests may replace OnGetRow and still call supply from their own handler.
    Table(const QString& name, int count) : path(kstest::printPath(name)), rows(count)
    {
        printer.Printer()->setOutputFileName(path);
        printer.SetPrintTableHeader(true);
        printer.OnGetRow = [this](QObject*, int type, int row, bool& cancel) { supply(type, row, cancel); };
    }
    // The printer asks for one row at a time, and the answer is the cells added to it during the
    // call. Each request is noted in types before anything is decided, so refused requests are
    // counted as well.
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
            // Setting cancel without adding a cell ends the body. With count 2 the printer gets
            // rows 0 and 1, and its request for row 2 is refused.
            if (row >= rows) {
                cancel = true;
                return;
            }
            // An empty bodyText means the plain "row <n>" text, which the tests count by searching
            // for "row " with the blank.
            if (bodyText) {
                printer.AddCell(bodyText(row), caLeft, 0.5, clWhite);
            } else {
                printer.AddCell(QStringLiteral("row %1").arg(row), caLeft, 0.5, clWhite);
            }
            printer.AddCell(QStringLiteral("cell"), caRight, 0.5, clWhite);
            break;
        // Other kinds of row, such as page headers and footers, get no cells and are not cancelled
        // either.
        default:
            break;
        }
    }
    // Counts requests, not printed rows: a row that is moved to the next page is asked for twice.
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
    // The same text is given to SetTitle and to Print, and the count below still expects to find
    // it once in the whole document.
    view.SetTitle("Проверка печати");
    view.PrinterSettings().SetPrintTableHeader(true);
    view.PrinterSettings().SetRepeatTableHeader(true);
    const QString path = kstest::printPath(QStringLiteral("table-500"));
    // The output file belongs to the view's own printer and has to be set before Print, which runs
    // the job to its end.
    view.Printer()->Printer()->setOutputFileName(path);
    view.Print("Проверка печати");
    EXPECT_FALSE(view.Printer()->GetIsPrinting());

    const QStringList pages = pagesOf(path);
    // With a single page the check of the header on each page would prove nothing about repeating
    // it.
    ASSERT_GT(pages.size(), 1);
    const QString text = pages.join(QLatin1Char('\n'));
    EXPECT_EQ(1, text.count(toQString("Проверка печати"))) << "the title is on page 1 only";
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(toQString("Номер"))) << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(toQString("Текст"))) << "page " << i + 1;
    }
    // A row asked for again after a page break must not be printed on both pages, and none may be
    // lost between them; either would change the count of 500.
    EXPECT_EQ(500, text.count(toQString("Строка "))) << "every row once";
    EXPECT_TRUE(text.contains(toQString("Строка 500")));
    EXPECT_TRUE(pages.first().contains(toQString("Строка 1")));
}

// A list printed with hidden columns: each hidden one took an equal share of the table (its width 0
// read as "no share given"), so the rows came out far wider than the table, the texts at their right
// edge were lost and the hidden texts were printed. A hidden column, or one of no width, takes no
// room and prints nothing; the shown ones share the table by their widths.
TEST(TablePrinter, HiddenColumnsOfAListTakeNoWidthAndPrintNothing)
{
    // Five columns: the first two are hidden below and the last has width 0. That leaves Text and
    // Source with widths 300 and 100 to share the table.
    TCAdvancedListView view;
    view.AddColumn(QStringLiteral("Time"), 120);
    view.AddColumn(QStringLiteral("Code"), 80);
    view.AddColumn(QStringLiteral("Text"), 300);
    view.AddColumn(QStringLiteral("Source"), 100, Qt::AlignRight);
    view.AddColumn(QStringLiteral("Narrow"), 0);
    constexpr int kRows = 40;
    for (int i = 0; i < kRows; ++i) {
        // The texts of both hidden columns start with "hidden", so one search covers the two. A
        // single arg call fills every %1 in a text, so row 7 gives "body7 words7".
        view.AddItem(QStringLiteral("hiddentime%1").arg(i),
                     {QStringLiteral("hiddencode%1").arg(i), QStringLiteral("body%1 words%1").arg(i),
                      QStringLiteral("edge%1").arg(i), QStringLiteral("narrow%1").arg(i)});
    }
    view.header()->setSectionHidden(0, true);
    view.header()->setSectionHidden(1, true);
    view.PrinterSettings().SetPrintTableHeader(true);
    TCTablePrinter* printer = view.Printer();
    const QString path = kstest::printPath(QStringLiteral("hidden-columns"));
    printer->Printer()->setOutputFileName(path);

    // The layout of each kind of row, as the printer makes it.
    printer->CalcPageRect();
    const int table = printer->TableWidth();
    // One horizontal cell space in pixels. A cell's width includes two of them, which have to be
    // taken off before widths are compared as shares.
    const int hs = printer->MeasureUnitToPixelsHorz(printer->HorSpace());
    // Goes through the layout by hand, without a job: GetRow fills the cells, CalcRowHeight gives
    // them their widths, and both are copied out. A refused row returns two empty lists, which the
    // size checks of the callers catch.
    auto layOut = [printer](int type, int row) {
        std::vector<int> widths;
        QStringList texts;
        if (!printer->GetRow(type, row)) {
            return std::make_pair(widths, texts);
        }
        printer->CalcRowHeight();
        for (int i = 0; i < printer->Cells().Count(); ++i) {
            widths.push_back(printer->Cells().At(i)->width);
            texts << printer->Cells().At(i)->text;
        }
        return std::make_pair(widths, texts);
    };
    // The table header has no row number and is asked for with -1. Body rows count from 0, so 39
    // is the last of the 40.
    for (const auto& [type, row] :
         std::vector<std::pair<int, int>>{{ctTableHeader, -1}, {ctBody, 0}, {ctBody, 39}}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " row " << row);
        const auto [widths, texts] = layOut(type, row);
        ASSERT_EQ(2u, widths.size()) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(texts.join(QString()).contains(QStringLiteral("hidden")));
        EXPECT_FALSE(texts.join(QString()).contains(QStringLiteral("narrow")));
        EXPECT_LE(widths[0] + widths[1], table);
        // Rounding may cost up to a pixel a cell, hence 2 for two cells here and 3 for the three
        // cells further down.
        EXPECT_GE(widths[0] + widths[1], table - 2) << "the shown columns fill the table";
        // The ratio of 3 to 1 holds only for the part without the cell spaces. The tolerance is
        // wide because a rounding error in the narrow cell counts three times.
        EXPECT_NEAR(widths[0] - 2 * hs, 3 * (widths[1] - 2 * hs), 4) << "300 to 100, as on the screen";
    }
    // A column shown since the last printed row takes its share at once, table header or not.
    view.header()->setSectionHidden(1, false);
    {
        // No job and no header row comes between showing the column and this layout, so the shares
        // must be worked out from the columns as they are now.
        const auto [widths, texts] = layOut(ctBody, 0);
        ASSERT_EQ(3u, widths.size());
        EXPECT_EQ(QStringLiteral("hiddencode0"), texts[0]);
        EXPECT_LE(widths[0] + widths[1] + widths[2], table);
        EXPECT_GE(widths[0] + widths[1] + widths[2], table - 3);
    }
    // Hidden again so that the job below prints the same two columns that were measured above.
    view.header()->setSectionHidden(1, true);

    view.Print("hidden columns");
    const QString text = pagesOf(path).join(QLatin1Char('\n'));
    // An empty text would satisfy every check below that something is not printed.
    ASSERT_FALSE(text.isEmpty());
    for (int i = 0; i < kRows; ++i) {
        // The word boundaries keep numbers apart: without the closing one, "edge1" would also be
        // found in "edge10".
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\bbody%1 words%1\\b").arg(i))))
            << "row " << i;
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\bedge%1\\b").arg(i))))
            << "row " << i << ": the right edge is on the page";
    }
    EXPECT_FALSE(text.contains(QStringLiteral("hidden"))) << "hidden columns print nothing";
    // The hidden cells spell "hiddentime" in small letters, so this search looks for the column's
    // header alone.
    EXPECT_FALSE(text.contains(QStringLiteral("Time")));
    EXPECT_FALSE(text.contains(QStringLiteral("narrow")));
    EXPECT_TRUE(text.contains(QStringLiteral("Source")));
}

TEST(TablePrinter, TitleOnFirstPageAndHeaderAgainOnlyWhenRepeated)
{
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        // 150 rows are meant to run over one page; the assertion on the number of pages below
        // makes sure of it.
        Table t(repeat ? QStringLiteral("repeated-header") : QStringLiteral("single-header"), 150);
        t.printer.SetPrintTitle(true);
        t.printer.SetRepeatTableHeader(repeat);
        t.printer.Print();
        const QStringList pages = pagesOf(t.path);
        ASSERT_GT(pages.size(), 1);
        const QString text = pages.join(QLatin1Char('\n'));
        EXPECT_EQ(1, text.count(QStringLiteral("TITLEMARK")));
        EXPECT_TRUE(pages.first().contains(QStringLiteral("TITLEMARK")));
        // With repeating on, the header must appear as many times as there are pages; otherwise it
        // appears once in the document.
        EXPECT_EQ(repeat ? pages.size() : 1, text.count(QStringLiteral("HEADMARK")));
        EXPECT_EQ(150, text.count(QStringLiteral("row ")));
        // The title's supplier is called a single time, so the title is not even asked for on
        // later pages.
        EXPECT_EQ(1, t.count(ctTitle));
    }
    TCTablePrinter p;
    // The order matters: repeating is switched on first, and switching the table header off must
    // then take it back.
    p.SetRepeatTableHeader(true);
    p.SetPrintTableHeader(false);
    EXPECT_FALSE(p.RepeatTableHeader()) << "no table header means no repeated one";
}

TEST(TablePrinter, ARowTallerThanAPagePrintsCutAndTheJobEnds)
{
    // Three rows, of which the middle one has 400 lines and cannot fit on any page. The small rows
    // around it show that the job gets past it.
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
    // What does not fit is dropped and not carried over to another page, so the last line must be
    // missing from the whole document.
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
        // Whole lines in half a page: if the page held 50 lines, this would be 25. The title then
        // has 26 lines with its mark and the first row 25, too much for one page together, while
        // the row alone still leaves room for a table header.
        const int halfPage = t.printer.Printer()->height() / metrics.lineSpacing() / 2;
        ASSERT_GT(halfPage, 5);
        // Builds halfPage numbered lines from 0 to halfPage - 1, so the tests below can name the
        // first and the last of them.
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
        // Takes the place of the handler the Table installed. The title is answered here and has
        // to be noted in types by hand; other rows go on to supply, which notes them itself.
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
        // Asserted because the checks below read pages[1].
        ASSERT_EQ(2, pages.size());
        // The last line of the title is on page 1, so the title itself was not cut or moved.
        EXPECT_TRUE(pages[0].contains(QStringLiteral("title line %1").arg(halfPage - 1)));
        EXPECT_FALSE(pages[0].contains(QStringLiteral("body line")))
            << "nothing of the row stays cut on page 1";
        for (int i = 0; i < halfPage; ++i) {
            EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("body line %1\\b").arg(i))))
                << "line " << i << " of the row on page 2";
        }
        EXPECT_TRUE(pages[1].contains(QStringLiteral("row 1")));
        // Page 2 starts in the middle of the table, so it carries the header only when repeating
        // is on.
        EXPECT_EQ(repeat ? 2 : 1, pages.join(QString()).count(QStringLiteral("HEADMARK")));
    }
}

TEST(TablePrinter, CellWidthsShareTheTable)
{
    TCTablePrinter p;
    p.Printer()->setOutputFileName(kstest::printPath(QStringLiteral("widths")));
    p.CalcPageRect();
    const int hs = p.MeasureUnitToPixelsHorz(p.HorSpace());
    // Four cells of share 0 split the table evenly, so four times the width of the first gives the
    // table's width to within a few pixels of rounding. The second printer is compared with that
    // figure.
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
    // Suppose the table were 1000 pixels wide and a space 10. The two cells lose 40 to their
    // spaces and share 960 as 240 and 720, so the widths are 260 and 740. Taking 20 off each gives
    // back 3 to 1, which the full widths do not show.
    EXPECT_NEAR(3.0 * (a - 2 * hs), b - 2 * hs, 3) << "the shares split what is left after 2 spaces a cell";
}

// The cells of a row never reach past the table: cells of share 0 beside cells with shares took a
// whole equal part each and pushed the row's right cells off the page, and rounding each share
// added up to a pixel a cell.
TEST(TablePrinter, NoRowIsWiderThanTheTable)
{
    // fills tells whether the cells are expected to use up the table. It is false only where the
    // shares add up to less than 1 and there is no cell of share 0 to take the rest.
    struct Row
    {
        const char* name;
        std::vector<double> fractions;
        bool fills;
    };
    // With {0.5, 0, 0} the last two cells get about a quarter of the table each. {0.2, 0.3} stays
    // at about half of it. {1.0, 0.5, 0} asks for one and a half tables and must still end at the
    // table's edge.
    const Row rows[] = {
        {"equal shares", {0, 0, 0, 0}, true},
        {"shares of the whole", {0.25, 0.75}, true},
        {"thirds, rounded", {1.0 / 3, 1.0 / 3, 1.0 / 3}, true},
        {"sevenths, rounded", std::vector<double>(7, 1.0 / 7), true},
        {"a share beside cells of share 0", {0.5, 0, 0}, true},
        {"shares short of the whole", {0.2, 0.3}, false},
        {"shares beyond the whole", {1.0, 0.5, 0}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCTablePrinter p;
        p.Printer()->setOutputFileName(kstest::printPath(QStringLiteral("row-widths")));
        p.CalcPageRect();
        ASSERT_GT(p.TableWidth(), 0);
        for (const double fraction : r.fractions) {
            p.AddCell(QStringLiteral("x"), caLeft, fraction, clWhite);
        }
        EXPECT_GT(p.CalcRowHeight(), 0);
        int row = 0;
        for (int i = 0; i < p.Cells().Count(); ++i) {
            // A cell of share 0 beside shares that already use up the table may shrink to nothing,
            // but its width must not turn negative.
            EXPECT_GE(p.Cells().At(i)->width, 0) << "cell " << i;
            row += p.Cells().At(i)->width;
        }
        EXPECT_LE(row, p.TableWidth());
        if (r.fills) {
            // Each cell may lose up to a pixel to rounding, so the seven sevenths may come out as
            // much as 7 pixels short.
            EXPECT_GE(row, p.TableWidth() - static_cast<int>(r.fractions.size()))
                << "the row fills the table";
        }
    }
    // Cells of share 0 split what the shares leave.
    TCTablePrinter p;
    p.Printer()->setOutputFileName(kstest::printPath(QStringLiteral("row-widths")));
    p.CalcPageRect();
    p.AddCell(QStringLiteral("a"), caLeft, 0.5, clWhite);
    p.AddCell(QStringLiteral("b"), caLeft, 0, clWhite);
    p.AddCell(QStringLiteral("c"), caLeft, 0, clWhite);
    p.CalcRowHeight();
    // Cells b and c have the same share of the rest and may differ by the odd pixel. Together they
    // are as wide as what cell a leaves, which the line below checks.
    EXPECT_NEAR(p.Cells().At(1)->width, p.Cells().At(2)->width, 1);
    EXPECT_NEAR(p.TableWidth() - p.Cells().At(0)->width, 2 * p.Cells().At(1)->width, 2);
}

// The frames of a row end where the table ends: each cell's frame reached one cell space into the
// next, so the last stood that far past the table's right edge, into the margin.
TEST(TablePrinter, FramesEndWhereTheTableEnds)
{
    const QString pdftoppm = kstest::requiredTool(QStringLiteral("pdftoppm"), "poppler-utils");
    ASSERT_FALSE(pdftoppm.isEmpty());
    TCTablePrinter p;
    const QString path = kstest::printPath(QStringLiteral("frames"));
    p.Printer()->setOutputFileName(path);
    // Refuses everything but body row 0, so the document holds a single row and nothing else dark
    // that the pixel search could meet.
    p.OnGetRow = [&p](QObject*, int type, int row, bool& cancel) {
        if (type != ctBody || row > 0) {
            cancel = true;
            return;
        }
        // Background and frame are both black, so the three cells merge into one solid band with
        // no gaps between them. The frame colour is set through the cell that AddCell returns.
        for (const double fraction : {0.2, 0.5, 0.3}) {
            p.AddCell(QStringLiteral("x"), caLeft, fraction, clBlack)->frameColor = clBlack;
        }
    };
    p.Print();
    ASSERT_GT(p.TableWidth(), 0);

    // The page as an image: the row is a black band as wide as its frames.
    constexpr int kDpi = 150;
    const testsupport::TempDir dir;
    // The name is given without an extension: with -singlefile, pdftoppm adds .png to it and no
    // page number.
    const QString stem = QString::fromStdString(dir.file("frames"));
    QProcess render;
    render.start(pdftoppm, {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), path, stem});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(0, render.exitCode());
    const QImage page(stem + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    int left = -1;
    int right = -1;
    // The search goes down to the first line of pixels with a dark one in it and stops after that
    // line. On it, left keeps the first dark pixel and right ends on the last. Values from 64 up
    // are passed over, so the pale pixels of a smoothed edge do not count.
    for (int y = 0; y < page.height() && left < 0; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 64) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
    }
    ASSERT_GE(left, 0) << "the band is on the page";
    // Turns printer pixels into image pixels. At a printer resolution of 1200 the factor would be
    // 150 / 1200 = 0.125.
    const double scale = static_cast<double>(kDpi) / p.Printer()->resolution();
    // Both ends belong to the band, hence the + 1: dark pixels from 10 to 12 make a width of 3.
    EXPECT_NEAR(right - left + 1, p.TableWidth() * scale, 2.0);
}

TEST(TablePrinter, EmptyHeaderRowsPrintNothingAndPrintingGoesOn)
{
    // The Table adds no cells for page headers and footers, so both are switched on here but come
    // back empty. Five rows fit on one page, and each kind is asked for once.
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
    // Only the title is cancelled. This handler would not refuse body rows, so the job has to end
    // because of the title and not for lack of rows.
    t.printer.OnGetRow = [&t](QObject*, int type, int row, bool& cancel) {
        t.types.push_back(type);
        cancel = type == ctTitle;
        (void)row;
    };
    t.printer.Print();
    // A job that is cut short still reports its end, and does so exactly once.
    EXPECT_EQ(1, ended);
    EXPECT_EQ(0, t.count(ctBody)) << "no body row is asked for";
    EXPECT_FALSE(t.printer.GetIsPrinting());
}

TEST(TablePrinter, MarginsStayWhileAJobRuns)
{
    Table t(QStringLiteral("frozen-margins"), 3);
    int pagesSeen = 0;
    // Called while the job runs, which is when the margins must refuse a change. HorSpace is set
    // in the same place to show that the block covers margins alone.
    t.printer.OnNewPage = [&](QObject*) {
        ++pagesSeen;
        t.printer.SetLeftMargin(50);
        t.printer.SetTopMargin(50);
        t.printer.SetHorSpace(2);
    };
    t.printer.Print();
    // Shows that the handler really ran. Without this the unchanged margins below would prove
    // nothing.
    EXPECT_EQ(1, pagesSeen);
    // 25 and 20 are what the printer has without any setting from this test.
    EXPECT_EQ(25, t.printer.LeftMargin());
    EXPECT_EQ(20, t.printer.TopMargin());
    EXPECT_EQ(2, t.printer.HorSpace()) << "only margins are frozen";
    // Once Print has returned, the same setter takes effect again.
    t.printer.SetLeftMargin(30);
    EXPECT_EQ(30, t.printer.LeftMargin());
}

TEST(TablePrinter, AJobThatCannotStartLeavesThePrinterFree)
{
    const testsupport::TempDir dir;
    Table t(QStringLiteral("unused"), 2);
    // The folders in this path do not exist, so the PDF cannot be created. It replaces the path
    // that the Table chose for itself.
    t.path = QString::fromStdString(dir.file("no/such/folder/x.pdf"));
    t.printer.Printer()->setOutputFileName(t.path);
    t.printer.Print();
    EXPECT_FALSE(t.printer.GetIsPrinting());
    // The job stops before the first row is asked for, so the supplier does no work for a document
    // that cannot be written.
    EXPECT_EQ(0, t.count(ctBody));
    EXPECT_FALSE(QFile::exists(t.path));
    // Another printer may print at once.
    Table next(QStringLiteral("after-failed-job"), 1);
    // Only one job may run at a time across printers, so a failed start that kept its hold would
    // shut this second printer out.
    next.printer.Print();
    EXPECT_EQ(1, pagesOf(next.path).join(QLatin1Char('\n')).count(QStringLiteral("row ")));
}

TEST(TablePrinter, OneJobAtATime)
{
    Table outer(QStringLiteral("outer-job"), 2);
    Table inner(QStringLiteral("inner-job"), 2);
    int innerStarts = 0;
    inner.printer.OnBeginDoc = [&innerStarts](QObject*) { ++innerStarts; };
    // The inner printer tries to start on every row the outer one asks for, the refused last row
    // included, so the attempts fall in the middle of a running job. The outer row is supplied
    // afterwards as usual.
    outer.printer.OnGetRow = [&](QObject* sender, int type, int row, bool& cancel) {
        inner.printer.Print();
        outer.supply(type, row, cancel);
        (void)sender;
    };
    outer.printer.Print();
    // The inner Print calls came back without starting and without disturbing the outer job, whose
    // two rows are all there.
    EXPECT_EQ(0, innerStarts);
    EXPECT_EQ(2, pagesOf(outer.path).join(QLatin1Char('\n')).count(QStringLiteral("row ")));
    // The same inner printer is used again, so its refused attempts must not have left it unable
    // to print.
    inner.printer.Print();
    EXPECT_EQ(1, innerStarts) << "free again once the first job ended";
}

} // namespace
