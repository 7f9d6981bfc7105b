// The compound history edit.
#include "components/edits/TCompoundHistoryEdit.h"

#include "components/common/sys_text.h"
#include "components/lists/TCComboEditListBox.h"
#include "components/registry/history_store.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QToolButton>

#include <optional>

namespace {

constexpr char16_t kDropGlyph = u'\u25BE';
constexpr int kButtonWidth = 16;

// The TabFocus bit is also part of StrongFocus and WheelFocus, so edits with those policies
// qualify; widgets focused by click alone do not.
bool takesFocus(const QWidget* w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0;
}

// The control itself when it can take the focus, else the first of its descendants that can (a
// panel passes the focus on to what it holds); null when none can.
QWidget* focusTarget(QWidget* control)
{
    if (!control->isVisible() || !control->isEnabled()) {
        return nullptr;
    }
    if (takesFocus(control)) {
        return control;
    }
    for (QWidget* w : control->findChildren<QWidget*>()) {
        // Child windows such as popup lists are found too, but are no place to move on to.
        if (!w->isWindow() && takesFocus(w)) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

// The history works through a cycle: gaining the focus loads the list if it is empty, each text
// change records the value in current_, and losing the focus puts current_ at the head of the list
// and saves it. The list and the button are children of the edit, which frees them.
TCompoundHistoryEdit::TCompoundHistoryEdit(QWidget* owner)
    : TCompoundEdit(owner), list_(new TCComboEditListBox(this)), button_(makeDropDownButton(kButtonWidth))
{
    button_->setText(QString(QChar(kDropGlyph)));
    connect(button_, &QToolButton::clicked, this, &TCompoundHistoryEdit::BtnClick);
    connect(this, &QLineEdit::textChanged, this, &TCompoundHistoryEdit::textChange);
    placeDropDownButton(button_);
}

TCompoundHistoryEdit::~TCompoundHistoryEdit()
{
    // With saveValue_ off, the last save stores the list without handing over the current value.
    // The list is a child and still exists at this point.
    saveValue_ = false;
    AddHistory();
}

bool TCompoundHistoryEdit::UpdateEditRect(TRect& rect)
{
    // isHidden asks about the button itself; isVisible would also be false while the window is not
    // shown yet. With the button hidden, the true result lets SetEditRect reset the right margin
    // to 0.
    if (!button_->isHidden()) {
        rect.Right = width() - button_->width() - 1;
    }
    return true;
}

bool TCompoundHistoryEdit::setUCTextValue(const QString& text)
{
    setText(text);
    return true;
}

QString TCompoundHistoryEdit::getUCTextValue()
{
    if (!isMasked()) {
        return trimBlanks(text());
    }
    // The text as shown holds the literals and, for each position not filled, the blank.
    const QString shown = displayText();
    // A masked text with any position still open counts as no value at all, so "12.__" gives an
    // empty string and not "12.".
    if (usesBlankSymbol('_') && shown.contains(QLatin1Char('_'))) {
        return QString();
    }
    return trimBlanks(shown);
}

// Puts a list line into the edit, selected so that the next typed character replaces it. An index
// outside the list, such as -1 for no selection, does nothing.
void TCompoundHistoryEdit::getLBItemText(int index)
{
    if (index >= 0 && index < list_->count()) {
        setUCTextValue(list_->item(index)->text());
        selectAll();
    }
}

void TCompoundHistoryEdit::getLBItem()
{
    getLBItemText(list_->currentRow());
    list_->HideList();
}

QStringList TCompoundHistoryEdit::GetItems() const
{
    QStringList items;
    for (int i = 0; i < list_->count(); ++i) {
        items << list_->item(i)->text();
    }
    return items;
}

void TCompoundHistoryEdit::SetItems(const QStringList& items)
{
    list_->clear();
    list_->addItems(items);
}

int TCompoundHistoryEdit::GetItemIndex() const
{
    return list_->currentRow();
}

void TCompoundHistoryEdit::SetItemIndex(int index)
{
    list_->setCurrentRow(index);
}

int TCompoundHistoryEdit::GetRowsVisible() const
{
    return list_->RowsVisible();
}

void TCompoundHistoryEdit::SetRowsVisible(int rows)
{
    list_->SetRowsVisible(rows);
}

void TCompoundHistoryEdit::SetMaxHistCount(int count)
{
    if (count == maxHistCount_) {
        return;
    }
    maxHistCount_ = count;
    // The newest lines come first, so the cut starts at the end. A negative count empties the
    // list. takeItem hands the item over to the caller, hence the delete.
    while (list_->count() > qMax(count, 0)) {
        delete list_->takeItem(list_->count() - 1);
    }
}

void TCompoundHistoryEdit::SetSaveHistory(bool on)
{
    if (on != saveHistory_) {
        saveHistory_ = on;
        button_->setVisible(on);
        SetEditRect();
    }
    if (saveHistory_) {
        fillHistoryPlace(&regInfo_, this);
    }
}

// Moves the edit to another stored history; ignored while history is off or the name is unchanged.
void TCompoundHistoryEdit::SetNewValueName(const TCString& name)
{
    if (!saveHistory_ || name.compare(regInfo_.ValueName()) == 0) {
        return;
    }
    regInfo_.SetValueName(name);
    // Load does nothing while the list holds items, so the old ones have to go first.
    ClearHistory();
    Load();
}

void TCompoundHistoryEdit::setRegParams(const TCString& key, const TCString& valueName, bool load)
{
    // Comes first because it passes regInfo_ to fillHistoryPlace; the key and name given here are
    // set afterwards and therefore stand.
    SetSaveHistory(true);
    regInfo_.SetKey(key);
    regInfo_.SetValueName(valueName);
    if (load) {
        Load();
    }
}

// Adds a text to the history without showing it in the edit; ignored while the list is open.
void TCompoundHistoryEdit::AddHistoryStr(const TCString& text)
{
    if (GetDroppedDown()) {
        return;
    }
    current_ = toQString(text);
    AddHistory();
}

void TCompoundHistoryEdit::AddHistory()
{
    // Only what the store gives back as it was: a value holding a NUL would end the stored text
    // there, one holding a line break would come back as two, and one the code page cannot hold as
    // another.
    if (maxHistCount_ <= 0 || !historyHolds(current_, kEditHistoryBuffer) || parentWidget() == nullptr) {
        return;
    }
    QStringList items = GetItems();
    // A repeated value moves to the front instead of appearing twice: with room for 3, "a, b, c"
    // and a current value of "b" give "b, a, c", while a new "d" gives "d, a, b".
    items.removeOne(current_);
    // Room for the new item: a history longer than its capacity (given through SetItems, or
    // before the capacity shrank) loses its oldest items, not always the same middle one.
    cutHistory(&items, maxHistCount_ - 1);
    items.prepend(current_);
    SetItems(items);
    modified_ = true;
    Save();
}

// Having nothing to write (history off, empty list, no change) counts as success.
bool TCompoundHistoryEdit::Save()
{
    if (!saveHistory_ || list_->count() == 0 || !modified_) {
        return true;
    }
    modified_ = false;
    return storeHistory(regInfo_, GetItems(), kEditHistoryBuffer, saveValue_ ? &current_ : nullptr);
}

// Fills the list just when it is empty, so calling it on each focus gain does not overwrite items
// already there. With saveValue_ on, the last value is also read and, if found, put into the edit.
bool TCompoundHistoryEdit::Load()
{
    if (!saveHistory_ || list_->count() > 0) {
        return true;
    }
    QStringList items;
    std::optional<QString> lastValue;
    const bool loaded = loadHistory(regInfo_, kEditHistoryBuffer, &items, saveValue_ ? &lastValue : nullptr);
    if (!items.isEmpty()) {
        cutHistory(&items, maxHistCount_);
        SetItems(items);
    }
    if (lastValue) {
        setUCTextValue(*lastValue);
    }
    return loaded;
}

void TCompoundHistoryEdit::ClearHistory()
{
    list_->clear();
}

// BtnClick toggles the list, so it may be called just when the wanted state differs.
void TCompoundHistoryEdit::SetDroppedDown(bool on)
{
    if (on != GetDroppedDown()) {
        BtnClick();
    }
}

bool TCompoundHistoryEdit::GetDroppedDown() const
{
    return list_ != nullptr && list_->GetDroppedDown();
}

// The mask's last character names the blank shown for an open position; without a mask there is
// none, expressed as '\0'.
bool TCompoundHistoryEdit::usesBlankSymbol(char c) const
{
    const TCString& mask = EditMask();
    return mask.isEmpty() ? c == '\0' : mask.last() == c;
}

void TCompoundHistoryEdit::BtnClick()
{
    if (GetDroppedDown()) {
        list_->HideList();
        return;
    }
    // The edit holds the focus the list gives back when it closes.
    setFocus(Qt::OtherFocusReason);
    // A text not in the list gives -1, which clears the selection.
    list_->setCurrentRow(GetItems().indexOf(trimBlanks(text())));
    list_->resize(width(), list_->height());
    list_->ShowList(mapToGlobal(QPoint(0, height())));
}

void TCompoundHistoryEdit::textChange()
{
    // Updated before the callback, so that a handler adding to the history works with the new
    // value.
    current_ = getUCTextValue();
    if (OnChange) {
        OnChange(this);
    }
}

// Moves on through the parent's children in their own order, wrapping at the end: from index 2 of
// 4 it tries 3, 0 and 1. Those that can take no focus are passed over, and if none can, the focus
// stays.
void TCompoundHistoryEdit::focusNextControl()
{
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    QList<QWidget*> controls;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w != nullptr && !w->isWindow()) {
            controls << w;
        }
    }
    const qsizetype self = controls.indexOf(this);
    for (qsizetype i = 1; i < controls.size(); ++i) {
        if (QWidget* target = focusTarget(controls[(self + i) % controls.size()])) {
            target->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TCompoundHistoryEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Never typed, never passed on to a dialog's default button.
        if (GetDroppedDown()) {
            getLBItem();
        } else {
            focusNextControl();
        }
        event->accept();
        return;
    }
    // Ctrl+D empties the open list but writes nothing. The stored lines stay until a later Save
    // replaces them, and Load can bring them back while the list is empty.
    if (key == Qt::Key_D && (event->modifiers() & Qt::ControlModifier) != 0 && GetDroppedDown()) {
        ClearHistory();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
        bool handled = false;
        // The list decides whether the key concerns it. Unhandled keys continue to the ordinary
        // processing below.
        const int index = list_->SelectNextItem(key, handled);
        if (handled) {
            getLBItemText(index);
            event->accept();
            return;
        }
    }
    // Read before the base class handles the key, because a handler called there may close the
    // list. The search comes after it, so that text() already holds the new character. Control
    // characters such as Backspace start no search.
    const bool dropped = GetDroppedDown();
    TCompoundEdit::keyPressEvent(event);
    if (dropped && !event->text().isEmpty() && event->text().front().unicode() >= u' ') {
        list_->SelectItemBySubString(trimBlanks(text()));
    }
}

void TCompoundHistoryEdit::focusInEvent(QFocusEvent* event)
{
    TCompoundEdit::focusInEvent(event);
    Load();
}

void TCompoundHistoryEdit::focusOutEvent(QFocusEvent* event)
{
    TCompoundEdit::focusOutEvent(event);
    // The focus going to the edit's own list is no leaving.
    if (event->reason() == Qt::PopupFocusReason) {
        return;
    }
    AddHistory();
    list_->HideList();
}

void TCompoundHistoryEdit::resizeEvent(QResizeEvent* event)
{
    TCompoundEdit::resizeEvent(event);
    placeDropDownButton(button_);
    // The list keeps the width of the edit above it.
    list_->resize(width(), list_->height());
    SetEditRect();
}
