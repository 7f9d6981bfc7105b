// The object-identifier edit, the multi-line text dialog, the image lists of the program's strips
// and the countdown timer.
#include <components/common/TCInteactiveTimer.h>
#include <components/common/TResImageList.h>
#include <components/common/colors.h>
#include <components/common/sys_text.h>
#include <components/edits/TCMultilineEditForm.h>
#include <components/edits/TCOIDEdit.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <string>
#include <vector>

namespace {

// Keys go in as real key events and the text is read back after each group, then validate is tried
// on texts set from code. The two halves differ on purpose: the key filter sees one character at a
// time, while validate judges the whole text.
TEST(OidEdit, OnlyDigitsAndDotsAreTyped)
{
    QWidget form;
    auto* edit = new TCOIDEdit(&form);
    QTest::keyClicks(edit, QStringLiteral("1.2a"));
    EXPECT_EQ(edit->text(), QStringLiteral("1.2"));
    QTest::keyClicks(edit, QStringLiteral(" -,;x"));
    // The letter travels only as the event's text, with key code 0. sendEvent delivers it at once,
    // so the text can be compared on the line after it.
    QKeyEvent cyrillic(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral(u"\u0436"));
    QApplication::sendEvent(edit, &cyrillic);
    EXPECT_EQ(edit->text(), QStringLiteral("1.2"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("1.2")) << "Backspace is a typed character too";
    // Left puts the cursor between the dot and the 2, so Delete takes the 2 and leaves "1." with
    // the cursor at its end. The digits typed next are therefore appended, giving "1.840.113549".
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("1.")) << "editing keys stay";
    QTest::keyClicks(edit, QStringLiteral("840.113549"));
    EXPECT_EQ(edit->text(), QStringLiteral("1.840.113549"));

    struct Row
    {
        const char* text;
        bool valid;
    };
    // setText does not pass through the key events, so these rows can hold texts the keyboard
    // could not produce. One number alone is valid and blanks around the text are tolerated, but
    // blanks alone count as empty, and a dot at either end is refused.
    const Row rows[] = {
        {"1", true},   {"1.2.840.113549", true}, {".1.2", false}, {"1.2.", false}, {"", false},
        {"  ", false}, {" 1.2 ", true},          {".", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        edit->setText(QString::fromLatin1(r.text));
        EXPECT_EQ(edit->validate(), r.valid);
    }
}

TEST(MultilineDialog, EditsTheTextLineByLine)
{
    // A null typed leaves the memo as the dialog filled it, while u"" empties it; the two must not
    // be mixed up. confirm picks the button, answer is the expected return value and after is the
    // text expected in the caller's string.
    struct Row
    {
        const char* name;
        const char* before;
        const char16_t* typed;
        bool confirm;
        bool answer;
        const char* after;
    };
    // "a\nb\rc\r\n" reads as three lines, and each comes back ended by CR LF. The break at its end
    // adds no fourth line, and an empty memo gives "" rather than a lone CR LF.
    const Row rows[] = {
        {"lines come back with CR LF", "one\r\ntwo", nullptr, true, true, "one\r\ntwo\r\n"},
        {"any line break reads", "a\nb\rc\r\n", nullptr, true, true, "a\r\nb\r\nc\r\n"},
        {"typed text", "", u"x\ny", true, true, "x\r\ny\r\n"},
        {"an empty memo", "old", u"", true, true, ""},
        {"cancelled", "keep", u"changed", false, false, "keep"},
    };
    // One picture is enough for the whole table. If saving fails in one row, shot stays false and
    // the next row tries again.
    bool shot = false;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCString text(r.before);
        // The answerer has to exist before editMLText is called, because that call returns only
        // after the dialog is closed.
        kstest::ModalAnswerer answer([&](QWidget* dialog) {
            auto* form = qobject_cast<TCMultilineEditForm*>(dialog);
            // A failed ASSERT here leaves only this lambda, not the test, and then no button is
            // clicked.
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->OkButton()->text(), QStringLiteral(u"ОК"));
            EXPECT_EQ(form->CancelButton()->text(), QStringLiteral(u"Отменить"));
            EXPECT_EQ(form->Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
            if (r.typed != nullptr) {
                form->Memo()->setPlainText(QString::fromUtf16(r.typed));
            }
            if (!shot) {
                shot = kstest::saveScreenshot(QStringLiteral("multiline-dialog"));
            }
            kstest::click(r.confirm ? form->OkButton() : form->CancelButton());
        });
        EXPECT_EQ(editMLText(&text), r.answer);
        // Without this check the cancelled row could pass although no dialog was shown, since
        // false and an unchanged text are what it expects.
        EXPECT_TRUE(answer.answered());
        EXPECT_STREQ(text.c_str(), r.after);
    }
    EXPECT_TRUE(shot);
    // No answerer is alive at this point, so a null text has to be refused without a dialog that
    // waits for a click.
    EXPECT_FALSE(editMLText(nullptr));
}

TEST(ResImageList, EveryStripLoadsWithTheIndicesTheViewerUses)
{
    struct Row
    {
        const char* name;
        std::vector<int> used;
    };
    // The page list serves the container tree (0, 2, 6-10) and the chain view (8, 9, 11-14); the
    // main tool bars the actions (1, 6, 11, 15, 24, 34).
    const Row rows[] = {
        {"BMP_keyStateImageList", {0, 3}},
        {"BMP_RootCaMainToolBar", {1, 6, 11, 15, 24, 34}},
        {"BMP_RootCaMainToolBar_bl", {1, 6, 11, 15, 24, 34}},
        {"BMP_RootCaMainToolBar_gr", {1, 6, 11, 15, 24, 34}},
        {"BMP_RootCaMainPageControl", {0, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"BMP_SelReceiverToolbar", {0, 5}},
        {"BMP_SelReceiverToolbar_bl", {0, 5}},
        {"BMP_EventImageList", {0, 1, 2}},
        {"BMP_LogWindowToolBar", {0, 7}},
        {"BMP_LogWindowToolBar_bl", {0, 7}},
        {"BMP_ObjListEditorToolBar", {0, 9}},
        {"BMP_ObjListEditorToolBar_bl", {0, 9}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TResImageList images;
        images.SetResourceName(r.name);
        images.Loaded();
        // back() stands for the largest index, so each used list must stay in ascending order. A
        // list ending in 34 needs a strip of at least 35 pictures.
        ASSERT_GT(images.Count(), r.used.back());
        EXPECT_EQ(images.TransparentColor(), clFuchsia);
        for (int i : r.used) {
            const QImage picture = images.Pixmap(i).toImage();
            // The size is asserted first because the loops below read fixed coordinates from 0 to
            // 15.
            ASSERT_EQ(picture.size(), QSize(16, 16)) << i;
            int drawn = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    // Counts the pixels that are not fully transparent. A 16 by 16 picture has 256
                    // of them, so a count of 256 would mean that the transparent colour was
                    // painted as well.
                    drawn += qAlpha(picture.pixel(x, y)) != 0 ? 1 : 0;
                }
            }
            EXPECT_GT(drawn, 20) << "picture " << i << " shows something";
            EXPECT_LT(drawn, 256) << "the transparent colour of picture " << i << " is see-through";
        }
        // Count() is one past the last picture and -1 is one before the first; both must give a
        // null picture.
        EXPECT_TRUE(images.Pixmap(images.Count()).isNull());
        EXPECT_TRUE(images.Icon(-1).isNull());
    }

    TResImageList images;
    EXPECT_TRUE(images.LoadFromResource("bmp_eventimagelist")) << "names match in any letter case";
    EXPECT_EQ(images.Count(), 3);
    EXPECT_FALSE(images.LoadFromResource("BMP_NoSuchStrip"));
    EXPECT_EQ(images.Count(), 3) << "a failed load leaves the list";
    // The name also stays as it was given to the load that succeeded, in its own letter case.
    EXPECT_STREQ(images.ResourceName().c_str(), "bmp_eventimagelist");

    // The recorder is set up before the load so that a message shown during Loaded would be
    // caught.
    kstest::MessageHookRecorder hook;
    TResImageList missing;
    missing.SetResourceName("BMP_NoSuchStrip");
    missing.Loaded();
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_TRUE(hook.messages().empty()) << "a missing strip shows no message";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(InteractiveTimer, CountsDownReportsAndStartsOver)
{
    TCInteactiveTimer timer;
    EXPECT_FALSE(timer.isActive()) << "stopped at creation";
    EXPECT_EQ(timer.interval(), 1000);
    std::vector<std::pair<std::string, int>> reports;
    int executed = 0;
    timer.OnShowRemain = [&](QObject* sender, const QString& text, int seconds) {
        EXPECT_EQ(sender, &timer);
        reports.emplace_back(toSysText(text).c_str(), seconds);
    };
    timer.OnExecute = [&](QObject*) { ++executed; };

    // Timer() is called by hand to make one tick without waiting a second. 3726 becomes 3725,
    // which is 3600 + 2 * 60 + 5 and so reads as 1 hour, 2 minutes and 5 seconds.
    timer.SetPeriod(3726);
    EXPECT_TRUE(timer.isActive());
    timer.Timer();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "1 ч.2 мин.5 cек.");
    EXPECT_EQ(toQString(reports[0].first.c_str()), QStringLiteral(u"1 ч.2 мин.5 cек."));
    EXPECT_EQ(reports[0].second, 3725);

    struct Row
    {
        int seconds;
        const char* text;
    };
    // Hours and minutes of zero are left out but the seconds are kept: 3600 has no minutes part,
    // and 0 still gives a text.
    const Row texts[] = {{29, "29 cек."}, {3600, "1 ч.0 cек."}, {61, "1 мин.1 cек."}, {0, "0 cек."}};
    for (const Row& r : texts) {
        EXPECT_EQ(toSysText(TCInteactiveTimer::remainText(r.seconds)), TCString(r.text)) << r.seconds;
    }

    reports.clear();
    // The first tick reports 1. The second reaches the end, calls OnExecute and sets the countdown
    // back to 2 without a report. The third reports 1 again, which makes two reports in three
    // ticks.
    timer.SetPeriod(2);
    timer.Timer();
    timer.Timer();
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(timer.Remain(), 2) << "the countdown starts over";
    timer.Timer();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].second, 1);

    // The countdown stands at 1 here. The tick under the modal dialog must leave it there, and the
    // first tick after the dialog is hidden uses it up and executes for the second time.
    timer.SetOnlyIfIdle(true);
    QDialog modal;
    modal.setModal(true);
    ASSERT_TRUE(kstest::showAndWait(&modal));
    timer.Timer();
    EXPECT_EQ(timer.Remain(), 1) << "a modal dialog holds the countdown";
    modal.hide();
    timer.Timer();
    EXPECT_EQ(executed, 2);

    timer.Pause();
    EXPECT_FALSE(timer.isActive());
    timer.Resume();
    EXPECT_TRUE(timer.isActive());
    timer.SetPeriod(0);
    EXPECT_FALSE(timer.isActive()) << "period 0 stops the timer";

    // This timer is started directly, without a period, so it is running before Resume. The check
    // below therefore shows a change made by Resume itself.
    TCInteactiveTimer fresh;
    fresh.start();
    fresh.Resume();
    EXPECT_FALSE(fresh.isActive()) << "Resume without Pause stops it";
}

} // namespace
