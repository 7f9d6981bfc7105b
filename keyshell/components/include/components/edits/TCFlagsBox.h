// The flags box: a read-only edit showing the chosen captions of a list of 64-bit flags as
// "[a,b]", with a button at its right edge that drops down the list (TCCheckListView) to tick
// items in. The checked state reads as a mask: the OR of the checked values, or in single
// selection the chosen value. Also the true/false box over it.
#pragma once

#include "components/edits/TCompoundEdit.h"
#include "components/lists/TCCheckListView.h"

#include <cstdint>
#include <functional>

class QToolButton;
class QTreeWidgetItem;
class TCStringList;

/// Fired when an item's check changes: the box, the item, the low 32 bits of its value.
using TICheckedEvent = std::function<void(QObject* sender, QTreeWidgetItem* item, unsigned flag)>;

class TCFlagsBox : public TCompoundEdit
{
    Q_OBJECT

public:
    explicit TCFlagsBox(QWidget* owner = nullptr);
    ~TCFlagsBox() override;

    bool UpdateEditRect(TRect& rect) override;
    bool isFocusHandle(const QWidget* handle) override;

    // ---- items (forwarded to the list) --------------------------------------------------------
    QTreeWidgetItem* AddItem(const char* caption, std::uint64_t value, bool enabled = true);
    void SetChecked(std::uint64_t mask);
    std::uint64_t GetChecked() const;
    void EnableItem(std::uint64_t value, bool enabled);
    void EnableItems(std::uint64_t mask, bool enabled);
    void AssignItems(const TCStringList* list);
    /// Empties the item list (the text stays).
    void Clear();
    /// Disables the items of the mask's values and enables the others (check-box mode only).
    void SetDisabledItems(std::uint64_t mask);

    // ---- properties ---------------------------------------------------------------------------
    TCCheckListType ListType() const;
    /// Changing the type unchecks every item first.
    void SetListType(TCCheckListType type);
    bool HideListOnSelect() const { return hideListOnSelect_; }
    /// Kept only in single-selection mode (stored as false otherwise).
    void SetHideListOnSelect(bool on);
    int RowsVisible() const;
    void SetRowsVisible(int rows);
    bool ValuesVisible() const;
    void SetValuesVisible(bool on);
    bool FlatScrollBars() const { return flatScrollBars_; }
    void SetFlatScrollBars(bool on) { flatScrollBars_ = on; }
    TSortType SortType() const;
    void SetSortType(TSortType type);
    TColor ColorNoFocus() const { return colorNoFocus_; }
    void SetColorNoFocus(TColor color);
    TColor ColorFocus() const { return colorFocus_; }
    /// Applied at once while the box has the focus or its list is open.
    void SetColorFocus(TColor color);

    /// "[" + the checked captions in list order separated by "," + "]"; "[]" when none.
    QString GetCheckedText() const;
    /// Writes GetCheckedText into the box.
    void UpdateText();
    void SetDroppedDown(bool on);
    bool GetDroppedDown() const;
    /// Whether the box or its list has the focus.
    bool Focused() const;

    TCCheckListView* List() const { return list_; }
    QToolButton* Button() const { return button_; }

    TICheckedEvent OnItemChecked;
    TNotifyEvent OnListShow;
    TNotifyEvent OnListHide;

protected:
    /// The box got a parent: the button is sized on the form's font and the text kept clear of
    /// it.
    virtual void parentSet();

    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void BtnClick();
    void ReadText(const QString& text);

    TCCheckListView* list_;
    QToolButton* button_;
    bool updating_ = false;
    bool hideListOnSelect_ = false;
    bool flatScrollBars_ = false;
    std::uint64_t disabledItems_ = 0;
    TColor colorFocus_ = clWindow;
    TColor colorNoFocus_ = clBtnFace;
};

/// A flags box of the two items "Нет" (0) and "Да" (1), one of them chosen: a true/false editor
/// whose text value is "TRUE" or "FALSE".
class TCBoolBox : public TCFlagsBox
{
    Q_OBJECT

public:
    explicit TCBoolBox(QWidget* owner = nullptr);

    /// Fills an empty list with the two items, "Нет" chosen.
    void init();
    /// "да", "yes", "true", "1" choose "Да"; "нет", "no", "false", "0" choose "Нет" (in any letter
    /// case); any other text answers false and changes nothing.
    bool setTextValue(const TCString& text) override;
    TCString getTextValue() override;

protected:
    void parentSet() override;
};
