// The components' conversions at the Qt boundary: system text, colours, dialog filters, hints and
// edit masks.
#include <components/common/colors.h>
#include <components/common/dialog_filters.h>
#include <components/common/hints.h>
#include <components/common/sys_text.h>
#include <components/edits/edit_masks.h>

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <string>

namespace {

TEST(SysText, EveryAssignedByteRoundTripsAndOthersBecomeQuestionMarks)
{
    // Byte 0 is left out because it would end the one-character string and give an empty result.
    for (int b = 1; b < 256; ++b) {
        const char text[2] = {static_cast<char>(b), 0};
        const QString q = toQString(text);
        ASSERT_EQ(q.size(), 1) << b;
        // Byte 0x98 still has to decode to exactly one character; only the way back is skipped for
        // it.
        if (b == 0x98) {
            continue; // the one byte code page 1251 leaves unassigned
        }
        EXPECT_EQ(std::string(toSysText(q).c_str()), std::string(text)) << "byte " << b;
    }
    // A fault here would show Cyrillic captions as Latin-1 mojibake.
    EXPECT_EQ(toQString("\xC8\xEC\xFF"), QStringLiteral(u"Имя"));
    // Ukrainian letters and the euro sign have their own bytes in the code page: І is B2, ґ is B4,
    // € is 88.
    EXPECT_EQ(std::string(toSysText(QStringLiteral(u"Ім'я ґ €")).c_str()), "\xB2\xEC'\xFF \xB4 \x88");
    // Replacement goes by UTF-16 unit, not by character: U+4E2D is one unit and U+1F600 is two,
    // hence three question marks.
    EXPECT_EQ(std::string(toSysText(QStringLiteral(u"\u4E2D\U0001F600")).c_str()), "???")
        << "a character outside the code page, a surrogate pair's two units";
    // With an explicit length the conversion must not stop at a zero byte, so all three characters
    // arrive.
    EXPECT_EQ(toQString(std::string("a\0b", 3).c_str(), 3), QString::fromUtf16(u"a\0b", 3));
    EXPECT_TRUE(toQString(nullptr).isEmpty());
}

TEST(Colors, SystemFormIsBlueGreenRedFromTheTop)
{
    // Red sits in the lowest byte: 0x00332211 splits into red 0x11, green 0x22 and blue 0x33.
    EXPECT_EQ(toQColor(0x00332211), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(toQColor(clNavy), QColor(0, 0, 0x80));
    EXPECT_EQ(toTColor(QColor(0x11, 0x22, 0x33, 0x44)), 0x00332211) << "alpha is dropped";
    EXPECT_EQ(toTColor(toQColor(clMaroon)), clMaroon);
    // These two constants stand for roles, not fixed values, so they are compared with the
    // application's current palette.
    EXPECT_EQ(toQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Button));
    EXPECT_EQ(toQColor(clWindow), QGuiApplication::palette().color(QPalette::Base));
}

TEST(DialogFilters, PairsBecomeQtNameFilters)
{
    struct Row
    {
        const char16_t* filter;
        QStringList want;
    };
    // Fields alternate between description and patterns, so four fields give two filters, and
    // semicolons between patterns become spaces. Patterns count as already shown whatever their
    // order or case, as in "(*.crt; *.CER)" for "*.cer;*.crt". Other bracketed text, "(новые)" or
    // a different pattern such as "(*.p10)", does not stop them being appended. A description with
    // no pattern field gets "(*)".
    const Row rows[] = {
        {u"Сертификаты|*.crt;*.cer|Все файлы|*.*",
         {QStringLiteral(u"Сертификаты (*.crt *.cer)"), QStringLiteral(u"Все файлы (*.*)")}},
        // A description that shows its patterns already is not given them a second time.
        {u"Контейнер (*.pfx)|*.pfx", {QStringLiteral(u"Контейнер (*.pfx)")}},
        {u"HTML-файлы(*.html)|*.html", {QStringLiteral(u"HTML-файлы(*.html)")}},
        {u"Файлы (*.crt; *.CER)|*.cer;*.crt", {QStringLiteral(u"Файлы (*.crt; *.CER)")}},
        {u"Ключи (новые)|*.key", {QStringLiteral(u"Ключи (новые) (*.key)")}},
        {u"Заявки (*.p10)|*.rq7", {QStringLiteral(u"Заявки (*.p10) (*.rq7)")}},
        {u"Без шаблона", {QStringLiteral(u"Без шаблона (*)")}},
        {u"", {}},
    };
    for (const Row& r : rows) {
        const QString filter = QString::fromUtf16(r.filter);
        SCOPED_TRACE(filter.toStdString());
        EXPECT_EQ(toNameFilters(filter), r.want);
    }
}

// A hint without a bar serves as both its short and its long part.
TEST(Hints, ShortAndLongParts)
{
    EXPECT_EQ(shortHint(QStringLiteral("Open|Opens a container")), QStringLiteral("Open"));
    EXPECT_EQ(longHint(QStringLiteral("Open|Opens a container")), QStringLiteral("Opens a container"));
    EXPECT_EQ(shortHint(QStringLiteral("Both")), QStringLiteral("Both"));
    EXPECT_EQ(longHint(QStringLiteral("Both")), QStringLiteral("Both"));
    EXPECT_EQ(longHint(QStringLiteral("a|b|c")), QStringLiteral("b|c")) << "split at the first bar only";
}

TEST(EditMasks, TranslateToQtInputMasks)
{
    struct Row
    {
        const char* name;
        const char16_t* mask;
        const char16_t* want;
    };
    // A mask has up to three fields: the mask, a flag and the blank character. The flag leaves no
    // trace in the result, and a missing blank becomes "_", except that an empty mask stays empty.
    // The digit classes swap: optional 9 becomes Qt's 0 and required 0 becomes Qt's 9, so
    // "!90:00;1;_" gives "09:99;_" with the leading "!" dropped. "<>" turns into Qt's "!", which
    // ends case conversion. Literals that Qt would read as mask characters, such as N and H, must
    // gain a backslash.
    const Row rows[] = {
        {"empty", u"", u""},
        {"date, blank given", u"!99/99/0000;1;_", u"00/00/9999;_"},
        {"required and optional classes", u"LlAaCc09#", u"AaNnXx90#;_"},
        {"case switches", u">LL<ll<>L", u">AA<aa!A;_"},
        {"escaped mask character", u"\\L0", u"L9;_"},
        {"literal that Qt reads as a directive", u"\\AN-H", u"\\A\\N-\\H;_"},
        {"escaped field separator", u"0\\;0;0; ", u"9\\;9; "},
        {"blank inserts a space", u"00_00", u"99 99;_"},
        {"own blank character", u"000;0;*", u"999;*"},
        {"time separator", u"!90:00;1;_", u"09:99;_"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(toInputMask(QString::fromUtf16(r.mask)), QString::fromUtf16(r.want));
    }
}

} // namespace
