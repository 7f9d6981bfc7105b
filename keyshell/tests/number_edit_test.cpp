// The number edit: every text rewritten to the canonical form of its number or the default, keys
// that cannot make a number refused, bounds with their message, and the radix button.
#include <components/common/sys_text.h>
#include <components/edits/TCNumberEdit.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Values travel as 64 unsigned bits whatever the sign mode, so -5 is held as 0xFFFFFFFFFFFFFFFB.
constexpr std::uint64_t kMinus5 = static_cast<std::uint64_t>(-5);

TEST(NumberEdit, TextsBecomeTheCanonicalNumberOrTheDefault)
{
    // want is the text left in the edit and value is what GetValue returns. They part for an empty
    // text or a lone sign, which stay as typed while the value reads as the default, 9.
    struct Row
    {
        const char* name;
        bool hex;
        bool isUnsigned;
        const char* text;
        const char16_t* want;
        std::uint64_t value;
    };
    // The row below keeps only a pointer to these characters, so the string must outlive the rows.
    const std::string digits64(64, '1');
    // A nonstandard spelling is not repaired: 007 and +5 give the default, not 7 or 5. Only blanks
    // around the number and lower case hexadecimal digits are put right. The limits are tried in
    // pairs, the last value that fits 64 bits and the first that does not; seventeen hexadecimal
    // digits are one too many.
    const Row rows[] = {
        {"leading zeros", false, false, "007", u"9", 9},
        {"plus sign", false, false, "+5", u"9", 9},
        {"64 digits", false, false, digits64.c_str(), u"9", 9},
        {"negative", false, false, "-5", u"-5", kMinus5},
        {"negative in an unsigned edit", false, true, "-5", u"9", 9},
        {"minus zero", false, false, "-0", u"9", 9},
        {"blank inside", false, false, "1 2", u"9", 9},
        {"blanks around", false, false, " 5 ", u"5", 5},
        {"largest signed", false, false, "9223372036854775807", u"9223372036854775807",
         0x7FFFFFFFFFFFFFFFull},
        {"smallest signed", false, false, "-9223372036854775808", u"-9223372036854775808",
         0x8000000000000000ull},
        {"past the largest signed", false, false, "9223372036854775808", u"9", 9},
        {"largest unsigned", false, true, "18446744073709551615", u"18446744073709551615", ~0ull},
        {"past the largest unsigned", false, true, "18446744073709551616", u"9", 9},
        {"hexadecimal in lower case", true, false, "ff", u"FF", 255},
        {"hexadecimal prefix", true, false, "0x1F", u"9", 9},
        {"hexadecimal with a sign", true, false, "-1", u"9", 9},
        {"seventeen hexadecimal digits", true, false, "1FFFFFFFFFFFFFFFF", u"9", 9},
        {"empty", false, false, "", u"", 9},
        {"lone minus", false, false, "-", u"-", 9},
        {"lone plus", false, false, "+", u"+", 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget form;
        TCNumberEdit edit(&form);
        // The modes and the default are set before the text because they decide how it is read: -5
        // is a number in a signed edit but gives 9 in an unsigned one.
        edit.SetIsUnsigned(r.isUnsigned);
        edit.SetAllowHex(r.hex);
        edit.SetDefault(9);
        // The result is true even for rows whose text is replaced by the default, so it does not
        // tell whether the text was a number.
        EXPECT_TRUE(edit.setTextValue(r.text));
        EXPECT_EQ(edit.text(), QString::fromUtf16(r.want));
        EXPECT_EQ(edit.GetValue(), r.value);
    }
}

TEST(NumberEdit, KeysThatCannotMakeANumberAreRefused)
{
    QWidget form;
    TCNumberEdit edit(&form);
    ASSERT_TRUE(kstest::showAndWait(&form));
    EXPECT_EQ(edit.text(), QStringLiteral("0")) << "a new edit shows its default";
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("-"));
    EXPECT_EQ(edit.text(), QStringLiteral("-")) << "a lone sign stays so a number can follow";
    // The 5 joins the sign left by the previous step, while the x is dropped without disturbing
    // what is already there.
    QTest::keyClicks(&edit, QStringLiteral("5x"));
    EXPECT_EQ(edit.text(), QStringLiteral("-5"));
    EXPECT_EQ(edit.GetValue(), kMinus5);
    // The first Backspace leaves the lone minus and the second empties the edit, so the 0 typed
    // next starts a new number.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, QStringLiteral("0"));
    QTest::keyClicks(&edit, QStringLiteral("5"));
    EXPECT_EQ(edit.text(), QStringLiteral("0")) << "\"05\" is no number: the default stands in";

    QApplication::clipboard()->setText(QStringLiteral("123"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("0")) << "the clipboard shortcut is refused like any other key";

    edit.SetIsUnsigned(true);
    edit.clear();
    // Both signs are dropped one by one and the digit after them still gets in.
    QTest::keyClicks(&edit, QStringLiteral("-+7"));
    EXPECT_EQ(edit.text(), QStringLiteral("7")) << "an unsigned edit refuses signs";

    edit.SetAllowHex(true);
    edit.clear();
    // The f is accepted and turned into upper case; G is not a hexadecimal digit.
    QTest::keyClicks(&edit, QStringLiteral("fG"));
    EXPECT_EQ(edit.text(), QStringLiteral("F"));
}

TEST(NumberEdit, BoundsClampTheDefaultAndTheCheckNamesThem)
{
    QWidget form;
    TCNumberEdit edit(&form);
    edit.SetMinValue(10);
    edit.SetMaxValue(100);
    EXPECT_TRUE(edit.GetUseBounds());
    // 500 is above the maximum, so the default becomes 100, and the text follows it.
    edit.SetDefault(500);
    EXPECT_EQ(edit.Default(), 100u);
    EXPECT_EQ(edit.text(), QStringLiteral("100"));

    edit.setTextValue("5");
    EXPECT_EQ(edit.text(), QStringLiteral("5")) << "typing is not clamped, so that 50 can be typed";
    {
        // Each check gets an answerer of its own, so the silent call further down cannot be
        // credited with this message.
        kstest::ModalAnswerer answer;
        EXPECT_FALSE(edit.validate(true));
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(answer.text(), QStringLiteral(u"Значение поля должно лежать между 10 и 100!"));
        EXPECT_EQ(answer.icon(), QMessageBox::Critical);
    }
    {
        // With false the check returns the same verdict but shows no message.
        kstest::ModalAnswerer answer;
        EXPECT_FALSE(edit.validate(false));
        EXPECT_FALSE(answer.answered());
    }
    edit.setTextValue("50");
    EXPECT_TRUE(edit.validate(true));
    // The text is still 50, outside 10 to 10, yet it passes, because equal bounds switch the check
    // off.
    edit.SetMaxValue(10);
    edit.SetMinValue(10);
    EXPECT_TRUE(edit.validate(true)) << "equal bounds are no bounds";
}

TEST(NumberEdit, SignedBoundsCompareAsSignedNumbers)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("first"));
    auto* page = new QWidget;
    tabs.addTab(page, QStringLiteral("second"));
    // Declared after the tabs, the edit is destroyed before them and leaves its parent page, so
    // the page never tries to delete an object on the stack.
    TCNumberEdit edit(page);
    // As unsigned bits -10 is 18446744073709551606, so an unsigned comparison would put 5 below
    // the minimum. Only a signed one accepts it.
    edit.SetMinValue(static_cast<std::uint64_t>(-10));
    edit.SetMaxValue(10);
    edit.setTextValue("5");
    EXPECT_TRUE(edit.validate(false)) << "5 lies between -10 and 10";
    // Setting the default also replaces the text: the 5 gives way to -10, the bound nearest to
    // -20.
    edit.SetDefault(static_cast<std::uint64_t>(-20));
    EXPECT_EQ(edit.text(), QStringLiteral("-10"));
    edit.setTextValue("-20");
    int pageShown = -1;
    // The page is read while the message is open, which proves that the tab was switched before
    // the message appeared and not after. -1 would mean that no message came.
    kstest::ModalAnswerer answer([&](QWidget*) { pageShown = tabs.currentIndex(); });
    EXPECT_FALSE(edit.validate(true));
    EXPECT_EQ(answer.text(), QStringLiteral(u"Значение поля должно лежать между -10 и 10!"));
    EXPECT_EQ(pageShown, 1) << "the page holding the edit comes forward";

    TCNumberEdit wide(page);
    wide.SetIsUnsigned(true);
    wide.SetMinValue(1);
    // The maximum is one below the largest 64 bit value and the text is that largest value, so it
    // is out by one. Read as signed numbers they would be -2 and -1.
    wide.SetMaxValue(std::numeric_limits<std::uint64_t>::max() - 1);
    wide.setTextValue("18446744073709551615");
    kstest::ModalAnswerer answerWide;
    EXPECT_FALSE(wide.validate(true));
    EXPECT_EQ(answerWide.text(),
              QStringLiteral(u"Значение поля должно лежать между 1 и 18446744073709551614!"))
        << "unsigned bounds print as unsigned numbers";
}

TEST(NumberEdit, RadixButtonConvertsKeepingTheValue)
{
    QWidget form;
    form.resize(240, 80);
    TCNumberEdit edit(&form);
    edit.setGeometry(10, 20, 160, 26);
    edit.setTextValue("255");
    // Switching the mode this way keeps the digits and changes the value: 255 is now read as
    // hexadecimal, which is 597 in decimal. The button does the opposite, keeping the value and
    // rewriting the digits.
    edit.SetAllowHex(true);
    ASSERT_NE(edit.Button(), nullptr) << "hexadecimal brings the radix button";
    EXPECT_EQ(edit.text(), QStringLiteral("255")) << "the text itself is not rewritten";
    EXPECT_EQ(edit.GetValue(), 0x255u);
    EXPECT_EQ(edit.Button()->text(), QStringLiteral("&h"));
    EXPECT_EQ(edit.Button()->toolTip(), QStringLiteral(u"Шестнадцатиричный"));
    ASSERT_TRUE(kstest::showAndWait(&form));
    EXPECT_GT(edit.textMargins().right(), 0) << "text stays clear of the button";

    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("ff"));
    EXPECT_EQ(edit.text(), QStringLiteral("FF"));
    EXPECT_EQ(edit.GetValue(), 255u);
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("number-edit")));

    // FF is read as 255 in the old radix and written out again in decimal. The second click below
    // takes the same way back.
    kstest::click(edit.Button());
    EXPECT_FALSE(edit.AllowHex());
    EXPECT_EQ(edit.text(), QStringLiteral("255"));
    EXPECT_EQ(edit.Button()->text(), QStringLiteral("&d"));
    EXPECT_EQ(edit.Button()->toolTip(), QStringLiteral(u"Десятичный"));
    kstest::click(edit.Button());
    EXPECT_EQ(edit.text(), QStringLiteral("FF"));

    // Taking conversion away removes the button and the margin reserved for it, but the edit stays
    // in the radix that the last click chose, here hexadecimal.
    edit.SetAllowConversion(false);
    EXPECT_EQ(edit.Button(), nullptr);
    EXPECT_EQ(edit.textMargins().right(), 0);
    EXPECT_TRUE(edit.AllowHex());
}

} // namespace
