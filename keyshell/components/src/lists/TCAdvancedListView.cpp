// The advanced list view.
#include "components/lists/TCAdvancedListView.h"

#include "components/common/TCursorSetter.h"
#include "components/common/active_form.h"
#include "components/common/colors.h"
#include "components/common/dialog_filters.h"
#include "components/common/sys_text.h"
#include "components/lists/TCFindInListForm.h"
#include "components/lists/TSortListParsForm.h"

#include <QtCore/QFile>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

#include <platform/file_saves.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Header data: the image index a column shows.
constexpr int kImageRole = Qt::UserRole + 100;
// Row data (caption column): the number of sub-items last set as one text.
constexpr int kSubItemsRole = Qt::UserRole + 101;
// SaveToHTMLDialog uses it twice: as the suffix the dialog adds by default, and as the ending put
// on the chosen name afterwards.
constexpr const char* kHtmlExtension = "Htm";

// Draws each cell as the view's CustomDrawItem asks, in its column's alignment.
class RowDrawing : public QStyledItemDelegate
{
public:
    // The view is also the delegate's QObject parent, so the delegate is deleted along with the
    // view that view_ points to.
    explicit RowDrawing(TCAdvancedListView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model first; the alignment and the found-row
        // marking below then overwrite parts of it, and would be lost if this call came after
        // them.
        QStyledItemDelegate::initStyleOption(option, index);
        // A cell with an alignment of its own keeps it. Any other cell takes the horizontal
        // alignment of its column header and is centred vertically.
        if (!index.data(Qt::TextAlignmentRole).isValid()) {
            option->displayAlignment =
                (view_->ColumnAlignment(index.column()) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
        }
        // index.row() counts within the parent, so it matches topLevelItem() only for rows without
        // one; a child row would otherwise be drawn with the mark of an unrelated top-level row.
        if (!index.parent().isValid()) {
            if (const QTreeWidgetItem* item = view_->topLevelItem(index.row())) {
                view_->CustomDrawItem(item, *option);
            }
        }
    }

private:
    TCAdvancedListView* view_;
};

// ---- HTML export ------------------------------------------------------------------------------

// A colour as the page writes it: "#RRGGBB" in double quotes.
std::string htmlColor(TColor color)
{
    const QColor c = toQColor(color);
    char text[16];
    // The quotes are part of the result, so callers write COLOR= and append it directly. Red 255,
    // green 128, blue 0 gives "#FF8000" with its quotes: nine characters and a terminator, which
    // fit the 16 bytes.
    std::snprintf(text, sizeof text, "\"#%02X%02X%02X\"", c.red(), c.green(), c.blue());
    return text;
}

// Text of the table as page text in code page 1251: the characters HTML gives a meaning (& < > ")
// are written as entities, so a cell reads as it is shown, and a character the code page lacks as
// its character reference, so nothing turns into '?'. A NUL is left out: no page may hold one, and
// a reader of the file as a C string would stop there.
std::string htmlText(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // The walk goes by whole code points, not UTF-16 units, so a character stored as a surrogate
    // pair yields one character reference instead of two broken halves.
    for (const char32_t cp : text.toUcs4()) {
        switch (cp) {
        case U'\0':
            continue;
        case U'&':
            out += "&amp;";
            continue;
        case U'<':
            out += "&lt;";
            continue;
        case U'>':
            out += "&gt;";
            continue;
        case U'"':
            out += "&quot;";
            continue;
        default:
            break;
        }
        // ASCII is copied as it is and never reaches the conversion below. That also settles a
        // genuine question mark, so a '?' seen further down can only stand for a failed
        // conversion.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // Each character is converted alone to learn whether the code page has it. One byte other
        // than '?' is taken over; otherwise the number is written, so U+4E2D becomes "&#20013;".
        const TCString one = toSysText(QString::fromUcs4(&cp, 1));
        if (one.length() == 1 && one[0] != '?') {
            out += one.c_str();
        } else {
            out += "&#" + std::to_string(static_cast<unsigned>(cp)) + ";";
        }
    }
    return out;
}

std::string htmlText(const TCString& text)
{
    // Going through QString gives system text the same escaping as the cells get.
    return htmlText(toQString(text));
}

const char* htmlAlignment(Qt::Alignment alignment)
{
    // Right is tested before centre, and whatever is neither, justified text included, ends as
    // LEFT. The words are ready to stand after ALIGN= in the page.
    if ((alignment & Qt::AlignRight) != 0) {
        return "RIGHT";
    }
    if ((alignment & Qt::AlignHCenter) != 0) {
        return "CENTER";
    }
    return "LEFT";
}

int printAlignment(Qt::Alignment alignment)
{
    // The tests run in the same order as in htmlAlignment, so a column is aligned alike on paper
    // and in the exported page.
    if ((alignment & Qt::AlignRight) != 0) {
        return caRight;
    }
    if ((alignment & Qt::AlignHCenter) != 0) {
        return caCenter;
    }
    return caLeft;
}

} // namespace

// Both settings objects are built from printer_, so the class must declare printer_ before them:
// members are initialised in the order of their declaration, not of this list.
TCAdvancedListView::TCAdvancedListView(QWidget* parent)
    : QTreeWidget(parent), printer_(new TCTablePrinter(this)), printSettings_(printer_),
      exportsSettings_(printer_)
{
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own sorting stays off. Rows change order through doSort, so adding a row or editing a
    // cell does not move anything under the user.
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setColumnCount(0);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setItemDelegate(new RowDrawing(this));
    connect(header(), &QHeaderView::sectionClicked, this, &TCAdvancedListView::ColClick);
    // The mark on a found row goes as soon as the user moves to another row. SearchTextEx sets
    // lastFound_ before it moves the current row, so its own move passes this test and the mark
    // survives.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current != nullptr && indexOfTopLevelItem(current) != lastFound_ && lastFound_ >= 0) {
            lastFound_ = -1;
            viewport()->update();
        }
    });
    // The printer holds no table data of its own here: it asks for the content piece by piece, and
    // GerPrintRow answers from the rows as they are at that moment.
    printer_->OnGetRow = [this](QObject* sender, int cellType, int row, bool& cancel) {
        GerPrintRow(sender, cellType, row, cancel);
    };
}

TCAdvancedListView::~TCAdvancedListView() = default;

// ---- columns and rows ---------------------------------------------------------------------------

int TCAdvancedListView::AddColumn(const QString& caption, int width, Qt::Alignment alignment)
{
    // The old column count is the index of the new column. The image starts at -1, which
    // ColumnImage reports as no image and doSort replaces when the column becomes the sorted one.
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    headerItem()->setData(column, kImageRole, -1);
    header()->resizeSection(column, width);
    return column;
}

QString TCAdvancedListView::ColumnCaption(int column) const
{
    return column >= 0 && column < columnCount() ? headerItem()->text(column) : QString();
}

int TCAdvancedListView::ColumnWidth(int column) const
{
    // A hidden column counts as zero wide. CalcRowWidth, printFraction and columnShown rely on
    // this to leave it out of the shares.
    if (column < 0 || column >= columnCount() || header()->isSectionHidden(column)) {
        return 0;
    }
    return header()->sectionSize(column);
}

Qt::Alignment TCAdvancedListView::ColumnAlignment(int column) const
{
    if (column < 0 || column >= columnCount()) {
        return Qt::AlignLeft;
    }
    return Qt::Alignment(headerItem()->data(column, Qt::TextAlignmentRole).toInt()) &
           Qt::AlignHorizontal_Mask;
}

int TCAdvancedListView::ColumnImage(int column) const
{
    if (column < 0 || column >= columnCount()) {
        return -1;
    }
    const QVariant image = headerItem()->data(column, kImageRole);
    return image.isValid() ? image.toInt() : -1;
}

QTreeWidgetItem* TCAdvancedListView::AddItem(const QString& caption, const QStringList& subItems)
{
    // Constructing the item with the view as parent appends it as the last row and gives the view
    // its ownership. The list is not sorted again here.
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, caption);
    for (int i = 0; i < subItems.size(); ++i) {
        // Column 0 holds the caption, so sub-item i stands in column i + 1. The same shift by one
        // appears wherever sub-items are read.
        item->setText(i + 1, subItems[i]);
    }
    return item;
}

int TCAdvancedListView::subItemCount(const QTreeWidgetItem* item)
{
    if (item == nullptr) {
        return 0;
    }
    // A row whose sub-items were set as one text holds that many, whatever an earlier, longer
    // text left in the item's columns.
    const QVariant set = item->data(0, kSubItemsRole);
    // Without a recorded number the item's own columns are counted, less the caption: four columns
    // mean three sub-items. The lower bound covers an item that has no columns yet, where the
    // difference would be -1.
    return set.isValid() ? set.toInt() : std::max(0, item->columnCount() - 1);
}

void TCAdvancedListView::ansiSetSubItemsText(QTreeWidgetItem* item, const char* text)
{
    if (item == nullptr) {
        return;
    }
    // One sub-item per line: a CR LF ends a line as a LF does, and a line break at the very end
    // opens no further sub-item. A text of fewer lines than the item had leaves no old cells.
    QString all = toQString(text);
    // The line ends are unified before the last one is chopped, so a single chop is enough:
    // "a\r\nb\r\n" becomes "a\nb" and gives two sub-items. An empty text still splits into one
    // empty line and so leaves one empty sub-item.
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (all.endsWith(QLatin1Char('\n'))) {
        all.chop(1);
    }
    const QStringList lines = all.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        item->setText(i + 1, lines[i]);
    }
    // Columns behind the last new line are emptied from the right. With two lines and an item of
    // five columns, columns 4 and 3 lose their text while 0 to 2 stay.
    for (int i = item->columnCount() - 1; i > lines.size(); --i) {
        item->setData(i, Qt::DisplayRole, QVariant());
    }
    // Emptying a cell does not shrink the item's columnCount(), so the number of lines is
    // recorded; subItemCount prefers it to the count of columns.
    item->setData(0, kSubItemsRole, static_cast<int>(lines.size()));
}

QString TCAdvancedListView::item2String(const QTreeWidgetItem* item)
{
    QString row;
    if (item == nullptr) {
        return row;
    }
    const int columns = 1 + subItemCount(item);
    // A NUL is left out: the receiver of the copy may read it as a C string and stop there.
    for (int i = 0; i < columns; ++i) {
        // The separator follows every cell, the last one included: a caption "a" with one sub-item
        // "b" gives "a; b; ".
        row += item->text(i).remove(QChar::Null) + QStringLiteral("; ");
    }
    return row;
}

// ---- sorting ----------------------------------------------------------------------------------

void TCAdvancedListView::SetSortColumn(int column)
{
    if (column >= columnCount()) {
        // A form may name its sort column before its columns exist.
        sortColumn_ = column;
        return;
    }
    // A column other than the sorted one starts ascending; naming the sorted column again reverses
    // the direction, as a second click on its header should. Calling this twice with the same
    // column is therefore not neutral.
    const bool changed = column != sortColumn_;
    if (changed) {
        sortColumn_ = column;
        sortGrown_ = true;
    } else {
        sortGrown_ = !sortGrown_;
    }
    doSort(changed);
}

QString TCAdvancedListView::GetSortColumnCaption() const
{
    return ColumnCaption(sortColumn_);
}

void TCAdvancedListView::SetSortColumnCaption(const QString& caption)
{
    // The first column with exactly this caption wins, and an unknown caption changes nothing.
    // Since the call goes through SetSortColumn, naming the column already sorted by turns its
    // direction round.
    for (int i = 0; i < columnCount(); ++i) {
        if (headerItem()->text(i) == caption) {
            SetSortColumn(i);
            return;
        }
    }
}

void TCAdvancedListView::ColClick(int column)
{
    SetSortColumn(column);
}

void TCAdvancedListView::doSort(bool columnChanged)
{
    // A negative sort column means the list is unsorted: the rows stay in the order they have, and
    // the header and the search mark are left alone.
    if (sortColumn_ < 0) {
        return;
    }
    if (columnChanged) {
        for (int i = 0; i < columnCount(); ++i) {
            const int image = ColumnImage(i);
            // Just the two sort images are taken off, so a column that shows some other image
            // keeps it.
            if (image == sortIncrImage_ || image == sortDecrImage_) {
                headerItem()->setData(i, kImageRole, -1);
            }
        }
    }
    // lastFound_ is a row number, not an item. After sorting, the same number would mark a
    // different row, so the mark is dropped before the rows move.
    lastFound_ = -1;
    if (sortColumn_ >= columnCount()) {
        return;
    }
    headerItem()->setData(sortColumn_, kImageRole, sortGrown_ ? sortIncrImage_ : sortDecrImage_);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(sortColumn_, sortGrown_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    const TCursorSetter hourglass;
    // A handler replaces the built-in ordering altogether; the header already shows the new column
    // and direction when it is called.
    if (OnSortItems) {
        OnSortItems(this);
    } else {
        sortItems();
    }
}

void TCAdvancedListView::sortItems()
{
    // The current row and the selection are noted first because taking the rows out of the tree
    // loses both. The items themselves are not deleted, so the pointers stay good until the rows
    // are put back.
    QTreeWidgetItem* current = currentItem();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    // A stable sort keeps rows that compare equal in the order they had, so sorting by one column
    // and then by another leaves the first order inside equal values.
    std::stable_sort(rows.begin(), rows.end(), [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return compareItems(a, b) < 0;
    });
    addTopLevelItems(rows);
    if (current != nullptr) {
        // NoUpdate moves the current row without touching the selection, which is restored from
        // the saved list right after.
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    }
    for (QTreeWidgetItem* item : selected) {
        item->setSelected(true);
    }
}

int TCAdvancedListView::compareItems(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const
{
    if (sortColumn_ < 0) {
        return 0;
    }
    // Descending order comes from exchanging the two rows, not from negating the result. A
    // columnsCompare_ handler thus gets the texts already exchanged and must not turn the
    // direction round itself.
    const QTreeWidgetItem* a = sortGrown_ ? item1 : item2;
    const QTreeWidgetItem* b = sortGrown_ ? item2 : item1;
    // This is the sub-item index of the sorted column. For the caption column it is -1, which is
    // below any count, so captions are compared in every row.
    const int k = sortColumn_ - 1;
    if (k >= subItemCount(a) || k >= subItemCount(b)) {
        return 0;
    }
    const QString textA = a->text(sortColumn_);
    const QString textB = b->text(sortColumn_);
    if (columnsCompare_) {
        return columnsCompare_(const_cast<TCAdvancedListView*>(this), textA, textB, sortColumn_);
    }
    // An empty text sorts before any other in ascending order and, through the exchange above,
    // after all others in descending order. Two empty ones are equal.
    if (textA.isEmpty() || textB.isEmpty()) {
        return textA.isEmpty() ? (textB.isEmpty() ? 0 : -1) : 1;
    }
    // Folding the case first makes "abc" and "ABC" equal, and the stable sort then leaves such
    // rows as they stood. The rest follows the user's locale.
    return QString::localeAwareCompare(textA.toCaseFolded(), textB.toCaseFolded());
}

void TCAdvancedListView::SortDialog(QWidget* window)
{
    if (window == nullptr) {
        window = activeOrMainForm();
    }
    // The dialog opens on the current sorting, or on the caption column when the list is unsorted.
    int column = sortColumn_ >= 0 ? sortColumn_ : 0;
    bool ascending = sortGrown_;
    const int oldColumn = column;
    // A true result from getSortListPars ends the call with nothing changed, and so does an answer
    // equal to what the dialog was opened with.
    if (getSortListPars(window, this, column, ascending) ||
        (column == oldColumn && ascending == sortGrown_)) {
        return;
    }
    const bool changed = column != sortColumn_;
    // Column and direction are stored directly: SetSortColumn would reset the direction for a new
    // column or flip it for the same one, and the user's choice would be lost.
    sortGrown_ = ascending;
    sortColumn_ = column;
    doSort(changed);
}

// ---- searching --------------------------------------------------------------------------------

QString TCAdvancedListView::searchTextOf(const QTreeWidgetItem* item, int column) const
{
    // A negative column stands for the whole row. Caption "a" with sub-items "b" and "c" is
    // searched as "a|b\r\nc"; the separators keep a word from being found across the border of two
    // cells.
    if (column < 0) {
        QStringList subItems;
        for (int i = 1; i <= subItemCount(item); ++i) {
            subItems << item->text(i);
        }
        return item->text(0) + QLatin1Char('|') + subItems.join(QStringLiteral("\r\n"));
    }
    if (column == 0) {
        return item->text(0);
    }
    return column - 1 < subItemCount(item) ? item->text(column) : QString();
}

int TCAdvancedListView::startRow() const
{
    // The start is the current row, else the first selected one, else the last hit. With none of
    // these the result is -1, which a forward search that skips the current row turns into row 0.
    if (QTreeWidgetItem* current = currentItem()) {
        return indexOfTopLevelItem(current);
    }
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty()) {
        return indexOfTopLevelItem(selected.first());
    }
    return lastFound_;
}

bool TCAdvancedListView::SearchTextEx(const QString& text, bool fromStart, bool forward, bool skipCurrent,
                                      int column)
{
    // The column is kept even for an empty list, while the text and the directions are stored
    // further down, once there are rows. SearchNext and SearchPrev repeat the search from these
    // fields.
    searchInColumn_ = column;
    const TCursorSetter hourglass;
    const int rows = topLevelItemCount();
    if (rows == 0) {
        lastFound_ = -1;
        return false;
    }
    findString_ = text;
    searchFromStart_ = fromStart;
    searchForward_ = forward;
    int start = 0;
    // A search from the start begins at row 0 and can only run forward. searchForward_ has already
    // kept the direction asked for, so the dialog offers that one next time.
    if (fromStart) {
        forward = true;
    } else {
        start = startRow();
        // Stepping off the current row keeps a repeated search from finding the same hit again:
        // from row 4 it begins at row 5 going forward and at row 3 going back.
        if (skipCurrent) {
            start += forward ? 1 : -1;
        }
    }
    int found = -1;
    // An empty text is not looked for, since every row would contain it. With a start inside the
    // list it ends in the not-found branch below, which also clears the mark.
    if (start >= 0 && start < rows && !text.isEmpty()) {
        const QString wanted = findIgnoreCase_ ? text.toUpper() : text;
        for (int row = start; row >= 0 && row < rows; row += forward ? 1 : -1) {
            const QTreeWidgetItem* item = topLevelItem(row);
            // A row too short to have the searched column is passed over; the search goes on with
            // the next row.
            if (column > 0 && column - 1 >= subItemCount(item)) {
                continue;
            }
            const QString haystack = searchTextOf(item, column);
            if ((findIgnoreCase_ ? haystack.toUpper() : haystack).contains(wanted)) {
                found = row;
                break;
            }
        }
    } else if (start < 0 || start >= rows) {
        // Past either end: the search fails, but the last hit stays marked.
        if (onValueNotFound_) {
            onValueNotFound_(this, text);
        }
        return false;
    }
    if (found < 0) {
        lastFound_ = -1;
        viewport()->update();
        if (onValueNotFound_) {
            onValueNotFound_(this, text);
        }
        return false;
    }
    // The hit must be stored before setCurrentItem: that call raises currentItemChanged, whose
    // handler in the constructor drops the mark when the new current row is not lastFound_.
    lastFound_ = found;
    QTreeWidgetItem* item = topLevelItem(found);
    scrollToItem(item, QAbstractItemView::EnsureVisible);
    // With multiple selection the hit becomes the current row but the user's selected rows stay as
    // they are; with single selection the hit is selected in place of the old row.
    setCurrentItem(item, 0,
                   MultiSelect() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    viewport()->update();
    return true;
}

bool TCAdvancedListView::SearchText(const QString& text, bool fromStart, bool forward, bool skipCurrent)
{
    return SearchTextEx(text, fromStart, forward, skipCurrent, -1);
}

bool TCAdvancedListView::SearchNext()
{
    // Repeats the last text and column from the row after the current one. The call also stores
    // its own directions, so a later dialog opens with a forward search that does not begin at the
    // top.
    return SearchTextEx(findString_, false, true, true, searchInColumn_);
}

bool TCAdvancedListView::SearchPrev()
{
    return SearchTextEx(findString_, false, false, true, searchInColumn_);
}

bool TCAdvancedListView::SearchItemDialog(bool inList, QWidget* window, const char* historyName)
{
    if (window == nullptr) {
        window = activeOrMainForm();
    }
    if (inList) {
        alvSearch(window, this, historyName);
    } else {
        QString text = findString_;
        bool fromStart = searchFromStart_;
        bool forward = searchForward_;
        // A false result from getSearchText is the one that starts the search. The current row is
        // skipped, so the same text entered again moves on to the next hit.
        if (!getSearchText(text, fromStart, forward, historyName, window)) {
            SearchText(text, fromStart, forward, true);
        }
    }
    // Both kinds of dialog are judged by the mark alone. A dialog closed without searching
    // therefore still gives true while an earlier hit is marked.
    return lastFound_ >= 0 && lastFound_ < topLevelItemCount();
}

bool TCAdvancedListView::GetSeachNextEnabled() const
{
    QTreeWidgetItem* current = currentItem();
    // There must be a text to repeat and a row behind the current one: in a list of five rows,
    // current row 4 gives false.
    return !findString_.isEmpty() && current != nullptr &&
           indexOfTopLevelItem(current) < topLevelItemCount() - 1;
}

bool TCAdvancedListView::GetSeachPrevEnabled() const
{
    QTreeWidgetItem* current = currentItem();
    return !findString_.isEmpty() && current != nullptr && indexOfTopLevelItem(current) > 0;
}

// ---- selection and clipboard --------------------------------------------------------------------

bool TCAdvancedListView::MultiSelect() const
{
    // The selection mode itself is the setting; no separate flag is kept that could disagree with
    // it.
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TCAdvancedListView::SetMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TCAdvancedListView::selectAll()
{
    if (MultiSelect()) {
        QTreeWidget::selectAll();
    }
}

void TCAdvancedListView::ClearSelection()
{
    clearSelection();
}

int TCAdvancedListView::countSelected() const
{
    return static_cast<int>(selectedItems().size());
}

void TCAdvancedListView::copySelectionToClipboard()
{
    QString text;
    // Walking the rows from the top puts the copied lines in the order shown, whatever order the
    // user selected them in.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = topLevelItem(i);
        if (item->isSelected()) {
            text += item2String(item) + QLatin1Char('\n');
        }
    }
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void TCAdvancedListView::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    // Every combination with Ctrl sets the key to 0, which the test further down takes as handled:
    // the event is accepted and the tree does not see it. OnKeyDown is still called, with 0 as the
    // key.
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        if (key == Qt::Key_Insert || key == Qt::Key_C) {
            copySelectionToClipboard();
        } else if (key == Qt::Key_A) {
            selectAll();
        }
        key = 0;
    }
    if (OnKeyDown) {
        OnKeyDown(this, key, event->modifiers());
    }
    if (key == 0) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TCAdvancedListView::CustomDrawItem(const QTreeWidgetItem* item, QStyleOptionViewItem& option) const
{
    // The delegate calls this for each cell it draws, so the mark covers the whole row. The cast
    // is there because indexOfTopLevelItem takes a non-const pointer.
    if (lastFound_ >= 0 && indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) == lastFound_) {
        // The hint's paper with the hint's ink: the list's own text may not read on it.
        option.backgroundBrush = toQColor(clInfoBk);
        option.palette.setColor(QPalette::Text, toQColor(clInfoText));
        option.font.setUnderline(true);
    } else {
        option.font.setUnderline(false);
    }
}

// ---- export and print -------------------------------------------------------------------------

int TCAdvancedListView::CalcRowWidth()
{
    // totalWidth_ is shared state: printFraction and columnShown read it, so this must run before
    // them whenever widths or hidden columns may have changed.
    totalWidth_ = 0;
    for (int i = 0; i < columnCount(); ++i) {
        totalWidth_ += ColumnWidth(i);
    }
    return totalWidth_;
}

double TCAdvancedListView::printFraction(int column) const
{
    // Columns of 100 and 300 give 0.25 and 0.75 of the table. A total of zero yields 0.0 instead
    // of a division by zero.
    return totalWidth_ > 0 ? static_cast<double>(ColumnWidth(column)) / totalWidth_ : 0.0;
}

bool TCAdvancedListView::columnShown(int column) const
{
    if (column < 0 || column >= columnCount() || header()->isSectionHidden(column)) {
        return false;
    }
    // A column of no width is hidden as well; only when no column has a width do the shown ones
    // share the table equally.
    return totalWidth_ == 0 || ColumnWidth(column) > 0;
}

int TCAdvancedListView::SaveToHTML_Ex(const QString& fileName, const char* header, const char* footer)
{
    // The page is built complete in memory and written in one go at the end, so nothing touches
    // the file while cells are still being read.
    const TTblExportsSettings& s = exportsSettings_;
    const TCString& title = s.ExportTitle();
    std::string page;
    auto line = [&page](const std::string& text) { page += text + "\r\n"; };
    line("<HTML>");
    line("<HEAD>");
    line("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">");
    if (!title.isEmpty()) {
        line("<TITLE>" + htmlText(title) + "</TITLE>");
    }
    line("</HEAD>");
    if (!title.isEmpty()) {
        line("<FONT FACE=\"" + htmlText(s.TitleFont().font.family()) +
             "\" COLOR=" + htmlColor(s.TitleFont().color) + " SIZE=4><P ALIGN = \"CENTER\"><B>" +
             htmlText(title) + "</B></P></FONT>");
    }
    // The header, like the footer at the end, goes in exactly as given, without escaping or a line
    // end. The caller must pass finished HTML in the page's code page.
    if (header != nullptr) {
        page += header;
    }
    line("<table BORDERCOLOR=" + htmlColor(s.BorderColor()) +
         " border=\"1\" cellspacing=\"0\" width=\"100%\">");
    // The page shows the columns the view shows, as the printout does: a hidden column's texts
    // would stand in the page at whatever width a browser gives them.
    const int total = CalcRowWidth();
    std::vector<int> shown;
    for (int i = 0; i < columnCount(); ++i) {
        if (columnShown(i)) {
            shown.push_back(i);
        }
    }
    if (printer_->PrintTableHeader()) {
        line("<tr>");
        for (const int i : shown) {
            // The shares are whole percentages rounded down: three equal columns get 33 each. When
            // no column has a width, 100 is split evenly; inside this loop shown has at least one
            // entry, so the divisor is not zero.
            const int share = total > 0 ? ColumnWidth(i) * 100 / total : 100 / static_cast<int>(shown.size());
            line("<td ALIGN=CENTER VALIGN=MIDDLE WIDTH=\"" + std::to_string(share) +
                 "%\" nowrap BGCOLOR=" + htmlColor(s.HeaderColor()) + "><FONT FACE=\"" +
                 htmlText(s.HeaderFont().font.family()) + "\" COLOR=" + htmlColor(s.HeaderFont().color) +
                 " SIZE=1><B>" + htmlText(ColumnCaption(i)) + "</B></FONT></td>");
        }
        line("</tr>");
    }
    // The body's colour and font are the same for all rows, so their text is put together once
    // before the loop.
    const std::string body = htmlColor(s.BodyColor());
    const std::string bodyFont = "<FONT FACE=\"" + htmlText(s.BodyFont().font.family()) +
                                 "\" COLOR=" + htmlColor(s.BodyFont().color) + " SIZE=1>";
    for (int r = 0; r < topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = topLevelItem(r);
        line("<tr>");
        for (const int k : shown) {
            // The caption column is centred whatever its header says, as GerPrintRow does on
            // paper. The other columns follow their own alignment.
            if (k == 0) {
                line("<td ALIGN=CENTER VALIGN=MIDDLE BGCOLOR=" + body + ">" + bodyFont +
                     htmlText(item->text(0)) + "</FONT></td>");
            } else if (k - 1 < subItemCount(item)) {
                line(std::string("<td ALIGN=") + htmlAlignment(ColumnAlignment(k)) +
                     " VALIGN=MIDDLE BGCOLOR=" + body + ">" + bodyFont + htmlText(item->text(k)) +
                     "</FONT></td>");
            } else {
                // A row with too few sub-items still gets an empty coloured cell, so the cells
                // after it keep their columns.
                line(std::string("<td ALIGN=") + htmlAlignment(ColumnAlignment(k)) +
                     " VALIGN=MIDDLE BGCOLOR=" + body + "></td>");
            }
        }
        line("</tr>");
    }
    line("</table><p>");
    if (footer != nullptr) {
        page += footer;
    }
    line("</HTML>");

    // Written whole or not at all: a failed export leaves no half page behind (and a link to the
    // file stays a link).
    return kvo::platform::saveWholeFile(QFile::encodeName(fileName).constData(), page.data(), page.size()) ==
                   0
               ? 0
               : -1;
}

void TCAdvancedListView::SaveToHTMLDialog(const char* header, const char* footer)
{
    QFileDialog dialog(activeOrMainForm());
    QString caption = toQString("Экспорт в HTML");
    if (!GetTitle().isEmpty()) {
        caption += QLatin1Char('"') + toQString(GetTitle()) + QLatin1Char('"');
    }
    dialog.setWindowTitle(caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(toNameFilters(toQString("HTML - файлы|*.Htm")));
    dialog.setDefaultSuffix(QString::fromLatin1(kHtmlExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    QString file = dialog.selectedFiles().first();
    const int slash = static_cast<int>(file.lastIndexOf(QLatin1Char('/')));
    const int dot = static_cast<int>(file.lastIndexOf(QLatin1Char('.')));
    // An ending is cut off only when the dot lies in the file name itself. "/out.v1/list" keeps
    // its folder and becomes "/out.v1/list.Htm", while "/out/list.txt" becomes "/out/list.Htm".
    if (dot > slash) {
        file.truncate(dot);
    }
    file += QLatin1Char('.') + QString::fromLatin1(kHtmlExtension);
    SaveToHTML_Ex(file, header, footer);
}

void TCAdvancedListView::Print(const TCString& title)
{
    // Without an available printer the call returns quietly, and the title is not changed either.
    if (!printer_->GetAvailable()) {
        return;
    }
    printer_->SetTitle(title);
    printer_->Print();
}

void TCAdvancedListView::DefPrint()
{
    // The dialog works on the table printer's own QPrinter, so the chosen device and options are
    // already in place when Print runs.
    QPrintDialog dialog(printer_->Printer(), activeOrMainForm());
    if (dialog.exec() == QDialog::Accepted) {
        Print(printSettings_.JobTitle());
    }
}

// Answers one request of the table printer: cellType names the piece wanted, the cells are added
// to printer_, and cancel is set when there is nothing to give. The row number matters for body
// rows alone.
void TCAdvancedListView::GerPrintRow(QObject*, int cellType, int row, bool& cancel)
{
    const TTblExportsSettings& s = exportsSettings_;
    switch (cellType) {
    case ctPageHeader:
        if (OnGetPageHeader) {
            OnGetPageHeader(this, printer_, cancel);
        }
        return;
    case ctPageFooter:
        if (OnGetPageFooter) {
            OnGetPageFooter(this, printer_, cancel);
        }
        return;
    case ctTitle:
        if (OnPrintTitle) {
            OnPrintTitle(this, printer_, cancel);
        } else {
            // Without a handler the title is a single centred cell; the fraction 1.0 makes it as
            // wide as the whole table.
            printer_->AddCell(toQString(GetTitle()), caCenter, 1.0, clWhite)->SetFont(s.TitleFont());
        }
        return;
    case ctTableHeader: {
        // The total is refreshed before the first columnShown, so the header cells get the shares
        // the view has now.
        CalcRowWidth();
        for (int i = 0; i < columnCount(); ++i) {
            if (columnShown(i)) {
                printer_->AddCell(ColumnCaption(i), caCenter, printFraction(i), s.HeaderColor())
                    ->SetFont(s.HeaderFont());
            }
        }
        return;
    }
    case ctBody: {
        // A row number outside the list is answered with cancel and no cells, so asking one row
        // past the end does no harm.
        if (row < 0 || row >= topLevelItemCount()) {
            cancel = true;
            return;
        }
        // The widths as the view has them now: a column shown or hidden since the last row, or the
        // last printout, changes every share.
        CalcRowWidth();
        // A hidden column takes no width and prints nothing; the shown ones share the table.
        const QTreeWidgetItem* item = topLevelItem(row);
        if (columnShown(0)) {
            printer_->AddCell(item->text(0), caCenter, printFraction(0), s.BodyColor())->frameColor =
                s.BorderColor();
        }
        // The loop ends at the row's own sub-items, so a short row adds fewer cells than the table
        // header; the page export fills such places with empty cells instead.
        for (int i = 0; i < subItemCount(item); ++i) {
            if (columnShown(i + 1)) {
                printer_
                    ->AddCell(item->text(i + 1), printAlignment(ColumnAlignment(i + 1)), printFraction(i + 1),
                              s.BodyColor())
                    ->frameColor = s.BorderColor();
            }
        }
        return;
    }
    default:
        cancel = true;
        return;
    }
}
