// The date or time picker.
#include "components/edits/TUXDateTimePicker.h"

#include "components/common/colors.h"
#include "components/common/sys_text.h"
#include "components/edits/datetime_pickers.h"

#include <baselib/systime.h>

#include <QtCore/QDateTime>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHBoxLayout>

#include <cstdio>

namespace {

// Puts one Qt date-time widget and a check box inside a compound edit that acts as a date field or
// a time-of-day field, as kind_ says. Values pass through as digit text or as a count of seconds:
// a date stands for its midnight in universal time, a time for the seconds since midnight. Zero
// means no value or no limit. The check box, a double click and an empty value under autoGrayed_
// lead to SetGrayed, which switches the widget, the box and the colour together through
// enableEditor and then tells OnGrayed.
constexpr long kSecondsPerDay = 86400;
// The picker's own limits, which stand for no limit.

long secondsOf(const QTime& t)
{
    return t.hour() * 3600L + t.minute() * 60L + t.second();
}

// The inverse of secondsOf for 0 to 86399: 3661 gives 3661 / 3600 = 1 hour, 61 / 60 = 1 minute and
// 1 second. From 86400 on the hour would be 24 and the QTime invalid, so callers check the range
// first.
QTime timeOf(long seconds)
{
    return QTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds % 3600 / 60),
                 static_cast<int>(seconds % 60));
}

// A date and its time_t are one and the same day in universal time, in both directions: a
// local-clock reading of t would move the date back a day west of Greenwich (midnight UTC is the
// evening before there) at every round trip. Invalid when t has no calendar date.
QDate utcDateOf(long t)
{
    SYSTEMTIME st{};
    if (!time_t2systemtime(t, &st)) {
        return QDate();
    }
    return QDate(st.wYear, st.wMonth, st.wDay);
}

long utcMidnightOf(const QDate& d)
{
    // The zeroed structure supplies the hour, minute and second, which makes the result midnight.
    SYSTEMTIME st{};
    st.wYear = static_cast<std::uint16_t>(d.year());
    st.wMonth = static_cast<std::uint16_t>(d.month());
    st.wDay = static_cast<std::uint16_t>(d.day());
    return systemtime2time_t(&st);
}

} // namespace

TUXDateTimePicker::TUXDateTimePicker(QWidget* owner)
    : TCompoundEdit(owner), picker_(new QDateTimeEdit(this)), check_(new QCheckBox(this))
{
    setFrame(false);
    picker_->setObjectName(QStringLiteral("DTPicker"));
    // The picker holds calendar fields: no zone may shift them (no local-time gaps).
    setUtcPicker(picker_);
    const QDateTime now = QDateTime::currentDateTime();
    // The local clock's fields are stored under the UTC label, so the user sees the present local
    // date and time; the milliseconds are dropped.
    picker_->setDateTime(
        QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC));
    check_->setObjectName(QStringLiteral("CheckBox"));
    check_->setChecked(true);
    check_->hide();
    // The clicked signal comes from the user's clicks and not from setChecked, so enableEditor can
    // set the box without calling back into SetGrayed.
    connect(check_, &QCheckBox::clicked, this, [this](bool checked) { SetGrayed(!checked); });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(check_);
    layout->addWidget(picker_, 1);
    setMinimumHeight(picker_->sizeHint().height());
    resize(width(), picker_->sizeHint().height());
    SetKind(dtkDate);
    picker_->installEventFilter(this);
    setReadOnly(true);
    setText(QString());
}

bool TUXDateTimePicker::isFocusHandle(const QWidget* handle)
{
    if (handle == this || handle == picker_ || (handle != nullptr && picker_->isAncestorOf(handle))) {
        return true;
    }
    // While the calendar is dropped down the focus lies in its popup, outside the picker, and
    // counts as the control's own. In time mode there is no calendar popup and calendarWidget() is
    // null.
    return picker_->calendarWidget() != nullptr && picker_->calendarWidget()->isVisible();
}

// Takes hhmmss for a time and yyyymmdd for a date. A value that is no real date or time, such as
// 20240231, or that lies outside the picker's limits is refused with false and the picker keeps
// its value. Under autoGrayed_ the graying is settled before the digits are read, so an empty text
// grays the control and any other text wakes it.
bool TUXDateTimePicker::setTextValue(const TCString& text)
{
    if (autoGrayed_) {
        if (text.isEmpty()) {
            SetGrayed(true);
            return true;
        }
        SetGrayed(false);
    }
    int a = 0;
    int b = 0;
    int c = 0;
    if (kind_ == dtkTime) {
        if (std::sscanf(text.c_str(), "%02d%02d%02d", &a, &b, &c) == 3) {
            const QTime t(a, b, c);
            if (!t.isValid() || t < picker_->minimumTime() || t > picker_->maximumTime()) {
                return false;
            }
            picker_->setTime(t);
        }
        return true;
    }
    // The field widths split the digits: 20240315 gives 2024, 3 and 15. Digits after the eighth
    // are not read, so the 14-digit text from getTextValue can be fed back in.
    if (std::sscanf(text.c_str(), "%04d%02d%02d", &a, &b, &c) == 3) {
        const QDate d(a, b, c);
        if (!d.isValid() || d < picker_->minimumDate() || d > picker_->maximumDate()) {
            return false;
        }
        picker_->setDate(d);
    }
    return true;
}

TCString TUXDateTimePicker::getTextValue()
{
    TCString out;
    // Both flags are needed: a control grayed while autoGrayed_ is off still reports the picker's
    // value.
    if (autoGrayed_ && grayed_) {
        return out;
    }
    if (kind_ == dtkDate) {
        const QDate d = picker_->date();
        if (d.year() != 0 && d.month() != 0 && d.day() != 0) {
            // A date goes out with a zero time of day behind it, 15 March 2024 as 20240315000000.
            out.printf("%04d%02d%02d000000", d.year(), d.month(), d.day());
        }
        return out;
    }
    const QTime t = picker_->time();
    if (t.hour() != 0 || (t.minute() != 0 && t.second() != 0)) {
        out.printf("%02d%02d%02d", t.hour(), t.minute(), t.second());
    }
    return out;
}

void TUXDateTimePicker::setColor(TColor color)
{
    TCompoundEdit::setColor(color);
    QPalette p = picker_->palette();
    p.setColor(QPalette::Base, toQColor(color));
    picker_->setPalette(p);
}

void TUXDateTimePicker::enable(bool on)
{
    TCompoundEdit::enable(on);
    picker_->setEnabled(on);
}

long TUXDateTimePicker::GetUXDateTime()
{
    return kind_ == dtkTime ? secondsOf(picker_->time()) : utcMidnightOf(picker_->date());
}

// Zero is taken as no value: it grays the control under autoGrayed_ and is otherwise ignored, so
// neither midnight in time mode nor 1 January 1970 in date mode can be set here. Values outside
// the limits leave the picker as it was.
void TUXDateTimePicker::SetUXDateTime(long t)
{
    if (autoGrayed_) {
        if (t == 0) {
            SetGrayed(true);
            return;
        }
        SetGrayed(false);
    } else if (t == 0) {
        return;
    }
    if (kind_ == dtkTime) {
        if (t > 0 && t < kSecondsPerDay) {
            picker_->setTime(timeOf(t));
        }
        return;
    }
    const QDate d = utcDateOf(t);
    if (d.isValid() && d >= picker_->minimumDate() && d <= picker_->maximumDate()) {
        picker_->setDate(d);
    }
}

long TUXDateTimePicker::GetMinDate() const
{
    if (kind_ == dtkTime) {
        return secondsOf(picker_->minimumTime());
    }
    const QDate d = picker_->minimumDate();
    // The widget has a lowest date even when none was asked for; it is reported as 0, the same
    // value that SetMinDate takes to remove the limit.
    return d == pickerMinimumDate() ? 0 : utcMidnightOf(d);
}

void TUXDateTimePicker::SetMinDate(long t)
{
    if (kind_ == dtkTime) {
        if (t == 0) {
            picker_->clearMinimumTime();
        } else if (t > 0 && t < kSecondsPerDay) {
            picker_->setMinimumTime(timeOf(t));
        }
        return;
    }
    const QDate d = utcDateOf(t);
    // Zero has to be tested before the date, because utcDateOf(0) is a valid day, 1 January 1970,
    // and would otherwise become the limit.
    if (t == 0) {
        picker_->setMinimumDate(pickerMinimumDate());
    } else if (d.isValid()) {
        picker_->setMinimumDate(d);
    }
}

long TUXDateTimePicker::GetMaxDate() const
{
    if (kind_ == dtkTime) {
        const QTime t = picker_->maximumTime();
        // The last millisecond of the day marks an unset limit. A limit set as 86399 is
        // 23:59:59.000, differs from it and is reported as 86399.
        return t == QTime(23, 59, 59, 999) ? 0 : secondsOf(t);
    }
    const QDate d = picker_->maximumDate();
    return d == pickerMaximumDate() ? 0 : utcMidnightOf(d);
}

void TUXDateTimePicker::SetMaxDate(long t)
{
    if (kind_ == dtkTime) {
        if (t == 0) {
            picker_->clearMaximumTime();
        } else if (t > 0 && t < kSecondsPerDay) {
            picker_->setMaximumTime(timeOf(t));
        }
        return;
    }
    const QDate d = utcDateOf(t);
    if (t == 0) {
        picker_->setMaximumDate(pickerMaximumDate());
    } else if (d.isValid()) {
        picker_->setMaximumDate(d);
    }
}

void TUXDateTimePicker::SetKind(TDateTimeKind kind)
{
    kind_ = kind;
    picker_->setDisplayFormat(kind == dtkTime ? localTimeFormat() : localDateFormat());
    // Runs again on each change of kind; installing the same filter on a part twice does not make
    // it run twice.
    picker_->setCalendarPopup(kind == dtkDate);
    // A double click anywhere on the picker reaches the control, also while it is switched off.
    for (QWidget* part : picker_->findChildren<QWidget*>()) {
        part->installEventFilter(this);
    }
}

void TUXDateTimePicker::SetGrayed(bool on)
{
    // The early return makes OnGrayed fire once per real change. The handler runs last, when the
    // flag and the widgets already agree.
    if (on == grayed_) {
        return;
    }
    grayed_ = on;
    enableEditor(!on);
    if (OnGrayed) {
        OnGrayed(this, on);
    }
}

bool TUXDateTimePicker::ShowCheckbox() const
{
    // Asks whether the box was hidden on purpose. isVisible() would also be false while the parent
    // window is not yet shown.
    return !check_->isHidden();
}

void TUXDateTimePicker::SetShowCheckbox(bool on)
{
    check_->setVisible(on);
    // enableEditor skips a hidden box, so its tick may be out of date when it appears and is taken
    // anew from the picker.
    check_->setChecked(picker_->isEnabled());
}

void TUXDateTimePicker::dblClick()
{
    if (autoGrayed_) {
        SetGrayed(!grayed_);
    }
}

void TUXDateTimePicker::enableEditor(bool on)
{
    picker_->setEnabled(on);
    if (ShowCheckbox()) {
        check_->setChecked(on);
    }
    QPalette p = picker_->palette();
    // The base colour follows the state here and replaces one given through setColor.
    p.setColor(QPalette::Base, toQColor(on ? clWindow : clBtnFace));
    picker_->setPalette(p);
}

bool TUXDateTimePicker::Focused() const
{
    return hasFocus() || picker_->hasFocus();
}

void TUXDateTimePicker::DateTimeChange()
{
    // Set while TextChange moves the picker, so that the text being read is not rewritten in the
    // middle.
    if (updating_) {
        return;
    }
    const QLocale locale;
    setText(kind_ == dtkTime ? locale.toString(picker_->time(), localTimeFormat())
                             : locale.toString(picker_->date(), localDateFormat()));
}

void TUXDateTimePicker::TextChange()
{
    const QString trimmed = text().trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    const QLocale locale;
    updating_ = true;
    if (kind_ == dtkTime) {
        const QTime t = locale.toTime(trimmed, localTimeFormat());
        if (t.isValid()) {
            picker_->setTime(t);
        }
    } else {
        const QDate d = locale.toDate(trimmed, localDateFormat());
        if (d.isValid()) {
            picker_->setDate(d);
        }
    }
    updating_ = false;
}

bool TUXDateTimePicker::eventFilter(QObject* watched, QEvent* event)
{
    // The double click is consumed, so the part under the mouse does not also act on it.
    if (event->type() == QEvent::MouseButtonDblClick && autoGrayed_) {
        dblClick();
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == picker_ && OnKeyDown) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        OnKeyDown(this, code, key->modifiers());
        // The code is looked at again after the call: a handler that sets it to 0 swallows the
        // key, otherwise the picker gets it as usual.
        if (code == 0) {
            return true;
        }
    }
    return TCompoundEdit::eventFilter(watched, event);
}

// Serves double clicks on the control itself, beside the picker; those on the picker and its parts
// come through eventFilter.
void TUXDateTimePicker::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (autoGrayed_) {
        dblClick();
        return;
    }
    TCompoundEdit::mouseDoubleClickEvent(event);
}
