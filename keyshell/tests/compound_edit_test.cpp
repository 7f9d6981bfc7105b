// The compound edit base: the text interface through which forms read and write any editor, the
// text rectangle of editors with side controls, and the filled-field check with its message over
// nested tab pages.
#include <components/common/colors.h>
#include <components/common/sys_text.h>
#include <components/edits/TCFileNameEdit.h>
#include <components/edits/TCFlagsBox.h>
#include <components/edits/TCompoundEdit.h>
#include <components/edits/TCompoundHistoryEdit.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <string>

namespace {

// An editor that replaces only the UTF-16 pair, as most descendants do.
class UpperEdit : public TCompoundEdit
{
public:
    using TCompoundEdit::TCompoundEdit;
    // Upper-casing leaves a visible mark, so a test can tell from the resulting text that a call
    // made through another setter ended up here.
    bool setUCTextValue(const QString& text) override
    {
        setText(text.toUpper());
        return true;
    }
};

// An editor with a side control 30 pixels wide at its right edge.
class SideControlEdit : public TCompoundEdit
{
public:
    using TCompoundEdit::TCompoundEdit;
    bool UpdateEditRect(TRect& rect) override
    {
        // Right is a coordinate inside the editor, not a margin: at a width of 200 it becomes 170,
        // which SetEditRect() turns into a right text margin of 30. The other sides keep the
        // values they came with.
        rect.Right = width() - 30;
        // True is the answer that has the changed rectangle applied; the base editor, which does
        // not ask for this, keeps its margins.
        return true;
    }
};

// Copies into a std::string so that EXPECT_EQ compares characters, not pointers. The copy ends at
// the first NUL.
std::string sys(const TCString& s)
{
    return s.c_str();
}

TEST(CompoundEdit, TextInterfaceServesBothTextKinds)
{
    QWidget form;
    TCompoundEdit edit(&form);
    // The bytes C8 EC FF are "Имя" in code page 1251. The tab and spaces around them show that
    // trimming happens on reading: getTextValue() drops them while text() still has them.
    EXPECT_TRUE(edit.setTextValue(" \t\xC8\xEC\xFF  "));
    EXPECT_EQ(sys(edit.getTextValue()), "\xC8\xEC\xFF") << "blanks up to the space go at both ends";
    EXPECT_EQ(edit.getUCTextValue(), QStringLiteral(u"Имя"));
    EXPECT_EQ(edit.text(), QStringLiteral(u" \tИмя  ")) << "the edit itself keeps what was set";

    // A descendant replacing only the UTF-16 setter serves callers with system text too.
    UpperEdit upper(&form);
    // E8 EC FF is the lower-case "имя" in code page 1251, so the capitals read back below can come
    // only from the UTF-16 override.
    EXPECT_TRUE(upper.setTextValue("\xE8\xec\xff"));
    EXPECT_EQ(upper.text(), QStringLiteral(u"ИМЯ"));

    edit.setColor(clNavy);
    EXPECT_EQ(edit.getColor(), clNavy);
    EXPECT_EQ(edit.palette().color(QPalette::Base), toQColor(clNavy));
    edit.enable(false);
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_TRUE(edit.isFocusHandle(&edit));
    EXPECT_FALSE(edit.isFocusHandle(&form));
}

TEST(CompoundEdit, KeyHandlerSeesKeysAndMaySwallowThem)
{
    QWidget form;
    TCompoundEdit edit(&form);
    ASSERT_TRUE(kstest::showAndWait(&form));
    std::string seen;
    // The key arrives by reference, before the edit acts on it, so the handler can change what the
    // edit goes on to process.
    edit.SetKeyEvent([&](QObject* sender, int& key, Qt::KeyboardModifiers) {
        EXPECT_EQ(sender, &edit);
        // Qt's codes for letter keys equal the capital ASCII letters, whatever the shift state, so
        // typing "axb" records "AXB". The cast would not suit keys with larger codes, such as the
        // arrows.
        seen += static_cast<char>(key);
        if (key == Qt::Key_X) {
            // Zero swallows the key: X is still recorded in seen, but the text ends up as "ab".
            key = 0;
        }
    });
    QTest::keyClicks(&edit, QStringLiteral("axb"));
    EXPECT_EQ(seen, "AXB");
    EXPECT_EQ(edit.text(), QStringLiteral("ab"));
}

TEST(CompoundEdit, EditRectIsAppliedOnlyWhenTheEditorAsks)
{
    QWidget form;
    TCompoundEdit plain(&form);
    plain.resize(200, 24);
    // Margins other than zero make an unwanted change visible; with the defaults, a rectangle
    // applied by mistake could pass unnoticed.
    plain.setTextMargins(3, 0, 4, 0);
    plain.SetEditRect();
    EXPECT_EQ(plain.textMargins(), QMargins(3, 0, 4, 0)) << "the base leaves the rectangle alone";

    SideControlEdit side(&form);
    side.resize(200, 24);
    side.SetEditRect();
    EXPECT_EQ(side.textMargins().right(), 30) << "typed text stays clear of the side control";
    EXPECT_EQ(side.textMargins().left(), 0);
}

// The editors with a drop-down button keep it against the right edge, inside the frame and as
// high as the space within it, whatever size a form gives them: a button left where the editor
// was first laid out would float inside a stretched editor or be cut off by a narrowed one.
TEST(CompoundEdit, DropDownButtonFollowsTheEditorsSize)
{
    QWidget form;
    auto* file = new TCFileNameEdit(&form);
    auto* flags = new TCFlagsBox(&form);
    auto* history = new TCompoundHistoryEdit(&form);
    const struct
    {
        const char* name;
        TCompoundEdit* edit;
        QToolButton* button;
    } rows[] = {
        {"file name edit", file, file->Button()},
        {"flags box", flags, flags->Button()},
        {"history edit", history, history->Button()},
    };
    ASSERT_TRUE(kstest::showAndWait(&form));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const int frame = r.edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, r.edit);
        // Taken once before the resizing, so every size is compared with the same starting width
        // and gradual drift would show.
        const int buttonWidth = r.button->width();
        // The sizes go wider, narrower and wider again, so the button has to move in both
        // directions from its previous place.
        for (const QSize size : {QSize(260, 30), QSize(140, 22), QSize(320, 26)}) {
            r.edit->resize(size);
            // QRect::right() is the last column inside, not one past it. With a frame of 1 and a
            // width of 260, inner runs from 1 to 258, and the childAt() probe below also hits 260
            // - 1 - 1 = 258.
            const QRect inner = r.edit->rect().adjusted(frame, frame, -frame, -frame);
            const QRect button = r.button->geometry();
            EXPECT_TRUE(inner.contains(button))
                << "inside the frame at " << size.width() << "x" << size.height();
            EXPECT_EQ(button.right(), inner.right()) << "against the right edge";
            EXPECT_EQ(button.top(), inner.top());
            EXPECT_EQ(button.height(), inner.height()) << "as high as the space within the frame";
            EXPECT_EQ(button.width(), buttonWidth) << "its width kept";
            EXPECT_EQ(r.edit->childAt(size.width() - frame - 1, size.height() / 2), r.button)
                << "a click just inside the right edge lands on the button";
        }
    }
}

TEST(CheckFilled, TableOfFields)
{
    struct Row
    {
        const char* name;
        const char* text;
        bool hidden;
        bool disabled;
        bool onForm;
        bool panelDisabled; // the panel the field lies on
        bool showMessage;
        const char* fieldName;
        bool want;
        const char16_t* message; // null: no message
    };
    const Row rows[] = {
        {"filled", "x", false, false, true, false, true, "\xC8\xEC\xFF", true, nullptr},
        {"blanks only", " \t ", false, false, true, false, true, "\xC8\xEC\xFF", false,
         u"Поле \"Имя\" необходимо заполнить!"},
        {"no field name", "", false, false, true, false, true, nullptr, false,
         u"Данное поле необходимо заполнить!"},
        {"no message asked", "", false, false, true, false, false, nullptr, false, nullptr},
        {"hidden never blocks", "", true, false, true, false, true, nullptr, true, nullptr},
        {"disabled never blocks", "", false, true, true, false, true, nullptr, true, nullptr},
        {"a disabled panel does not excuse the field", "", false, false, true, true, true, "\xC8\xEC\xFF",
         false, u"Поле \"Имя\" необходимо заполнить!"},
        {"no form: no message", "", false, false, false, false, true, nullptr, false, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto form = std::make_unique<QWidget>();
        auto* panel = new QWidget(form.get());
        // The field is declared after the form so that it is destroyed first, even when an
        // assertion leaves the loop early. Were the form to go first, it would delete its
        // descendant field and the unique_ptr would delete it again.
        auto field = std::make_unique<TCompoundEdit>(r.onForm ? panel : nullptr);
        if (r.hidden) {
            // The form is never shown, so no field here is on screen. What sets this row apart is
            // the explicit hide().
            field->hide();
        }
        field->setEnabled(!r.disabled);
        // Qt makes isEnabled() false for children of a disabled panel too, so the check must tell
        // a field disabled itself from one disabled through its parent.
        panel->setEnabled(!r.panelDisabled);
        // Must exist before the check runs, since the message is modal and holds the call until it
        // is answered.
        kstest::ModalAnswerer answer;
        // The text is passed separately and the field itself stays empty, so the "filled" row
        // passes on the argument alone.
        EXPECT_EQ(checkFilled(field.get(), r.text, r.showMessage, r.fieldName), r.want);
        ASSERT_EQ(answer.answered(), r.message != nullptr);
        if (r.message != nullptr) {
            EXPECT_EQ(answer.text(), QString::fromUtf16(r.message));
            EXPECT_EQ(answer.icon(), QMessageBox::Critical);
        }
        field.reset();
    }
}

TEST(CheckFilled, NestedTabPagesComeForwardAndTheFieldTakesTheFocus)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* outer = new QTabWidget;
    layout->addWidget(outer);
    outer->addTab(new QWidget, QStringLiteral("First"));
    auto* page = new QWidget;
    outer->addTab(page, QStringLiteral("Second"));
    auto* inner = new QTabWidget(page);
    (new QVBoxLayout(page))->addWidget(inner);
    inner->addTab(new QWidget, QStringLiteral("A"));
    auto* sheet = new QWidget;
    inner->addTab(sheet, QStringLiteral("B"));
    auto* field = new TCompoundEdit(sheet);
    field->move(10, 10);
    form.resize(360, 220);
    ASSERT_TRUE(kstest::showAndWait(&form));
    QApplication::setActiveWindow(&form);
    ASSERT_EQ(outer->currentIndex(), 0);
    ASSERT_EQ(inner->currentIndex(), 0);
    // The nearest enclosing page is returned, so asking again from the tab widget holding that
    // page leads one level outwards.
    EXPECT_EQ(GetParentTabSheet(field), sheet);
    EXPECT_EQ(GetParentTabSheet(inner), page);

    // No tab has index -1, so the checks below fail if the callback never runs.
    int outerShown = -1;
    int innerShown = -1;
    bool screenKept = false;
    // The indexes are recorded while the message is open; read after isFilled() returns, they
    // could not show that the pages came forward first.
    kstest::ModalAnswerer answer([&](QWidget*) {
        outerShown = outer->currentIndex();
        innerShown = inner->currentIndex();
        screenKept = kstest::saveScreenshot(QStringLiteral("filled-field-message"));
    });
    EXPECT_FALSE(field->isFilled(true, "\xC8\xEC\xFF"));
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(answer.text(), QStringLiteral(u"Поле \"Имя\" необходимо заполнить!"));
    EXPECT_EQ(outerShown, 1) << "the outer page was brought forward before the message";
    EXPECT_EQ(innerShown, 1) << "and the inner page too";
    EXPECT_TRUE(screenKept);
    // Asks the form for its own focus widget, which does not depend on the window being active
    // after the message closes.
    EXPECT_EQ(form.focusWidget(), field) << "the field takes the focus";
}

} // namespace
