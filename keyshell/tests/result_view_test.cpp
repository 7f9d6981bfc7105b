// The operation-result view: the picture and buttons a kind and its lines ask for, line colours by
// severity and source, the modal result of each button, and a window that grows wide enough for
// its text.
#include <app/dialogs/TLogGrabViewForm.h>
#include <app/shell/TCLogGrabber.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <baselib/journal.h>

#include <gtest/gtest.h>

#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <cstdint>
#include <vector>

namespace {

// One message to log before the result view opens. The text pointer is not owned; the string
// literals used here outlive it.
struct Line
{
    // Unsigned because codes such as 0xC0800019u do not fit a signed 32-bit int, and brace
    // initialisation would reject the narrowing.
    std::uint32_t code;
    const char* text;
};

// The captured lines of one pretended operation.
void capture(TCLogGrabber& grabber, const std::vector<Line>& lines)
{
    // The lines go to the journal and are never handed to the grabber, so the grabber must already
    // exist when this loop runs and must be stopped after it.
    for (const Line& l : lines) {
        // The text travels as an argument to "%s", so a percent sign inside a line is not read as
        // a format.
        csHLogFmtText(static_cast<int>(l.code), "%s", l.text);
    }
    grabber.stop(false);
}

// Gives the text colour of a line, counted from 0, by reading the format of its first character
// alone. The line must not be empty, or the step below would cross into the next block.
QColor colourOfLine(const TLogGrabViewForm& form, int index)
{
    const QTextBlock block = form.re1->document()->findBlockByNumber(index);
    QTextCursor cursor(block);
    // charFormat() describes the character before the cursor, so the cursor first steps past the
    // one to be read.
    cursor.movePosition(QTextCursor::NextCharacter);
    return cursor.charFormat().foreground().color();
}

TEST(ResultView, KindAndLinesChooseThePictureAndButtons)
{
    // The first two rows share kind 0x10 and differ in their lines: adding the one coded
    // 0xC0800019 turns picture 2 into 3. The third reaches picture 3 by its kind alone, with a
    // line coded 0.
    const struct
    {
        const char* name;
        std::uint32_t kind;
        std::vector<Line> lines;
        int picture;
        bool yesShown;
    } cases[] = {
        {"plain", 0x10, {{0, "Сертификат сохранен"}}, 2, false},
        {"plain with a failure line", 0x10, {{0, "начало"}, {0xC0800019u, "Объект не найден"}}, 3, false},
        {"error kind", 0x04, {{0, "начало"}}, 3, false},
        {"question", 0x0A, {{0, "Ключи истекают"}}, 1, true},
        {"empty capture", 0x01, {}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grabber for each case keeps the lines of one row out of the next.
        TCLogGrabber grabber;
        capture(grabber, c.lines);
        TLogGrabViewForm form(nullptr);
        form.setup(grabber, c.kind, nullptr, nullptr);
        EXPECT_EQ(form.pictureShown(), c.picture);
        // The form is never shown here, so isVisible() would be false for every child;
        // isVisibleTo() tells whether the button would appear along with the form.
        EXPECT_EQ(form.btn1->isVisibleTo(&form), c.yesShown);
        EXPECT_EQ(form.btn2->text(), c.yesShown ? QStringLiteral(u"Нет") : QStringLiteral("Ok"));
        // setup() was given null for both texts, so this is the default title, and the question
        // label below stays hidden.
        EXPECT_EQ(form.windowTitle(), QStringLiteral(u"Результат операции"));
        EXPECT_FALSE(form.lbl2->isVisibleTo(&form));
        EXPECT_EQ(form.re1->document()->toPlainText().isEmpty(), c.lines.empty());
    }
}

TEST(ResultView, LinesAreColouredBySeverityAndSource)
{
    TCLogGrabber grabber;
    // The order matters: the checks below find each line by its position, 0 to 3.
    capture(grabber, {{0, "Обычная строка"},
                      {0xC0C00194u, "Сервер: отказ"},
                      {0x40800005u, "Сервер принял запрос"},
                      {0x80800001u, "Предупреждение"}});
    TLogGrabViewForm form(nullptr);
    form.setup(grabber, 0x11, nullptr, nullptr);
    EXPECT_EQ(colourOfLine(form, 0), QColor(Qt::black));
    EXPECT_EQ(colourOfLine(form, 1), QColor(0x80, 0, 0)) << "a failure is maroon, even from the server";
    EXPECT_EQ(colourOfLine(form, 2), QColor(0, 0, 0x80)) << "the service's own lines are navy";
    EXPECT_EQ(colourOfLine(form, 3), QColor(Qt::black));
    // Each line ends with a newline, the last one included.
    EXPECT_EQ(form.plainText(),
              QStringLiteral(u"Обычная строка\nСервер: отказ\nСервер принял запрос\nПредупреждение\n"));
}

TEST(ResultView, ButtonsGiveTheirResultsAndTheQuestionShows)
{
    for (const bool yes : {true, false}) {
        TCLogGrabber grabber;
        capture(grabber, {{0, "Срок действия ключей истекает через 5 дней. Длинная строка результата "
                              "операции, которую окно показывает целиком, расширяясь по ширине."}});
        // The dialog call returns only a number, so the callback copies what it sees into these
        // variables for the checks that follow.
        QString question;
        QString title;
        int height = 0;
        // Starts at -1 so that the check for 0 cannot pass unless the callback has really read the
        // scroll bar.
        int scrollRange = -1;
        // Set up before the dialog opens, because the call below is modal and returns only once
        // something has answered it.
        kstest::ModalAnswerer answerer([&](QWidget* dialog) {
            auto* form = qobject_cast<TLogGrabViewForm*>(dialog);
            ASSERT_NE(form, nullptr);
            question = form->lbl2->text();
            title = form->windowTitle();
            height = form->height();
            scrollRange = form->re1->verticalScrollBar()->maximum();
            if (yes) {
                EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("result-view")));
            }
            (yes ? form->btn1 : form->btn2)->click();
        });
        const int result = logGrabViewDlg(grabber, 0x0A, "Плановая смена ключей", "Сменить ключи сейчас?");
        EXPECT_TRUE(answerer.answered());
        // The first button gives 6 and the second 2.
        EXPECT_EQ(result, yes ? 6 : 2);
        EXPECT_EQ(question, QStringLiteral(u"Сменить ключи сейчас?"));
        EXPECT_EQ(title, QStringLiteral(u"Плановая смена ключей"));
        EXPECT_GE(height, 145);
        EXPECT_EQ(scrollRange, 0) << "the window is sized to show the text whole";
    }
}

// The window fits its lines: as wide as the rule of a third asks, not the screen's width, and as
// high as the text, within the screen, where a long record scrolls. Six lines of a key change
// opened the window at the screen's full width and three times the text's height: the text's
// width was measured at the text field's width before the window had grown.
TEST(ResultView, WindowFitsItsLinesWithinTheScreen)
{
    const Line sent{0,
                    "Запрос на сертификат ключей  ЭЦП, владелец \"Owner Due\", успешно отправлен на сервер "
                    "\"http://127.0.0.1:40000/ra\"."};
    const Line accepted{0x40900001u, "Сервер: Запрос зарегистрирован"};
    // 150 copies of the long line make a text too high for the screen, which forces the scrolling
    // case.
    std::vector<Line> many;
    for (int i = 0; i < 150; ++i) {
        many.push_back(sent);
    }
    const struct
    {
        const char* name;
        std::vector<Line> lines;
        bool scrolls;
    } cases[] = {
        {"six lines",
         {sent, accepted, sent, accepted, {0, "Ключи ЭЦП сменены"}, {0, "Ключи связи сменены"}},
         false},
        {"a long record", many, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCLogGrabber grabber;
        capture(grabber, c.lines);
        kstest::ModalAnswerer answerer([&](QWidget* dialog) {
            auto* form = qobject_cast<TLogGrabViewForm*>(dialog);
            ASSERT_NE(form, nullptr);
            const QRect screen = form->screen()->availableGeometry();
            // The frame is measured, not just the client area, so the title bar and borders must
            // also lie within the usable part of the screen.
            EXPECT_TRUE(screen.contains(form->frameGeometry()))
                << form->width() << "x" << form->height() << " on " << screen.width() << "x"
                << screen.height();
            const int viewport = form->re1->viewport()->height();
            const int text = static_cast<int>(form->re1->document()->size().height());
            const int line = form->re1->fontMetrics().lineSpacing();
            if (c.scrolls) {
                EXPECT_GT(form->re1->verticalScrollBar()->maximum(), 0);
            } else {
                EXPECT_EQ(form->re1->verticalScrollBar()->maximum(), 0) << "the text shows whole";
                EXPECT_LT(form->frameGeometry().width(), screen.width()) << "not stretched to the screen";
                // Up to two line heights of empty space are allowed below the text.
                EXPECT_LE(viewport - text, 2 * line)
                    << "no higher than its text: " << viewport << " for " << text;
                // With a width of 900 and a line spacing of 18, for example, the height must stay
                // under 318.
                EXPECT_LT(form->height(), form->width() / 3 + line)
                    << "a third of its width, as the rule asks";
            }
            form->btn2->click();
        });
        logGrabViewDlg(grabber, 0x10, nullptr, nullptr);
        // The size checks live in the callback, so without this one a dialog that never appeared
        // would let the case pass unchecked.
        EXPECT_TRUE(answerer.answered());
    }
}

TEST(ResultView, ClosingAnswersNo)
{
    TCLogGrabber grabber;
    capture(grabber, {{0, "готово"}});
    // Closes the window without pressing a button; the result must be the same 2 that the second
    // button gives.
    kstest::ModalAnswerer answerer([](QWidget* dialog) { dialog->close(); });
    EXPECT_EQ(logGrabViewDlg(grabber, 0x10, nullptr, nullptr), 2);
}

} // namespace
