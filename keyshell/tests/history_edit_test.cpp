// The compound history edit and its pop-up list: the history kept most recent first in one
// registry value, what a stored value of any shape loads as, failures that answer false, masks,
// and the keyboard and mouse on the edit and on the open list.
#include <components/common/sys_text.h>
#include <components/edits/TCompoundHistoryEdit.h>
#include <components/lists/TCComboEditListBox.h>
#include <components/registry/TRegistry.h>
#include <components/registry/history_store.h>

#include "harness/gui_test.h"
#include "harness/history_form.h"

#include <testsupport/config_home.h>

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace {

using kstest::latin1List;
using kstest::putText;
using kstest::storedText;

constexpr const char* kKey = "Software\\Velmar\\HistoryTest";

void putInt(const char* key, const char* name, int value)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger(name, value);
}

// Sends a key as the keyboard would: to the open pop-up when there is one, else to the window.
void press(QWidget* anyOfWindow, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick((popup != nullptr ? popup : anyOfWindow->window())->windowHandle(), key, mods);
}

void type(QWidget* anyOfWindow, char c)
{
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick((popup != nullptr ? popup : anyOfWindow->window())->windowHandle(), c);
}

// A form "HistForm" with the history edit "edHist" and a line edit to take the focus away.
struct Form : kstest::FieldForm
{
    Form() : FieldForm("HistForm") { place(edit, "edHist"); }
    // Types the value into the edit and leaves it, as a user does.
    void enter(const QString& value)
    {
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText(value);
        other->setFocus(Qt::MouseFocusReason);
    }

    TCompoundHistoryEdit* edit = new TCompoundHistoryEdit(&window);
};

TEST(HistoryEdit, EnteredValuesComeFirstOnceAndOutliveTheEdit)
{
    testsupport::ConfigHomeScope home;
    {
        Form f;
        f.edit->SetSaveHistory(true);
        EXPECT_STREQ(f.edit->RegInfo().Key().c_str(), "Software\\Velmar\\HistForm")
            << "the key defaults to the form's name";
        EXPECT_STREQ(f.edit->RegInfo().ValueName().c_str(), "edHist") << "the value name to the edit's";
        ASSERT_TRUE(f.show());
        f.enter(QStringLiteral("b"));
        f.enter(QStringLiteral("a"));
        f.enter(QStringLiteral("b"));
        EXPECT_EQ(f.edit->GetItems(), latin1List({"b", "a"}));
        EXPECT_EQ(storedText("Software\\Velmar\\HistForm", "edHist"), "b\r\na\r\n");
        f.edit->setFocus(Qt::MouseFocusReason);
        f.edit->setText(QStringLiteral("c"));
    }
    EXPECT_EQ(storedText("Software\\Velmar\\HistForm", "edHist"), "c\r\nb\r\na\r\n")
        << "the value in the field when the form closes joins the history";

    Form again;
    again.edit->SetSaveHistory(true);
    EXPECT_TRUE(again.edit->GetItems().isEmpty()) << "switching the history on loads nothing";
    ASSERT_TRUE(again.show());
    again.edit->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(again.edit->GetItems(), latin1List({"c", "b", "a"})) << "the first focus loads the history";
}

// A value given to an edit whose stored history is "b", "a", and what the history is then, in this
// session and in the next (the same, unless told).
struct GivenValue
{
    const char* name;
    std::function<void(Form&)> give;
    QStringList after;
    std::optional<QStringList> next = std::nullopt;
};

template <std::size_t N> void checkGivenValues(const GivenValue (&rows)[N])
{
    for (const GivenValue& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::ConfigHomeScope home;
        putText(kKey, "h", "b\r\na\r\n");
        {
            Form f;
            f.edit->setRegParams(kKey, "h", true);
            ASSERT_TRUE(f.show());
            r.give(f);
            EXPECT_EQ(f.edit->GetItems(), r.after);
        }
        Form next;
        next.edit->setRegParams(kKey, "h", true);
        EXPECT_EQ(next.edit->GetItems(), r.next.value_or(r.after)) << "the next session";
    }
}

TEST(HistoryEdit, InsertionKeepsTheCapacity)
{
    testsupport::ConfigHomeScope home;
    struct Row
    {
        const char* name;
        int capacity;
        QStringList before;
        const char* value;
        QStringList after;
    };
    const Row rows[] = {
        {"full history loses its oldest", 3, latin1List({"c", "b", "a"}), "d", latin1List({"d", "c", "b"})},
        {"a value already there moves up", 3, latin1List({"c", "b", "a"}), "a", latin1List({"a", "c", "b"})},
        {"letter case counts", 3, latin1List({"b", "a"}), "A", latin1List({"A", "b", "a"})},
        // Items given beyond the capacity: the oldest go, not the same middle one each time.
        {"an overfull history is cut to size", 3, latin1List({"e", "d", "c", "b", "a"}), "x",
         latin1List({"x", "e", "d"})},
        {"no capacity keeps nothing", 0, latin1List({}), "a", latin1List({})},
        {"an empty value is not kept", 3, latin1List({"a"}), "", latin1List({"a"})},
        {"a blank value is not kept", 3, latin1List({"a"}), "   ", latin1List({"a"})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Form f;
        f.edit->setRegParams(kKey, "rows", false);
        f.edit->setMaxHCount(r.capacity);
        f.edit->SetItems(r.before);
        f.edit->setText(QString::fromLatin1(r.value));
        f.edit->AddHistory();
        EXPECT_EQ(f.edit->GetItems(), r.after);
    }

    // Without a parent there is no form to keep a history for.
    TCompoundHistoryEdit loose;
    loose.setRegParams(kKey, "loose", false);
    loose.AddHistoryStr("a");
    EXPECT_TRUE(loose.GetItems().isEmpty());

    Form f;
    f.edit->SetItems(latin1List({"d", "c", "b", "a"}));
    f.edit->SetMaxHistCount(2);
    EXPECT_EQ(f.edit->GetItems(), latin1List({"d", "c"})) << "a smaller capacity drops the oldest items";
}

// A value the store cannot give back as it is stays out of the history: one holding a NUL ended the
// stored text there (every older item went with it), one with characters code page 1251 lacks came
// back next session as "??", one holding a line break as two items.
TEST(HistoryEdit, OnlyValuesTheStoreGivesBackJoinTheHistory)
{
    TCString withNul("x?y");
    withNul[1u] = '\0';
    const QString kept = toQString("Їжак \x88");
    const GivenValue rows[] = {
        {"a NUL, given", [&withNul](Form& f) { f.edit->AddHistoryStr(withNul); }, latin1List({"b", "a"})},
        {"a NUL, typed", [](Form& f) { f.enter(QStringLiteral("x") + QChar(u'\0') + QStringLiteral("y")); },
         latin1List({"b", "a"})},
        {"characters the code page lacks, typed",
         [](Form& f) { f.enter(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87")); }, latin1List({"b", "a"})},
        {"a line break, given", [](Form& f) { f.edit->AddHistoryStr("c\r\nd"); }, latin1List({"b", "a"})},
        {"Cyrillic and the euro sign, typed", [&kept](Form& f) { f.enter(kept); },
         QStringList{kept} + latin1List({"b", "a"})},
    };
    checkGivenValues(rows);
}

// The edit reads its history back in 32,767 characters. A value too long to come back whole never
// joins the history, so the older items stay; one that fits with the older items behind it keeps
// them; one that fills the bound alone pushes them out of the store, as the oldest go.
TEST(HistoryEdit, AValueTooLongForTheStoreLeavesTheHistoryWhole)
{
    const int longest = kEditHistoryBuffer - 1 - 2; // characters of the longest item read back
    const QString full(longest - 6, QLatin1Char('f'));
    const QString alone(longest, QLatin1Char('l'));
    const QString over(longest + 1, QLatin1Char('o'));
    const TCString far(std::string(40000, 'x').c_str());
    const GivenValue rows[] = {
        {"the value and the older items fill the bound", [&](Form& f) { f.enter(full); },
         QStringList{full} + latin1List({"b", "a"}), QStringList{full} + latin1List({"b", "a"})},
        {"the longest value read back", [&](Form& f) { f.enter(alone); },
         QStringList{alone} + latin1List({"b", "a"}), QStringList{alone}},
        {"one character more, typed", [&](Form& f) { f.enter(over); }, latin1List({"b", "a"}),
         latin1List({"b", "a"})},
        {"40,000 characters, given", [&](Form& f) { f.edit->AddHistoryStr(far); }, latin1List({"b", "a"}),
         latin1List({"b", "a"})},
    };
    checkGivenValues(rows);

    // A history stored with a newest line longer than the edit takes (by another program, or an
    // older build) keeps the items after it, and the next save keeps them too.
    testsupport::ConfigHomeScope home;
    putText(kKey, "h", std::string(40000, 'x') + "\r\nb\r\na\r\n");
    {
        Form f;
        f.edit->setRegParams(kKey, "h", true);
        EXPECT_EQ(f.edit->GetItems(), latin1List({"b", "a"}));
        ASSERT_TRUE(f.show());
        f.enter(QStringLiteral("c"));
    }
    EXPECT_EQ(storedText(kKey, "h"), "c\r\nb\r\na\r\n");
}

TEST(HistoryEdit, StoredValuesOfAnyShapeLoadSoundly)
{
    // 400 lines of 99 characters: 40,400 characters, more than the 32,767 taken.
    std::string long40k;
    for (int i = 0; i < 400; ++i) {
        long40k += std::string(99, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    std::string fifty;
    for (int i = 1; i <= 50; ++i) {
        fifty += "line" + std::to_string(i) + "\r\n";
    }
    struct Row
    {
        const char* name;
        std::function<void()> store;
        bool loaded;
        int count;
        QString first;
        QString last;
    };
    const Row rows[] = {
        {"no key at all", [] {}, true, 0, {}, {}},
        {"key without the value", [] { putText(kKey, "other", "x\r\n"); }, false, 0, {}, {}},
        {"value of another type", [] { putInt(kKey, "h", 7); }, false, 0, {}, {}},
        {"50 lines into a capacity of 40", [&] { putText(kKey, "h", fifty); }, true, 40,
         QStringLiteral("line1"), QStringLiteral("line40")},
        {"40,000 characters: whole lines up to the bound", [&] { putText(kKey, "h", long40k); }, true, 324,
         QString(99, QLatin1Char('a')), QString(99, QLatin1Char('a' + 323 % 26))},
        {"any line break, blank lines skipped", [] { putText(kKey, "h", "a\nb\r\r\nc\rd"); }, true, 4,
         QStringLiteral("a"), QStringLiteral("d")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::ConfigHomeScope home;
        r.store();
        Form f;
        f.edit->setRegParams(kKey, "h", false);
        f.edit->SetMaxHistCount(r.name[0] == '4' ? 1000 : 40);
        EXPECT_EQ(f.edit->Load(), r.loaded);
        const QStringList items = f.edit->GetItems();
        ASSERT_EQ(items.size(), r.count);
        if (r.count > 0) {
            EXPECT_EQ(items.first(), r.first);
            EXPECT_EQ(items.last(), r.last);
        }
    }
}

TEST(HistoryEdit, LoadReadsOnceAndTheLastValueComesBackWithoutRaising)
{
    testsupport::ConfigHomeScope home;
    putText(kKey, "h", "one\r\ntwo\r\n");
    putText(kKey, "h_value", "last");
    Form f;
    f.edit->SetSaveValue(true);
    f.edit->setRegParams(kKey, "h", true);
    EXPECT_EQ(f.edit->GetItems(), latin1List({"one", "two"}));
    EXPECT_EQ(f.edit->text(), QStringLiteral("last"));

    putText(kKey, "h", "three\r\n");
    EXPECT_TRUE(f.edit->Load());
    EXPECT_EQ(f.edit->GetItems(), latin1List({"one", "two"}))
        << "a history that holds items is not read again";

    // A last value of another type: Load answers false and the text stays.
    putInt(kKey, "h_value", 5);
    Form g;
    g.edit->setText(QStringLiteral("kept"));
    g.edit->SetSaveValue(true);
    g.edit->setRegParams(kKey, "h", false);
    bool loaded = true;
    EXPECT_NO_THROW(loaded = g.edit->Load());
    EXPECT_FALSE(loaded);
    EXPECT_EQ(g.edit->GetItems(), latin1List({"three"}));
    EXPECT_EQ(g.edit->text(), QStringLiteral("kept"));

    f.edit->SetNewValueName("h2");
    EXPECT_TRUE(f.edit->GetItems().isEmpty()) << "another value name starts from its own history";
    EXPECT_STREQ(f.edit->RegInfo().ValueName().c_str(), "h2");
}

TEST(HistoryEdit, FailedWritesAnswerFalse)
{
    testsupport::ConfigHomeScope home;
    // 122 characters: the history's name fits the registry's names, with "_value" it does not.
    const std::string longName(122, 'n');
    struct Row
    {
        const char* name;
        TRegRootKeys root;
        std::string valueName;
        bool saved;
        const char* history;
        const char* last;
    };
    const Row rows[] = {
        {"both written", hkCURRENT_USER, "both", true, "x\r\n", "x"},
        {"a root that refuses writing", hkLOCAL_MACHINE, "h", false, "<none>", "<none>"},
        {"a last value that cannot be written", hkCURRENT_USER, longName, false, "x\r\n", "<none>"},
        {"no value name", hkCURRENT_USER, "", false, "<none>", "<none>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Form f;
        f.edit->RegInfo().SetRootKey(r.root);
        f.edit->RegInfo().SetKey(kKey);
        f.edit->SetSaveValue(true);
        // Without SaveHistory the value joins the history in memory only, marked as changed.
        f.edit->AddHistoryStr("x");
        f.edit->SetSaveHistory(true);
        f.edit->RegInfo().SetValueName(r.valueName.c_str());
        bool saved = !r.saved;
        EXPECT_NO_THROW(saved = f.edit->Save());
        EXPECT_EQ(saved, r.saved);
        EXPECT_EQ(storedText(kKey, r.valueName.c_str()), r.history);
        EXPECT_EQ(storedText(kKey, (r.valueName + "_value").c_str()), r.last);
    }
}

TEST(HistoryEdit, MaskedValueIsEmptyUntilEveryBlankIsFilled)
{
    struct Row
    {
        const char* name;
        const char* mask;
        const char16_t* typed;
        const char* value;
    };
    const Row rows[] = {
        {"no mask: the trimmed text", "", u"  12 34 ", "12 34"},
        {"half filled, blank _", "000-000;1;_", u"123", ""},
        {"filled, blank _", "000-000;1;_", u"123456", "123-456"},
        {"half filled, blank space", "000-000;1; ", u"123", "123-"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Form f;
        f.edit->SetEditMask(r.mask);
        f.edit->setText(QString::fromUtf16(r.typed));
        EXPECT_STREQ(f.edit->getTextValue().c_str(), r.value);
    }
    Form f;
    EXPECT_TRUE(f.edit->usesBlankSymbol('\0')) << "without a mask only the null character";
    EXPECT_FALSE(f.edit->usesBlankSymbol('_'));
    f.edit->SetEditMask("000;1;_");
    EXPECT_TRUE(f.edit->usesBlankSymbol('_'));
    EXPECT_TRUE(f.edit->setUCTextValue(QStringLiteral("42")));
    EXPECT_STREQ(f.edit->getTextValue().c_str(), "") << "two of three digits";
}

TEST(HistoryEdit, ArrowsBrowseTheClosedListAndEnterMovesTheFocusOn)
{
    Form f;
    auto* hidden = new QLineEdit(&f.window);
    hidden->hide();
    auto* disabled = new QLineEdit(&f.window);
    disabled->setEnabled(false);
    auto* label = new QLabel(QStringLiteral("label"), &f.window);
    auto* panel = new QWidget(&f.window);
    panel->setGeometry(150, 60, 150, 40);
    auto* inPanel = new QLineEdit(panel);
    // The order of the form's controls: edit, other, hidden, disabled, label, panel.
    ASSERT_TRUE(f.show());
    f.edit->SetItems(latin1List({"a", "b", "c"}));
    f.edit->setFocus(Qt::MouseFocusReason);

    struct Step
    {
        Qt::Key key;
        const char* text;
    };
    const Step steps[] = {{Qt::Key_Down, "a"}, {Qt::Key_Down, "b"}, {Qt::Key_Down, "c"},  {Qt::Key_Down, "a"},
                          {Qt::Key_Up, "c"},   {Qt::Key_Up, "b"},   {Qt::Key_Escape, "b"}};
    for (const Step& step : steps) {
        QTest::keyClick(f.edit, step.key);
        EXPECT_EQ(f.edit->text(), QString::fromLatin1(step.text));
    }
    EXPECT_EQ(f.edit->selectedText(), QStringLiteral("b")) << "the item comes in selected";
    EXPECT_FALSE(f.edit->GetDroppedDown()) << "browsing leaves the list closed";

    f.other->hide();
    QTest::keyClick(f.edit, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), inPanel) << "hidden, disabled and focusless controls are skipped";
    EXPECT_EQ(f.edit->GetItems(), latin1List({"b", "a", "c"})) << "leaving the field kept its value";
    (void)hidden;
    (void)disabled;
    (void)label;

    // In a dialog Enter neither types nor reaches the default button.
    QDialog dialog;
    auto* edit = new TCompoundHistoryEdit(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    ok->move(0, 40);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    ASSERT_TRUE(kstest::showAndWait(&dialog));
    QApplication::setActiveWindow(&dialog);
    edit->setFocus(Qt::MouseFocusReason);
    edit->setText(QStringLiteral("v"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(edit->text(), QStringLiteral("v"));
    EXPECT_EQ(QApplication::focusWidget(), ok) << "the focus went on to the button";
}

// A form that closes on Esc wherever the key goes in it, as the request editor's key preview does.
class EscClosesForm : public QObject
{
public:
    explicit EscClosesForm(QDialog* form) : form_(form) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress && w != nullptr && w->window() == form_ &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            form_->reject();
            return true;
        }
        return false;
    }

private:
    QDialog* form_;
};

// Esc on an open list closes the list and nothing else: neither the dialog's own Esc (an empty
// history let it through) nor a form's key preview (the key handed on to the edit reached it) may
// close the form and lose what was typed.
TEST(HistoryEdit, EscapeOnTheOpenListClosesOnlyTheList)
{
    const struct Row
    {
        const char* name;
        bool keyPreview;
        std::initializer_list<const char*> history;
    } rows[] = {
        {"dialog, empty history", false, {}},
        {"dialog, history", false, {"alpha", "beta"}},
        {"key preview, empty history", true, {}},
        {"key preview, history", true, {"alpha", "beta"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QDialog dialog;
        std::unique_ptr<EscClosesForm> preview(r.keyPreview ? new EscClosesForm(&dialog) : nullptr);
        auto* edit = new TCompoundHistoryEdit(&dialog);
        edit->setGeometry(10, 10, 200, 24);
        dialog.resize(260, 120);
        edit->SetSaveHistory(true);
        edit->SetItems(latin1List(r.history));
        ASSERT_TRUE(kstest::showAndWait(&dialog));
        QApplication::setActiveWindow(&dialog);
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText(QStringLiteral("typed"));

        kstest::click(edit->Button());
        ASSERT_TRUE(edit->GetDroppedDown());
        press(edit, Qt::Key_Escape);
        EXPECT_FALSE(edit->GetDroppedDown());
        EXPECT_TRUE(dialog.isVisible()) << "the form stays";
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(edit->text(), QStringLiteral("typed"));

        // Browsed to an item, Esc keeps the item in the edit.
        if (r.history.size() > 0) {
            kstest::click(edit->Button());
            press(edit, Qt::Key_Down);
            press(edit, Qt::Key_Escape);
            EXPECT_FALSE(edit->GetDroppedDown());
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(edit->text(), QStringLiteral("alpha"));
        }
    }
}

TEST(HistoryEdit, OpenListFollowsTheKeyboardAndTheMouse)
{
    Form f;
    f.edit->SetSaveHistory(true);
    f.edit->SetItems(latin1List({"alpha", "beta", "gamma", "delta"}));
    ASSERT_TRUE(f.show());
    f.edit->setFocus(Qt::MouseFocusReason);
    f.edit->setText(QStringLiteral(" beta "));

    kstest::click(f.edit->Button());
    TCComboEditListBox* box = f.edit->List();
    ASSERT_TRUE(f.edit->GetDroppedDown());
    EXPECT_EQ(QApplication::activePopupWidget(), box);
    EXPECT_EQ(box->currentRow(), 1) << "the list opens on the item of the edit's text";
    EXPECT_EQ(box->width(), f.edit->width());
    EXPECT_EQ(box->mapToGlobal(QPoint(0, 0)), f.edit->mapToGlobal(QPoint(0, f.edit->height())));
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("history-popup")));

    press(f.edit, Qt::Key_Down);
    EXPECT_EQ(f.edit->text(), QStringLiteral("gamma"));
    type(f.edit, 'd');
    EXPECT_EQ(f.edit->text(), QStringLiteral("d")) << "typing goes on in the edit";
    EXPECT_EQ(box->currentRow(), 3) << "the first item beginning with the text is selected";
    press(f.edit, Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(f.edit->text(), QStringLiteral("delta")) << "Enter chooses the selected item";
    EXPECT_EQ(QApplication::focusWidget(), f.edit);

    kstest::click(f.edit->Button());
    ASSERT_TRUE(box->isVisible());
    kstest::click(box->viewport(), box->visualItemRect(box->item(2)).center());
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(f.edit->text(), QStringLiteral("gamma")) << "a click chooses";

    kstest::click(f.edit->Button());
    ASSERT_TRUE(box->isVisible());
    kstest::click(f.edit->Button());
    EXPECT_FALSE(box->isVisible()) << "the button closes the open list";

    kstest::click(f.edit->Button());
    press(f.edit, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());

    kstest::click(f.edit->Button());
    kstest::click(f.other);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), f.other) << "the press outside reached the control under it";
    EXPECT_EQ(f.edit->GetItems().first(), QStringLiteral("gamma")) << "leaving the field kept its value";

    f.edit->setFocus(Qt::MouseFocusReason);
    kstest::click(f.edit->Button());
    press(f.edit, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(box->count(), 0) << "Ctrl+D empties the list";
    press(f.edit, Qt::Key_Escape);
}

// An item wider than the list: no horizontal scroll bar takes the room of the last row; every row
// shows whole, the long item cut short with an ellipsis within the list's width.
TEST(HistoryEdit, ALongItemLeavesEveryRowOfTheOpenListInView)
{
    const QString wide = QString(300, QLatin1Char('w')) + QStringLiteral("end");
    // Three rows shown: the whole history, or the first three of five beside a vertical scroll bar.
    for (const QStringList& items :
         {QStringList{wide} + latin1List({"b", "a"}), QStringList{wide} + latin1List({"d", "c", "b", "a"})}) {
        SCOPED_TRACE(items.size());
        Form f;
        f.edit->SetSaveHistory(true);
        f.edit->SetItems(items);
        ASSERT_TRUE(f.show());
        f.edit->setFocus(Qt::MouseFocusReason);
        kstest::click(f.edit->Button());
        TCComboEditListBox* box = f.edit->List();
        ASSERT_TRUE(box->isVisible());
        EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
        const QRect view = box->viewport()->rect();
        for (int row = 0; row < box->RowsVisible(); ++row) {
            EXPECT_TRUE(view.contains(box->visualItemRect(box->item(row))))
                << "row " << row << " is in view whole";
        }
        EXPECT_EQ(box->textElideMode(), Qt::ElideRight);
        if (items.size() == 3) {
            EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("history-popup-long-item")));
        }
        press(f.edit, Qt::Key_Escape);
    }
}
} // namespace
