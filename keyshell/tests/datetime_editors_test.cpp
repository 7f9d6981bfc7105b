// The date-time editor and the date or time picker: their 14-digit and six-digit texts, texts
// that make no date or time, time_t both ways in any zone, the gray state and its events, and the
// mirroring between the pickers and the editor's text.
#include <components/edits/TUXDateTimePicker.h>
#include <components/edits/TUXDatetimeEditor.h>

#include "harness/gui_test.h"

#include <baselib/systime.h>
#include <testsupport/tz_scope.h>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTimeEdit>

#include <cstdlib>
#include <string>

namespace {

// A std::string lets the assertions compare contents and print both texts when they differ.
std::string text(const TCString& s)
{
    return s.c_str();
}

TEST(DatetimeEditor, FourteenDigitsBothWaysAndRefusedTexts)
{
    TUXDatetimeEditor editor;
    ASSERT_TRUE(editor.setTextValue("20240229235959"));
    EXPECT_EQ(text(editor.getTextValue()), "20240229235959");
    EXPECT_EQ(editor.DateEdit()->date(), QDate(2024, 2, 29));
    EXPECT_EQ(editor.TimeEdit()->time(), QTime(23, 59, 59));

    struct Row
    {
        const char* name;
        const char* text;
        bool accepted;
        // The text read back after the attempt. Together with the accepted flag it separates a
        // refused text from one that is accepted but changes nothing, such as the empty one.
        const char* after;
    };
    // A refused text must not be applied in part. In "20240131240000" the date is valid and only
    // hour 24 is not, yet the date has to stay at 29 February. Characters after the fourteenth
    // digit do no harm, but a sign among the digits does.
    const Row rows[] = {
        {"no 30 February", "20230230120000", false, "20240229235959"},
        {"four digits", "2024", false, "20240229235959"},
        {"thirteen digits", "2024013112000", false, "20240229235959"},
        {"letters", "abc", false, "20240229235959"},
        {"a sign inside", "2024-1-311200", false, "20240229235959"},
        {"hour 24", "20240131240000", false, "20240229235959"},
        {"minute 60", "20240131126000", false, "20240229235959"},
        {"month 13", "20241301120000", false, "20240229235959"},
        {"before the picker's range", "10000101000000", false, "20240229235959"},
        {"empty: nothing changes", "", true, "20240229235959"},
        {"a zone letter after the digits", "20231231000000Z", true, "20231231000000"},
        {"first second of a day", "19991231000000", true, "19991231000000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The start value is set again for each row, so that a row which changes the editor cannot
        // affect the next one.
        ASSERT_TRUE(editor.setTextValue("20240229235959"));
        EXPECT_EQ(editor.setTextValue(r.text), r.accepted);
        EXPECT_EQ(text(editor.getTextValue()), r.after);
    }
}

TEST(DatetimeEditor, TimeTIsReadWithoutAnyZone)
{
    // 2024-02-29 23:59:59 UTC.
    const long t = 1709251199;
    // The zones lie on both sides of UTC, so a conversion through local time in either direction
    // would shift the text or the number. The number is one second before 1 March, where any shift
    // forward also changes the day and month.
    for (const char* zone : {"UTC", "Europe/Kyiv", "America/Sao_Paulo", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        TzScope scope(zone);
        TUXDatetimeEditor editor;
        editor.SetDateAndTime(t);
        EXPECT_EQ(text(editor.getTextValue()), "20240229235959");
        EXPECT_EQ(editor.GetDateAndTime(), t);
        editor.SetDateAndTime(0);
        EXPECT_EQ(editor.GetDateAndTime(), t) << "0 changes nothing";
    }
}

TEST(DatetimeEditor, PickersAndTextMirrorEachOther)
{
    QWidget form;
    form.resize(360, 60);
    // The form owns the editor as its Qt parent and deletes it when it goes out of scope, so the
    // test does not.
    auto* editor = new TUXDatetimeEditor(&form);
    editor->setGeometry(10, 10, 300, 26);
    EXPECT_EQ(editor->GetDateEditWidth(), 300 / 2 + 5) << "the date picker takes half the width and 5";
    ASSERT_TRUE(editor->setTextValue("20240131153000"));
    // The shown text is taken from the editor instead of being spelled out, so the test does not
    // depend on the display format. It is read back only after another date has been set;
    // otherwise an ignored text would pass unnoticed.
    const QString shown = editor->text();
    EXPECT_FALSE(shown.isEmpty()) << "the text shows the date and time";
    ASSERT_TRUE(editor->setTextValue("20200101000000"));
    EXPECT_NE(editor->text(), shown);
    editor->setText(QStringLiteral("  ") + shown + QStringLiteral("  "));
    EXPECT_EQ(text(editor->getTextValue()), "20240131153000") << "the text read back into the pickers";
    editor->setText(QStringLiteral("no date"));
    EXPECT_EQ(text(editor->getTextValue()), "20240131153000") << "a text that is no date changes nothing";

    editor->SetDateEditWidth(120);
    EXPECT_EQ(editor->GetDateEditWidth(), 120);
    int keys = 0;
    // The handler receives the key by reference, and setting it to 0 stops it from reaching the
    // picker. Up would otherwise step a section of the time, which the unchanged text below rules
    // out.
    editor->SetKeyEvent([&](QObject*, int& key, Qt::KeyboardModifiers) {
        ++keys;
        if (key == Qt::Key_Up) {
            key = 0;
        }
    });
    // The form has to be on screen before the focus is moved, because a widget in a hidden window
    // does not get the keyboard focus. The editor counts as focused when one of its inner pickers
    // is.
    ASSERT_TRUE(kstest::showAndWait(&form));
    editor->TimeEdit()->setFocus();
    EXPECT_TRUE(editor->isFocusHandle(editor->TimeEdit()));
    EXPECT_TRUE(editor->Focused());
    QTest::keyClick(editor->TimeEdit(), Qt::Key_Up);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(text(editor->getTextValue()), "20240131153000") << "the handler swallowed the key";
    editor->enable(false);
    EXPECT_FALSE(editor->DateEdit()->isEnabled());
    editor->enable(true);
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("datetime-editor")));
}

TEST(DateTimePicker, TextsOfDatesAndTimes)
{
    struct Row
    {
        const char* name;
        TDateTimeKind kind;
        const char* text;
        // A complete text that makes no valid date or time is refused, while one with too few
        // digits is accepted and changes nothing. The date-time editor is stricter: there "2024"
        // is refused.
        bool accepted;
        const char* after;
    };
    // Each picker starts at 2024-05-06 07:08:09.
    const Row rows[] = {
        {"a date keeps only its day", dtkDate, "20240131153000", true, "20240131000000"},
        {"eight digits", dtkDate, "19991231", true, "19991231000000"},
        {"no 30 February", dtkDate, "20230230120000", false, "20240506000000"},
        {"four digits read no date", dtkDate, "2024", true, "20240506000000"},
        {"letters read no date", dtkDate, "abc", true, "20240506000000"},
        {"a time", dtkTime, "073005", true, "073005"},
        {"half past midnight reads empty", dtkTime, "003000", true, ""},
        {"five past midnight and five seconds", dtkTime, "000505", true, "000505"},
        {"hour 24", dtkTime, "246000", false, "070809"},
        {"second 60", dtkTime, "125960", false, "070809"},
        {"two numbers", dtkTime, "1230", true, "070809"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TUXDateTimePicker picker;
        picker.SetKind(r.kind);
        // The known start shows whether a text was applied: where nothing changes, a date row
        // reads back 20240506000000, its time always zero, and a time row reads back 070809.
        picker.DTPicker()->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
        EXPECT_EQ(picker.setTextValue(r.text), r.accepted);
        EXPECT_EQ(text(picker.getTextValue()), r.after);
    }

    TUXDateTimePicker time;
    time.SetKind(dtkTime);
    ASSERT_TRUE(time.setTextValue("010203"));
    // A time is counted in seconds since midnight: 1 * 3600 + 2 * 60 + 3 = 3723. The largest value
    // is therefore 86399, which is 23:59:59, and 86400 leaves the picker as it was.
    EXPECT_EQ(time.GetUXDateTime(), 3723);
    time.SetUXDateTime(86399);
    EXPECT_EQ(text(time.getTextValue()), "235959");
    time.SetUXDateTime(86400);
    EXPECT_EQ(time.GetUXDateTime(), 86399) << "a day or more is ignored";
    time.SetMinDate(3600);
    EXPECT_EQ(time.GetMinDate(), 3600);
    // 0 stands for no limit in both directions: setting it lifts the limit, and reading it back
    // means that none is set.
    time.SetMinDate(0);
    EXPECT_EQ(time.GetMinDate(), 0);
}

TEST(DateTimePicker, DatesAsTimeT)
{
    // A date is one day of universal time both ways. Read through the local clock on the way in,
    // every round trip west of Greenwich moved it back a day (New York: 31 January became the 30th);
    // east of it a late-evening moment moved forward.
    for (const char* zone : {"America/New_York", "Europe/Kyiv", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        TzScope scope(zone);
        TUXDateTimePicker date;
        ASSERT_TRUE(date.setTextValue("20240131000000"));
        // 2024-01-31 00:00:00 UTC.
        EXPECT_EQ(date.GetUXDateTime(), 1706659200);
        // The value is fed back three times because an error of one day per trip would add up and
        // could not be missed.
        for (int i = 0; i < 3; ++i) {
            date.SetUXDateTime(date.GetUXDateTime());
        }
        EXPECT_EQ(text(date.getTextValue()), "20240131000000") << "round trips keep the day";
        // 2024-03-30 22:30 UTC: 31 March east of Kyiv, still 30 March in UTC.
        date.SetUXDateTime(1711837800);
        EXPECT_EQ(text(date.getTextValue()), "20240330000000");
        // The moment set was 1711837800, and the value read is 81000 seconds, or 22 hours 30
        // minutes, less: the start of the same UTC day. The time of day is dropped, not rounded.
        EXPECT_EQ(date.GetUXDateTime(), 1711756800);
        date.SetUXDateTime(0);
        EXPECT_EQ(text(date.getTextValue()), "20240330000000") << "0 changes nothing without AutoGrayed";

        EXPECT_EQ(date.GetMinDate(), 0) << "no limit";
        date.SetMinDate(1706659200);
        EXPECT_EQ(date.GetMinDate(), 1706659200);
        EXPECT_FALSE(date.setTextValue("20240130000000")) << "a date before the limit";
        EXPECT_TRUE(date.setTextValue("20240131000000")) << "the limit's own day";
        // The lower limit is lifted before the upper one is tried, so that the refusal of 1
        // February can only come from the maximum.
        date.SetMinDate(0);
        EXPECT_EQ(date.GetMinDate(), 0);
        date.SetMaxDate(1706659200);
        EXPECT_EQ(date.GetMaxDate(), 1706659200);
        EXPECT_FALSE(date.setTextValue("20240201000000")) << "a date after the limit";
    }
}

// The day the user picks by the keyboard is the day the program reads, and the day it shows again.
TEST(DateTimePicker, AChosenDayReadsAsThatDayWestOfGreenwich)
{
    TzScope scope("America/New_York");
    QWidget form;
    form.resize(300, 60);
    auto* date = new TUXDateTimePicker(&form);
    date->setGeometry(10, 10, 200, 26);
    ASSERT_TRUE(date->setTextValue("20240130000000"));
    ASSERT_TRUE(kstest::showAndWait(&form));
    QDateTimeEdit* picker = date->DTPicker();
    // A click at the left end puts the cursor into the day, which Up moves on by one.
    kstest::click(picker, QPoint(4, picker->height() / 2));
    // The order of the sections depends on the display format. If the day were not leftmost, the
    // test would stop here instead of stepping the month or the year.
    ASSERT_EQ(picker->currentSection(), QDateTimeEdit::DaySection);
    QTest::keyClick(picker, Qt::Key_Up);
    ASSERT_EQ(text(date->getTextValue()), "20240131000000");
    const long chosen = date->GetUXDateTime();
    EXPECT_EQ(chosen, 1706659200);
    // A fresh picker is used so that the day shown can come only from the number, not from what
    // the first picker still holds.
    TUXDateTimePicker again;
    again.SetUXDateTime(chosen);
    EXPECT_EQ(text(again.getTextValue()), "20240131000000");
}

TEST(DateTimePicker, GrayedMeansNoValue)
{
    QWidget form;
    form.resize(300, 60);
    auto* picker = new TUXDateTimePicker(&form);
    picker->setGeometry(10, 10, 200, 26);
    picker->SetShowCheckbox(true);
    std::vector<bool> events;
    // The events are recorded in order, so the lists compared below show both the direction of
    // each change and that no extra event was sent.
    picker->OnGrayed = [&](QObject* sender, bool grayed) {
        EXPECT_EQ(sender, picker);
        events.push_back(grayed);
    };
    ASSERT_TRUE(picker->setTextValue("20240131000000"));
    picker->SetGrayed(true);
    EXPECT_EQ(text(picker->getTextValue()), "20240131000000") << "without AutoGrayed the value stays";
    EXPECT_FALSE(picker->DTPicker()->isEnabled());
    EXPECT_FALSE(picker->CheckBox()->isChecked());
    // The gray state is taken back before AutoGrayed is switched on, so that the empty text below
    // causes a change of its own and its event.
    picker->SetGrayed(false);

    picker->SetAutoGrayed(true);
    // With AutoGrayed on, an empty text or a time of 0 means no value and grays the picker;
    // setting a real date makes it active again. Without it, both leave the value alone.
    ASSERT_TRUE(picker->setTextValue(""));
    EXPECT_TRUE(picker->Grayed());
    EXPECT_EQ(text(picker->getTextValue()), "");
    picker->SetUXDateTime(1706659200);
    EXPECT_FALSE(picker->Grayed());
    EXPECT_EQ(text(picker->getTextValue()), "20240131000000");
    picker->SetUXDateTime(0);
    EXPECT_TRUE(picker->Grayed());
    // The five events come from SetGrayed(true), SetGrayed(false), the empty text, the new date
    // and the 0. Setting a date on a picker that is already active sends none.
    EXPECT_EQ(events, (std::vector<bool>{true, false, true, false, true}));

    ASSERT_TRUE(kstest::showAndWait(&form));
    events.clear();
    // The inner picker is disabled while gray, so the double click has to be noticed even though a
    // disabled widget does not handle mouse input itself.
    kstest::doubleClick(picker->DTPicker());
    EXPECT_FALSE(picker->Grayed()) << "a double click on the switched-off picker switches it on";
    EXPECT_TRUE(picker->CheckBox()->isChecked());
    kstest::doubleClick(picker->DTPicker());
    EXPECT_TRUE(picker->Grayed());
    kstest::click(picker->CheckBox());
    EXPECT_FALSE(picker->Grayed()) << "ticking the check box gives the picker a value";
    kstest::click(picker->CheckBox());
    EXPECT_TRUE(picker->Grayed());
    // One event for each of the four actions: two double clicks and two clicks on the check box,
    // each turning the state over.
    EXPECT_EQ(events, (std::vector<bool>{false, true, false, true}));

    picker->SetAutoGrayed(false);
    picker->SetGrayed(false);
    // The last click left the picker gray, so SetGrayed(false) has just sent an event of its own.
    // It is cleared here so that the list shows only what the double click does.
    events.clear();
    kstest::doubleClick(picker->DTPicker());
    EXPECT_TRUE(events.empty()) << "without AutoGrayed a double click does not gray";
}

} // namespace
