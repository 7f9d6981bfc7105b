// The check control and the check-box group: presence bits of a flag word in both directions,
// values read and written by type, greying, the container functions, and the group's bits, lines
// and columns.
#include <components/common/sys_text.h>
#include <components/edits/TCCheckControl.h>
#include <components/edits/TCFlagsBox.h>
#include <components/edits/TCNumberEdit.h>
#include <components/edits/TCheckBoxes.h>
#include <components/edits/TCompoundEdit.h>
#include <components/edits/TCompoundHistoryEdit.h>
#include <components/edits/editor_classes.h>
#include <components/registry/TRegistry.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <testsupport/config_home.h>
#include <testsupport/tz_scope.h>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the characters into a std::string, so that EXPECT_EQ against a literal compares contents
// and not pointers, and a failure prints both texts.
std::string sys(const TCString& s)
{
    return s.c_str();
}

// The control owns a mask of two bits here, and it counts as present only when every bit of the
// mask is in the word, whatever other bits are set there.
TEST(CheckControl, PresenceBitsBothWays)
{
    TCCheckControl control;
    control.SetFlag(0x6);
    struct Row
    {
        const char* name;
        std::uint32_t word;
        bool checked;
    };
    const Row rows[] = {
        {"both bits", 0x6, true},  {"one bit", 0x2, false}, {"other bit", 0x4, false},
        {"more bits", 0xFF, true}, {"no bits", 0x0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With the mask 0x6, the word 0x2 gives 0x2 & 0x6 = 0x2, which is not the whole mask, so
        // the box stays unchecked; 0xFF & 0x6 = 0x6 checks it.
        control.setChecked(row.word);
        EXPECT_EQ(row.checked, control.Checked());
        EXPECT_EQ(row.checked, control.Editor()->isEnabled());
        // This word holds none of the control's bits, so it shows the setting direction: a checked
        // control gives 0x81 | 0x6 = 0x87, and an unchecked one leaves 0x81 alone.
        std::uint32_t word = 0x81;
        control.getChecked(word);
        EXPECT_EQ(row.checked ? 0x87u : 0x81u, word);
        // This word already holds both bits, so it shows the clearing direction: unchecked gives
        // 0xFF & ~0x6 = 0xF9. Bits outside the mask must survive in either case, because several
        // controls share one word.
        word = 0xFF;
        control.getChecked(word);
        EXPECT_EQ(row.checked ? 0xFFu : 0xF9u, word);
    }
}

TEST(CheckControl, NumbersByValueType)
{
    // Every value comes back as it went in, in any zone: a date west of Greenwich came back a day
    // early when the picker read the day from the local clock.
    struct Row
    {
        const char* name;
        int type;
        long in;
        // The result expected from both setNumValue and getNumValue; when it is false, the out
        // column is not compared.
        bool handled;
        long out;
    };
    // Only the bool row comes back changed, with 7 reduced to 1. The date is exactly 19753 days of
    // 86400 seconds, midnight UTC on 31 January 2024; in New York that moment is still 19:00 on
    // the 30th, so a local-clock reading would lose a day.
    const Row rows[] = {
        {"bool", 2, 7, true, 1},
        {"int", 3, 1234, true, 1234},
        {"date", 4, 1706659200, true, 1706659200},
        {"datetime", 5, 86400 * 30, true, 86400 * 30},
        {"enum", 8, 4, true, 4},
        {"time", 10, 3723, true, 3723},
        {"flags", 11, 5, false, 0},
        {"bin", 6, 1, false, 0},
    };
    for (const char* zoneName : {"Europe/Kyiv", "America/New_York"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(zoneName) + " " + row.name);
            // Declared before the control, so it is destroyed after it: the control is built,
            // written, read and torn down within the same zone.
            TzScope zone(zoneName);
            TCCheckControl control;
            control.SetName("ctl");
            control.SetType(row.type);
            // Where the type has a flags box, its items must be there before the value is set, so
            // that a 4 has an item to match. The bool type is left with the items it has.
            if (auto* box = control.asFlagsBox(); box != nullptr && row.type != 2) {
                box->AddItem("two", 2);
                box->AddItem("four", 4);
            }
            // The starting mask differs from the 0x20 passed to setNumValue, so Flag() shows
            // whether the call replaced it or left it alone.
            control.SetFlag(0x10);
            EXPECT_EQ(row.handled, control.setNumValue(row.in, 0x20));
            EXPECT_EQ(row.handled ? 0x20u : 0x10u, control.Flag()) << "the flag follows only a handled type";
            // setNumValue does not check the box, and an unchecked control would return 0 for
            // every type, so the box is checked before reading.
            control.SetChecked(true);
            // No row expects -1, so a read that claims success without storing a number is caught.
            long number = -1;
            std::uint32_t flags = 0;
            EXPECT_EQ(row.handled, control.getNumValue(number, flags));
            // This holds for the rejected types too: getNumValue returns false for them and stores
            // no usable number, yet the word still receives the old mask 0x10.
            EXPECT_EQ(control.Flag(), flags) << "a checked control sets its bits";
            if (row.handled) {
                EXPECT_EQ(row.out, number);
            }
        }
    }
}

TEST(CheckControl, TextTypeTakesTheNumberAsDecimalText)
{
    // Declared first, so it outlives every registry object and the control, whose destruction
    // writes to the registry as well.
    testsupport::ConfigHomeScope home;
    const char* const key = "software\\velmar\\X509Editors\\";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        // Seeds one history entry under the name the control will derive from its own: "ctl" plus
        // "_ed". Each stored entry ends with CR LF.
        reg.WriteString("ctl_ed", "7\r\n");
    }
    {
        TCCheckControl control;
        // A new control already has the text type and a text editor, with no SetType call.
        EXPECT_EQ(1, control.Type());
        EXPECT_TRUE(control.setNumValue(-42, 0x1));
        EXPECT_EQ("-42", sys(control.Text()));
        EXPECT_FALSE(historySettings(control.Editor()).saveHistory) << "the first editor keeps no history";
        // The name must be set before Loaded, which ties the editor's history to the registry
        // value; the value name is built from it.
        control.SetName("ctl");
        control.Loaded();
        const THistorySettings history = historySettings(control.Editor());
        EXPECT_TRUE(history.saveHistory);
        EXPECT_EQ(key, sys(history.key));
        EXPECT_EQ("ctl_ed", sys(history.valueName));
        ASSERT_NE(nullptr, control.asTextEdit());
        EXPECT_EQ(QStringList{QStringLiteral("7")}, control.asTextEdit()->GetItems()) << "loaded at once";
    }
    // The value in the editor when the control goes joins the stored history.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    // The newest entry goes first, so -42 stands ahead of the seeded 7. This also shows that the
    // typed value survived SetName and Loaded.
    EXPECT_EQ("-42\r\n7\r\n", sys(reg.ReadString("ctl_ed")));
}

TEST(CheckControl, UncheckedAndDisabledControlsAreNotRead)
{
    TCCheckControl control;
    control.SetType(3);
    control.SetFlag(0x3);
    // Stores 9 and the mask but leaves the box unchecked, so the read below has a real value in
    // the editor that it must ignore.
    control.setNumValue(9, 0x3);
    // 77 is neither the editor's 9 nor the 0 of an absent value, so the result tells which path
    // the read took.
    long number = 77;
    std::uint32_t flags = 0xF;
    // Unchecked: the bits go and the number is 0 without looking at the editor.
    EXPECT_TRUE(control.getNumValue(number, flags));
    EXPECT_EQ(0, number);
    // Only the control's own bits are cleared: 0xF & ~0x3 = 0xC.
    EXPECT_EQ(0xCu, flags);
    char buffer[8] = "xxxxxxx";
    flags = 0xF;
    // An absent value is a success, not an error: the call returns true and leaves an empty string
    // in the buffer.
    EXPECT_TRUE(control.getStrValue(buffer, sizeof buffer, flags));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(0xCu, flags);

    // Checked but disabled: nothing at all changes.
    control.SetChecked(true);
    control.setEnabled(false);
    number = 77;
    // The word lacks the control's bits. An enabled, checked control would have turned 0x4 into
    // 0x7, so an unchanged 0x4 proves the word was not touched. The return value is still true and
    // cannot tell a caller that nothing was read.
    flags = 0x4;
    EXPECT_TRUE(control.getNumValue(number, flags));
    EXPECT_EQ(77, number);
    EXPECT_EQ(0x4u, flags);
    std::strcpy(buffer, "keep");
    EXPECT_TRUE(control.getStrValue(buffer, sizeof buffer, flags));
    EXPECT_STREQ("keep", buffer);
    EXPECT_EQ(0x4u, flags);
}

TEST(CheckControl, TextIntoBuffersOfEverySize)
{
    TCCheckControl control;
    control.SetMustBeFilled(false);
    control.setStrValue("abcdef", 0x1);
    control.SetChecked(true);
    struct Row
    {
        std::size_t size;
        const char* out;
    };
    // The size counts the terminator: 4 leaves room for "abc" and the zero, 7 is the exact fit for
    // six characters, 1 holds only the terminator, and 0 must not write a byte. No size exceeds
    // the 16 bytes of the buffer below.
    const Row rows[] = {{0, "untouched"}, {1, ""}, {4, "abc"}, {7, "abcdef"}, {16, "abcdef"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        char buffer[16];
        std::strcpy(buffer, "untouched");
        std::uint32_t flags = 0;
        EXPECT_TRUE(control.getStrValue(buffer, row.size, flags));
        EXPECT_STREQ(row.out, buffer);
        // The presence bit is set even when the text was cut short or there was no room for it at
        // all.
        EXPECT_EQ(0x1u, flags);
    }
}

TEST(CheckControl, ACheckedEmptyValueMustBeFilled)
{
    QWidget form;
    auto* control = new TCCheckControl(&form);
    control->SetCaption("Срок");
    control->SetFlag(0x1);
    control->SetChecked(true);
    ASSERT_TRUE(kstest::showAndWait(&form));
    // Must be in place before getStrValue, because the message about the missing value is modal
    // and the call does not return until it is answered.
    kstest::ModalAnswerer answer;
    std::uint32_t flags = 0;
    char buffer[4];
    // A new control demands a value without SetMustBeFilled being called; checked and empty, it
    // refuses the read and names its caption in the message.
    EXPECT_FALSE(control->getStrValue(buffer, sizeof buffer, flags));
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(toQString("Поле \"Срок\" необходимо заполнить!"), answer.text());
    control->SetMustBeFilled(false);
    EXPECT_TRUE(control->isFilled());
    // Turns the demand on again, so that the last check depends on the unchecked box alone.
    control->SetMustBeFilled(true);
    control->SetChecked(false);
    EXPECT_TRUE(control->isFilled()) << "an unchecked value is never missing";
}

TEST(CheckControl, CaptionWidthReadOnlyAndMissingEditor)
{
    TCCheckControl control;
    control.SetCaption("Caption");
    // The label width is the caption's width in the box's own font plus a fixed 21 pixels, so the
    // expected value is computed from the font and not written as a number.
    EXPECT_EQ(control.CheckBox()->fontMetrics().horizontalAdvance(QStringLiteral("Caption")) + 21,
              control.LabelWidth());
    control.SetReadOnly(true);
    control.SetChecked(true);
    EXPECT_FALSE(control.Editor()->isEnabled()) << "read-only keeps the editor disabled";
    EXPECT_EQ(clWindow, control.Editor()->getColor());
    control.SetReadOnly(false);
    EXPECT_FALSE(control.Editor()->isEnabled()) << "until the box changes";
    // The box is already checked, but SetChecked still applies the editor's state again; clearing
    // read-only does not do that by itself.
    control.SetChecked(true);
    EXPECT_TRUE(control.Editor()->isEnabled());

    // An undefined type has no editor: the control still answers.
    control.SetType(-1);
    EXPECT_EQ(nullptr, control.Editor());
    EXPECT_EQ("", sys(control.Text()));
    // Without an editor the two setters answer differently: a number is refused, while text is
    // accepted although Text() has nowhere to show it. The control also counts as filled, even
    // though its box is checked.
    EXPECT_FALSE(control.setNumValue(1, 0x1));
    EXPECT_TRUE(control.setStrValue("x", 0x2));
    EXPECT_TRUE(control.isFilled());
    control.SetType(0);
    EXPECT_EQ(-1, control.Type()) << "type none changes nothing";
}

// Types the text as the keyboard does: into the window, where the focus decides who takes it.
void typeInto(QWidget* window, const char* text)
{
    for (const char* c = text; *c != '\0'; ++c) {
        QTest::keyClick(window->windowHandle(), *c);
    }
}

// A new control's editor stood enabled and white beside its unchecked box, and what the user typed
// there was dropped when the value was read. It waits for the box; a click on the box opens it.
TEST(CheckControl, ANewControlsEditorWaitsForItsBox)
{
    QWidget form;
    form.resize(300, 60);
    auto* control = new TCCheckControl(&form);
    control->setGeometry(10, 10, 280, 24);
    control->SetCaption("Note");
    control->SetFlag(0x4);
    ASSERT_TRUE(kstest::showAndWait(&form));
    QApplication::setActiveWindow(&form);
    TCompoundEdit* editor = control->Editor();
    ASSERT_NE(nullptr, editor);
    EXPECT_FALSE(control->Checked());
    EXPECT_FALSE(editor->isEnabled()) << "nothing can be typed where the value is not read";
    EXPECT_EQ(clBtnFace, editor->getColor());
    // A disabled editor takes no focus from the click, so the keys that follow have to leave its
    // text empty.
    kstest::click(editor);
    typeInto(&form, "lost");
    EXPECT_EQ("", sys(control->Text()));

    // Eight pixels from the left at mid-height falls on the check mark itself, so the click does
    // not depend on the caption's length.
    kstest::click(control->CheckBox(), QPoint(8, control->CheckBox()->height() / 2));
    ASSERT_TRUE(control->Checked());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_EQ(clWindow, editor->getColor());
    kstest::click(editor);
    typeInto(&form, "kept");
    char buffer[16] = "";
    std::uint32_t flags = 0;
    EXPECT_TRUE(control->getStrValue(buffer, sizeof buffer, flags));
    EXPECT_STREQ("kept", buffer);
    EXPECT_EQ(0x4u, flags);
}

// A box greyed and then enabled again took two clicks to be checked: enabled, it read and showed as
// checked, and the first click unchecked it. It stays grey (absent) until one click checks it; the
// next unchecks it, as with any box.
TEST(CheckControl, AGreyBoxEnabledAgainIsCheckedByOneClick)
{
    QWidget form;
    form.resize(300, 60);
    auto* control = new TCCheckControl(&form);
    control->setGeometry(10, 10, 280, 24);
    control->SetCaption("Value");
    control->SetFlag(0x2);
    ASSERT_TRUE(kstest::showAndWait(&form));
    QApplication::setActiveWindow(&form);
    QCheckBox* box = control->CheckBox();
    const QPoint mark(8, box->height() / 2);

    // The mask lists the controls that stay available. With 0x0 the control's bit 0x2 is not among
    // them, so its box is disabled and turned grey.
    ccGrayControls(&form, 0x0, false);
    ASSERT_EQ(Qt::PartiallyChecked, box->checkState());
    kstest::click(box, mark);
    EXPECT_EQ(Qt::PartiallyChecked, box->checkState()) << "a greyed box takes no click";
    ccGrayControls(&form, 0x2, false);
    ASSERT_TRUE(box->isEnabled());
    EXPECT_EQ(Qt::PartiallyChecked, box->checkState()) << "grey until clicked";
    EXPECT_FALSE(control->Checked());
    // Starts with the bit set, so that a grey box has to remove it; starting from 0 would prove
    // nothing.
    std::uint32_t absent = 0x2;
    control->getChecked(absent);
    EXPECT_EQ(0x0u, absent) << "a grey value counts as absent";
    kstest::click(box, mark);
    EXPECT_EQ(Qt::Checked, box->checkState()) << "the first click checks";
    EXPECT_TRUE(control->Editor()->isEnabled());
    std::uint32_t flags = 0;
    control->getChecked(flags);
    EXPECT_EQ(0x2u, flags);
    kstest::click(box, mark);
    EXPECT_EQ(Qt::Unchecked, box->checkState()) << "the next unchecks";
    EXPECT_FALSE(control->Editor()->isEnabled());
    // A Qt box left in its three-state mode goes from unchecked to partially checked on a click,
    // so this third click is the one that shows the mode was left.
    kstest::click(box, mark);
    EXPECT_EQ(Qt::Checked, box->checkState()) << "and never passes through grey";
}

TEST(CheckControl, ContainerFunctionsReachTheirControls)
{
    QWidget form;
    auto* a = new TCCheckControl(&form);
    a->SetFlag(0x1);
    auto* b = new TCCheckControl(&form);
    b->SetFlag(0x2);
    auto* panel = new QWidget(&form);
    auto* inner = new TCCheckControl(panel);
    inner->SetFlag(0x4);

    // The mask includes the nested control's 0x4, so if that box stays unchecked the reason is its
    // place inside the panel and not its bit.
    ccSetChecked(&form, 0x7);
    EXPECT_TRUE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(inner->Checked()) << "only direct children";
    // Bit 0x8 belongs to no control and must survive: 0x8 | 0x1 | 0x2 = 0xB.
    std::uint32_t flags = 0x8;
    ccGetChecked(&form, flags);
    EXPECT_EQ(0xBu, flags);

    ccGrayControls(&form, 0x1, false);
    EXPECT_TRUE(a->CheckBox()->isEnabled());
    EXPECT_FALSE(b->CheckBox()->isEnabled());
    EXPECT_EQ(Qt::PartiallyChecked, b->CheckBox()->checkState());
    EXPECT_FALSE(b->Editor()->isEnabled());
    EXPECT_TRUE(inner->CheckBox()->isEnabled());
    ccGrayControls(&form, 0x1, true);
    EXPECT_FALSE(inner->CheckBox()->isEnabled()) << "recursive: nested controls too";
    // Starts with the bit of the greyed control and without that of the checked one, so the result
    // 0x1 needs both a clear and a set.
    flags = 0x2;
    ccGetChecked(&form, flags);
    EXPECT_EQ(0x1u, flags) << "a grey box counts as unchecked";
}

TEST(CheckBoxes, LinesStandForBitsPastTheOffset)
{
    TCheckBoxes group;
    group.resize(200, 300);
    group.SetBitsOffset(4);
    group.SetStrings({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    ASSERT_EQ(3, group.GetButtonCount());
    group.SetChecked(0x30);
    EXPECT_TRUE(group.GetIsChecked(0));
    EXPECT_TRUE(group.GetIsChecked(1));
    EXPECT_FALSE(group.GetIsChecked(2));
    EXPECT_EQ(0x30u, group.GetChecked());
    group.SetChecked(0xFFFFFFFF);
    EXPECT_EQ(0x70u, group.GetChecked()) << "bits 4 to 6";
    EXPECT_EQ(0x40u, group.flagOf(group.GetButtons(2)));
    EXPECT_EQ(2, group.indexOf(group.GetButtons(2)));
    QCheckBox stranger;
    // A box from outside the group gives 0, the same answer as the first line.
    EXPECT_EQ(0, group.indexOf(&stranger));

    // Enabling goes by position, whatever the offset.
    group.SetEnabledFlag(0x1);
    EXPECT_TRUE(group.GetIsEnabled(0));
    EXPECT_FALSE(group.GetIsEnabled(1));
    EXPECT_FALSE(group.GetIsEnabled(2));
    EXPECT_EQ(0x1u, group.GetEnabledFlag());

    group.SetStates(1, Qt::PartiallyChecked);
    EXPECT_TRUE(group.GetIsGrayed(1));
    EXPECT_EQ(Qt::PartiallyChecked, group.GetStates(1));
    EXPECT_EQ(Qt::Unchecked, group.GetStates(7)) << "past the boxes";
    EXPECT_EQ(nullptr, group.GetButtons(3));
}

// The flag word has 32 bits, so a line past the 32nd has no bit to stand for it; it gets no box
// and is dropped from Items() as well.
TEST(CheckBoxes, ThirtyThreeLinesGiveThirtyTwoBoxes)
{
    QStringList lines;
    for (int i = 0; i < 33; ++i) {
        lines << QString::number(i);
    }
    TCheckBoxes group;
    group.resize(300, 900);
    group.SetStrings(lines);
    EXPECT_EQ(32, group.GetButtonCount());
    EXPECT_EQ(32, group.Items().size());
    // Bits 0 and 31 are the two ends of the word, which shows that the last box works with the top
    // bit.
    group.SetChecked(0x80000001u);
    EXPECT_TRUE(group.GetIsChecked(31));
    EXPECT_EQ(0x80000001u, group.GetChecked());
}

TEST(CheckBoxes, ClicksReportTheBoxAndItsBit)
{
    QWidget form;
    auto* group = new TCheckBoxes(&form);
    group->setGeometry(10, 10, 200, 120);
    group->SetBitsOffset(2);
    group->SetStrings({QStringLiteral("first"), QStringLiteral("second")});
    std::vector<std::pair<QObject*, std::uint32_t>> clicks;
    QObject* clicked = nullptr;
    group->OnClick = [&](QObject* sender) { clicked = sender; };
    group->OnChekBoxClick = [&](QObject* sender, std::uint32_t flag) { clicks.emplace_back(sender, flag); };
    ASSERT_TRUE(kstest::showAndWait(&form));
    // The second line has index 1, and with an offset of 2 its bit is 1 << 3 = 0x8. One click must
    // call both handlers, each with the box and not the group as sender.
    kstest::click(group->GetButtons(1), QPoint(8, group->GetButtons(1)->height() / 2));
    ASSERT_EQ(1u, clicks.size());
    EXPECT_EQ(group->GetButtons(1), clicks[0].first);
    EXPECT_EQ(0x8u, clicks[0].second);
    EXPECT_EQ(group->GetButtons(1), clicked);
    EXPECT_EQ(0x8u, group->GetChecked());
}

// Lines that did not fit two columns started a third beyond the group's right edge, with no width:
// boxes nobody could see or click. Every line stays inside the group, with room for its caption,
// and a click on each reaches it; the group grows to hold them, in a layout too.
TEST(CheckBoxes, EveryLineStaysWithinReach)
{
    struct Row
    {
        const char* name;
        int lines;
        int height;
        bool inLayout;
    };
    const Row rows[] = {
        {"six lines in room for two", 6, 60, false},
        {"thirty-two lines in room for four", 32, 100, false},
        {"a group lower than one line", 3, 10, false},
        {"in a layout", 12, 60, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget form;
        auto* group = new TCheckBoxes(&form);
        QPushButton* below = nullptr;
        if (r.inLayout) {
            auto* layout = new QVBoxLayout(&form);
            layout->addWidget(group);
            below = new QPushButton(QStringLiteral("below"), &form);
            layout->addWidget(below);
            // In the layout only a minimum height and a fixed width are given, so the extra height
            // must come from what the group asks of the layout. In the other rows the group has to
            // enlarge itself.
            group->setMinimumSize(240, r.height);
            group->setMaximumWidth(240);
        } else {
            form.resize(400, 600);
            group->setGeometry(10, 10, 240, r.height);
        }
        QStringList lines;
        for (int i = 0; i < r.lines; ++i) {
            lines << QStringLiteral("line %1").arg(i);
        }
        group->SetStrings(lines);
        ASSERT_TRUE(kstest::showAndWait(&form));
        QApplication::setActiveWindow(&form);
        ASSERT_EQ(r.lines, group->GetButtonCount());
        for (int i = 0; i < group->GetButtonCount(); ++i) {
            // The box's geometry is in the group's coordinates, hence the comparison with rect()
            // and not with the group's own geometry().
            const QRect box = group->GetButtons(i)->geometry();
            EXPECT_TRUE(group->rect().contains(box)) << "line " << i << " at " << box.x() << "," << box.y();
            EXPECT_GE(box.width(), group->GetButtons(i)->sizeHint().width() / 2) << "line " << i;
        }
        // At a width of 240 the second column may start at (240 - 4) / 2 + 4 = 122 at the latest;
        // a third column would lie further right.
        EXPECT_LE(group->GetButtons(r.lines - 1)->x(), (group->width() - 4) / 2 + 4) << "two columns at most";
        if (below != nullptr) {
            EXPECT_GE(below->y(), group->geometry().bottom()) << "the layout made room for the group";
        }
        for (int i = 0; i < group->GetButtonCount(); ++i) {
            QCheckBox* box = group->GetButtons(i);
            kstest::click(box, QPoint(8, box->height() / 2));
        }
        // Each box starts unchecked and is clicked once, so every bit must be set: six lines give
        // (1 << 6) - 1 = 0x3F. Thirty-two lines need their own constant, since shifting a 32-bit
        // value by 32 is undefined.
        EXPECT_EQ(r.lines == 32 ? 0xFFFFFFFFu : (1u << r.lines) - 1, group->GetChecked())
            << "every line took its click";
    }
}

TEST(CheckBoxes, LinesThatDoNotFitContinueInASecondColumn)
{
    TCheckBoxes group;
    group.resize(300, 100);
    QStringList lines;
    for (int i = 0; i < 6; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    group.SetStrings(lines);
    std::vector<int> columns;
    for (int i = 0; i < group.GetButtonCount(); ++i) {
        columns.push_back(group.GetButtons(i)->x());
    }
    EXPECT_EQ(4, columns.front());
    EXPECT_GT(columns.back(), columns.front()) << "the last lines moved to a second column";
    int split = 0;
    // Boxes follow the order of the lines, so the first one with a different x starts the second
    // column, and split is the number of boxes in the first.
    while (columns[static_cast<std::size_t>(split)] == columns.front()) {
        ++split;
    }
    for (int i = 0; i < split; ++i) {
        EXPECT_EQ((300 - 4) / 2, group.GetButtons(i)->width()) << "the first column takes half the width";
    }
    const int firstColumnBottom = group.GetButtons(split - 1)->y() + group.GetButtons(split - 1)->height();
    EXPECT_LE(firstColumnBottom, 100);

    // With AjustHeight the group shrinks to its first column.
    group.SetAutoArrange(true);
    group.ArrangeButtons();
    // The height is that of the full first column plus a margin of 2 pixels.
    EXPECT_EQ(firstColumnBottom + 2, group.height());

    // One column that leaves room below shrinks to its last box.
    TCheckBoxes single;
    single.resize(300, 400);
    // Set before the strings this time, so SetStrings arranges and shrinks the group without a
    // separate ArrangeButtons call.
    single.SetAutoArrange(true);
    single.SetStrings({QStringLiteral("only")});
    EXPECT_EQ(single.GetButtons(0)->y() + single.GetButtons(0)->height() + 2, single.height());
}

} // namespace
