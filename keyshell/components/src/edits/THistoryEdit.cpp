// The combo-box history edit.
#include "components/edits/THistoryEdit.h"

#include "components/common/sys_text.h"
#include "components/edits/TCompoundEdit.h"
#include "components/registry/history_store.h"

#include <QtGui/QFocusEvent>
#include <QtWidgets/QAbstractItemView>

#include <optional>

THistoryEdit::THistoryEdit(QWidget* owner) : QComboBox(owner)
{
    setEditable(true);
    // The drop-down holds the history and nothing else: Enter adds no item.
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, &THistoryEdit::textChange);
}

THistoryEdit::~THistoryEdit()
{
    saveValue_ = false;
    if (addOnExit_) {
        AddHistory();
    }
}

TCString THistoryEdit::GetHText() const
{
    return toSysText(currentText());
}

void THistoryEdit::SetHText(const TCString& text)
{
    setEditText(toQString(text));
    AddHistoryStr(text);
}

void THistoryEdit::SetSaveHistory(bool on)
{
    saveHistory_ = on;
    if (on) {
        fillHistoryPlace(&regInfo_, this);
    }
}

void THistoryEdit::SetMaxHistCount(int count)
{
    if (count == maxHistCount_) {
        return;
    }
    maxHistCount_ = count;
    const QString text = currentText();
    while (QComboBox::count() > qMax(count, 0)) {
        removeItem(QComboBox::count() - 1);
    }
    setEditText(text);
}

void THistoryEdit::AddHistoryStr(const TCString& text)
{
    current_ = toQString(text);
    AddHistory();
}

void THistoryEdit::AddHistory()
{
    // Only what the store gives back as it was: an entry that names nothing the user typed, or
    // one that takes the older entries with it, is no history.
    if (maxHistCount_ <= 0 || !historyHolds(current_, kComboHistoryBuffer)) {
        return;
    }
    history_.removeOne(current_);
    // Room for the new item: a history read longer than its capacity loses its oldest items, not
    // always the same middle one.
    cutHistory(&history_, maxHistCount_ - 1);
    history_.prepend(current_);
    modified_ = true;
    Save();
}

bool THistoryEdit::SaveEx(bool withValue)
{
    if (!saveHistory_ || history_.isEmpty() || !modified_) {
        return true;
    }
    modified_ = false;
    return storeHistory(regInfo_, history_, kComboHistoryBuffer,
                        saveValue_ && withValue ? &current_ : nullptr);
}

bool THistoryEdit::LoadEx(bool withValue)
{
    if (!saveHistory_) {
        return true;
    }
    // Nothing to read from: the drop-down keeps what it shows.
    if (regInfo_.Key().isEmpty() || regInfo_.ValueName().isEmpty()) {
        return false;
    }
    const QString text = currentText();
    std::optional<QString> lastValue;
    const bool loaded =
        loadHistory(regInfo_, kComboHistoryBuffer, &history_, saveValue_ && withValue ? &lastValue : nullptr);
    const QString newText = lastValue.value_or(text);
    // Refilling the items must not take the text with it.
    const QSignalBlocker quiet(this);
    clear();
    addItems(history_);
    setCurrentIndex(-1);
    setEditText(newText);
    if (newText != text) {
        textChange(newText);
    }
    return loaded;
}

void THistoryEdit::SetNewValueName(const TCString& name)
{
    if (!saveHistory_ || name.compare(regInfo_.ValueName()) == 0) {
        return;
    }
    regInfo_.SetValueName(name);
    ClearHistory();
    Load();
}

void THistoryEdit::ClearHistory()
{
    const QString text = currentText();
    const QSignalBlocker quiet(this);
    clear();
    setEditText(text);
    history_.clear();
}

void THistoryEdit::ClearPopupMenuClick(QObject*)
{
    history_.clear();
    modified_ = true;
    Save();
}

bool THistoryEdit::isFilled(bool showMessage, const char* fieldName)
{
    return checkFilled(this, toSysText(currentText()), showMessage, fieldName);
}

void THistoryEdit::textChange(const QString& text)
{
    current_ = text.trimmed();
    // A changed text closes an open drop-down.
    if (view() != nullptr && view()->isVisible()) {
        hidePopup();
    }
    if (OnChange) {
        OnChange(this);
    }
}

void THistoryEdit::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    // Opening or closing the field's own drop-down is no coming back to it.
    if (event->reason() != Qt::PopupFocusReason) {
        Load();
    }
}

void THistoryEdit::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (addOnExit_ && event->reason() != Qt::PopupFocusReason) {
        AddHistory();
    }
}
