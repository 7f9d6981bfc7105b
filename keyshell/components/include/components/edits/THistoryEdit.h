// A combo box of free text whose drop-down offers the values entered before, most recent first.
// The history lives in a list of its own kept in one registry value, re-read (and copied into the
// drop-down) each time the field gets the focus.
#pragma once

#include "components/common/component_types.h"
#include "components/registry/TRegistryInfo.h"

#include <baselib/TCString.h>

#include <QtCore/QStringList>
#include <QtWidgets/QComboBox>

class THistoryEdit : public QComboBox
{
    Q_OBJECT

public:
    /// An editable combo box that never adds items by itself; capacity 20, no history.
    explicit THistoryEdit(QWidget* owner = nullptr);
    /// The last value joins the history (the stored last value is not written), unless
    /// AddOnExit is off.
    ~THistoryEdit() override;

    /// The text as system text; setting it also adds it to the history.
    TCString GetHText() const;
    void SetHText(const TCString& text);

    bool SaveHistory() const { return saveHistory_; }
    /// Switched on, fills in a missing key ("Software\Velmar\" and the form's name) and value
    /// name (the field's name). Nothing is loaded.
    void SetSaveHistory(bool on);
    bool SaveValue() const { return saveValue_; }
    void SetSaveValue(bool on) { saveValue_ = on; }
    int MaxHistCount() const { return maxHistCount_; }
    /// Stores the capacity and drops drop-down items beyond it (the history keeps its items
    /// until the next insertion).
    void SetMaxHistCount(int count);
    /// Stores the capacity without cutting.
    void setMaxHCount(int count) { maxHistCount_ = count; }
    TRegistryInfo& RegInfo() { return regInfo_; }
    const TRegistryInfo& RegInfo() const { return regInfo_; }
    /// The history, most recent first.
    const QStringList& History() const { return history_; }
    bool AddOnExit() const { return addOnExit_; }
    /// Whether leaving the field and the edit's end put its text into the history (on at
    /// creation). Off, only AddHistory and AddHistoryStr do, for a field whose text is kept only
    /// once its owner has put it to use.
    void SetAddOnExit(bool on) { addOnExit_ = on; }

    /// The text becomes the current value and joins the history.
    void AddHistoryStr(const TCString& text);
    /// Puts the current value at the top of the history (an equal item moves there), keeping at
    /// most MaxHistCount items, and saves. The drop-down shows it after the next load.
    void AddHistory();
    /// Writes the history when it changed and is not empty, and with SaveValue and withValue the
    /// current value under name + "_value". False when the key or value name is missing or a
    /// write failed.
    bool SaveEx(bool withValue);
    bool Save() { return SaveEx(true); }
    /// Re-reads the history (at most 16,383 characters), with SaveValue and withValue the last
    /// value into the text, and copies the history into the drop-down. False when the key or
    /// value name is missing, or the key exists but the history or the last value cannot be read.
    bool LoadEx(bool withValue);
    bool Load() { return LoadEx(true); }
    void SetNewValueName(const TCString& name);
    /// Empties the drop-down and the history in memory.
    void ClearHistory();
    /// The context-menu command: empties the history and saves (an empty history is not written,
    /// so the stored one goes at the next insertion).
    void ClearPopupMenuClick(QObject* sender);

    /// checkFilled (see TCompoundEdit.h) with the combo box's text.
    virtual bool isFilled(bool showMessage, const char* fieldName);
    bool checkEmpty() { return isFilled(true, nullptr); }

    TNotifyEvent OnChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void textChange(const QString& text);

    TRegistryInfo regInfo_;
    QStringList history_;
    QString current_;
    int maxHistCount_ = 20;
    bool saveHistory_ = false;
    bool saveValue_ = false;
    bool modified_ = false;
    bool addOnExit_ = true;
};
