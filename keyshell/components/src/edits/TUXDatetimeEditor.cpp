// The date-time editor.
#include "components/edits/TUXDatetimeEditor.h"

#include "components/common/colors.h"
#include "components/common/sys_text.h"
#include "components/edits/datetime_pickers.h"

#include <baselib/systime.h>

#include <QtCore/QDateTime>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTimeEdit>

#include <cctype>

namespace {

// Edits a full date and time with a date picker and a time picker side by side in a splitter, laid
// over a read-only line edit whose text mirrors them. A change in a picker runs DateTimeChange,
// which rewrites the text; a change of the text runs TextChange, which sets the pickers. The flags
// updating_ and writingText_ each silence one direction while the other is at work, so the two do
// not chase each other. Outside code exchanges the value as 14 digits, yyyymmddhhmmss, or as a
// time_t.
constexpr int kDigits = 14;
// Longer texts are no date and time of the pickers.
constexpr int kMaxMirroredText = 1000;
constexpr int kSplitterWidth = 2;

// The number of the digits text[from, from + n).
int digitsAt(const char* text, int from, int n)
{
    // The caller must have checked that these are digits. For 20240315093000 with from 4 and n 2,
    // v goes 0, then 0 * 10 + 3 = 3, the month.
    int v = 0;
    for (int i = from; i < from + n; ++i) {
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

void paintBase(QWidget* w, TColor color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, toQColor(color));
    w->setPalette(p);
}

} // namespace

TUXDatetimeEditor::TUXDatetimeEditor(QWidget* owner) : TCompoundEdit(owner)
{
    date_ = new QDateEdit;
    setMinimumHeight(date_->sizeHint().height());
    resize(width(), date_->sizeHint().height());
    setFrame(false);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(kSplitterWidth);
    // The pickers are resized when the handle is let go, not while it is dragged.
    splitter_->setOpaqueResize(false);
    time_ = new QTimeEdit;
    // The splitter becomes the parent of both pickers, which were created without one, and deletes
    // them with itself.
    splitter_->addWidget(date_);
    splitter_->addWidget(time_);
    date_->setObjectName(QStringLiteral("DateEdit"));
    time_->setObjectName(QStringLiteral("TimeEdit"));
    // The pickers hold calendar fields: no zone may shift them (no local-time gaps).
    for (QDateTimeEdit* picker : {static_cast<QDateTimeEdit*>(date_), static_cast<QDateTimeEdit*>(time_)}) {
        setUtcPicker(picker);
        picker->installEventFilter(this);
    }
    date_->setDisplayFormat(localDateFormat());
    date_->setCalendarPopup(true);
    time_->setDisplayFormat(localTimeFormat());
    // The platform's picker starts at the present moment.
    const QDateTime now = QDateTime::currentDateTime();
    date_->setDate(now.date());
    time_->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    setTabOrder(date_, time_);
    // Connected after the pickers got their first values: the editor starts with an empty text
    // although the pickers already show the present moment.
    connect(date_, &QDateEdit::dateChanged, this, &TUXDatetimeEditor::DateTimeChange);
    connect(time_, &QTimeEdit::timeChanged, this, &TUXDatetimeEditor::DateTimeChange);
    connect(this, &QLineEdit::textChanged, this, &TUXDatetimeEditor::TextChange);
    setReadOnly(true);
    setText(QString());
}

bool TUXDatetimeEditor::isFocusHandle(const QWidget* handle)
{
    return handle == this || handle == date_ || handle == time_;
}

bool TUXDatetimeEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && OnKeyDown && (watched == date_ || watched == time_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        // Passes the picker as the sender, so a handler can tell the date part from the time part.
        // Setting the code to 0 swallows the key.
        OnKeyDown(watched, code, key->modifiers());
        if (code == 0) {
            return true;
        }
    }
    return TCompoundEdit::eventFilter(watched, event);
}

// An empty text is accepted and changes nothing. Otherwise the first 14 characters must be digits
// that form a real date and time within the date limits. Everything is checked before either
// picker is touched, so a refused text never leaves a new date beside an old time.
bool TUXDatetimeEditor::setTextValue(const TCString& text)
{
    if (text.isEmpty()) {
        return true;
    }
    const char* s = text.c_str();
    for (int i = 0; i < kDigits; ++i) {
        // The terminating null is no digit, so a short text ends the loop before anything behind
        // it is read. The cast is needed because isdigit is undefined for negative char values.
        if (std::isdigit(static_cast<unsigned char>(s[i])) == 0) {
            return false;
        }
    }
    const QDate date(digitsAt(s, 0, 4), digitsAt(s, 4, 2), digitsAt(s, 6, 2));
    const QTime time(digitsAt(s, 8, 2), digitsAt(s, 10, 2), digitsAt(s, 12, 2));
    if (!date.isValid() || !time.isValid() || date < date_->minimumDate() || date > date_->maximumDate()) {
        return false;
    }
    date_->setDate(date);
    time_->setTime(time);
    return true;
}

TCString TUXDatetimeEditor::getTextValue()
{
    const QDate d = date_->date();
    const QTime t = time_->time();
    TCString out;
    // Zero padding keeps each field at its place, which setTextValue relies on.
    out.printf("%04d%02d%02d%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    return out;
}

void TUXDatetimeEditor::setColor(TColor color)
{
    TCompoundEdit::setColor(color);
    paintBase(date_, color);
    paintBase(time_, color);
}

void TUXDatetimeEditor::enable(bool on)
{
    TCompoundEdit::enable(on);
    date_->setEnabled(on);
    time_->setEnabled(on);
}

void TUXDatetimeEditor::SetDateAndTime(long t)
{
    SYSTEMTIME st{};
    // Zero means no value and leaves the pickers alone, as does a number that has no calendar
    // form.
    if (t == 0 || !time_t2systemtime(t, &st)) {
        return;
    }
    date_->setDate(QDate(st.wYear, st.wMonth, st.wDay));
    time_->setTime(QTime(st.wHour, st.wMinute, st.wSecond));
}

long TUXDatetimeEditor::GetDateAndTime()
{
    const QDate d = date_->date();
    const QTime t = time_->time();
    SYSTEMTIME st{};
    st.wYear = static_cast<std::uint16_t>(d.year());
    st.wMonth = static_cast<std::uint16_t>(d.month());
    st.wDay = static_cast<std::uint16_t>(d.day());
    st.wHour = static_cast<std::uint16_t>(t.hour());
    st.wMinute = static_cast<std::uint16_t>(t.minute());
    st.wSecond = static_cast<std::uint16_t>(t.second());
    return systemtime2time_t(&st);
}

void TUXDatetimeEditor::applyBounds()
{
    // The splitter follows the editor at once, shown or not, so the pickers' widths are known.
    if (splitter_->geometry() != rect()) {
        splitter_->setGeometry(rect());
    }
    // The default split is made once, at the first real width; after that dateSized_ protects a
    // split chosen by the user or by SetDateEditWidth. At a width of 200 with a handle of 2 the
    // date gets 200 / 2 + 5 = 105 and the time 93.
    if (!dateSized_ && width() > 0) {
        dateSized_ = true;
        const int dateWidth = width() / 2 + 5;
        splitter_->setSizes({dateWidth, qMax(width() - dateWidth - splitter_->handleWidth(), 1)});
    }
}

int TUXDatetimeEditor::GetDateEditWidth()
{
    // Brings the splitter up to date first, so the answer also holds for an editor that has not
    // been shown.
    applyBounds();
    return splitter_->sizes().value(0);
}

void TUXDatetimeEditor::SetDateEditWidth(int width)
{
    applyBounds();
    // Needed while the editor still has no width: applyBounds then leaves the flag unset, and the
    // next resize would put the default split over the requested one.
    dateSized_ = true;
    const int total = splitter_->width() - splitter_->handleWidth();
    // The time picker gets the rest, at least one pixel: with a total of 200, a date width of 120
    // leaves 80.
    splitter_->setSizes({width, qMax(total - width, 1)});
}

bool TUXDatetimeEditor::Focused() const
{
    return hasFocus() || date_->hasFocus() || time_->hasFocus() ||
           (date_->calendarWidget() != nullptr && date_->calendarWidget()->isVisible());
}

void TUXDatetimeEditor::DateTimeChange()
{
    if (updating_) {
        return;
    }
    const QLocale locale;
    // setText emits textChanged at once, so TextChange runs inside this call and must find the
    // flag set.
    writingText_ = true;
    setText(locale.toString(date_->date(), localDateFormat()) + QLatin1Char(' ') +
            locale.toString(time_->time(), localTimeFormat()));
    writingText_ = false;
}

void TUXDatetimeEditor::TextChange()
{
    // The text the pickers just wrote holds their own values: reading it back changes nothing.
    if (writingText_) {
        return;
    }
    const QString trimmed = text().trimmed();
    if (trimmed != text()) {
        // This setText calls TextChange again with the trimmed text, and that inner call sets the
        // pickers; the outer one has nothing left to do.
        setText(trimmed);
        return;
    }
    QDate d;
    QTime t;
    if (!readLocalDateTime(trimmed.left(kMaxMirroredText), &d, &t)) {
        return;
    }
    // setDate and setTime each signal a change. Without the flag, DateTimeChange would write the
    // new date with the old time into the text between the two.
    updating_ = true;
    date_->setDate(d);
    time_->setTime(t);
    updating_ = false;
}

void TUXDatetimeEditor::resizeEvent(QResizeEvent* event)
{
    TCompoundEdit::resizeEvent(event);
    applyBounds();
}
