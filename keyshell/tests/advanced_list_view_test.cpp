// The advanced list view: sorting by column clicks and through the sort dialog, searching in one
// or all columns and through the find dialog, copying rows, the keys pressed with Ctrl, and the
// HTML export in code page 1251.
#include <components/common/sys_text.h>
#include <components/edits/editor_classes.h>
#include <components/lists/TCAdvancedListView.h>
#include <components/lists/TCFindForm.h>
#include <components/lists/TCFindInListForm.h>
#include <components/lists/TSortListParsForm.h>
#include <components/registry/TRegistry.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A view on a form with the columns "Name", "Value", "Note" and the given rows (caption, then
// sub-items).
struct ListForm
{
    // Each row needs at least its caption, since first() must not be called on an empty list. A
    // row of one text gets no sub-items at all, which several tests treat differently from an
    // empty sub-item.
    explicit ListForm(const std::vector<QStringList>& rows = {})
    {
        window.resize(500, 300);
        view = new TCAdvancedListView(&window);
        view->setGeometry(0, 0, 500, 300);
        view->AddColumn(QStringLiteral("Name"), 120);
        view->AddColumn(QStringLiteral("Value"), 200, Qt::AlignRight);
        view->AddColumn(QStringLiteral("Note"), 100, Qt::AlignHCenter);
        for (const QStringList& row : rows) {
            view->AddItem(row.first(), row.mid(1));
        }
    }
    // Activates the window and focuses the view, which the tests that send keys or clicks depend
    // on. Tests that only call methods skip it.
    bool show()
    {
        const bool shown = kstest::showAndWait(&window);
        QApplication::setActiveWindow(&window);
        view->setFocus();
        return shown;
    }
    // Reads the texts in the present row order, so a sort shows up in the result. A missing
    // sub-item and an empty one both come back as an empty string.
    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            out << view->topLevelItem(i)->text(c);
        }
        return out;
    }

    // Parent of the view and so its owner: the view is deleted with the window and needs no delete
    // of its own.
    QWidget window;
    TCAdvancedListView* view;
};

// Goes through toQString because the narrow literals are compiled to code page 1251, not UTF-8.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items) {
        out << toQString(i);
    }
    return out;
}

TEST(AdvancedListView, ColumnClicksSortAndMoveTheArrow)
{
    ListForm f({list({"b", "2", "x"}), list({"a", "10", "z"}), list({"C", "1", "y"})});
    // The two numbers only have to differ from each other and from -1, so that ColumnImage tells
    // the directions and the missing arrow apart.
    f.view->SetSortIncrImageIndex(5);
    f.view->SetSortDecrImageIndex(6);
    ASSERT_TRUE(f.show());
    QHeaderView* header = f.view->header();
    // Clicks ten pixels inside the section's left edge at half height, away from the border where
    // a header click would begin a resize.
    auto clickHeader = [&](int column) {
        kstest::click(header->viewport(),
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };

    clickHeader(0);
    // A plain character comparison would put the capital C first.
    EXPECT_EQ(list({"a", "b", "C"}), f.column(0)) << "ascending, letter case ignored";
    EXPECT_EQ(0, f.view->SortColumn());
    EXPECT_TRUE(f.view->SortGrown());
    EXPECT_EQ(5, f.view->ColumnImage(0));
    EXPECT_EQ(0, header->sortIndicatorSection());
    EXPECT_EQ(Qt::AscendingOrder, header->sortIndicatorOrder());

    clickHeader(0);
    EXPECT_EQ(list({"C", "b", "a"}), f.column(0)) << "the same column again reverses";
    EXPECT_EQ(6, f.view->ColumnImage(0));
    EXPECT_EQ(Qt::DescendingOrder, header->sortIndicatorOrder());

    clickHeader(2);
    EXPECT_EQ(list({"x", "y", "z"}), f.column(2)) << "another column sorts ascending";
    EXPECT_EQ(-1, f.view->ColumnImage(0)) << "the old column loses its arrow";
    EXPECT_EQ(5, f.view->ColumnImage(2));
    EXPECT_EQ(2, header->sortIndicatorSection());
    EXPECT_EQ(QStringLiteral("Note"), f.view->GetSortColumnCaption());

    // Every column sorts as text.
    f.view->SetSortColumnCaption(QStringLiteral("Value"));
    // As numbers these would be 1, 2, 10. As text, "10" comes before "2" because its first
    // character is smaller.
    EXPECT_EQ(list({"1", "10", "2"}), f.column(1));
    f.view->SetSortColumnCaption(QStringLiteral("No such caption"));
    // An unknown caption leaves the sort column as it was, here still Value.
    EXPECT_EQ(1, f.view->SortColumn());
}

TEST(AdvancedListView, SortEdges)
{
    // r2 and r5 have no sub-item in column 1, while r3 has an empty one. The checks below depend
    // on that difference.
    ListForm f({list({"r1", "b"}), list({"r2"}), list({"r3", ""}), list({"r4", "A"}), list({"r5"})});
    // Past the columns: only stored (a form may set it before its columns exist).
    f.view->SetSortColumn(7);
    EXPECT_EQ(7, f.view->SortColumn());
    EXPECT_EQ(list({"r1", "r2", "r3", "r4", "r5"}), f.column(0));

    // Rows without the column's sub-item compare equal with every row.
    const QTreeWidgetItem* withNone = f.view->topLevelItem(1);
    ASSERT_EQ(QStringLiteral("r2"), withNone->text(0));
    f.view->SetSortColumn(1);
    // Only the comparisons are checked here, not the resulting order. A row that equals every
    // other row does not give a consistent ordering: r2 equals both "b" and "A", which differ from
    // each other. The order is therefore tested on the second list, which has no such rows.
    for (int i = 0; i < f.view->topLevelItemCount(); ++i) {
        EXPECT_EQ(0, f.view->compareItems(withNone, f.view->topLevelItem(i)));
        EXPECT_EQ(0, f.view->compareItems(f.view->topLevelItem(i), withNone));
    }
    // Among rows that have it, an empty text comes first, letter case aside.
    ListForm g({list({"r1", "b"}), list({"r3", ""}), list({"r4", "A"})});
    g.view->SetSortColumn(1);
    EXPECT_EQ(list({"r3", "r4", "r1"}), g.column(0));

    // A column comparer replaces the text comparison.
    std::vector<int> columns;
    // Swapping the operands reverses the result, so an ascending sort has to give r5 down to r1.
    // That order could not come from the built-in comparison.
    f.view->SetOnColumnsCompare([&columns](QObject*, const QString& a, const QString& b, int column) {
        columns.push_back(column);
        return b.compare(a);
    });
    f.view->SetSortColumn(0);
    EXPECT_EQ(list({"r5", "r4", "r3", "r2", "r1"}), f.column(0));
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(0, columns.front());

    // Sorting keeps the selected and current row.
    f.view->setCurrentItem(f.view->topLevelItem(1));
    // Remembers the item itself and not its index, because a sort may move it to another row.
    QTreeWidgetItem* current = f.view->currentItem();
    f.view->SetSortColumn(0);
    EXPECT_EQ(current, f.view->currentItem());
    EXPECT_TRUE(current->isSelected());
}

TEST(AdvancedListView, SearchesInColumnsAndDirections)
{
    // The third row has no Note cell and the fourth holds its word in capitals; the cases on
    // missing columns and on letter case rely on these two.
    ListForm f({list({"alpha", "Строка один", "n1"}), list({"beta", "строка два", "n2"}),
                list({"gamma", "three"}), list({"delta", "ДВА", "n4"})});
    std::vector<QString> notFound;
    f.view->SetOnValueNotFound([&notFound](QObject*, const QString& text) { notFound.push_back(text); });
    // One search: its arguments, the row it starts from and the row it must reach. Column -1
    // searches the columns together, 0 is the caption and 1 the first sub-item.
    struct Row
    {
        const char* name;
        const char* text;
        bool fromStart;
        bool forward;
        bool skip;
        int column;
        int focused; // row focused before the search, -1 none
        int found;   // -1 nothing
    };
    // Where a search starts decides most of these. From row 3 backwards for "два" in column 1, the
    // current row itself matches "ДВА"; with skip set the search moves on to row 1, "строка два".
    // With "delta" focused, skipping forward leaves no row to examine. From the start, the focused
    // row does not matter, so focus on row 2 still finds row 0. The separator "|" is found only
    // because the cells are joined with it when all columns are searched.
    const Row rows[] = {
        {"from the start examines row 0", "alpha", true, true, true, -1, 2, 0},
        {"Cyrillic without letter case", "СТРОКА", true, true, false, 1, -1, 0},
        {"from the current row on", "строка", false, true, true, 1, 0, 1},
        {"backwards from the current row", "два", false, false, false, 1, 3, 3},
        {"backwards skipping the current row", "два", false, false, true, 1, 3, 1},
        {"in the caption column only", "один", true, true, false, 0, -1, -1},
        {"a row without the column", "n", false, true, false, 2, 2, 3},
        {"column past the last", "a", true, true, false, 7, -1, -1},
        {"the separator matches every row", "|", true, true, false, -1, -1, 0},
        {"every column joined", "three", true, true, false, -1, -1, 2},
        {"empty text finds nothing", "", true, true, false, -1, -1, -1},
        {"past the last row", "delta", false, true, true, -1, 3, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A successful search moves the current row, so every case sets its own starting point. A
        // null item means no current row.
        f.view->setCurrentItem(row.focused >= 0 ? f.view->topLevelItem(row.focused) : nullptr);
        notFound.clear();
        const bool found =
            f.view->SearchTextEx(toQString(row.text), row.fromStart, row.forward, row.skip, row.column);
        EXPECT_EQ(row.found >= 0, found);
        // The column is remembered even when nothing is found, and even for column 7, which the
        // list does not have.
        EXPECT_EQ(row.column, f.view->SearchInColumn());
        if (row.found >= 0) {
            EXPECT_EQ(row.found, f.view->LastFoundIndex());
            EXPECT_EQ(f.view->topLevelItem(row.found), f.view->currentItem());
            EXPECT_TRUE(notFound.empty());
        } else {
            // The handler is called exactly once per failed search, and an empty text counts as a
            // failure too.
            EXPECT_EQ(1u, notFound.size());
        }
    }

    // Letter case counts when asked.
    f.view->SetFindIgnoreCase(false);
    // The rows hold "Строка" and "строка", neither of which is all capitals. "ДВА" below matches
    // row 3 exactly, while row 1 with "два" is passed over.
    EXPECT_FALSE(f.view->SearchTextEx(toQString("СТРОКА"), true, true, false, 1));
    EXPECT_EQ(-1, f.view->LastFoundIndex());
    EXPECT_TRUE(f.view->SearchTextEx(toQString("ДВА"), true, true, false, 1));
    EXPECT_EQ(3, f.view->LastFoundIndex());
}

TEST(AdvancedListView, FindNextAndPreviousContinueTheLastSearch)
{
    // Rows 0, 2 and 3 match and row 1 does not, so each step shows whether the search continues
    // from the found row or starts over.
    ListForm f({list({"x1"}), list({"y"}), list({"x2"}), list({"x3"})});
    EXPECT_FALSE(f.view->GetSeachNextEnabled());
    ASSERT_TRUE(f.view->SearchText(QStringLiteral("x"), true, true, false));
    EXPECT_EQ(0, f.view->LastFoundIndex());
    EXPECT_TRUE(f.view->GetSeachNextEnabled());
    // The first match is row 0, with no row before it to go back to.
    EXPECT_FALSE(f.view->GetSeachPrevEnabled());
    ASSERT_TRUE(f.view->SearchNext());
    EXPECT_EQ(2, f.view->LastFoundIndex()) << "starts at the row after the focused one";
    ASSERT_TRUE(f.view->SearchNext());
    EXPECT_EQ(3, f.view->LastFoundIndex());
    EXPECT_FALSE(f.view->GetSeachNextEnabled()) << "on the last row";
    EXPECT_TRUE(f.view->SearchPrev());
    EXPECT_EQ(2, f.view->LastFoundIndex());
    // Moving to another row drops the highlight.
    f.view->setCurrentItem(f.view->topLevelItem(1));
    EXPECT_EQ(-1, f.view->LastFoundIndex());

    // A list without rows must fail cleanly, with no row marked as found.
    ListForm empty;
    EXPECT_FALSE(empty.view->SearchText(QStringLiteral("x"), true, true, false));
    EXPECT_EQ(-1, empty.view->LastFoundIndex());
}

// The found row that is not selected (a list of many selected rows leaves it so) is drawn on the
// hint's paper in the hint's ink. Under a dark palette whose hints stay light, the list's light
// text vanished on it.
TEST(AdvancedListView, FoundRowReadsOnTheHintsPaperUnderADarkPalette)
{
    // Set before the list is built, so the widgets are made under the dark palette. The inner
    // block destroys them before this scope ends.
    const kstest::DarkPaletteScope dark;
    {
        ListForm f({list({"alpha", "1"}), list({"beta", "2"}), list({"gamma", "3"})});
        // With multi-select on, a search marks the row as found without selecting it. The
        // selection is cleared first and checked again after the search, since a selected row
        // would be drawn in the selection's colours and the test would measure the wrong thing.
        f.view->SetMultiSelect(true);
        ASSERT_TRUE(f.show());
        f.view->clearSelection();
        ASSERT_TRUE(f.view->SearchText(QStringLiteral("beta"), true, true, false));
        QTreeWidgetItem* found = f.view->topLevelItem(1);
        ASSERT_FALSE(found->isSelected());
        // Grabs only the found row. Its rectangle is meaningful only while the view is shown and
        // laid out.
        const QImage row = f.view->viewport()->grab(f.view->visualItemRect(found)).toImage();
        // The paper at the row's far end, as the style tints it: the hint's light paper.
        const QColor paper = row.pixelColor(row.width() - 3, row.height() / 2);
        // Grey runs from 0 to 255, so above 200 means the paper stayed light although the palette
        // is dark.
        EXPECT_GT(qGray(paper.rgb()), 200) << paper.name().toStdString();
        EXPECT_GE(kstest::inkContrast(row, paper), 4.5) << "the row's text reads on the hint's paper";
    }
}

TEST(AdvancedListView, CopiesTheSelectedRowsAndConsumesCtrlKeys)
{
    ListForm f({list({"a", "b", "c"}), list({"skip", "me"}), list({"a", "b", "c"})});
    f.view->SetMultiSelect(true);
    ASSERT_TRUE(f.show());
    // Rows 0 and 2 are selected with a gap between them, so the copied text also proves that the
    // row in between is left out.
    f.view->topLevelItem(0)->setSelected(true);
    f.view->topLevelItem(2)->setSelected(true);
    QGuiApplication::clipboard()->clear();
    std::vector<int> keys;
    // The handler gets the key by reference and records the value it sees, which lets the end of
    // the test tell a consumed key from a plain one.
    f.view->OnKeyDown = [&keys](QObject*, int& key, Qt::KeyboardModifiers) { keys.push_back(key); };
    QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
    // Every cell is followed by "; ", the last one too, and every row ends with a line feed.
    EXPECT_EQ(QStringLiteral("a; b; c; \na; b; c; \n"), QGuiApplication::clipboard()->text());
    // Cleared again so that the text left by Ctrl+C cannot pass for the result of Ctrl+Insert.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(f.view, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QStringLiteral("a; b; c; \na; b; c; \n"), QGuiApplication::clipboard()->text());

    QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(3, f.view->countSelected());
    f.view->ClearSelection();
    EXPECT_EQ(0, f.view->countSelected());
    // Known text that must survive: copying with no selection may not empty the clipboard either.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    f.view->copySelectionToClipboard();
    EXPECT_EQ(QStringLiteral("kept"), QGuiApplication::clipboard()->text())
        << "nothing selected, nothing copied";

    // Every key with Ctrl reaches the handler as 0; others as they are.
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(f.view, Qt::Key_Down);
    // Ctrl with C, Insert, A and Z makes four and the plain Down makes five. It is a lower bound,
    // and the two checks below require every entry but the last to be 0.
    ASSERT_GE(keys.size(), 5u);
    EXPECT_EQ(Qt::Key_Down, keys.back());
    EXPECT_EQ(keys.size() - 1, static_cast<std::size_t>(std::count(keys.begin(), keys.end(), 0)));

    // One row at a time without multi-select: Ctrl+A selects nothing more.
    f.view->SetMultiSelect(false);
    // Setting the current item selects it, which accounts for the one selected row that Ctrl+A
    // must not add to.
    f.view->setCurrentItem(f.view->topLevelItem(1));
    QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(1, f.view->countSelected());
}

TEST(AdvancedListView, LinesOfARowTextBecomeItsSubItemsWithoutLineEndsOrOldCells)
{
    ListForm f({list({"cap", "old1", "old2"})});
    ASSERT_TRUE(f.show());
    QTreeWidgetItem* item = f.view->topLevelItem(0);
    struct Row
    {
        const char* name;
        const char* text;
        QStringList cells;
    };
    // The cases share one item and run in order. The second needs the two cells left by the first,
    // to show that the surplus one is removed. In the first, the line end after "b" adds no third
    // cell; in the third, the blank line does become an empty one.
    const Row rows[] = {
        {"CR LF lines", "a\r\nb\r\n", list({"a", "b"})},
        {"one line after a longer text", "x", list({"x"})},
        {"LF lines with an empty one", "p\n\nq", list({"p", "", "q"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        f.view->ansiSetSubItemsText(item, row.text);
        // An assertion and not an expectation, because the loop below reads as many cells as the
        // case lists.
        ASSERT_EQ(row.cells.size(), TCAdvancedListView::subItemCount(item));
        for (int i = 0; i < row.cells.size(); ++i) {
            // Column 0 is the caption, so sub-item i is in column i + 1.
            EXPECT_EQ(row.cells[i], item->text(i + 1)) << i;
        }
        QGuiApplication::clipboard()->clear();
        // The click selects the row, without which the copy would leave the clipboard empty.
        kstest::click(f.view->viewport(), f.view->visualItemRect(item).center());
        QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
        // A cell or a line end left over from an earlier text would show up here. The third case
        // must copy as "cap; p; ; q; ".
        EXPECT_EQ(QStringLiteral("cap; ") + row.cells.join(QStringLiteral("; ")) + QStringLiteral("; \n"),
                  QGuiApplication::clipboard()->text());
    }
}

TEST(AdvancedListView, HtmlExportInCodePage1251)
{
    ListForm f({list({"<b>", "R&D \"x\"", "n"}), list({"Строка", "Ї"}), list({"a"})});
    // Markup is placed in a caption, a cell and the title, each of which is checked for escaping
    // further down.
    f.view->headerItem()->setText(2, QStringLiteral("<b>Note</b>"));
    f.view->SetTitle("Проверка <экспорта>");
    f.view->PrinterSettings().SetPrintTableHeader(true);
    // Far longer than the other cells, to show that the export has no length limit that would cut
    // it.
    const QString long3000 = QString(3000, QLatin1Char('w'));
    // The last cell is written as UTF-8 bytes because two of its characters, U+221E and U+4E2D, do
    // not exist in code page 1251. They must appear as the decimal references 8734 and 20013.
    f.view->AddItem(QStringLiteral("long"),
                    {long3000, QString::fromUtf8("\xE2\x82\xAC \xE2\x88\x9E \xE4\xB8\xAD")});
    const QString path = kstest::artefactsDir() + QStringLiteral("/export.htm");
    ASSERT_EQ(0, f.view->SaveToHTML_Ex(path, "<p>head</p>\n", "<p>foot</p>\n"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray page = file.readAll();
    // The length is passed explicitly, so the search covers the whole page even if it held a zero
    // byte.
    const std::string bytes(page.constData(), static_cast<std::size_t>(page.size()));
    auto has = [&bytes](const char* text) { return bytes.find(text) != std::string::npos; };

    EXPECT_TRUE(has("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\r\n"));
    // Cyrillic as single bytes of code page 1251 (the literals are compiled to it).
    EXPECT_TRUE(has("<TITLE>Проверка &lt;экспорта&gt;</TITLE>\r\n"));
    EXPECT_TRUE(has(">Строка</FONT>"));
    EXPECT_TRUE(has(">Ї</FONT>"));
    // D0 A1 is the UTF-8 form of the Cyrillic capital that begins "Строка".
    EXPECT_EQ(std::string::npos, page.toStdString().find("\xD0\xA1")) << "no UTF-8 in the page";
    // Markup in cells, captions and the title is shown as text.
    EXPECT_TRUE(has(">&lt;b&gt;</FONT>"));
    EXPECT_TRUE(has(">R&amp;D &quot;x&quot;</FONT>"));
    EXPECT_TRUE(has("<B>&lt;b&gt;Note&lt;/b&gt;</B>"));
    // The export writes its own bold tags as capital <B>, so a lower-case one could only be
    // unescaped text from the list.
    EXPECT_FALSE(has("<b>"));
    // Characters the code page lacks keep their identity.
    EXPECT_TRUE(has(">\x88 &#8734; &#20013;</FONT>")) << "the euro sign is a byte of the code page";
    // Long cells are not cut.
    EXPECT_TRUE(has((">" + long3000.toStdString() + "</FONT></td>\r\n").c_str()));
    // The header and footer of the caller go in as they are; a missing sub-item is an empty cell.
    EXPECT_TRUE(
        has("<p>head</p>\n<table BORDERCOLOR=\"#000000\" border=\"1\" cellspacing=\"0\" width=\"100%\">"));
    // The caller's footer goes between the closing table tag and the closing page tag, with its
    // own line feed kept.
    EXPECT_TRUE(has("</table><p>\r\n<p>foot</p>\n</HTML>\r\n"));
    EXPECT_TRUE(has("<td ALIGN=CENTER VALIGN=MIDDLE BGCOLOR=\"#FFFFFF\"></td>\r\n"));
    // Column shares and alignments, colours as #RRGGBB.
    EXPECT_TRUE(has("<td ALIGN=CENTER VALIGN=MIDDLE WIDTH=\"28%\" nowrap BGCOLOR=\"#000080\"><FONT FACE="));
    // RIGHT comes from the Value column's alignment. The 28% checked above is the Name column's
    // share, 120 of 420, with the fraction dropped.
    EXPECT_TRUE(has("<td ALIGN=RIGHT VALIGN=MIDDLE BGCOLOR=\"#FFFFFF\">"));
    EXPECT_TRUE(
        has("COLOR=\"#0000FF\" SIZE=4><P ALIGN = \"CENTER\"><B>Проверка &lt;экспорта&gt;</B></P></FONT>"));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check.
    EXPECT_EQ(0u, bytes.rfind("<HTML>\r\n<HEAD>\r\n", 0));
}

TEST(AdvancedListView, HtmlExportEdges)
{
    const testsupport::TempDir dir;
    // A hidden column is left out of the page, as out of the printout: its texts stood in the page
    // at whatever width the browser gave them. The shown ones share the width.
    ListForm hidden({list({"a", "secret", "c"})});
    hidden.view->PrinterSettings().SetPrintTableHeader(true);
    hidden.view->header()->setSectionHidden(1, true);
    const QString hiddenPath = QString::fromStdString(dir.file("hidden.htm"));
    // Saves to the same path each time and reads the page back. The file is opened only after a
    // successful save, and any failure gives an empty array.
    auto savedPage = [&hidden, &hiddenPath] {
        QFile file(hiddenPath);
        return hidden.view->SaveToHTML(hiddenPath) == 0 && file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                          : QByteArray();
    };
    QByteArray page = savedPage();
    // Stops here on a failed save; otherwise the checks for absent text would pass on an empty
    // page.
    ASSERT_FALSE(page.isEmpty());
    EXPECT_FALSE(page.contains("secret"));
    EXPECT_FALSE(page.contains("Value"));
    EXPECT_TRUE(page.contains(">a</FONT>"));
    EXPECT_TRUE(page.contains(">c</FONT>"));
    // Only header cells carry a width, so two of them mean two exported columns.
    EXPECT_EQ(2, page.count("WIDTH="));
    // 120 / 220 is 54.5% and 100 / 220 is 45.5%. Both are cut to whole numbers, so the shares add
    // up to 99.
    EXPECT_TRUE(page.contains("WIDTH=\"54%\"")) << "120 of 220";
    EXPECT_TRUE(page.contains("WIDTH=\"45%\"")) << "100 of 220";
    // Every column hidden: no cells, and no division by zero.
    for (int i = 0; i < 3; ++i) {
        hidden.view->header()->setSectionHidden(i, true);
    }
    page = savedPage();
    EXPECT_EQ(0, page.count("WIDTH="));
    // One empty row for the header and one for the single list row.
    EXPECT_EQ(2, page.count("<tr>\r\n</tr>\r\n"));

    // No columns: an empty header row and empty rows; no title, no title lines.
    TCAdvancedListView bare;
    // With the header switched on, a list without columns still gets a header row, hence two empty
    // rows for one item.
    bare.PrinterSettings().SetPrintTableHeader(true);
    bare.AddItem(QStringLiteral("x"));
    const QString barePath = QString::fromStdString(dir.file("bare.htm"));
    ASSERT_EQ(0, bare.SaveToHTML(barePath));
    QFile bareFile(barePath);
    ASSERT_TRUE(bareFile.open(QIODevice::ReadOnly));
    page = bareFile.readAll();
    EXPECT_EQ(2, page.count("<tr>\r\n</tr>\r\n"));
    EXPECT_FALSE(page.contains("<TITLE>"));
    EXPECT_FALSE(page.contains("<FONT FACE"));

    // A file that cannot be made: -1 and nothing written.
    const QString badPath = QString::fromStdString(dir.file("no/such/folder/x.htm"));
    // The missing folders are not created on the way; the save fails instead.
    EXPECT_EQ(-1, bare.SaveToHTML(badPath));
    EXPECT_FALSE(QFile::exists(badPath));
}

TEST(AdvancedListView, FindDialogSearchesTheList)
{
    // Declared first, so it outlives the list and its dialogs, and any search history they store
    // goes to this temporary home.
    testsupport::ConfigHomeScope home;
    ListForm f({list({"one", "first"}), list({"two", "second"}), list({"three", "third"})});
    ASSERT_TRUE(f.show());
    f.view->SetSearchInColumn(0);
    bool saved = false;
    // Installed before the dialog is opened, because SearchItemDialog blocks until the dialog
    // closes. A failed ASSERT inside leaves only this lambda, not the test.
    kstest::ModalAnswerer answer([&](QWidget* dialog) {
        auto* form = qobject_cast<TCFindInListForm*>(dialog);
        ASSERT_NE(nullptr, form);
        EXPECT_EQ(toQString("Найти запись"), form->windowTitle());
        EXPECT_EQ(1, form->ColumnBox()->currentIndex()) << "the view's search column";
        // Three columns and the entry for all of them at index 0. Box indexes are therefore one
        // higher than column numbers: column 0 shows as index 1, and index 2 chosen below becomes
        // column 1.
        EXPECT_EQ(4, form->ColumnBox()->count());
        EXPECT_EQ(toQString("Все колонки"), form->ColumnBox()->itemText(0));
        EXPECT_FALSE(form->CaseBox()->isChecked());
        EXPECT_FALSE(form->DirectionGroup()->isEnabled()) << "direction only from the current row";
        form->ColumnBox()->setCurrentIndex(2);
        form->SetSearchText(QStringLiteral("SECOND"));
        saved = kstest::saveScreenshot(QStringLiteral("find-dialog"));
        form->FindButton()->click();
    });
    // The first argument selects the dialog: true gives the one with the column box, false the
    // plain one used in the next test.
    EXPECT_TRUE(f.view->SearchItemDialog(true, &f.window, "listSearch"));
    EXPECT_TRUE(answer.answered());
    EXPECT_TRUE(saved);
    // "SECOND" finds "second" because the case box was left unchecked.
    EXPECT_EQ(1, f.view->LastFoundIndex());
    EXPECT_EQ(1, f.view->SearchInColumn());
    EXPECT_EQ(QStringLiteral("SECOND"), f.view->GetFindString());
}

TEST(AdvancedListView, FindDialogNeedsAText)
{
    testsupport::ConfigHomeScope home;
    TCFindForm form;
    form.KeepHistory("SearchEdit");
    const THistorySettings history = searchHistorySettings(form.SearchEdit());
    EXPECT_TRUE(history.saveHistory);
    EXPECT_EQ(20, history.maxCount);
    EXPECT_EQ(std::string("Software\\Velmar\\Search"), history.key.c_str());
    // Shown without exec(), so the test can press the button twice and look at the dialog in
    // between.
    form.show();
    form.FindButton()->click();
    EXPECT_TRUE(form.isVisible()) << "OK with an empty text keeps the dialog open";
    form.SetSearchText(QStringLiteral("x"));
    form.FindButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(QDialog::Accepted, form.result());

    // The plain find dialog over a view: backwards from the current row.
    ListForm f({list({"x"}), list({"y"}), list({"x"})});
    // Rows 0 and 2 both match and the search runs backwards from row 2. Reaching row 0 proves that
    // the current row is not examined again.
    f.view->setCurrentItem(f.view->topLevelItem(2));
    f.view->SetFindString(QStringLiteral("x"));
    f.view->SetSearchFrom(false);
    f.view->SetSearchDirection(false);
    kstest::ModalAnswerer answer([](QWidget* dialog) {
        auto* find = qobject_cast<TCFindForm*>(dialog);
        ASSERT_NE(nullptr, find);
        EXPECT_EQ(toQString("Найти значение"), find->windowTitle());
        EXPECT_FALSE(find->FromStart());
        EXPECT_FALSE(find->Forward());
        // The direction can be chosen here because the search does not begin at the start, unlike
        // in the column dialog above, where the group is disabled.
        EXPECT_TRUE(find->DirectionGroup()->isEnabled());
        EXPECT_EQ(QStringLiteral("x"), find->SearchText());
        find->FindButton()->click();
    });
    EXPECT_TRUE(f.view->SearchItemDialog(false, &f.window));
    EXPECT_EQ(0, f.view->LastFoundIndex()) << "skips the current row going back";
}

TEST(AdvancedListView, FindDialogKeepsItsSearchHistoryWhenNamed)
{
    testsupport::ConfigHomeScope home;
    {
        TRegistry reg;
        // The inner block closes this key before the dialog reads the same history.
        ASSERT_TRUE(reg.OpenKey("Software\\Velmar\\Search", true));
        reg.WriteString("listSearch", "old\r\n");
    }
    {
        TCFindForm form;
        form.KeepHistory("listSearch");
        ASSERT_EQ(1, form.SearchEdit()->count()) << "loaded at once";
        EXPECT_EQ(QStringLiteral("old"), form.SearchEdit()->itemText(0));
        // No button is pressed. The text is stored by the time the dialog has been destroyed,
        // which is why each form has a block of its own.
        form.SetSearchText(QStringLiteral("new"));
    }
    {
        // Without a name the field keeps no history.
        TCFindForm form;
        form.SetSearchText(QStringLiteral("unkept"));
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Velmar\\Search"));
    // The newest text comes first, one entry per line, each ended by CR LF.
    EXPECT_EQ(std::string("new\r\nold\r\n"), reg.ReadString("listSearch").c_str())
        << "the text searched for joins the history";
    // Reads the whole store and not just the one value, so the unnamed dialog's text would be
    // noticed under any key.
    std::ifstream store(home.file("kvo.registry"), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(store), std::istreambuf_iterator<char>()};
    EXPECT_EQ(std::string::npos, text.find("unkept"));
}

TEST(AdvancedListView, SortDialogSortsOnlyWhenSomethingChanged)
{
    ListForm f({list({"b", "1"}), list({"a", "3"}), list({"c", "2"})});
    ASSERT_TRUE(f.show());
    int sorts = 0;
    // Counts the sorts and also performs them, so that the resulting order can be checked as well.
    f.view->OnSortItems = [&sorts, &f](QObject*) {
        ++sorts;
        f.view->sortItems();
    };
    bool saved = false;
    kstest::ModalAnswerer choose([&](QWidget* dialog) {
        auto* form = qobject_cast<TSortListParsForm*>(dialog);
        ASSERT_NE(nullptr, form);
        // The title begins with a Latin C followed by Cyrillic letters. It is joined from two
        // pieces because an all-Cyrillic string would look the same and not compare equal.
        EXPECT_EQ(QStringLiteral("C") + toQString("ортировка записей"), form->windowTitle());
        EXPECT_EQ(0, form->Column()) << "no sort column yet";
        // Changes both the column and the direction, so the sort must run once for the pair and
        // not once for each.
        form->SetColumn(1);
        form->SetAscending(false);
        saved = kstest::saveScreenshot(QStringLiteral("sort-dialog"));
        form->accept();
    });
    f.view->SortDialog(&f.window);
    EXPECT_TRUE(choose.answered());
    EXPECT_TRUE(saved);
    EXPECT_EQ(1, sorts);
    EXPECT_EQ(1, f.view->SortColumn());
    EXPECT_FALSE(f.view->SortGrown());
    EXPECT_EQ(list({"3", "2", "1"}), f.column(1));

    kstest::ModalAnswerer same([](QWidget* dialog) {
        auto* form = qobject_cast<TSortListParsForm*>(dialog);
        ASSERT_NE(nullptr, form);
        EXPECT_EQ(1, form->Column());
        EXPECT_FALSE(form->Ascending()) << "opens with the list's direction";
        form->accept();
    });
    f.view->SortDialog(&f.window);
    EXPECT_TRUE(same.answered());
    // The counter still stands at 1 from the first dialog, so this confirmation caused no sort.
    EXPECT_EQ(1, sorts) << "confirming it unchanged does not sort again";

    // Cancelling must leave the counter alone too.
    kstest::ModalAnswerer cancel([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    f.view->SortDialog(&f.window);
    EXPECT_EQ(1, sorts);
}

} // namespace
