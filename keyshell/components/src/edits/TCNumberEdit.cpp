// The number edit: canonical texts, bounds and the radix button.
#include "components/edits/TCNumberEdit.h"

#include "components/common/message_dlg.h"
#include "components/common/sys_text.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <limits>

namespace {

// Longest text read as a number: no canonical number comes near it.
constexpr qsizetype kMaxNumberText = 63;

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexLetter(char16_t c)
{
    return (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Reads a text that is exactly the canonical form of a number (hexadecimal upper case, unsigned
// decimal, or signed decimal): what printing the scanned number back gives. False otherwise.
bool readCanonical(const QString& s, bool hex, bool isUnsigned, std::uint64_t* out)
{
    if (s.isEmpty()) {
        return false;
    }
    qsizetype i = 0;
    // A minus sign counts only in signed decimal. In hexadecimal a negative number appears as its
    // 64-bit two's complement digits.
    const bool negative = !hex && !isUnsigned && s[0] == QLatin1Char('-');
    if (negative) {
        ++i;
    }
    const qsizetype digits = s.size() - i;
    // Refuses a lone sign, leading zeros such as "007", and "-0", since printing the number would
    // not give these texts back.
    if (digits == 0 || (digits > 1 && s[i] == QLatin1Char('0')) || (negative && s == QStringLiteral("-0"))) {
        return false;
    }
    const unsigned radix = hex ? 16 : 10;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        unsigned d = 0;
        if (isDigit(c)) {
            d = c - u'0';
        } else if (hex && c >= u'A' && c <= u'F') {
            d = c - u'A' + 10;
        } else {
            return false;
        }
        // Tests for overflow before multiplying. With v = 1844674407370955161 in decimal, a next
        // digit of 5 gives exactly the 64-bit maximum and passes; with 6 the quotient drops to
        // 1844674407370955160 and the text is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / radix) {
            return false;
        }
        v = v * radix + d;
    }
    if (!hex && !isUnsigned) {
        // The negative side reaches one further than the positive: -9223372036854775808 is
        // accepted, +9223372036854775808 would not fit. Negating the unsigned v afterwards wraps
        // to the two's complement bits, so "-5" becomes 2^64 - 5.
        const auto limit =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
        if (v > limit) {
            return false;
        }
    }
    *out = negative ? 0 - v : v;
    return true;
}

// Values and bounds are kept as raw 64-bit words, so the comparison has to restore the sign. The
// word for -1 is the largest unsigned one, yet below 5 when signed.
bool below(std::uint64_t a, std::uint64_t b, bool isUnsigned)
{
    return isUnsigned ? a < b : static_cast<std::int64_t>(a) < static_cast<std::int64_t>(b);
}

} // namespace

TCNumberEdit::TCNumberEdit(QWidget* owner) : TCompoundEdit(owner)
{
    // Written before the connect, so the first text does not run ChekValue.
    SetValue(default_);
    connect(this, &QLineEdit::textChanged, this, &TCNumberEdit::ChekValue);
    SetEditRect();
}

// Reserves room for the radix button. In an edit 100 wide with a button of 16, Right becomes 86
// and SetEditRect turns that into a right margin of 14. Without a button it returns false and the
// margins stay.
bool TCNumberEdit::UpdateEditRect(TRect& rect)
{
    if (button_ == nullptr) {
        return false;
    }
    SetupButtonWidth();
    rect.Right = width() - button_->width() + 2;
    return true;
}

bool TCNumberEdit::setTextValue(const TCString& text)
{
    setText(toQString(text));
    return true;
}

TCString TCNumberEdit::getTextValue()
{
    return toSysText(text());
}

// Reads the text as a number and falls back to the default when it is empty or unreadable.
// Lower-case hexadecimal is accepted because the text is upper-cased first: "ff" reads as 255.
// Bounds are not applied here; validate checks them.
std::uint64_t TCNumberEdit::GetValue()
{
    const QString t = text();
    if (t.isEmpty()) {
        value_ = default_;
        return value_;
    }
    // A lone sign is a number still being typed, so value_ keeps its last content.
    if (t == QStringLiteral("-") || t == QStringLiteral("+")) {
        return default_;
    }
    std::uint64_t v = 0;
    if (!readCanonical(t.trimmed().toUpper().left(kMaxNumberText), allowHex_, isUnsigned_, &v)) {
        v = default_;
    }
    value_ = v;
    return v;
}

// Stores the value as given, without CheckBounds, and shows its canonical text.
void TCNumberEdit::SetValue(std::uint64_t value)
{
    value_ = value;
    const QString t = toQString(Val2Text(value));
    // QLineEdit::setText moves the cursor to the end, so a text that is already canonical is left
    // alone and typing in its middle stays possible.
    if (t != text()) {
        setText(t);
    }
}

// A changed default is clamped to the bounds and also replaces the current value and text.
void TCNumberEdit::SetDefault(std::uint64_t value)
{
    if (value != default_) {
        default_ = CheckBounds(value);
        SetValue(default_);
    }
}

// Switches the radix and the button's face but does not rewrite the text. A caller that wants the
// number kept reads it before and sets it after, as BtnClick does. Turning hexadecimal on also
// creates the button if there is none.
void TCNumberEdit::SetAllowHex(bool on)
{
    if (on == allowHex_) {
        return;
    }
    allowHex_ = on;
    if (button_ != nullptr || !on) {
        UpdateButton();
    }
    if (on && button_ == nullptr) {
        SetAllowConversion(true);
    }
}

void TCNumberEdit::SetAllowConversion(bool on)
{
    if (on && button_ == nullptr) {
        button_ = new QPushButton(this);
        button_->setObjectName(QStringLiteral("RadixButton"));
        button_->setFocusPolicy(Qt::NoFocus);
        button_->setCursor(Qt::ArrowCursor);
        // Width 0 marks a button not measured yet; SetupButtonWidth acts just on that width.
        button_->resize(0, height());
        connect(button_, &QPushButton::clicked, this, &TCNumberEdit::BtnClick);
        UpdateButton();
        button_->show();
        button_->raise();
        SetupButtonWidth();
        SetEditRect();
    } else if (!on && button_ != nullptr) {
        delete button_;
        button_ = nullptr;
        // With the button gone UpdateEditRect returns false and SetEditRect no longer touches the
        // margins, so the room it took is given back here.
        const QMargins m = textMargins();
        setTextMargins(0, m.top(), 0, m.bottom());
    }
}

TCString TCNumberEdit::Val2Text(std::uint64_t value) const
{
    TCString out;
    if (allowHex_) {
        out.printf("%llX", static_cast<unsigned long long>(value));
    } else if (isUnsigned_) {
        out.printf("%llu", static_cast<unsigned long long>(value));
    } else {
        out.printf("%lld", static_cast<long long>(static_cast<std::int64_t>(value)));
    }
    return out;
}

// Both bounds are inclusive, and without bounds in use the value passes unchanged.
std::uint64_t TCNumberEdit::CheckBounds(std::uint64_t value) const
{
    if (!GetUseBounds()) {
        return value;
    }
    if (below(value, min_, isUnsigned_)) {
        return min_;
    }
    if (below(max_, value, isUnsigned_)) {
        return max_;
    }
    return value;
}

// Runs on each text change and rewrites the text in canonical form. The setText inside SetValue
// fires this slot again, but by then the text equals its canonical form and the round ends. Typing
// "05" gives the default, as the leading zero makes it unreadable. Empty text and a lone sign are
// left, so that the user can clear the field or begin a signed number.
void TCNumberEdit::ChekValue()
{
    const QString t = text();
    if (t.isEmpty() || t == QStringLiteral("-") || t == QStringLiteral("+")) {
        return;
    }
    SetValue(GetValue());
}

// Checks the value read from the text, so an empty field is judged by its default. On failure it
// can bring up the tab page holding the edit, show the allowed range and put the focus back.
// Without a parent no message appears, but the result is still false.
bool TCNumberEdit::validate(bool showMessage)
{
    if (!GetUseBounds()) {
        return true;
    }
    const std::uint64_t v = GetValue();
    if (!below(v, min_, isUnsigned_) && !below(max_, v, isUnsigned_)) {
        return true;
    }
    QWidget* form = parentWidget() != nullptr ? window() : nullptr;
    if (showMessage && form != nullptr) {
        if (QWidget* sheet = GetParentTabSheet(this)) {
            // The page's parent is the tab widget's inner stack, hence the two steps up.
            // GetParentTabSheet has already checked both.
            qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget())->setCurrentWidget(sheet);
        }
        TCString message;
        if (isUnsigned_) {
            message.printf("Значение поля должно лежать между %llu и %llu!",
                           static_cast<unsigned long long>(min_), static_cast<unsigned long long>(max_));
        } else {
            message.printf("Значение поля должно лежать между %lld и %lld!", static_cast<long long>(min_),
                           static_cast<long long>(max_));
        }
        messageDlg(form, toQString(message), QMessageBox::Critical);
        setFocus(Qt::OtherFocusReason);
    }
    return false;
}

void TCNumberEdit::UpdateButton()
{
    if (button_ == nullptr) {
        return;
    }
    button_->setText(allowHex_ ? QStringLiteral("&h") : QStringLiteral("&d"));
    button_->setToolTip(toQString(allowHex_ ? "Шестнадцатиричный" : "Десятичный"));
}

// Sizes the button once, from the form's font. While the edit has no parent there is no form, the
// width stays 0, and a later SetEditRect tries again.
void TCNumberEdit::SetupButtonWidth()
{
    QWidget* form = GetFCanvas();
    if (button_ == nullptr || form == nullptr || button_->width() != 0) {
        return;
    }
    button_->resize(form->fontMetrics().horizontalAdvance(QLatin1Char('H')) + 8, button_->height());
    SetBtnBounds();
}

void TCNumberEdit::SetBtnBounds()
{
    if (button_ != nullptr) {
        button_->setGeometry(width() - button_->width() - 3, 0, button_->width(), qMax(height() - 3, 1));
    }
}

void TCNumberEdit::BtnClick()
{
    // The number must be read before the radix flips: "255" read afterwards as hexadecimal would
    // be 597. Read first, 255 is shown as "FF", and the next click brings "255" back.
    const std::uint64_t v = GetValue();
    SetAllowHex(!allowHex_);
    SetValue(v);
}

// Filters by character, not by position: "1-" can be typed in a signed edit, and ChekValue then
// finds it unreadable and puts the default in its place. Keys that produce no text, such as the
// arrows, pass through.
void TCNumberEdit::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    const int key = event->key();
    const bool passes = t.isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                        key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
                        key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (!passes) {
        for (const QChar c : t) {
            const char16_t u = c.unicode();
            const bool sign = u == u'-' || u == u'+';
            const bool allowed = isDigit(u) || (allowHex_ && isHexLetter(u)) || (sign && !isUnsigned_);
            if (!allowed) {
                // Refused, clipboard shortcuts among them: nothing but number characters is typed.
                event->accept();
                return;
            }
        }
    }
    TCompoundEdit::keyPressEvent(event);
}

void TCNumberEdit::resizeEvent(QResizeEvent* event)
{
    TCompoundEdit::resizeEvent(event);
    SetBtnBounds();
    SetEditRect();
}
