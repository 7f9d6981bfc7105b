// The flags box's drop-down list. It is a Qt pop-up window: while it is shown it receives every
// mouse press, and a press outside it closes it and then goes on to where it was made.
#include "components/lists/TCCheckListView.h"

#include "components/common/hints.h"
#include "components/common/sys_text.h"
#include "components/edits/TCFlagsBox.h"
#include "components/edits/flags_items.h"
#include "components/lists/popup_close.h"

#include <baselib/TCStringList.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QToolButton>

namespace {

// Column 0 carries the check mark and the caption. The two columns behind it are storage: the
// item's value and the mask of values it excludes, both hidden at first.
constexpr int kValueColumn = 1;
constexpr int kExcludedColumn = 2;
// Item flag bit: disabled.
constexpr int kItemDisabled = 0x1;

// Items sort by the list's rule: by value (the sign of the 64-bit difference) or by caption.
class CheckListItem : public QTreeWidgetItem
{
public:
    // The list decides every change of a check itself (disabled items, single selection).
    explicit CheckListItem(QTreeWidget* list) : QTreeWidgetItem(list)
    {
        // Without this flag Qt does not toggle the box on a click or the space key. Changes go
        // through checkItem instead, which also tells the flags box.
        setFlags(flags() & ~Qt::ItemIsUserCheckable);
        setCheckState(0, Qt::Unchecked);
        setData(0, Qt::UserRole, 0);
    }

    bool operator<(const QTreeWidgetItem& other) const override
    {
        // The cast holds because these items are created in TCCheckListView's own methods, with
        // that list as their tree.
        const auto* list = static_cast<const TCCheckListView*>(treeWidget());
        if (list != nullptr && list->SortType() == stData) {
            // The subtraction is unsigned and the result is then read as signed: for 1 and 3 it
            // wraps round to what reads as -2, so 1 comes first.
            return static_cast<std::int64_t>(list->GetItemValue(this) - list->GetItemValue(&other)) < 0;
        }
        return text(0) < other.text(0);
    }
};

} // namespace

// The box is both the Qt parent and the partner of the list: its handlers, its text and its button
// are reached through box_ after each change.
TCCheckListView::TCCheckListView(TCFlagsBox* box) : QTreeWidget(box), box_(box)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // The press that closes the list is sent on by the list itself (see event()).
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName(QStringLiteral("FlagsBox"));
    setColumnCount(3);
    header()->hide();
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(kValueColumn, QHeaderView::ResizeToContents);
    setColumnHidden(kValueColumn, true);
    setColumnHidden(kExcludedColumn, true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::Box);
    // Tracking makes move events arrive without a pressed button; mouseMoveEvent needs them to
    // keep the tool tip on the row under the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The item that changed last is the one the user moved to, by the mouse or the keyboard: a
    // press recorded alone would outlive the arrow keys that moved on from it.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { changingItem_ = current; });
    hide();
}

TCCheckListView::~TCCheckListView()
{
    // The rows go while this class's members still exist, so a signal sent during the clearing can
    // still write changingItem_.
    clear();
}

QTreeWidgetItem* TCCheckListView::AddItem(const char* caption, std::uint64_t value, bool enabled)
{
    // The value is the key of an item. Adding one that is already listed renames and re-enables or
    // disables the existing row, and its check mark stays.
    QTreeWidgetItem* item = ItemByValue(value);
    if (item == nullptr) {
        item = new CheckListItem(this);
    }
    item->setData(0, Qt::UserRole, enabled ? 0 : kItemDisabled);
    TCString text;
    // The value is kept as text of at least four hexadecimal digits: 5 becomes "0x0005", and
    // 0x12345 is written in full.
    text.printf("0x%04llX", static_cast<unsigned long long>(value));
    fbxSetSbItemValue(item, text, 0);
    item->setText(0, toQString(caption));
    paintEnabled(item);
    sortNow();
    return item;
}

void TCCheckListView::AssignItems(const TCStringList* list)
{
    clear();
    if (list == nullptr) {
        return;
    }
    SetRowsVisible(list->count());
    for (int i = 0; i < list->count(); ++i) {
        // Each line reads "caption,value". A line without a comma is skipped, fields after the
        // second are ignored, and a caption cannot contain a comma itself.
        const QStringList fields = toQString(*list->at(i)).split(QLatin1Char(','));
        if (fields.size() < 2) {
            continue;
        }
        auto* item = new CheckListItem(this);
        item->setText(0, fields[0].trimmed());
        item->setText(kValueColumn, fields[1].trimmed());
    }
    // Sorted once after all rows are in, not after each as AddItem does.
    sortNow();
}

QTreeWidgetItem* TCCheckListView::ItemByValue(std::uint64_t value) const
{
    // The first row with this value is the answer, in the order shown; null means there is none.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (GetItemValue(topLevelItem(i)) == value) {
            return topLevelItem(i);
        }
    }
    return nullptr;
}

QTreeWidgetItem* TCCheckListView::ItemByCaption(const QString& caption) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(0).compare(caption, Qt::CaseInsensitive) == 0) {
            return topLevelItem(i);
        }
    }
    return nullptr;
}

std::uint64_t TCCheckListView::GetItemValue(const QTreeWidgetItem* item) const
{
    return fbxGetSbItemValue(item, 0);
}

std::uint64_t TCCheckListView::GetValueAt(int index) const
{
    // An index outside the list gives 0, which callers cannot tell from an item whose value is 0.
    return index >= 0 && index < topLevelItemCount() ? GetItemValue(topLevelItem(index)) : 0;
}

std::uint64_t TCCheckListView::GetItemExcluded(const QTreeWidgetItem* item) const
{
    return fbxGetSbItemValue(item, 1);
}

std::uint64_t TCCheckListView::GetItemExcludedAt(int index) const
{
    return index >= 0 && index < topLevelItemCount() ? GetItemExcluded(topLevelItem(index)) : 0;
}

void TCCheckListView::SetItemExcluded(QTreeWidgetItem* item, std::uint64_t mask)
{
    fbxSetSbItemValue(item, mask, 1);
}

void TCCheckListView::SetExcludedAt(int index, std::uint64_t mask)
{
    if (index >= 0 && index < topLevelItemCount()) {
        SetItemExcluded(topLevelItem(index), mask);
    }
}

bool TCCheckListView::ItemEnabled(const QTreeWidgetItem* item) const
{
    // Only the disabled bit is looked at here, whereas LVClick refuses a row with any flag set.
    return (fbxGetItemFlags(item) & kItemDisabled) == 0;
}

void TCCheckListView::paintEnabled(QTreeWidgetItem* item)
{
    for (int c = 0; c < columnCount(); ++c) {
        if (ItemEnabled(item)) {
            // An empty variant removes the row's own colour, so an enabled row follows the palette
            // again, later changes of it included.
            item->setData(c, Qt::ForegroundRole, QVariant());
        } else {
            item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        }
    }
}

void TCCheckListView::EnableItem(std::uint64_t value, bool enabled)
{
    if (QTreeWidgetItem* item = ItemByValue(value)) {
        fbxSetItemFlags(item, kItemDisabled, !enabled);
        paintEnabled(item);
    }
}

void TCCheckListView::EnableItems(std::uint64_t mask, bool enabled)
{
    // A mask addresses several items at once, which has a meaning only for check boxes. One common
    // bit is enough: mask 0x6 reaches the items 0x2 and 0x4.
    if (type_ != clsCheckboxes) {
        return;
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if ((GetItemValue(item) & mask) != 0) {
            fbxSetItemFlags(item, kItemDisabled, !enabled);
            paintEnabled(item);
        }
    }
}

bool TCCheckListView::isItemChecked(const QTreeWidgetItem* item) const
{
    return item != nullptr && item->checkState(0) == Qt::Checked;
}

void TCCheckListView::checkItem(QTreeWidgetItem* item, bool checked)
{
    // An item already in the wanted state is left alone, so OnItemChecked reports real changes
    // only and the loops over all rows stay quiet for the rest.
    if (item == nullptr || isItemChecked(item) == checked) {
        return;
    }
    // The mark is set before the handler and UpdateText run, so both see the new state when they
    // ask for the checked values.
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    if (box_->OnItemChecked) {
        box_->OnItemChecked(box_, item, static_cast<unsigned>(GetItemValue(item)));
    }
    box_->UpdateText();
}

void TCCheckListView::ClearChecked()
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        // Each mark is taken off through checkItem, so the box's handler hears of every item that
        // was checked.
        checkItem(topLevelItem(i), false);
    }
}

void TCCheckListView::SetChecked(std::uint64_t mask)
{
    // With check boxes every row is set or cleared by whether it shares a bit with the mask. With
    // single selection the mask is one exact value, and an unknown value leaves the present choice
    // standing.
    if (type_ == clsCheckboxes) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            checkItem(topLevelItem(i), (GetItemValue(topLevelItem(i)) & mask) != 0);
        }
    } else if (QTreeWidgetItem* item = ItemByValue(mask); item != nullptr && !isItemChecked(item)) {
        ClearChecked();
        checkItem(item, true);
    }
    box_->UpdateText();
}

std::uint64_t TCCheckListView::GetChecked() const
{
    std::uint64_t mask = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (isItemChecked(topLevelItem(i))) {
            // With single selection the first checked row is the answer. Otherwise the values are
            // combined: checked items 1 and 4 give 5.
            if (type_ == clsSingleSelection) {
                return GetItemValue(topLevelItem(i));
            }
            mask |= GetItemValue(topLevelItem(i));
        }
    }
    return mask;
}

void TCCheckListView::ExcludeOther(QTreeWidgetItem* item)
{
    if (type_ != clsCheckboxes || item == nullptr) {
        return;
    }
    const std::uint64_t mask = GetItemExcluded(item);
    if (mask == 0) {
        return;
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = topLevelItem(i);
        const std::uint64_t value = GetItemValue(other);
        // An item is excluded when all its bits lie in the mask: with mask 0x6, the items 0x2 and
        // 0x4 are unchecked but 0xA stays. Unchecking goes through checkItem, which excludes
        // nothing further, so no chain starts.
        if (other != item && (value & mask) == value) {
            checkItem(other, false);
        }
    }
}

void TCCheckListView::SetType(TCCheckListType type)
{
    if (type != type_) {
        // The marks are cleared while the old type still holds, so several checked boxes cannot be
        // carried over into single selection.
        ClearChecked();
        type_ = type;
    }
}

void TCCheckListView::SetRowsVisible(int rows)
{
    if (rows != rowsVisible_) {
        rowsVisible_ = rows;
        resize(width(), CalcHeight());
    }
}

void TCCheckListView::SetValuesVisible(bool on)
{
    // drawRow reads this flag too: the grid lines appear together with the value column.
    valuesVisible_ = on;
    setColumnHidden(kValueColumn, !on);
    viewport()->update();
}

void TCCheckListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QTreeWidget::drawRow(painter, option, index);
    if (!valuesVisible_) {
        return;
    }
    // The row's bottom edge and the right edge of every shown cell, as a report list with grid
    // lines draws them.
    const QRect row = option.rect;
    // The painter is shared with the rows drawn after this one, so its pen is put back at the end.
    painter->save();
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    for (int c = 0; c < columnCount(); ++c) {
        if (!isColumnHidden(c)) {
            // The line lies on the last pixel of the cell: a column at 100 with a width of 50 gets
            // it at 149.
            const int x = columnViewportPosition(c) + columnWidth(c) - 1;
            painter->drawLine(x, row.top(), x, row.bottom());
        }
    }
    painter->restore();
}

void TCCheckListView::SetSortType(TSortType type)
{
    sortType_ = type;
    sortNow();
}

void TCCheckListView::sortNow()
{
    if (sortType_ != stNone) {
        // Column 0 is named for both sort types, as CheckListItem's operator< does not look at the
        // column but asks the list for its sort type.
        sortItems(0, Qt::AscendingOrder);
    }
}

int TCCheckListView::CalcHeight() const
{
    // The height covers the wanted rows but no more than there are items, and never fewer than
    // three: eight wanted with five items gives 5, with two items 3. Each row counts the font's
    // height and 6 pixels.
    const int rows = qMax(qMin(rowsVisible_, topLevelItemCount()), 3);
    return (fontMetrics().height() + 6) * rows;
}

void TCCheckListView::SetupView()
{
    // The style may set the font when the widget is polished, so that is done before CalcHeight
    // measures it.
    ensurePolished();
    resize(qMax(box_->width() - 1, 1), CalcHeight());
    SetValuesVisible(valuesVisible_);
}

void TCCheckListView::ShowList(const QPoint& at)
{
    // Pointers left from the last showing may belong to items removed since, so both are dropped
    // before anything else runs.
    changingItem_ = nullptr;
    pressedItem_ = nullptr;
    // The handler comes first so that it can still fill or change the list; the rows are looked at
    // only after it returns.
    if (box_->OnListShow) {
        box_->OnListShow(box_);
    }
    if (type_ == clsSingleSelection && topLevelItemCount() > 0 && selectedItems().isEmpty()) {
        QTreeWidgetItem* item = ItemByValue(box_->GetChecked());
        if (item != nullptr) {
            checkItem(item, true);
        } else {
            // The second item, as the list offers it first; a list of one has only the first.
            item = topLevelItem(topLevelItemCount() > 1 ? 1 : 0);
        }
        item->setSelected(true);
    }
    if (!selectedItems().isEmpty()) {
        setCurrentItem(selectedItems().first());
    } else if (topLevelItemCount() > 0) {
        // A list opened without a chosen row opens on its first, shown as the current one: the
        // row space acts on and the arrow keys move from.
        setCurrentItem(topLevelItem(0));
    }
    move(at);
    show();
    raise();
    // From here on one closing is owed: finishHide acts only while this is set, so the box's
    // OnListHide answers each showing once.
    dropped_ = true;
    box_->update();
    setFocus(Qt::PopupFocusReason);
}

void TCCheckListView::HideList()
{
    // hide() on a visible list already reaches finishHide through hideEvent; the direct call below
    // then finds dropped_ cleared and does nothing. It matters when the list is no longer visible.
    if (isVisible()) {
        hide();
    }
    finishHide();
}

void TCCheckListView::finishHide()
{
    if (!dropped_) {
        return;
    }
    // Cleared before the handler is called, so a handler that calls HideList again does not start
    // a second ending.
    dropped_ = false;
    box_->UpdateText();
    box_->Button()->update();
    if (box_->OnListHide) {
        box_->OnListHide(box_);
    }
}

void TCCheckListView::hideEvent(QHideEvent* event)
{
    QTreeWidget::hideEvent(event);
    // Qt closes a pop-up by itself too (the application losing the focus): the same ending.
    finishHide();
}

void TCCheckListView::LVClick()
{
    if (type_ == clsSingleSelection) {
        // An item cleared away since is no longer among the list's items (compared, not read).
        QTreeWidgetItem* item = changingItem_ != nullptr && indexOfTopLevelItem(changingItem_) >= 0
                                    ? changingItem_
                                    : currentItem();
        if (item == nullptr || fbxGetItemFlags(item) != 0) {
            return;
        }
        // The old mark goes before the new one is set, so two items are never checked together.
        // Clicking the item already checked takes its mark off and sets it again, and both changes
        // are reported.
        ClearChecked();
        checkItem(item, true);
        if (box_->HideListOnSelect()) {
            HideList();
            return;
        }
        box_->UpdateText();
        return;
    }
    // The current row is the one acted on, the row the user sees marked.
    QTreeWidgetItem* item = currentItem();
    if (item != nullptr && fbxGetItemFlags(item) == 0) {
        // The arrow keys or ShowList can leave a current row that is not selected; it is selected
        // now so that the marked row and the changed one agree.
        if (!item->isSelected()) {
            setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        const bool checked = !isItemChecked(item);
        checkItem(item, checked);
        // Exclusions apply on checking alone; taking a mark off brings back none of the items that
        // were excluded by it.
        if (checked) {
            ExcludeOther(item);
        }
    }
    box_->UpdateText();
}

bool TCCheckListView::event(QEvent* event)
{
    const auto passOn = [this](QWidget* target) {
        // The box's own button would open the list again: a press on it only closes the list.
        if (target == box_->Button()) {
            box_->setFocus(Qt::MouseFocusReason);
            return false;
        }
        return true;
    };
    const auto close = [this] { HideList(); };
    // The helper is asked before the tree, so a press it has used to close the list is not handled
    // as a click in the list as well.
    if (closePopupOnOutsideMouse(this, event, close, passOn)) {
        return true;
    }
    return QTreeWidget::event(event);
}

void TCCheckListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes the list like any other ending: marks already changed stay, since each was
        // passed to the box when it was made.
        HideList();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        LVClick();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TCCheckListView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    pressedItem_ = itemAt(event->position().toPoint());
    if (pressedItem_ != nullptr) {
        // Pressing the row that is already current raises no currentItemChanged, so the row is
        // recorded here as well.
        changingItem_ = pressedItem_;
        setCurrentItem(pressedItem_);
    }
}

void TCCheckListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // The click counts only when the button is released on the row where it was pressed; dragging
    // off the row before letting go cancels it.
    if (event->button() == Qt::LeftButton && item != nullptr && item == pressedItem_) {
        LVClick();
    }
    pressedItem_ = nullptr;
}

void TCCheckListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    // Qt sends the second press of a double click here and not to mousePressEvent, so the row is
    // acted on again, as by two separate clicks. pressedItem_ is then null, and the release that
    // follows does nothing more.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) != nullptr) {
        LVClick();
    }
    pressedItem_ = nullptr;
}

void TCCheckListView::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    if (const QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
        // The tip is set on the flags box, not on the list, and holds the full caption of the row
        // under the pointer.
        box_->setToolTip(plainToolTip(item->text(0)));
    }
}
