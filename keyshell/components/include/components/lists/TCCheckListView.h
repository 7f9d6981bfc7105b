// The drop-down list of a flags box: a borderless pop-up list of items with check boxes, by value
// order, in which the user ticks any number of items or chooses one.
#pragma once

#include <baselib/TCString.h>

#include <QtWidgets/QTreeWidget>

#include <cstdint>

class TCFlagsBox;
class TCStringList;

/// Any number of checked items, or one.
enum TCCheckListType {
    clsCheckboxes,
    clsSingleSelection,
};

/// How the list is sorted: not at all, by value, by caption (caption for both).
enum TSortType {
    stNone,
    stData,
    stText,
    stBoth,
};

class TCCheckListView : public QTreeWidget
{
    Q_OBJECT

public:
    /// A hidden pop-up list owned by the box (object name "FlagsBox").
    explicit TCCheckListView(TCFlagsBox* box);
    ~TCCheckListView() override;

    /// The item of that value, else a new unchecked one at the end; either way enabled or disabled
    /// as asked, its value text "0x" and at least four upper-case hexadecimal digits, its caption
    /// set. Answers the item.
    QTreeWidgetItem* AddItem(const char* caption, std::uint64_t value, bool enabled);
    /// Replaces the items with one per "caption,value" string (strings of fewer fields are
    /// skipped); the rows shown become the strings' count.
    void AssignItems(const TCStringList* list);
    /// The first item of that value, or null.
    QTreeWidgetItem* ItemByValue(std::uint64_t value) const;
    /// The first item of that caption (whole, letter case ignored), or null.
    QTreeWidgetItem* ItemByCaption(const QString& caption) const;
    std::uint64_t GetItemValue(const QTreeWidgetItem* item) const;
    /// The value of the item at index; 0 beyond the items.
    std::uint64_t GetValueAt(int index) const;
    std::uint64_t GetItemExcluded(const QTreeWidgetItem* item) const;
    std::uint64_t GetItemExcludedAt(int index) const;
    void SetItemExcluded(QTreeWidgetItem* item, std::uint64_t mask);
    /// Sets the exclusion mask of the item at index; nothing beyond the items.
    void SetExcludedAt(int index, std::uint64_t mask);
    bool ItemEnabled(const QTreeWidgetItem* item) const;
    void EnableItem(std::uint64_t value, bool enabled);
    /// In check-box mode: every item whose value shares a bit with the mask.
    void EnableItems(std::uint64_t mask, bool enabled);

    bool isItemChecked(const QTreeWidgetItem* item) const;
    /// Sets the item's check; when it changes, the box hears of it (OnItemChecked, its text).
    void checkItem(QTreeWidgetItem* item, bool checked);
    void ClearChecked();
    /// Check-box mode: exactly the items whose value shares a bit with the mask are checked.
    /// Single selection: the item of that value becomes the one checked (no such item: no change).
    void SetChecked(std::uint64_t mask);
    /// Check-box mode: the OR of the checked values; single selection: the checked value.
    std::uint64_t GetChecked() const;
    /// After the user checked the item: every other item whose value lies wholly inside the
    /// item's exclusion mask is unchecked (check-box mode only).
    void ExcludeOther(QTreeWidgetItem* item);

    TCCheckListType Type() const { return type_; }
    /// Changing the type unchecks every item first.
    void SetType(TCCheckListType type);
    int RowsVisible() const { return rowsVisible_; }
    void SetRowsVisible(int rows);
    bool GetValuesVisible() const { return valuesVisible_; }
    void SetValuesVisible(bool on);
    TSortType SortType() const { return sortType_; }
    /// Sets the sorting and sorts at once.
    void SetSortType(TSortType type);

    /// The list's height for its rows: the rows visible, at most the items, at least 3.
    int CalcHeight() const;
    /// Sizes the list for showing below its box.
    void SetupView();
    /// Shows the list with its top-left corner at the screen point.
    void ShowList(const QPoint& at);
    void HideList();
    bool Dropped() const { return dropped_; }

    /// A click on the list: chooses (single selection) or toggles (check boxes) the current item.
    void LVClick();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    /// With the values shown, each row also gets its grid lines.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void finishHide();
    void sortNow();
    void paintEnabled(QTreeWidgetItem* item);

    TCFlagsBox* box_;
    TCCheckListType type_ = clsCheckboxes;
    TSortType sortType_ = stData;
    int rowsVisible_ = 2;
    bool valuesVisible_ = false;
    bool dropped_ = false;
    QTreeWidgetItem* changingItem_ = nullptr;
    QTreeWidgetItem* pressedItem_ = nullptr;
};
