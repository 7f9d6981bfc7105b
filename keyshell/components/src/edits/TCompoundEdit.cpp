// The compound edit base and the filled-field check.
#include "components/edits/TCompoundEdit.h"

#include "components/common/colors.h"
#include "components/common/message_dlg.h"
#include "components/common/sys_text.h"
#include "components/edits/edit_masks.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace {

// The tab widget of a page GetParentTabSheet found.
QTabWidget* tabsOf(const QWidget* sheet)
{
    // Valid for a page from GetParentTabSheet: its parent is the tab widget's inner stack, and the
    // stack's parent the tab widget.
    return qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget());
}

// Hidden by its own choice, as opposed to sitting on a page that is not shown just now.
bool hiddenByItself(const QWidget* w)
{
    // A widget never shown carries the hidden attribute alone. Together with the explicit one it
    // means that hiding was asked for on this very widget.
    return w->testAttribute(Qt::WA_WState_Hidden) && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

TCompoundEdit::TCompoundEdit(QWidget* owner) : QLineEdit(owner) {}

// Hook for derived edits that need room beside the text. They change rect and return true; false
// leaves the margins as they are.
bool TCompoundEdit::UpdateEditRect(TRect&)
{
    return false;
}

bool TCompoundEdit::isFocusHandle(const QWidget* handle)
{
    return handle == this;
}

void TCompoundEdit::SetKeyEvent(TKeyEvent handler)
{
    OnKeyDown = std::move(handler);
}

bool TCompoundEdit::setTextValue(const TCString& text)
{
    return setUCTextValue(toQString(text));
}

TCString TCompoundEdit::getTextValue()
{
    return toSysText(getUCTextValue());
}

bool TCompoundEdit::setUCTextValue(const QString& text)
{
    setText(text);
    return true;
}

// Surrounding blanks are not part of the value, though they stay in the shown text.
QString TCompoundEdit::getUCTextValue()
{
    return trimBlanks(text());
}

TColor TCompoundEdit::getColor()
{
    return color_;
}

void TCompoundEdit::setColor(TColor color)
{
    color_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, toQColor(color));
    setPalette(p);
}

void TCompoundEdit::enable(bool on)
{
    setEnabled(on);
}

// Offers the full area to UpdateEditRect and turns the answer into text margins. Only Left and
// Right count; the top and bottom margins are kept. Derived edits call it again after a resize or
// a change to their button.
void TCompoundEdit::SetEditRect()
{
    TRect rect{0, 0, width(), height()};
    rect.Bottom = height() + rect.Top + 1;
    rect.Right = width() + rect.Left + 1;
    if (UpdateEditRect(rect)) {
        const QMargins m = textMargins();
        // An untouched Right is width() + 1 and would give a margin of -1, so it is held at 0.
        setTextMargins(rect.Left, m.top(), qMax(0, width() - rect.Right), m.bottom());
    }
}

// Null until the edit has a parent, because window() of a parentless widget is the widget itself.
// The first form found is kept for later calls.
QWidget* TCompoundEdit::GetFCanvas()
{
    if (form_ == nullptr && parentWidget() != nullptr) {
        form_ = window();
    }
    return form_;
}

// Keeps the mask as given beside the converted one that Qt uses; isMasked looks at the former.
void TCompoundEdit::SetEditMask(const TCString& mask)
{
    editMask_ = mask;
    setInputMask(toInputMask(toQString(mask)));
}

bool TCompoundEdit::isMasked() const
{
    return editMask_.length() != 0;
}

bool TCompoundEdit::isFilled(bool showMessage, const char* fieldName)
{
    return checkFilled(this, getTextValue(), showMessage, fieldName);
}

// In an edit 100 wide with a frame of 2, a button of 16 starts at x = 82, inside the frame.
void TCompoundEdit::placeDropDownButton(QWidget* button)
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    button->setGeometry(width() - button->width() - frame, frame, button->width(),
                        qMax(height() - 2 * frame, 1));
}

QToolButton* TCompoundEdit::makeDropDownButton(int width)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("FButton"));
    // A click on the button must not take the focus away from the text.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->resize(width, height());
    return button;
}

// The handler sees the key first and consumes it by setting it to 0. Any other change to key has
// no effect, since the original event is what goes on to QLineEdit.
void TCompoundEdit::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown) {
        int key = event->key();
        OnKeyDown(this, key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// Cuts spaces and all control characters, tabs and line breaks included, from both ends. A text of
// nothing else gives an empty string.
QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ') {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= u' ') {
        --last;
    }
    return text.mid(first, last - first);
}

// Climbs from the control's parent to the nearest tab page, or returns null when there is none. As
// the search starts above the control, passing a tab widget finds the page around it, which lets
// checkFilled climb through nested tabs.
QWidget* GetParentTabSheet(const QWidget* control)
{
    for (const QWidget* w = control != nullptr ? control->parentWidget() : nullptr; w != nullptr;
         w = w->parentWidget()) {
        const QWidget* stack = w->parentWidget();
        if (qobject_cast<const QStackedWidget*>(stack) != nullptr && stack->parentWidget() != nullptr) {
            const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget());
            if (tabs != nullptr && tabs->indexOf(const_cast<QWidget*>(w)) >= 0) {
                return const_cast<QWidget*>(w);
            }
        }
    }
    return nullptr;
}

// Returns true when the field holds text or need not be filled. Otherwise it returns false and, if
// asked and the control has a parent, tells the user which field is missing.
bool checkFilled(QWidget* control, const TCString& text, bool showMessage, const char* fieldName)
{
    // Only the field's own switch counts: a field on a disabled panel still has to be filled.
    if (control == nullptr || hiddenByItself(control) || control->testAttribute(Qt::WA_ForceDisabled)) {
        return true;
    }
    if (!trimBlanks(toQString(text)).isEmpty()) {
        return true;
    }
    QWidget* form = control->parentWidget() != nullptr ? control->window() : nullptr;
    if (showMessage && form != nullptr) {
        // Opens the pages from the innermost outwards, since the control can be seen and focused
        // only when each page around it is current.
        for (QWidget* sheet = GetParentTabSheet(control); sheet != nullptr;
             sheet = GetParentTabSheet(tabsOf(sheet))) {
            tabsOf(sheet)->setCurrentWidget(sheet);
        }
        TCString message;
        if (fieldName != nullptr) {
            message.printf("Поле \"%s\"", fieldName);
        } else {
            message = "Данное поле";
        }
        message += " необходимо заполнить!";
        messageDlg(form, toQString(message), QMessageBox::Critical);
        control->setFocus(Qt::OtherFocusReason);
    }
    return false;
}
