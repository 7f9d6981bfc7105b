// The flags box and the true/false box.
#include "components/edits/TCFlagsBox.h"

#include "components/common/hints.h"
#include "components/common/sys_text.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QToolButton>

namespace {

// The drop-down button's glyph.
constexpr char16_t kDropGlyph = u'\u25BE';
constexpr int kButtonWidth = 18;
constexpr int kBoxWidth = 130;

} // namespace

// The list holds the choice and the edit's text mirrors it, starting as "[]". The parentSet()
// called here is this class's own even when a TCBoolBox is being built, since virtual calls in a
// constructor do not reach derived classes.
TCFlagsBox::TCFlagsBox(QWidget* owner)
    : TCompoundEdit(owner), list_(new TCCheckListView(this)), button_(makeDropDownButton(kButtonWidth))
{
    setReadOnly(true);
    button_->setText(QString(QChar(kDropGlyph)));
    connect(button_, &QToolButton::clicked, this, &TCFlagsBox::BtnClick);
    connect(this, &QLineEdit::textChanged, this, &TCFlagsBox::ReadText);
    resize(kBoxWidth, sizeHint().height());
    setColor(colorNoFocus_);
    placeDropDownButton(button_);
    UpdateText();
    if (owner != nullptr) {
        parentSet();
    }
}

TCFlagsBox::~TCFlagsBox() = default;

bool TCFlagsBox::UpdateEditRect(TRect& rect)
{
    rect.Right = width() - button_->width() - 1;
    return true;
}

bool TCFlagsBox::isFocusHandle(const QWidget* handle)
{
    return handle == this || handle == list_;
}

QTreeWidgetItem* TCFlagsBox::AddItem(const char* caption, std::uint64_t value, bool enabled)
{
    QTreeWidgetItem* item = list_->AddItem(caption, value, enabled);
    // A checked item may have taken a new caption.
    UpdateText();
    return item;
}

void TCFlagsBox::SetChecked(std::uint64_t mask)
{
    list_->SetChecked(mask);
}

std::uint64_t TCFlagsBox::GetChecked() const
{
    return list_->GetChecked();
}

void TCFlagsBox::EnableItem(std::uint64_t value, bool enabled)
{
    list_->EnableItem(value, enabled);
}

void TCFlagsBox::EnableItems(std::uint64_t mask, bool enabled)
{
    list_->EnableItems(mask, enabled);
}

void TCFlagsBox::AssignItems(const TCStringList* list)
{
    list_->AssignItems(list);
}

void TCFlagsBox::Clear()
{
    list_->clear();
}

// Bits set in the mask disable their items and the remaining bits enable theirs. A repeated mask
// returns at once, so changes made meanwhile through EnableItem() are not undone by it. Single
// selection ignores the call and does not remember the mask.
void TCFlagsBox::SetDisabledItems(std::uint64_t mask)
{
    if (mask == disabledItems_ || list_->Type() == clsSingleSelection) {
        return;
    }
    disabledItems_ = mask;
    list_->EnableItems(mask, false);
    list_->EnableItems(~mask, true);
}

TCCheckListType TCFlagsBox::ListType() const
{
    return list_->Type();
}

void TCFlagsBox::SetListType(TCCheckListType type)
{
    list_->SetType(type);
}

// Takes effect only in single selection, so the list type has to be set before this.
void TCFlagsBox::SetHideListOnSelect(bool on)
{
    hideListOnSelect_ = on && list_->Type() == clsSingleSelection;
}

int TCFlagsBox::RowsVisible() const
{
    return list_->RowsVisible();
}

void TCFlagsBox::SetRowsVisible(int rows)
{
    list_->SetRowsVisible(rows);
}

bool TCFlagsBox::ValuesVisible() const
{
    return list_->GetValuesVisible();
}

void TCFlagsBox::SetValuesVisible(bool on)
{
    list_->SetValuesVisible(on);
}

TSortType TCFlagsBox::SortType() const
{
    return list_->SortType();
}

void TCFlagsBox::SetSortType(TSortType type)
{
    list_->SetSortType(type);
}

void TCFlagsBox::SetColorNoFocus(TColor color)
{
    colorNoFocus_ = color;
    if (!Focused()) {
        setColor(color);
    }
}

void TCFlagsBox::SetColorFocus(TColor color)
{
    colorFocus_ = color;
    // The box keeps its focus colour while the list is open, even if neither has the focus;
    // focusOutEvent() follows the same rule.
    if (Focused() || list_->Dropped()) {
        setColor(color);
    }
}

// Captions of the checked items in list order, as "[A,B]", or "[]" for none. ReadText() reads this
// form back and splits it at the commas.
QString TCFlagsBox::GetCheckedText() const
{
    QString out = QStringLiteral("[");
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        if (list_->isItemChecked(item)) {
            out += item->text(0) + QLatin1Char(',');
        }
    }
    if (out.endsWith(QLatin1Char(','))) {
        out.chop(1);
    }
    return out + QLatin1Char(']');
}

void TCFlagsBox::UpdateText()
{
    // setText() emits textChanged at once, which calls ReadText(). The flag tells it that this
    // text came from the list and must not be parsed back into it. It is cleared below as well,
    // because with an unchanged text ReadText() is not called and the next text from outside would
    // be skipped.
    updating_ = true;
    const QString t = GetCheckedText();
    if (t != text()) {
        setText(t);
    }
    updating_ = false;
}

// Turns text set from outside into checks. For " [A, C] " the trimmed text is "[A, C]", with the
// brackets at 0 and 5; the part between, "A, C", splits into "A" and " C", and each piece is
// trimmed and looked up. UpdateText() then writes "[A,C]", so the text ends up showing what is
// really checked.
void TCFlagsBox::ReadText(const QString& current)
{
    // Done before the flag is tested, so the tooltip also follows texts written by the box itself.
    setToolTip(plainToolTip(current));
    if (updating_) {
        // The box wrote this text itself.
        updating_ = false;
        return;
    }
    const QString trimmed = current.trimmed();
    if (trimmed != current) {
        updating_ = true;
        setText(trimmed);
        updating_ = false;
    }
    if (trimmed.isEmpty() || trimmed == QStringLiteral("[]")) {
        return;
    }
    const qsizetype open = trimmed.indexOf(QLatin1Char('['));
    const qsizetype from = open < 0 ? 0 : open + 1;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'), from);
    // The brackets are optional: without an opening one reading starts at 0, and without a closing
    // one the length of -1 takes everything to the end.
    const QString part = trimmed.mid(from, close < 0 ? -1 : close - from).trimmed();
    list_->ClearChecked();
    for (const QString& piece : part.split(QLatin1Char(','))) {
        list_->checkItem(list_->ItemByCaption(piece.trimmed()), true);
    }
    UpdateText();
}

void TCFlagsBox::SetDroppedDown(bool on)
{
    if (on == list_->Dropped()) {
        return;
    }
    if (on) {
        // The view is prepared before it is shown, at the box's lower left corner in screen
        // coordinates.
        list_->SetupView();
        list_->ShowList(mapToGlobal(QPoint(0, height())));
    } else {
        list_->HideList();
    }
}

bool TCFlagsBox::GetDroppedDown() const
{
    return list_->Dropped();
}

bool TCFlagsBox::Focused() const
{
    return hasFocus() || list_->hasFocus();
}

void TCFlagsBox::BtnClick()
{
    SetDroppedDown(!list_->Dropped());
    setFocus(Qt::OtherFocusReason);
}

// Runs from the constructor and on each change of parent. The button's width follows the form's
// font: a glyph 10 wide gives 10 + 8 = 18. The text rectangle comes last, as UpdateEditRect()
// subtracts that width.
void TCFlagsBox::parentSet()
{
    if (parentWidget() == nullptr) {
        return;
    }
    if (QWidget* form = GetFCanvas()) {
        button_->resize(form->fontMetrics().horizontalAdvance(button_->text()) + 8, button_->height());
        placeDropDownButton(button_);
    }
    SetEditRect();
}

void TCFlagsBox::changeEvent(QEvent* event)
{
    TCompoundEdit::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        // A virtual call: for a TCBoolBox this is where a box created without an owner gets its
        // items.
        parentSet();
    }
}

void TCFlagsBox::resizeEvent(QResizeEvent* event)
{
    TCompoundEdit::resizeEvent(event);
    placeDropDownButton(button_);
    SetEditRect();
}

void TCFlagsBox::focusInEvent(QFocusEvent* event)
{
    TCompoundEdit::focusInEvent(event);
    setColor(colorFocus_);
    selectAll();
}

void TCFlagsBox::focusOutEvent(QFocusEvent* event)
{
    TCompoundEdit::focusOutEvent(event);
    // Focus may just have moved into the open list, which still counts as being in the box.
    setColor(list_->Dropped() ? colorFocus_ : colorNoFocus_);
}

void TCFlagsBox::keyPressEvent(QKeyEvent* event)
{
    // Space and Ctrl+Down open the list. Once it is open they go to the base class like other
    // keys.
    const bool opens = event->key() == Qt::Key_Space ||
                       (event->key() == Qt::Key_Down && (event->modifiers() & Qt::ControlModifier) != 0);
    if (!list_->Dropped() && opens) {
        SetDroppedDown(true);
        event->accept();
        return;
    }
    TCompoundEdit::keyPressEvent(event);
}

void TCFlagsBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (list_->Type() != clsSingleSelection) {
        TCompoundEdit::mouseDoubleClickEvent(event);
        return;
    }
    // Single selection: a double click chooses the next item, after the last the first.
    const int count = list_->topLevelItemCount();
    if (count == 0) {
        return;
    }
    // With three items, a checked second one leads to index 2, a checked third one back to 0, and
    // no choice at all also to 0.
    int next = 0;
    for (int i = 0; i < count; ++i) {
        if (list_->isItemChecked(list_->topLevelItem(i))) {
            next = i + 1 < count ? i + 1 : 0;
            break;
        }
    }
    SetChecked(list_->GetValueAt(next));
    event->accept();
}

// The base constructor has run only its own parentSet(), so the items are added here. Without an
// owner they wait for the first parent.
TCBoolBox::TCBoolBox(QWidget* owner) : TCFlagsBox(owner)
{
    if (owner != nullptr) {
        init();
    }
}

void TCBoolBox::parentSet()
{
    TCFlagsBox::parentSet();
    if (parentWidget() != nullptr) {
        init();
    }
}

void TCBoolBox::init()
{
    // init() can run again with every change of parent; existing items make it return, so the
    // user's choice survives the move.
    if (List()->topLevelItemCount() != 0) {
        return;
    }
    SetListType(clsSingleSelection);
    AddItem("Нет", 0, true);
    AddItem("Да", 1, true);
    SetChecked(0);
}

// Case does not matter. A text that is none of these words returns false and leaves the choice as
// it was.
bool TCBoolBox::setTextValue(const TCString& text)
{
    const QString t = toQString(text).toLower();
    if (t == toQString("да") || t == QStringLiteral("yes") || t == QStringLiteral("true") ||
        t == QStringLiteral("1")) {
        SetChecked(1);
        return true;
    }
    if (t == toQString("нет") || t == QStringLiteral("no") || t == QStringLiteral("false") ||
        t == QStringLiteral("0")) {
        SetChecked(0);
        return true;
    }
    return false;
}

TCString TCBoolBox::getTextValue()
{
    // Both words are among those setTextValue() accepts, so a value read here can be set again;
    // they differ from the captions shown in the box.
    return GetChecked() != 0 ? "TRUE" : "FALSE";
}
