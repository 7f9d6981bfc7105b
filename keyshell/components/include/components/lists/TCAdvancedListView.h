// The advanced list view: the report list of the viewer's tables. It sorts by a clicked column (or
// through the sort dialog), searches a text in one or all columns (or through the find dialog),
// copies the selected rows, exports the table to an HTML file in code page 1251 and prints it
// through its own table printer. Column 0 holds the row's caption, column k + 1 its sub-item k.
#pragma once

#include "components/common/component_types.h"
#include "components/printing/TCTablePrinter.h"
#include "components/printing/TTblExportsSettings.h"
#include "components/printing/TTblPrintSettings.h"

#include <baselib/TCString.h>

#include <QtWidgets/QTreeWidget>

#include <functional>
#include <memory>

class QStyleOptionViewItem;

/// Fills the page header, page footer or title row of a printout (the view, its printer; setting
/// cancelPrint ends the document).
using TFGetPHeaderFooterEvent =
    std::function<void(QObject* sender, TCTablePrinter* printer, bool& cancelPrint)>;
/// Replaces the view's own sorting.
using TFOnSortItems = std::function<void(QObject* sender)>;
/// A search found nothing.
using TFValueNotFound = std::function<void(QObject* sender, const QString& text)>;
/// Compares the texts of two rows in a column: negative, zero or positive.
using TFColumnsCompare = std::function<int(QObject* sender, const QString& a, const QString& b, int column)>;

class TCAdvancedListView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TCAdvancedListView(QWidget* parent = nullptr);
    ~TCAdvancedListView() override;

    // ---- columns and rows ---------------------------------------------------------------------
    /// Appends a column; its index.
    int AddColumn(const QString& caption, int width, Qt::Alignment alignment = Qt::AlignLeft);
    QString ColumnCaption(int column) const;
    /// The column's width in pixels; 0 for a hidden column.
    int ColumnWidth(int column) const;
    Qt::Alignment ColumnAlignment(int column) const;
    /// The header image index the column shows; -1 for none.
    int ColumnImage(int column) const;
    /// Appends a row with its caption and sub-items.
    QTreeWidgetItem* AddItem(const QString& caption, const QStringList& subItems = {});
    /// The number of sub-items the row holds (texts beyond its caption).
    static int subItemCount(const QTreeWidgetItem* item);
    /// Sets the row's sub-items from a system text, one sub-item per line.
    void ansiSetSubItemsText(QTreeWidgetItem* item, const char* text);
    /// The caption and each sub-item, each followed by "; ".
    static QString item2String(const QTreeWidgetItem* item);

    // ---- sorting ------------------------------------------------------------------------------
    int SortColumn() const { return sortColumn_; }
    /// A column past the existing ones is only stored. The sort column again reverses the order;
    /// another column is sorted ascending.
    void SetSortColumn(int column);
    bool SortGrown() const { return sortGrown_; }
    void SetSortGrown(bool on) { sortGrown_ = on; }
    int SortIncrImageIndex() const { return sortIncrImage_; }
    void SetSortIncrImageIndex(int index) { sortIncrImage_ = index; }
    int SortDecrImageIndex() const { return sortDecrImage_; }
    void SetSortDecrImageIndex(int index) { sortDecrImage_ = index; }
    /// The caption of the sort column; "" without one. Setting it sorts by the first column of
    /// exactly that caption (none: nothing).
    QString GetSortColumnCaption() const;
    void SetSortColumnCaption(const QString& caption);
    void SetOnColumnsCompare(TFColumnsCompare handler) { columnsCompare_ = std::move(handler); }
    /// The column click: SetSortColumn.
    void ColClick(int column);
    /// Marks the sort column and sorts (OnSortItems, else sortItems) under the hourglass.
    void doSort(bool columnChanged);
    /// Sorts the rows with compareItems.
    virtual void sortItems();
    /// 0 without a sort column, or when either row lacks the column's text; otherwise the texts
    /// compared (column comparer, else without letter case by the locale, an empty text first),
    /// reversed for descending order.
    int compareItems(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const;
    /// The sort dialog over the window (null: the active one).
    void SortDialog(QWidget* window = nullptr);

    // ---- searching ----------------------------------------------------------------------------
    /// Searches the text in a column (-1 all: caption, "|" and the sub-items joined by CR LF; 0 the
    /// caption; n sub-item n - 1) from row 0 forwards, or from the focused row (skipping it when
    /// asked) in the direction given. A hit is focused, shown and highlighted; true. An empty text
    /// finds nothing.
    bool SearchTextEx(const QString& text, bool fromStart, bool forward, bool skipCurrent, int column);
    bool SearchText(const QString& text, bool fromStart, bool forward, bool skipCurrent);
    bool SearchNext();
    bool SearchPrev();
    /// The find dialog (inList: the one of the list's columns) over the window (null: the active
    /// one), keeping its history under historyName (null: none); whether a row is found now.
    bool SearchItemDialog(bool inList, QWidget* window = nullptr, const char* historyName = nullptr);
    bool GetSeachNextEnabled() const;
    bool GetSeachPrevEnabled() const;
    const QString& GetFindString() const { return findString_; }
    void SetFindString(const QString& text) { findString_ = text; }
    bool GetSearchFrom() const { return searchFromStart_; }
    void SetSearchFrom(bool fromStart) { searchFromStart_ = fromStart; }
    bool GetSearchDirection() const { return searchForward_; }
    void SetSearchDirection(bool forward) { searchForward_ = forward; }
    int SearchInColumn() const { return searchInColumn_; }
    void SetSearchInColumn(int column) { searchInColumn_ = column; }
    bool FindIgnoreCase() const { return findIgnoreCase_; }
    void SetFindIgnoreCase(bool on) { findIgnoreCase_ = on; }
    void SetOnValueNotFound(TFValueNotFound handler) { onValueNotFound_ = std::move(handler); }
    /// The row of the last successful search, drawn highlighted; -1 for none.
    int LastFoundIndex() const { return lastFound_; }

    // ---- selection and clipboard --------------------------------------------------------------
    /// Several rows may be selected.
    bool MultiSelect() const;
    void SetMultiSelect(bool on);
    /// Selects every row, in multi-select mode only.
    void selectAll() override;
    void ClearSelection();
    int countSelected() const;
    /// The selected rows in list order, each as item2String and a line feed, to the clipboard.
    void copySelectionToClipboard();

    // ---- export and print ---------------------------------------------------------------------
    /// Writes the table as an HTML page in code page 1251 (CR LF line ends), header and footer (HTML
    /// of the caller, system text) as given; hidden columns are left out, as in the printout. 0, or -1 when
    /// the file cannot be written (nothing is left then).
    int SaveToHTML_Ex(const QString& fileName, const char* header = nullptr, const char* footer = nullptr);
    int SaveToHTML(const QString& fileName) { return SaveToHTML_Ex(fileName); }
    /// Asks for the file in a save dialog ("Экспорт в HTML" and the title), then SaveToHTML_Ex with
    /// the extension ".Htm".
    void SaveToHTMLDialog(const char* header = nullptr, const char* footer = nullptr);
    /// Prints the table with the job title when a printer is available.
    void Print(const TCString& title);
    /// The print dialog, then Print(PrinterSettings.JobTitle).
    void DefPrint();
    /// Adds the cells of one printed row (the printer's row supplier): one cell per shown column,
    /// none for a hidden one.
    void GerPrintRow(QObject* sender, int cellType, int row, bool& cancel);
    /// The sum of the column widths.
    int CalcRowWidth();
    TCTablePrinter* Printer() const { return printer_; }
    TTblPrintSettings& PrinterSettings() { return printSettings_; }
    TTblExportsSettings& ExportsSettings() { return exportsSettings_; }
    /// ExportsSettings' title.
    TCString GetTitle() const { return exportsSettings_.ExportTitle(); }
    void SetTitle(const TCString& title) { exportsSettings_.SetExportTitle(title); }

    TFGetPHeaderFooterEvent OnGetPageHeader;
    TFGetPHeaderFooterEvent OnGetPageFooter;
    TFGetPHeaderFooterEvent OnPrintTitle;
    TFOnSortItems OnSortItems;
    /// Every key press, after the view's Ctrl handling (a key pressed with Ctrl arrives as 0).
    TKeyEvent OnKeyDown;

    /// Adjusts how a row's cell is drawn: the base highlights the row of the last search.
    virtual void CustomDrawItem(const QTreeWidgetItem* item, QStyleOptionViewItem& option) const;

protected:
    /// With Ctrl: Insert and C copy, A selects all, and the key is then consumed (arrives as 0).
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString searchTextOf(const QTreeWidgetItem* item, int column) const;
    // Whether the printout and the HTML page show the column: not hidden, and of some width
    // unless no column has one (by the total CalcRowWidth last found).
    bool columnShown(int column) const;
    // The column's share of that total (0, an equal share, when there is no total).
    double printFraction(int column) const;
    int startRow() const;

    TCTablePrinter* printer_;
    TTblPrintSettings printSettings_;
    TTblExportsSettings exportsSettings_;
    int sortColumn_ = -1;
    int sortIncrImage_ = -1;
    int sortDecrImage_ = -1;
    bool sortGrown_ = false;
    TFColumnsCompare columnsCompare_;
    QString findString_;
    bool searchFromStart_ = true;
    bool searchForward_ = true;
    int searchInColumn_ = -1;
    bool findIgnoreCase_ = true;
    TFValueNotFound onValueNotFound_;
    int lastFound_ = -1;
    int totalWidth_ = 0;
};
