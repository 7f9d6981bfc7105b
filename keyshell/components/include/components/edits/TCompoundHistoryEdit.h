// The text editor of the compound edit family: a (masked) edit that remembers the values entered
// in it, most recent first, offers them in a drop-down list opened by its button or browsed with
// Up and Down, and keeps that history in one registry value (optionally the last value too).
#pragma once

#include "components/edits/TCompoundEdit.h"
#include "components/registry/TRegistryInfo.h"

#include <baselib/TCString.h>

#include <QtCore/QStringList>

class QToolButton;
class TCComboEditListBox;

class TCompoundHistoryEdit : public TCompoundEdit
{
    Q_OBJECT

public:
    explicit TCompoundHistoryEdit(QWidget* owner = nullptr);
    /// The last value joins the history (the stored last value is not written).
    ~TCompoundHistoryEdit() override;

    bool UpdateEditRect(TRect& rect) override;
    /// With a mask and a text, the text goes in as masked text; otherwise as plain text. True.
    bool setUCTextValue(const QString& text) override;
    /// The trimmed text; with a mask, the text with its literals, trimmed, and empty while a "_"
    /// blank is left unfilled.
    QString getUCTextValue() override;

    /// When 0 <= index < the item count, the item goes into the edit, all of it selected.
    virtual void getLBItemText(int index);
    /// The list's selected item into the edit, then the list closes.
    void getLBItem();

    // ---- the history --------------------------------------------------------------------------
    QStringList GetItems() const;
    void SetItems(const QStringList& items);
    int GetItemIndex() const;
    void SetItemIndex(int index);
    int GetRowsVisible() const;
    void SetRowsVisible(int rows);
    int MaxHistCount() const { return maxHistCount_; }
    /// Stores the capacity and drops the oldest items beyond it.
    void SetMaxHistCount(int count);
    /// Stores the capacity without cutting.
    void setMaxHCount(int count) { maxHistCount_ = count; }
    bool SaveHistory() const { return saveHistory_; }
    /// Shows or hides the drop-down button; switched on, fills in a missing key ("Software\Velmar\"
    /// and the form's name) and value name (the edit's name). Nothing is loaded.
    void SetSaveHistory(bool on);
    bool SaveValue() const { return saveValue_; }
    void SetSaveValue(bool on) { saveValue_ = on; }
    TRegistryInfo& RegInfo() { return regInfo_; }
    const TRegistryInfo& RegInfo() const { return regInfo_; }
    /// With SaveHistory and another name: the items go and the history of that name is loaded.
    void SetNewValueName(const TCString& name);
    /// Switches SaveHistory on with this key and value name; loads when asked.
    void setRegParams(const TCString& key, const TCString& valueName, bool load);

    /// The text becomes the current value and joins the history (not while the list is open).
    void AddHistoryStr(const TCString& text);
    /// Puts the current value at the top of the history (an equal item moves there), keeping at
    /// most MaxHistCount items, and saves. Nothing without capacity, value or parent.
    void AddHistory();
    /// Writes the history (and with SaveValue the current value under name + "_value") when it
    /// changed. False when the key or value name is missing or a write failed.
    bool Save();
    /// Reads the history once (nothing while it holds items), cut to MaxHistCount, and with
    /// SaveValue the last value into the edit. False when the key or value name is missing, or
    /// the key exists but the history or the last value cannot be read.
    bool Load();
    /// Empties the items; nothing is written.
    void ClearHistory();

    void SetDroppedDown(bool on);
    bool GetDroppedDown() const;
    /// True when the edit mask's last character is c (with no mask, only for '\0').
    bool usesBlankSymbol(char c) const;
    /// Opens or closes the list.
    void BtnClick();

    TCComboEditListBox* List() const { return list_; }
    QToolButton* Button() const { return button_; }
    /// The value the history takes next: the text after its last change, or AddHistoryStr's.
    const QString& CurrentValue() const { return current_; }

    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void textChange();
    /// Enter with the list closed: the next control after this one among the parent's children
    /// (wrapping round) that can take the focus gets it.
    void focusNextControl();

    TCComboEditListBox* list_;
    QToolButton* button_;
    TRegistryInfo regInfo_;
    QString current_;
    int maxHistCount_ = 20;
    bool saveHistory_ = false;
    bool saveValue_ = false;
    bool modified_ = false;
};
