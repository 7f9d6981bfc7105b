// The combo-box history edit: the history re-read on every focus and shown in the drop-down only
// then, the last value, what a stored value of any shape loads as, an empty history never written,
// and the filled-field check.
#include <components/common/sys_text.h>
#include <components/edits/THistoryEdit.h>
#include <components/registry/TRegistry.h>
#include <components/registry/history_store.h>

#include "harness/gui_test.h"
#include "harness/history_form.h"
#include "harness/modal_answerer.h"

#include <testsupport/config_home.h>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <cstddef>
#include <functional>
#include <string>

namespace {

using kstest::latin1List;
using kstest::putText;
using kstest::storedText;

constexpr const char* kKey = "Software\\Velmar\\ComboTest";

QStringList comboItems(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) {
        out << box->itemText(i);
    }
    return out;
}

// A form "ComboForm" with the history combo box "cbSearch".
struct Form : kstest::FieldForm
{
    Form() : FieldForm("ComboForm") { place(combo, "cbSearch"); }
    void enter(const QString& value)
    {
        combo->setFocus(Qt::MouseFocusReason);
        combo->setEditText(value);
        other->setFocus(Qt::MouseFocusReason);
    }

    THistoryEdit* combo = new THistoryEdit(&window);
};

TEST(ComboHistory, EnteredValuesShowInTheDropDownAfterTheNextFocus)
{
    testsupport::ConfigHomeScope home;
    Form f;
    f.combo->SetSaveHistory(true);
    EXPECT_STREQ(f.combo->RegInfo().Key().c_str(), "Software\\Velmar\\ComboForm");
    EXPECT_STREQ(f.combo->RegInfo().ValueName().c_str(), "cbSearch");
    f.combo->RegInfo().SetKey(kKey);
    ASSERT_TRUE(f.show());
    f.enter(QStringLiteral("b"));
    f.enter(QStringLiteral("a"));
    f.enter(QStringLiteral("b"));
    EXPECT_EQ(f.combo->History(), latin1List({"b", "a"}));
    EXPECT_EQ(storedText(kKey, "cbSearch"), "b\r\na\r\n");
    EXPECT_EQ(comboItems(f.combo), latin1List({"a", "b"}))
        << "the drop-down shows the history of the last focus";

    f.combo->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(comboItems(f.combo), latin1List({"b", "a"})) << "the next focus shows the last value entered";
    f.combo->setEditText(QStringLiteral("c"));
    f.other->setFocus(Qt::MouseFocusReason);
    // Another program (or another field of the same name) changed the store meanwhile.
    putText(kKey, "cbSearch", "z\r\nc\r\nb\r\na\r\n");
    f.combo->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(comboItems(f.combo), latin1List({"z", "c", "b", "a"})) << "every focus reads the store again";
    EXPECT_EQ(f.combo->currentText(), QStringLiteral("c")) << "reloading keeps the text";

    f.combo->showPopup();
    EXPECT_TRUE(f.combo->view()->isVisible());
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("combo-history")));
    f.combo->hidePopup();
}

TEST(ComboHistory, LastValueComesBackOnEachFocus)
{
    testsupport::ConfigHomeScope home;
    Form f;
    f.combo->SetSaveValue(true);
    f.combo->SetSaveHistory(true);
    f.combo->RegInfo().SetKey(kKey);
    ASSERT_TRUE(f.show());
    f.enter(QStringLiteral("first"));
    EXPECT_EQ(storedText(kKey, "cbSearch_value"), "first");
    putText(kKey, "cbSearch_value", "stored");
    f.combo->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(f.combo->currentText(), QStringLiteral("stored"));

    // A last value of another type: the load answers false, raises nothing, keeps the text.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger("cbSearch_value", 3);
    }
    bool loaded = true;
    EXPECT_NO_THROW(loaded = f.combo->Load());
    EXPECT_FALSE(loaded);
    EXPECT_EQ(f.combo->currentText(), QStringLiteral("stored"));
    EXPECT_TRUE(f.combo->LoadEx(false)) << "without the last value the load succeeds";
}

// A value given to a box whose stored history is "b", "a", and what the history is then, in this
// session and the next.
struct GivenValue
{
    const char* name;
    std::function<void(Form&)> give;
    QStringList after;
};

template <std::size_t N> void checkGivenValues(const GivenValue (&rows)[N])
{
    for (const GivenValue& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::ConfigHomeScope home;
        putText(kKey, "cbSearch", "b\r\na\r\n");
        {
            Form f;
            f.combo->SetSaveHistory(true);
            f.combo->RegInfo().SetKey(kKey);
            ASSERT_TRUE(f.show());
            f.combo->setFocus(Qt::MouseFocusReason);
            r.give(f);
            EXPECT_EQ(f.combo->History(), r.after);
        }
        Form next;
        next.combo->SetSaveHistory(true);
        next.combo->RegInfo().SetKey(kKey);
        EXPECT_TRUE(next.combo->Load());
        EXPECT_EQ(next.combo->History(), r.after) << "the next session";
    }
}

// Only a value the store gives back as it is joins the history, as in the compound history edit:
// a NUL would end the stored text there, a character code page 1251 lacks come back as '?', a
// line break split the value in two.
TEST(ComboHistory, OnlyValuesTheStoreGivesBackJoinTheHistory)
{
    TCString withNul("x?y");
    withNul[1u] = '\0';
    const QString kept = toQString("Їжак \x88");
    const GivenValue rows[] = {
        {"a NUL, given", [&withNul](Form& f) { f.combo->AddHistoryStr(withNul); }, latin1List({"b", "a"})},
        {"characters the code page lacks, typed",
         [](Form& f) { f.enter(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87")); }, latin1List({"b", "a"})},
        {"a line break, given", [](Form& f) { f.combo->AddHistoryStr("c\r\nd"); }, latin1List({"b", "a"})},
        {"Cyrillic and the euro sign, typed", [&kept](Form& f) { f.enter(kept); },
         QStringList{kept} + latin1List({"b", "a"})},
    };
    checkGivenValues(rows);
}

// The combo box reads its history back in 16,383 characters: as the compound history edit, a value
// too long to come back whole never joins the history, and a stored line longer than the box
// takes costs that line only. A history the compound edit wrote under the same name, in the
// edit's wider bound, comes back with the items that fit the box.
TEST(ComboHistory, AValueTooLongForTheStoreLeavesTheHistoryWhole)
{
    const int longest = kComboHistoryBuffer - 1 - 2;
    const QString full(longest - 6, QLatin1Char('f'));
    const QString over(longest + 1, QLatin1Char('o'));
    const TCString far(std::string(20000, 'x').c_str());
    const GivenValue rows[] = {
        {"the value and the older items fill the bound", [&](Form& f) { f.enter(full); },
         QStringList{full} + latin1List({"b", "a"})},
        {"one character more, typed", [&](Form& f) { f.enter(over); }, latin1List({"b", "a"})},
        {"20,000 characters, given", [&](Form& f) { f.combo->AddHistoryStr(far); }, latin1List({"b", "a"})},
    };
    checkGivenValues(rows);

    testsupport::ConfigHomeScope home;
    const std::string edits = std::string(20000, 'e') + "\r\nb\r\na\r\n";
    putText(kKey, "cbSearch", edits);
    Form f;
    f.combo->SetSaveHistory(true);
    f.combo->RegInfo().SetKey(kKey);
    EXPECT_TRUE(f.combo->Load());
    EXPECT_EQ(f.combo->History(), latin1List({"b", "a"}));
    f.combo->AddHistoryStr("c");
    EXPECT_EQ(storedText(kKey, "cbSearch"), "c\r\nb\r\na\r\n") << "the next save keeps them";
}

TEST(ComboHistory, StoredValuesOfAnyShapeLoadSoundly)
{
    std::string fifty;
    for (int i = 1; i <= 50; ++i) {
        fifty += "line" + std::to_string(i) + "\r\n";
    }
    // 200 lines of 99 characters: 20,200 characters, more than the 16,383 taken.
    std::string long20k;
    for (int i = 0; i < 200; ++i) {
        long20k += std::string(99, 'q') + "\r\n";
    }
    testsupport::ConfigHomeScope home;
    Form f;
    f.combo->SetSaveHistory(true);
    f.combo->RegInfo().SetKey(kKey);

    putText(kKey, "cbSearch", fifty);
    EXPECT_TRUE(f.combo->Load());
    EXPECT_EQ(f.combo->History().size(), 50) << "a load does not cut the history";
    f.combo->AddHistoryStr("new");
    ASSERT_EQ(f.combo->History().size(), 20) << "the next insertion keeps the capacity";
    EXPECT_EQ(f.combo->History().first(), QStringLiteral("new"));
    EXPECT_EQ(f.combo->History().last(), QStringLiteral("line19"));

    putText(kKey, "cbSearch", long20k);
    EXPECT_TRUE(f.combo->Load());
    EXPECT_EQ(f.combo->History().size(), 162) << "whole lines up to the bound";

    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger("cbSearch", 1);
    }
    EXPECT_FALSE(f.combo->Load()) << "a value of another type";

    f.combo->RegInfo().SetValueName("");
    EXPECT_FALSE(f.combo->Load()) << "no value name";
}

TEST(ComboHistory, AnEmptyHistoryIsNeverWritten)
{
    testsupport::ConfigHomeScope home;
    Form f;
    f.combo->SetSaveHistory(true);
    f.combo->RegInfo().SetKey(kKey);
    f.combo->AddHistoryStr("x");
    ASSERT_EQ(storedText(kKey, "cbSearch"), "x\r\n");
    f.combo->ClearPopupMenuClick(f.combo);
    EXPECT_TRUE(f.combo->History().isEmpty());
    EXPECT_EQ(storedText(kKey, "cbSearch"), "x\r\n") << "the stored history goes at the next insertion";
    f.combo->AddHistoryStr("y");
    EXPECT_EQ(storedText(kKey, "cbSearch"), "y\r\n");

    f.combo->SetHText("z");
    EXPECT_STREQ(f.combo->GetHText().c_str(), "z");
    EXPECT_EQ(storedText(kKey, "cbSearch"), "z\r\ny\r\n");
}

TEST(ComboHistory, EmptyFieldAsksToBeFilled)
{
    Form f;
    ASSERT_TRUE(f.show());
    kstest::MessageHookRecorder hook;
    kstest::ModalAnswerer answerer;
    EXPECT_FALSE(f.combo->isFilled(true, "Адрес"));
    EXPECT_TRUE(answerer.answered());
    EXPECT_EQ(answerer.text(), toQString("Поле \"Адрес\" необходимо заполнить!"));
    EXPECT_EQ(f.window.focusWidget(), f.combo) << "the field takes the focus";
    f.combo->setEditText(QStringLiteral("x"));
    EXPECT_TRUE(f.combo->checkEmpty());
}

TEST(ComboHistory, ChangedTextClosesTheOpenDropDown)
{
    testsupport::ConfigHomeScope home;
    Form f;
    f.combo->SetSaveHistory(true);
    f.combo->RegInfo().SetKey(kKey);
    putText(kKey, "cbSearch", "alpha\r\nbeta\r\n");
    ASSERT_TRUE(f.show());
    // Open the drop-down with a click on the field's arrow.
    kstest::click(f.combo, QPoint(f.combo->width() - 8, f.combo->height() / 2));
    ASSERT_TRUE(f.combo->view()->isVisible());
    // Typing goes to the open list and leaves the text; the form changing the text closes the
    // list, which would otherwise offer items for a text no longer there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    EXPECT_TRUE(f.combo->view()->isVisible());
    f.combo->SetHText("gamma");
    QApplication::processEvents();
    EXPECT_FALSE(f.combo->view()->isVisible());
    EXPECT_EQ(QStringLiteral("gamma"), f.combo->currentText());
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
}

} // namespace
