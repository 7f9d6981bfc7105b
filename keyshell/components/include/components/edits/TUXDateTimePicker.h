// The date or time editor of the compound edit family: one picker of a date or of a time of day,
// which can be grayed (switched off: no value). Its text value is "YYYYMMDD000000" for a date,
// "hhmmss" for a time, and empty when grayed under AutoGrayed; numerically a time_t (a date) or
// seconds since midnight (a time).
#pragma once

#include "components/edits/TCompoundEdit.h"

#include <functional>

class QCheckBox;
class QDateTimeEdit;

/// The kind of value the picker edits.
enum TDateTimeKind {
    dtkDate,
    dtkTime,
};

/// Fired when the gray state changes: the picker and whether it is now grayed.
using TGrayedEvent = std::function<void(QObject* sender, bool isGrayed)>;

class TUXDateTimePicker : public TCompoundEdit
{
    Q_OBJECT

public:
    explicit TUXDateTimePicker(QWidget* owner = nullptr);

    /// The control, the picker or a part of it, and anything while the calendar is open.
    bool isFocusHandle(const QWidget* handle) override;
    /// Under AutoGrayed an empty text grays the picker (true) and any other ungrays it. A date
    /// reads three numbers "%04d%02d%02d" (so only the date of a 14-digit value counts), a time
    /// "%02d%02d%02d"; numbers that make no date or time the picker can hold answer false. Fewer
    /// than three numbers change nothing and answer true.
    bool setTextValue(const TCString& text) override;
    /// Empty when grayed under AutoGrayed. A date: "%04d%02d%02d000000". A time: "%02d%02d%02d"
    /// when the hour is not 0, or minute and second both are not; else empty (00:30:00 is empty).
    TCString getTextValue() override;
    void setColor(TColor color) override;
    void enable(bool on) override;
    // The key handler (SetKeyEvent) takes the picker's key presses too.

    /// A time: seconds since midnight. A date: the date at 00:00:00 read as universal time.
    long GetUXDateTime();
    /// Under AutoGrayed 0 grays the picker and any other value ungrays it; otherwise 0 changes
    /// nothing. A time takes t as seconds since midnight (a day or more is ignored); a date takes
    /// the calendar date of t in universal time, as GetUXDateTime gives it, keeping the picker's
    /// time of day.
    void SetUXDateTime(long t);
    /// The picker's limits in the same units; 0 is no limit.
    long GetMinDate() const;
    void SetMinDate(long t);
    long GetMaxDate() const;
    void SetMaxDate(long t);

    TDateTimeKind GetKind() const { return kind_; }
    void SetKind(TDateTimeKind kind);
    bool Grayed() const { return grayed_; }
    /// When it changes: the picker is switched off or on and OnGrayed fires.
    void SetGrayed(bool on);
    bool AutoGrayed() const { return autoGrayed_; }
    /// On, an empty text or a zero time means grayed and a double click toggles Grayed.
    void SetAutoGrayed(bool on) { autoGrayed_ = on; }
    /// The picker's check box: shown, it is ticked exactly while the picker is not grayed, and
    /// the user ticking it or not grays the picker or not.
    bool ShowCheckbox() const;
    void SetShowCheckbox(bool on);
    /// Toggles Grayed under AutoGrayed.
    void dblClick();
    /// Enables the picker or not, ticks its check box or not, and paints it as such.
    void enableEditor(bool on);
    /// Whether the control or the picker has the focus.
    bool Focused() const;

    /// Mirroring between the control's text and the picker in the locale's date or time format;
    /// the control attaches neither to any event itself.
    void DateTimeChange();
    void TextChange();

    QDateTimeEdit* DTPicker() const { return picker_; }
    QCheckBox* CheckBox() const { return check_; }

    TGrayedEvent OnGrayed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QDateTimeEdit* picker_;
    QCheckBox* check_;
    TDateTimeKind kind_ = dtkDate;
    bool grayed_ = false;
    bool autoGrayed_ = false;
    bool updating_ = false;
};
