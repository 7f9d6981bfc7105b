// The date-time editor of the compound edit family: a date picker and a time picker side by side,
// divided by a movable splitter. Its text value is 14 digits (year, month, day, hour, minute,
// second); it also converts to and from a time_t read as universal time.
#pragma once

#include "components/edits/TCompoundEdit.h"

class QDateEdit;
class QSplitter;
class QTimeEdit;

class TUXDatetimeEditor : public TCompoundEdit
{
    Q_OBJECT

public:
    explicit TUXDatetimeEditor(QWidget* owner = nullptr);

    /// The editor itself or either picker.
    bool isFocusHandle(const QWidget* handle) override;
    /// "YYYYMMDDhhmmss": the pickers take that date and time. An empty text changes nothing (true).
    /// A text not beginning with 14 digits, or digits that make no date or time the pickers can
    /// hold, is refused (false) and nothing changes. Characters after the 14 digits are ignored.
    bool setTextValue(const TCString& text) override;
    /// The pickers' date and time as "%04d%02d%02d%02d%02d%02d".
    TCString getTextValue() override;
    void setColor(TColor color) override;
    void enable(bool on) override;
    // The key handler (SetKeyEvent) takes the key presses of both pickers too.

    /// The calendar fields of t, without any zone conversion, into the pickers; nothing for 0.
    void SetDateAndTime(long t);
    /// The pickers' date and time read as universal time.
    long GetDateAndTime();
    /// The date picker's width; one not yet given takes half the editor's width and 5 pixels.
    int GetDateEditWidth();
    void SetDateEditWidth(int width);
    /// Whether the editor or a picker has the focus, or the date picker's calendar is open.
    bool Focused() const;

    /// A picker changed: unless the editor is writing the pickers, its text becomes the date and
    /// the time in the locale's formats, divided by a space.
    void DateTimeChange();
    /// The text changed: a text of a date, a space and a time goes into the pickers (a text
    /// that does not read as both changes nothing).
    void TextChange();

    QDateEdit* DateEdit() const { return date_; }
    QTimeEdit* TimeEdit() const { return time_; }
    QSplitter* Splitter() const { return splitter_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyBounds();

    QDateEdit* date_;
    QTimeEdit* time_;
    QSplitter* splitter_;
    bool updating_ = false;
    bool writingText_ = false;
    // Whether the date picker has a width: the first bounds give it half the editor's and 5.
    bool dateSized_ = false;
};
