// The viewer's message box: kinds and button sets from Win32 flags, the answers of its buttons,
// Escape and closing, the width rule, plain text only, and the service library's hook.
#include "app/dialogs/TMessageViewForm.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <components/common/sys_text.h>

#include <baselib/journal.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using kstest::ModalAnswerer;

namespace {

// The captions of the box's buttons, left to right.
QStringList buttonCaptions(QWidget* dialog)
{
    // findChildren returns the buttons in object tree order, not as laid out, hence the sort by x.
    // Since x is relative to the parent, it gives left to right only for buttons under one parent.
    QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList captions;
    for (QPushButton* b : buttons) {
        captions.append(b->text());
    }
    return captions;
}

// The whole caption must match, and null means no such button. Callers click the result at once,
// so they may only name a caption that is on the box.
QPushButton* buttonNamed(QWidget* dialog, const QString& caption)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == caption) {
            return b;
        }
    }
    return nullptr;
}

// The picture shown: 1 confirmation, 2 information, 3 warning, 4 error.
int shownPicture(QWidget* dialog)
{
    // The pictures are labels named img1 to img4, and the first one not hidden gives the number. 0
    // means that none is shown.
    for (int i = 1; i <= 4; ++i) {
        if (const auto* p = dialog->findChild<QLabel*>(QStringLiteral("img%1").arg(i));
            p != nullptr && !p->isHidden()) {
            return i;
        }
    }
    return 0;
}

} // namespace

TEST(MessageView, FlagsGiveKindButtonsAndWin32Answers)
{
    // Escape expects the key alone to end the box. EscapeThenClose expects the box to survive the
    // key, so close() has to end it.
    enum Answer { Press, Escape, EscapeThenClose };
    struct Row
    {
        // The low four bits choose the buttons and the next four the picture: 0x24 is set 4, yes
        // and no, with 0x20, the confirmation. No picture bits give the error picture, set 7 falls
        // back to a single accept button, and the bits above the low byte in 0x1F42 change
        // nothing.
        unsigned flags;
        int picture;
        const char* buttons; // captions left to right, '|' between
        Answer how;
        const char* press; // caption pressed (Press)
        // The Win32 answers: 1 OK, 2 cancel, 3 abort, 4 retry, 5 ignore, 6 yes, 7 no.
        int expected;
    } rows[] = {
        {0x24, 1, "Да|Нет", Press, "Да", 6},
        {0x24, 1, "Да|Нет", Press, "Нет", 7},
        {0x00, 4, "Принять", Escape, nullptr, 1},
        {0x01, 4, "Принять|Отменить", EscapeThenClose, nullptr, 2},
        {0x12, 4, "Прекратить|Повторить|Игнорировать", Escape, nullptr, 3},
        {0x33, 3, "Да|Нет|Отменить", Press, "Отменить", 2},
        {0x45, 2, "Отменить|Повторить", Press, "Повторить", 4},
        {0x46, 2, "Принять|Отменить|Повторить", Press, "Принять", 1},
        {0x37, 3, "Принять", Press, "Принять", 1},
        {0x1F42, 2, "Прекратить|Повторить|Игнорировать", Press, "Игнорировать", 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        int picture = -1;
        QStringList captions;
        bool openAfterEscape = false;
        // This runs while msgBoxView is still waiting for its answer, so what the box shows is
        // copied into locals and compared after the call returns.
        ModalAnswerer script([&](QWidget* d) {
            picture = shownPicture(d);
            captions = buttonCaptions(d);
            if (r.how == Press) {
                buttonNamed(d, toQString(r.press))->click();
                return;
            }
            QTest::keyClick(d, Qt::Key_Escape);
            // Read before close(), or it could not tell whether Escape alone had ended the box.
            openAfterEscape = d->isVisible();
            if (r.how == EscapeThenClose) {
                d->close();
            }
        });
        EXPECT_EQ(r.expected, msgBoxView(nullptr, "Текст", "Заголовок", r.flags));
        EXPECT_EQ(1, script.seen());
        EXPECT_EQ(r.picture, picture);
        EXPECT_EQ(toQString(r.buttons).split(u'|'), captions);
        // Rows that press a button never set openAfterEscape, so for them both sides are false.
        EXPECT_EQ(r.how == EscapeThenClose, openAfterEscape);
        EXPECT_EQ(toQString("Заголовок"), script.titles().value(0));
    }
}

TEST(MessageView, KindCaptionsAndTheDefaultButton)
{
    // Indexed by kind, whose order differs from the picture numbers above: the error is kind 1 but
    // picture 4.
    const char* captions[] = {"Предупреждение", "Ошибка", "Информация", "Подтверждение"};
    for (int kind = 0; kind < 4; ++kind) {
        QString defaultCaption;
        ModalAnswerer script([&](QWidget* d) {
            for (QPushButton* b : d->findChildren<QPushButton*>()) {
                if (b->isDefault()) {
                    defaultCaption = b->text();
                }
            }
            // Return goes to the widget with the focus, as a real key press would, and to the
            // dialog itself if nothing has it.
            QTest::keyClick(d->focusWidget() != nullptr ? d->focusWidget() : d, Qt::Key_Return);
        });
        // No is on the box as well, so mrYes shows that Return took the default button and not
        // just the only one.
        EXPECT_EQ(mrYes, showMessageView(QStringLiteral("x"), kind, mvButton(mvbNo) | mvButton(mvbYes)));
        EXPECT_EQ(toQString(captions[kind]), script.titles().value(0));
        EXPECT_EQ(toQString("Да"), defaultCaption);
    }
}

TEST(MessageView, LongTextWidensTheBoxAndShowsAsPlainText)
{
    // A long single line: the box grows until its height is below a third of its width.
    const QString text =
        QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"><a href=\"file:///etc\">link</a> ") +
        QString(60, u'w').repeated(6).replace(QStringLiteral("ww"), QStringLiteral("w "));
    // The replace turns 360 letters into 180 pairs of a letter and a blank, which gives the line
    // places to wrap.
    TMessageViewForm form(nullptr);
    form.setKind(mvkError);
    form.setText(text);
    const int startWidth = form.width();
    form.fitText();
    form.setButtons(mvButton(mvbOK));
    EXPECT_GT(form.width(), startWidth);
    // The height must stay under a third of the width plus 21: at a width of 600 that means below
    // 221.
    EXPECT_LT(form.height() * 3, form.width() + 21 * 3);
    EXPECT_GE(form.height(), 132);
    // A label left to detect the format itself could render the img and a tags of this text, so
    // the format has to be fixed as plain.
    EXPECT_EQ(Qt::PlainText, form.textLabel()->textFormat());
    EXPECT_EQ(text, form.textLabel()->text());

    // Many short lines: the box stops at the screen's width instead of growing without end.
    TMessageViewForm tall(nullptr);
    // Widening does not reduce the number of these lines, so the height cannot fall as it does for
    // wrapped text and only the screen's width can end the growth.
    tall.setText(QStringLiteral("line\n").repeated(200));
    tall.fitText();
    EXPECT_LE(tall.width(), tall.screen()->availableGeometry().width());
}

TEST(MessageView, LibraryMessagesComeThroughTheViewersBox)
{
    // The hook is shared by the whole process, so the previous one is kept and put back before the
    // first ASSERT, which would leave the test early.
    const TShowMessageFunc previous = bxlGetShowMessageFunc();
    installMessageHook();
    bool saved = false;
    ModalAnswerer script({[&](QWidget* d) {
                              saved = kstest::saveScreenshot(QStringLiteral("message-box"));
                              buttonNamed(d, toQString("Принять"))->click();
                          },
                          [&](QWidget* d) { buttonNamed(d, toQString("Принять"))->click(); }});
    bxlShowErrorMessage(0, static_cast<int>(0xC0800002u), false, "Чтение файла \"%s\"", "/tmp/x.crt");
    bxlShowErrorMessage(0, 0x40800005, false, "Новые ключи введены в действие");
    bxlSetShowMessageFunc(previous, nullptr);
    // Stops here unless both boxes came up, because the lines below index the titles and texts of
    // each.
    ASSERT_EQ(2, script.seen());
    EXPECT_EQ(toQString("Ошибка!"), script.titles()[0]);
    // Only the beginning is compared: the %s must have been filled in with the path, and more text
    // may follow it.
    EXPECT_TRUE(script.texts()[0].startsWith(toQString("Чтение файла \"/tmp/x.crt\"")));
    EXPECT_EQ(toQString("Внимание!"), script.titles()[1]);
    EXPECT_TRUE(saved);
}
