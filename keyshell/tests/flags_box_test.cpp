// The flags box, its drop-down list and the true/false box: the checked mask and the box text in
// both directions, exclusion, disabled items, single selection, and the list as a pop-up that
// the mouse and the keyboard open and close.
#include <components/common/sys_text.h>
#include <components/edits/TCFlagsBox.h>
#include <components/edits/flags_items.h>

#include "harness/gui_test.h"

#include <baselib/TCStringList.h>

#include <gtest/gtest.h>

#include <components/common/colors.h>

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A form holding a flags box, a push button and a line edit.
struct Form
{
    // The window is the parent of all three widgets and frees them. The button and the edit sit
    // low on the form, at y 150, as targets for presses outside the box.
    Form()
    {
        window.resize(320, 200);
        box = new TCFlagsBox(&window);
        box->move(10, 10);
        other = new QPushButton(QStringLiteral("Other"), &window);
        other->setGeometry(10, 150, 100, 30);
        edit = new QLineEdit(&window);
        edit->setGeometry(180, 150, 120, 26);
        // The lambda keeps a pointer to this Form, so a Form must stay where it was built and not
        // be copied or moved.
        QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
    }
    bool show()
    {
        // Waiting comes first and activation second: focus and key checks need the window to be
        // the active one. The result tells only whether the window was shown.
        const bool shown = kstest::showAndWait(&window);
        QApplication::setActiveWindow(&window);
        return shown;
    }
    // The index follows the list's order by value, not the order of adding: after adding 4, 1 and
    // 2, item(0) is the one with value 1.
    QTreeWidgetItem* item(int i) const { return box->List()->topLevelItem(i); }
    // A real click on the list's row of the item.
    void clickItem(QTreeWidgetItem* it) const
    {
        TCCheckListView* list = box->List();
        // visualItemRect gives viewport coordinates, and a row scrolled out of view would have its
        // centre outside the viewport, so the row is brought in first.
        list->scrollToItem(it);
        kstest::click(list->viewport(), list->visualItemRect(it).center());
    }

    QWidget window;
    TCFlagsBox* box;
    QPushButton* other;
    QLineEdit* edit;
    int otherClicks = 0;
};

std::string sys(const TCString& s)
{
    // A std::string lets gtest compare contents and print them on failure.
    return s.c_str();
}

TEST(FlagsBox, CheckedMaskAndBoxTextFollowEachOther)
{
    Form f;
    // Added as 4, 1, 2 on purpose, so that the order checked below can come only from sorting.
    f.box->AddItem("c", 4);
    f.box->AddItem("a", 1);
    f.box->AddItem("b", 2);
    std::vector<std::pair<unsigned, bool>> events;
    f.box->OnItemChecked = [&](QObject* sender, QTreeWidgetItem* item, unsigned flag) {
        EXPECT_EQ(sender, f.box);
        // The state is read from the list inside the handler, so the test also requires the item
        // to be changed before the event is raised.
        events.emplace_back(flag, f.box->List()->isItemChecked(item));
    };
    EXPECT_EQ(f.box->text(), QStringLiteral("[]"));
    EXPECT_EQ(f.box->GetChecked(), 0u);
    EXPECT_EQ(f.item(0)->text(0), QStringLiteral("a")) << "the list is ordered by value";
    EXPECT_EQ(f.item(0)->text(1), QStringLiteral("0x0001")) << "a value text has at least four digits";

    // 5 is 1 + 4, so "a" and "c" get checked. The events below come in list order, one for each
    // item that changed and none for "b".
    f.box->SetChecked(5);
    EXPECT_EQ(f.box->text(), QStringLiteral("[a,c]"));
    EXPECT_EQ(f.box->GetChecked(), 5u);
    EXPECT_EQ(sys(f.box->getTextValue()), "[a,c]");
    EXPECT_EQ(events, (std::vector<std::pair<unsigned, bool>>{{1, true}, {4, true}}));

    // The call returns true even though "zz" matches no item; blanks around captions are ignored,
    // and 1 + 2 gives the mask 3.
    EXPECT_TRUE(f.box->setTextValue("[a, b ,zz]"));
    EXPECT_EQ(f.box->text(), QStringLiteral("[a,b]")) << "unknown captions go, the canonical text stays";
    EXPECT_EQ(f.box->GetChecked(), 3u);
    EXPECT_EQ(f.box->toolTip(), QStringLiteral("[a,b]"));
}

TEST(FlagsBox, OddTextsGiveTheCanonicalText)
{
    struct Row
    {
        const char* name;
        const char* text;
        const char16_t* want;
        // The mask expected after the text is set on a box that started with only "a" checked.
        std::uint64_t checked;
    };
    // An empty text and "[]" leave the mask at 1, while "[zz]" clears it to 0: a text naming only
    // unknown captions still counts as a choice, an empty one does not.
    const Row rows[] = {
        {"closing bracket only", "]", u"[]", 0},
        {"two opening brackets", "[[", u"[]", 0},
        {"no brackets", "b", u"[b]", 2},
        {"other letter case and blanks", "  [C , A]  ", u"[a,c]", 5},
        {"text after the bracket", "[b] and more", u"[b]", 2},
        {"only unknown captions", "[zz]", u"[]", 0},
        {"empty brackets keep the checks", "[]", u"[]", 1},
        {"empty text keeps the checks", "", u"", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Form f;
        f.box->AddItem("a", 1);
        f.box->AddItem("b", 2);
        f.box->AddItem("c", 4);
        // Starting from 1 rather than 0 lets a row tell "kept the checks" from "cleared them".
        f.box->SetChecked(1);
        EXPECT_TRUE(f.box->setTextValue(r.text));
        EXPECT_EQ(f.box->text(), QString::fromUtf16(r.want));
        EXPECT_EQ(f.box->GetChecked(), r.checked);
    }
}

TEST(FlagsBox, ItemsAndTheirTexts)
{
    Form f;
    f.box->AddItem("one", 1);
    // The same value 1 with a new caption and the enabled argument false: the existing item is
    // updated and returned. The caption's bytes are in a single-byte Cyrillic code page and must
    // come out as the Unicode text below.
    QTreeWidgetItem* again = f.box->AddItem("\xEE\xE4\xE8\xED", 1, false);
    EXPECT_EQ(f.box->List()->topLevelItemCount(), 1) << "a value added again updates its item";
    EXPECT_EQ(again->text(0), QStringLiteral(u"один"));
    EXPECT_FALSE(f.box->List()->ItemEnabled(again));

    // Sub-item 1 is the tree's column 2, one more than its own index, and it is where the list
    // keeps the item's exclusion mask: writing 0x6 there is read back by GetItemExcluded as 6.
    fbxSetSbItemValue(again, static_cast<std::uint64_t>(0x6), 1);
    EXPECT_EQ(again->text(2), QStringLiteral("0x6"));
    EXPECT_EQ(f.box->List()->GetItemExcluded(again), 6u);
    EXPECT_EQ(fbxGetSbItemValue(again, 4), 0u) << "a missing sub-item reads 0";
    // Text that is no number reads as 0, the same as a missing sub-item, so a reader cannot tell
    // the two apart.
    fbxSetSbItemValue(again, "junk", 1);
    EXPECT_EQ(fbxGetSbItemValue(again, 1), 0u);
    // Bit 0x1 is already set on this item, so adding 0x4 gives 0x5; clearing 0x1 then leaves 0x4.
    // Bits outside the given mask are untouched.
    fbxSetItemFlags(again, 0x4, true);
    EXPECT_EQ(fbxGetItemFlags(again), 0x5);
    fbxSetItemFlags(again, 0x1, false);
    EXPECT_EQ(fbxGetItemFlags(again), 0x4);

    struct Row
    {
        const char16_t* text;
        std::uint64_t want;
    };
    // Hexadecimal takes either the 0x or the $ prefix, and -1 wraps to all 64 bits set. The whole
    // text must be a number that fits: "12a", a bare "0x" and a decimal above 64 bits each give 0
    // rather than a partial or clipped value.
    const Row numbers[] = {{u"0x10", 16},
                           {u"$ff", 255},
                           {u"-1", ~0ull},
                           {u" 42", 42},
                           {u"0xFFFFFFFFFFFFFFFF", ~0ull},
                           {u"12a", 0},
                           {u"", 0},
                           {u"0x", 0},
                           {u"99999999999999999999", 0}};
    for (const Row& r : numbers) {
        EXPECT_EQ(fbxValueOfText(QString::fromUtf16(r.text)), r.want)
            << QString::fromUtf16(r.text).toStdString();
    }

    // Each line is a caption and a value parted by a comma. The line without a comma yields no
    // item, so three lines give two items.
    TCStringList lines;
    lines.add("x,0x10");
    lines.add("no value");
    lines.add("y, 2");
    f.box->AssignItems(&lines);
    // The item added earlier is gone too: assigning replaces the list and does not append to it.
    ASSERT_EQ(f.box->List()->topLevelItemCount(), 2);
    EXPECT_EQ(f.box->RowsVisible(), 3);
    EXPECT_EQ(f.item(0)->text(0), QStringLiteral("y"));
    // "y" has the value 2 and comes first, which puts 0x10, that is 16, at index 1. An index past
    // the end, such as 7, reads 0.
    EXPECT_EQ(f.box->List()->GetValueAt(1), 16u);
    EXPECT_EQ(f.box->List()->GetValueAt(7), 0u);

    f.box->Clear();
    EXPECT_EQ(f.box->List()->topLevelItemCount(), 0);
}

TEST(FlagsBox, UserCheckingAnItemUnchecksThoseItsMaskExcludes)
{
    Form f;
    for (const auto& [caption, value] : std::vector<std::pair<const char*, std::uint64_t>>{
             {"zero", 0}, {"one", 1}, {"two", 2}, {"four", 4}, {"six", 6}, {"eight", 8}}) {
        f.box->AddItem(caption, value);
    }
    QTreeWidgetItem* eight = f.box->List()->ItemByValue(8);
    // Checking "eight" clears each item whose bits all lie inside 6. Value 0 has no bits and so
    // counts as inside; value 1 has a bit outside and stays.
    f.box->List()->SetItemExcluded(eight, 6);
    // Everything but "eight" is checked from code, so the single click that follows is what
    // triggers the exclusion.
    for (int i = 0; i < f.box->List()->topLevelItemCount(); ++i) {
        if (f.item(i) != eight) {
            f.box->List()->checkItem(f.item(i), true);
        }
    }
    ASSERT_TRUE(f.show());
    f.box->SetDroppedDown(true);
    ASSERT_TRUE(f.box->List()->isVisible());
    f.clickItem(eight);
    EXPECT_EQ(f.box->text(), QStringLiteral("[one,eight]"))
        << "2, 4, 6 and 0 lie inside the mask 6; 1 does not";
    // 9 is 1 + 8, the two items left.
    EXPECT_EQ(f.box->GetChecked(), 9u);
    // Unchecking "eight" does not bring back the items it excluded: only the 1 remains.
    f.clickItem(eight);
    EXPECT_EQ(f.box->GetChecked(), 1u) << "a second click unchecks";
}

TEST(FlagsBox, DisabledItemsIgnoreClicksButNotTheProgram)
{
    Form f;
    f.box->AddItem("a", 1);
    f.box->AddItem("b", 2);
    f.box->AddItem("c", 4);
    // The argument is a mask of values, not an index: 2 disables the item "b" and leaves "c" with
    // value 4 enabled.
    f.box->SetDisabledItems(2);
    EXPECT_FALSE(f.box->List()->ItemEnabled(f.item(1)));
    EXPECT_TRUE(f.box->List()->ItemEnabled(f.item(2)));
    ASSERT_TRUE(f.show());
    f.box->SetDroppedDown(true);
    f.clickItem(f.item(1));
    EXPECT_EQ(f.box->GetChecked(), 0u);
    f.clickItem(f.item(2));
    EXPECT_EQ(f.box->GetChecked(), 4u);
    f.box->SetDroppedDown(false);
    // From code a disabled item can be checked: 2 replaces the 4 that the user clicked, and the
    // text "[a,b]" then gives 3.
    f.box->SetChecked(2);
    EXPECT_EQ(f.box->GetChecked(), 2u);
    EXPECT_TRUE(f.box->setTextValue("[a,b]"));
    EXPECT_EQ(f.box->GetChecked(), 3u);

    // Two checked items are a state single selection cannot hold, which makes the reset by the
    // next call visible.
    f.box->SetChecked(3);
    f.box->SetListType(clsSingleSelection);
    EXPECT_EQ(f.box->GetChecked(), 0u) << "a new list type starts with nothing checked";
    EXPECT_EQ(f.box->text(), QStringLiteral("[]"));
}

TEST(FlagsBox, ListOpensAsAPopUpAndAClickOutsideClosesItAndActsWhereItWasMade)
{
    Form f;
    f.box->AddItem("alpha", 1);
    f.box->AddItem("beta", 2);
    f.box->AddItem("gamma", 4);
    // Both counters run through the whole test and are compared only at its end, so each opening
    // and closing below matters to the totals.
    int shown = 0;
    int hidden = 0;
    f.box->OnListShow = [&](QObject*) { ++shown; };
    f.box->OnListHide = [&](QObject*) { ++hidden; };
    ASSERT_TRUE(f.show());

    kstest::click(f.box->Button());
    ASSERT_TRUE(f.box->GetDroppedDown());
    TCCheckListView* list = f.box->List();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), list);
    // The list is one pixel narrower than the box, and its top left corner lies exactly on the
    // box's bottom left corner.
    EXPECT_EQ(list->width(), f.box->width() - 1);
    EXPECT_EQ(list->mapToGlobal(QPoint(0, 0)), f.box->mapToGlobal(QPoint(0, f.box->height())));
    // Ticking an item leaves the list open, so the next click on the other button is what has to
    // close it.
    f.clickItem(f.item(1));
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("flags-box-open")));

    kstest::click(f.other);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(f.box->GetDroppedDown());
    EXPECT_EQ(f.otherClicks, 1) << "the closing press reached the button under it, once";
    EXPECT_EQ(f.box->text(), QStringLiteral("[beta]"));

    kstest::click(f.box->Button());
    ASSERT_TRUE(list->isVisible());
    // This press falls outside the list and on the button at once. The close and the button's own
    // click must count as one action, or the list would reopen straight away.
    kstest::click(f.box->Button());
    EXPECT_FALSE(list->isVisible()) << "the button closes an open list rather than opening it again";

    kstest::click(f.box->Button());
    kstest::click(f.edit);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), f.edit) << "the press outside focused the edit under it";

    f.box->setFocus();
    // Ctrl+Down opens the list from the keyboard while the box has the focus.
    QTest::keyClick(f.box, Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(list->isVisible());
    // "beta" is still checked from the earlier click, so toggling "gamma" gives 2 + 4 = 6.
    list->setCurrentItem(f.item(2));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(f.box->GetChecked(), 6u) << "space toggles the current item";
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    QTest::keyClick(f.box, Qt::Key_Space);
    EXPECT_TRUE(list->isVisible()) << "space opens the closed list";
    f.box->SetDroppedDown(false);
    // Three openings came from the button, one from Ctrl+Down and one from space. The closings
    // were the other button, the box's button, the edit, Escape and the call from code. Adding a
    // step above changes both totals.
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(hidden, 5);
}

// A list just opened had a current row nobody could see and no selected one: space did nothing,
// and Down then space ticked the second row. The list opens on its first row, marked; space ticks
// the row marked, and the arrows move the mark from there. The keys go where a user's keys go.
TEST(FlagsBox, SpaceTicksTheRowMarkedFromTheMomentTheListOpens)
{
    struct Row
    {
        const char* name;
        // Keys pressed in order once the list is open; the key that opens it is not among them.
        std::vector<Qt::Key> keys;
        std::uint64_t want;
    };
    // The rows hold 1, 2 and 4. "Space, down, space" ticks the first two, 1 + 2 = 3; "down, down,
    // up" goes to the third row and back to the second, so space gives 2.
    const Row rows[] = {
        {"space", {Qt::Key_Space}, 1},
        {"down, space", {Qt::Key_Down, Qt::Key_Space}, 2},
        {"space, down, space", {Qt::Key_Space, Qt::Key_Down, Qt::Key_Space}, 3},
        {"down, down, up, space", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Space}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Form f;
        f.box->AddItem("one", 1);
        f.box->AddItem("two", 2);
        f.box->AddItem("four", 4);
        ASSERT_TRUE(f.show());
        // Keys are sent to the window, which passes them to its focus widget, so the box must have
        // the focus before the first space.
        f.box->setFocus(Qt::TabFocusReason);
        // Space on the closed box opens the list, and only opens it.
        QTest::keyClick(f.window.windowHandle(), Qt::Key_Space);
        TCCheckListView* list = f.box->List();
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(0u, f.box->GetChecked());
        EXPECT_EQ(f.item(0), list->currentItem());
        EXPECT_TRUE(f.item(0)->isSelected()) << "the first row is marked";
        for (const Qt::Key key : r.keys) {
            // Looked up again before each key: if a key closed the list, the assertion stops the
            // test instead of sending the rest elsewhere.
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(nullptr, popup);
            QTest::keyClick(popup->windowHandle(), key);
        }
        EXPECT_EQ(r.want, f.box->GetChecked());
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(list->isVisible());
    }
}

TEST(FlagsBox, SingleSelectionChoosesOneAndOpensOnAnExistingItem)
{
    Form f;
    f.box->SetListType(clsSingleSelection);
    // The list type must be set first, because closing on a choice is accepted only in single
    // selection, as the end of this test shows.
    f.box->SetHideListOnSelect(true);
    EXPECT_TRUE(f.box->HideListOnSelect());
    f.box->AddItem("only", 7);
    ASSERT_TRUE(f.show());
    // A one-item list has no second item to offer first: it opens on its only item.
    f.box->SetDroppedDown(true);
    ASSERT_TRUE(f.box->List()->isVisible());
    EXPECT_EQ(f.box->List()->currentItem(), f.item(0));
    f.clickItem(f.item(0));
    EXPECT_FALSE(f.box->List()->isVisible()) << "choosing closes the list";
    EXPECT_EQ(f.box->GetChecked(), 7u);

    // The list is now ordered 1, 7, 9. In single selection a value names one whole item, so 7 is
    // "only" and not a sum of flags.
    f.box->AddItem("low", 1);
    f.box->AddItem("high", 9);
    f.box->SetChecked(1);
    EXPECT_EQ(f.box->text(), QStringLiteral("[low]"));
    f.box->SetChecked(99);
    EXPECT_EQ(f.box->GetChecked(), 1u) << "no item of that value: no change";
    kstest::doubleClick(f.box);
    EXPECT_EQ(f.box->GetChecked(), 7u) << "a double click chooses the next item";
    // From 7 the first of these two double clicks goes to 9, and the second wraps round to 1.
    kstest::doubleClick(f.box);
    kstest::doubleClick(f.box);
    EXPECT_EQ(f.box->GetChecked(), 1u) << "after the last comes the first";

    f.box->SetListType(clsCheckboxes);
    f.box->SetHideListOnSelect(true);
    EXPECT_FALSE(f.box->HideListOnSelect()) << "only single selection closes on a choice";
}

// After a click on an item, the arrow keys move on and space chooses where they stopped: the
// click was remembered as the item to choose and outlived the keys.
TEST(FlagsBox, SingleSelectionTakesTheKeyboardChoiceAfterAClick)
{
    struct Row
    {
        const char* name;
        bool boolBox;
        int clicked;
        // How many rows to move after the click; a negative number moves up.
        int downs;
        std::uint64_t want;
        // Null marks the true/false row, whose value is compared through getTextValue instead.
        const char* text;
    };
    // Clicking row 0 and going two down ends on "c", value 4; clicking row 2 and going one up ends
    // on "b", value 2. In the true/false box row 1 holds the value 1.
    const Row rows[] = {
        {"list: click a, two down", false, 0, 2, 4, "[c]"},
        {"list: click c, one up", false, 2, -1, 2, "[b]"},
        {"true/false: click no, one down", true, 0, 1, 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget window;
        window.resize(320, 200);
        // Both kinds are handled through the base pointer and freed by the window. The true/false
        // box brings its own items and selection mode, so the set-up below is only for the plain
        // box.
        TCFlagsBox* box = r.boolBox ? new TCBoolBox(&window) : new TCFlagsBox(&window);
        box->move(10, 10);
        if (!r.boolBox) {
            box->SetListType(clsSingleSelection);
            box->AddItem("a", 1);
            box->AddItem("b", 2);
            box->AddItem("c", 4);
        }
        ASSERT_TRUE(kstest::showAndWait(&window));
        QApplication::setActiveWindow(&window);
        kstest::click(box->Button());
        TCCheckListView* list = box->List();
        ASSERT_TRUE(list->isVisible());
        QTreeWidgetItem* item = list->topLevelItem(r.clicked);
        kstest::click(list->viewport(), list->visualItemRect(item).center());
        // Compared with the clicked item's own value, which serves both kinds of box. If the click
        // chose nothing, the key steps would prove nothing, so the test stops here.
        ASSERT_EQ(box->GetChecked(), list->GetItemValue(item)) << "the click chose its item";
        for (int i = 0; i < std::abs(r.downs); ++i) {
            QTest::keyClick(list, r.downs > 0 ? Qt::Key_Down : Qt::Key_Up);
        }
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_EQ(box->GetChecked(), r.want);
        if (r.text != nullptr) {
            EXPECT_EQ(box->text(), QString::fromLatin1(r.text));
        } else {
            // The cast is valid because a null text appears only in the row that built a
            // TCBoolBox.
            EXPECT_EQ(sys(static_cast<TCBoolBox*>(box)->getTextValue()), "TRUE");
        }
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(box->GetChecked(), r.want) << "closing keeps the choice";
    }
}

TEST(FlagsBox, ValuesColumnHasGridLinesAndTheFocusColourAppliesAtOnce)
{
    Form f;
    f.box->resize(220, f.box->height());
    f.box->AddItem("one", 1);
    f.box->AddItem("two", 2);
    f.box->AddItem("four", 4);
    f.box->SetRowsVisible(3);
    ASSERT_TRUE(f.show());
    TCCheckListView* list = f.box->List();
    // Grid lines are recognised by this exact palette colour, so the pixel checks depend on the
    // list drawing them in Mid.
    const QRgb grid = list->palette().color(QPalette::Mid).rgb();
    // The same box is used hidden first and shown second, so the change must take effect on a list
    // that has been open before.
    for (const bool values : {false, true}) {
        SCOPED_TRACE(values ? "values shown" : "values hidden");
        f.box->SetValuesVisible(values);
        kstest::click(f.box->Button());
        ASSERT_TRUE(f.box->GetDroppedDown());
        const QImage shown = list->viewport()->grab().toImage();
        const QRect row = list->visualItemRect(list->topLevelItem(1));
        // The last pixel of the caption column: with a left edge of 0 and a width of 100 it is 99.
        const int captionEdge = list->columnViewportPosition(0) + list->columnWidth(0) - 1;
        // Comparing the flag with the match checks both ways: the line must be there with values
        // shown and absent with values hidden. The row's middle avoids the horizontal line.
        EXPECT_EQ(values, shown.pixel(captionEdge, row.center().y()) == grid);
        // Four pixels left of the column's edge, so the vertical line cannot pass for the
        // horizontal one.
        EXPECT_EQ(values, shown.pixel(captionEdge - 4, row.bottom()) == grid);
        if (values) {
            // The line under the row must run on through the value column, not stop at the
            // caption.
            const int valueMiddle = list->columnViewportPosition(1) + list->columnWidth(1) / 2;
            EXPECT_EQ(grid, shown.pixel(valueMiddle, row.bottom()));
        }
        kstest::click(f.box->Button());
        // The list must be closed again here, or the next round's click on the button would close
        // it instead of opening it.
        ASSERT_FALSE(f.box->GetDroppedDown());
    }

    // The focus colour changed while the box has the focus shows at once; without the focus the
    // box keeps its other colour.
    kstest::click(f.box, QPoint(8, f.box->height() / 2));
    ASSERT_TRUE(f.box->hasFocus());
    f.box->SetColorFocus(clYellow);
    EXPECT_EQ(toQColor(clYellow), f.box->palette().color(QPalette::Base));
    kstest::click(f.edit);
    EXPECT_EQ(toQColor(f.box->ColorNoFocus()), f.box->palette().color(QPalette::Base));
    // Set while the edit has the focus, so the box must not change yet; aqua appears only after
    // the click that gives the focus back.
    f.box->SetColorFocus(clAqua);
    EXPECT_EQ(toQColor(f.box->ColorNoFocus()), f.box->palette().color(QPalette::Base));
    kstest::click(f.box, QPoint(8, f.box->height() / 2));
    EXPECT_EQ(toQColor(clAqua), f.box->palette().color(QPalette::Base));
}

// What a tool tip shows: rich text as it renders, anything else as it is.
QString shownTip(const QString& tip)
{
    // Qt uses the same test to decide how a tool tip is drawn, so a plain tip must not go through
    // the HTML parser, which would change its blanks.
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

// Keeps the screen's pointer off the form while it lives (in the screen's corner farthest from
// the form's centre), then puts it back: under a window manager the real pointer over the open
// list would move the box's tip to the row under it.
struct PointerAway
{
    // The position is saved in the initialiser, before the body moves the pointer.
    explicit PointerAway(const QWidget* form) : saved(QCursor::pos())
    {
        const QRect screen = form->screen()->geometry();
        const QPoint centre = form->frameGeometry().center();
        // Each axis is decided alone: a form centred left of the screen's middle sends the pointer
        // to the right edge, otherwise to the left. On a screen 1920 pixels wide starting at 0,
        // right() is 1919 and the pointer goes to 1918, one pixel inside.
        QCursor::setPos(centre.x() < screen.center().x() ? screen.right() - 1 : screen.left() + 1,
                        centre.y() < screen.center().y() ? screen.bottom() - 1 : screen.top() + 1);
        // Lets events already caused by the move arrive now, before the test sets up the tip it
        // wants to read.
        QApplication::processEvents();
    }
    ~PointerAway() { QCursor::setPos(saved); }
    // A copy would put the pointer back a second time, when its own life ended.
    PointerAway(const PointerAway&) = delete;
    PointerAway& operator=(const PointerAway&) = delete;

    const QPoint saved;
};

// The box's tip once the pointer moves to the row of the item on the open list: the move goes to
// the list at once and the tip is read before any other event comes in, so it does not depend on
// where the real pointer is.
QString tipOver(const TCFlagsBox* box, QTreeWidgetItem* item)
{
    TCCheckListView* list = box->List();
    const QPoint pos = list->visualItemRect(item).center();
    // The position is given both in the viewport and on the screen, and no button is held, so the
    // list sees a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(list->viewport()->mapToGlobal(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent returns only after the list has handled the move, so the tip read next already
    // belongs to this row.
    QApplication::sendEvent(list->viewport(), &move);
    return box->toolTip();
}

TEST(FlagsBox, CaptionsInTipsShowAsTheyAre)
{
    Form f;
    f.box->resize(220, f.box->height());
    // Read as rich text, this caption would lose its tags and ask for an image file; the tip has
    // to show the characters themselves.
    const char* marked = "<img src=\"/etc/hostname\"><b>bold</b>";
    f.box->AddItem(marked, 1);
    f.box->AddItem("plain", 2);
    ASSERT_TRUE(f.show());
    // Created after the form is shown, since it needs the form's place on the screen, and kept
    // until the test ends.
    const PointerAway away(&f.window);
    f.box->SetChecked(3);
    EXPECT_EQ(QStringLiteral("[") + toQString(marked) + QStringLiteral(",plain]"), f.box->text());
    EXPECT_EQ(f.box->text(), shownTip(f.box->toolTip())) << "the box's tip is its text";
    kstest::click(f.box->Button());
    ASSERT_TRUE(f.box->GetDroppedDown());
    EXPECT_EQ(toQString(marked), shownTip(tipOver(f.box, f.item(0))))
        << "the tip of the item under the pointer";
    // Compared without shownTip: a caption with no markup must arrive in the tip unchanged.
    EXPECT_EQ(QStringLiteral("plain"), tipOver(f.box, f.item(1)));
    kstest::click(f.box->Button());
}

TEST(BoolBox, TrueAndFalseTexts)
{
    struct Row
    {
        const char* text;
        // The expected result of setTextValue; when false, the box must keep the value it had.
        bool accepted;
        const char* want;
    };
    // Letter case does not matter in the accepted words. An empty text is refused like an unknown
    // word; it does not mean false.
    const Row rows[] = {
        {"Yes", true, "TRUE"},  {"\xC4\xC0", true, "TRUE"}, {"1", true, "TRUE"},
        {"true", true, "TRUE"}, {"NO", true, "FALSE"},      {"\xED\xE5\xF2", true, "FALSE"},
        {"0", true, "FALSE"},   {"False", true, "FALSE"},   {"maybe", false, "TRUE"},
        {"", false, "TRUE"},
    };
    // Declared before both boxes, so it is destroyed after them; the other way round it would
    // delete children that live on the stack.
    QWidget form;
    TCBoolBox box(&form);
    EXPECT_EQ(box.text(), QStringLiteral(u"[Нет]")) << "a new box says no";
    EXPECT_EQ(sys(box.getTextValue()), "FALSE");
    EXPECT_EQ(box.ListType(), clsSingleSelection);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        if (!r.accepted) {
            // Set to true first, so that a refused text which reset the box to its default "FALSE"
            // would be caught.
            box.SetChecked(1);
        }
        EXPECT_EQ(box.setTextValue(r.text), r.accepted);
        EXPECT_EQ(sys(box.getTextValue()), r.want) << "a refused text keeps the value";
    }
    TCBoolBox unparented;
    EXPECT_EQ(unparented.List()->topLevelItemCount(), 0);
    // Gaining a parent is what fills the list: none before this call, the two choices after it.
    unparented.setParent(&form);
    EXPECT_EQ(unparented.List()->topLevelItemCount(), 2) << "the items come with a parent";
}

} // namespace
