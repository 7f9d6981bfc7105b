// The viewer's message box and the message hook of the service library.
#include "app/dialogs/TMessageViewForm.h"

#include <components/common/active_form.h>
#include <components/common/sys_text.h>

#include <baselib/journal.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace {

// Shows a message with a picture and a chosen set of buttons, and returns the answer. msgBoxView
// turns Windows-style message box flags into a kind and a button set, messageViewDlg fills and
// runs the form, and the button table turns the modal result back into a Windows id. The form
// positions its children by hand instead of using a layout, so a change of size has to reach
// placeChildren. Messages of the service library arrive through baseMessageHook once
// installMessageHook has registered it.
struct ButtonRow
{
    const char* caption;
    int modalResult;
    int win32Id;
    int width;
};

// Rows are indexed by TMsgViewButton values, so their order must follow that enumeration; it is
// also the order of the buttons from left to right. An id of 0 marks an answer that has no Windows
// counterpart here.
constexpr ButtonRow kButtonTable[mvbCount] = {
    {"Да", mrYes, 6, 75},
    {"Нет", mrNo, 7, 75},
    {"Принять", mrOk, 1, 75},
    {"Отменить", mrCancel, 2, 75},
    {"Прекратить", mrAbort, 3, 75},
    {"Повторить", mrRetry, 4, 75},
    {"Игнорировать", mrIgnore, 5, 75},
    {"Все", mrAll, 0, 75},
    {"Нет для всех", mrNoToAll, 0, 75},
    {"Да для всех", mrYesToAll, 0, 75},
    {"Справка", mrNone, 0, 75},
    {"Закрыть", mrClose, 8, 75},
};

// placeChildren and fitText both use the first four sizes and must agree on them: a box 320 wide
// leaves 320 - 64 - 10 = 246 pixels for the text.
constexpr int kButtonPanelHeight = 36;
constexpr int kTopMarginHeight = 11;
constexpr int kPicturePanelWidth = 64;
constexpr int kTextRightMargin = 10;
constexpr int kMinHeight = 132;
constexpr int kStartWidth = 320;
constexpr int kWidenStep = 21;
constexpr int kButtonGap = 12;

// Caption and picture of the kinds, in kind order.
const char* const kKindCaptions[4] = {"Предупреждение", "Ошибка", "Информация", "Подтверждение"};

int screenWidthFor(const QWidget* w)
{
    const QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry().width() : 1024;
}

} // namespace

TMessageViewForm::TMessageViewForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      pnl1(new QWidget(this)), pnl2(new QWidget(this)), pnl3(new QWidget(this)), txt1(new QLabel(this))
{
    setObjectName(QStringLiteral("TMessageViewForm"));
    setWindowTitle(toQString("Внимание!"));
    setModal(true);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl3->setObjectName(QStringLiteral("pnl3"));
    txt1->setObjectName(QStringLiteral("txt1"));
    txt1->setTextFormat(Qt::PlainText);
    txt1->setWordWrap(true);
    txt1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txt1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QStyle::StandardPixmap pictures[4] = {QStyle::SP_MessageBoxQuestion,
                                                QStyle::SP_MessageBoxInformation,
                                                QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
    for (int i = 0; i < 4; ++i) {
        img[i] = new QLabel(pnl2);
        img[i]->setObjectName(QStringLiteral("img%1").arg(i + 1));
        img[i]->setGeometry(8, 8, 48, 48);
        img[i]->setPixmap(style()->standardIcon(pictures[i], nullptr, this).pixmap(48, 48));
        img[i]->hide();
    }
    resize(kStartWidth, kMinHeight);
    // A hidden widget gets its resize event only when it is about to be shown, so the children are
    // placed directly here.
    placeChildren();
}

void TMessageViewForm::setKind(int kind)
{
    // Pictures: img1 confirmation, img2 information, img3 warning, img4 error.
    static constexpr int kPictureOfKind[4] = {2, 3, 1, 0};
    for (QLabel* p : img) {
        p->hide();
    }
    // A kind outside 0 to 3 leaves every picture hidden. Kind 1, the error, takes index 3, the
    // critical picture.
    if (kind >= 0 && kind < 4) {
        img[kPictureOfKind[kind]]->show();
    }
}

void TMessageViewForm::setText(const QString& text)
{
    txt1->setText(text);
}

// At 320 by 132 the button panel starts at 132 - 36 = 96, and the text gets 246 by 132 - 36 - 11 =
// 85 pixels.
void TMessageViewForm::placeChildren()
{
    const int w = width();
    const int h = height();
    pnl1->setGeometry(0, h - kButtonPanelHeight, w, kButtonPanelHeight);
    pnl2->setGeometry(0, 0, kPicturePanelWidth, h - kButtonPanelHeight);
    pnl3->setGeometry(kPicturePanelWidth, 0, w - kPicturePanelWidth, kTopMarginHeight);
    txt1->setGeometry(kPicturePanelWidth, kTopMarginHeight, w - kPicturePanelWidth - kTextRightMargin,
                      h - kButtonPanelHeight - kTopMarginHeight);
    // Buttons keep to the right edge (anchored top and right).
    int right = pnl1->width() - 2;
    // Going backwards gives the last button present the right edge and keeps the table's order
    // from left to right. In a panel 320 wide, two buttons of 75 start at 318 - 75 = 243 and at
    // 231 - 75 = 156.
    for (int row = mvbCount - 1; row >= 0; --row) {
        if (QPushButton* b = buttons_[row]) {
            b->setGeometry(right - kButtonTable[row].width, 6, kButtonTable[row].width, 25);
            right -= kButtonTable[row].width + kButtonGap;
        }
    }
}

void TMessageViewForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeChildren();
}

// Widens the box step by step until its height is under a third of its width or the screen's width
// is reached, wrapping the text anew each time. At 320 a text 100 high wants 36 + 11 + 100 + 4 =
// 151, which is not under 106, so 341 is tried next.
void TMessageViewForm::fitText()
{
    // Widening stops at the screen's width: a text of many short lines would otherwise make the
    // box as wide as three times its height.
    const int maxWidth = screenWidthFor(this);
    int w = width();
    int wanted = 0;
    for (;;) {
        const int textWidth = w - kPicturePanelWidth - kTextRightMargin;
        // The height of 1 << 20 is practically unlimited, so the width alone decides how the text
        // wraps.
        const QRect r = txt1->fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 20),
                                                         Qt::TextWordWrap | Qt::AlignLeft, txt1->text());
        wanted = kButtonPanelHeight + kTopMarginHeight + r.height() + 4;
        // A word longer than the line cannot wrap, so the box grows by what is lacking.
        if (r.width() > textWidth) {
            w += r.width() - textWidth + 2;
        }
        if (wanted < w / 3 || w >= maxWidth) {
            break;
        }
        w += kWidenStep;
    }
    // The last step may have gone past the screen's width.
    w = std::min(w, maxWidth);
    const int h = std::max(wanted, kMinHeight);
    setFixedSize(w, h);
}

void TMessageViewForm::setButtons(TMsgViewButtons set)
{
    int made = 0;
    QPushButton* last = nullptr;
    // Starts at 2, the gap placeChildren leaves at the right edge, and grows by 75 + 12 for each
    // button. Three need 263 and fit a box of 320; four need 350 and widen it.
    int needed = 2;
    for (int row = 0; row < mvbCount; ++row) {
        // A button that already exists is left alone, so a repeated call adds only what is new.
        if ((set & mvButton(static_cast<TMsgViewButton>(row))) == 0 || buttons_[row] != nullptr) {
            continue;
        }
        auto* b = new QPushButton(toQString(kButtonTable[row].caption), pnl1);
        b->setObjectName(QStringLiteral("btn%1").arg(row));
        const int result = kButtonTable[row].modalResult;
        if (result == mrYes || result == mrOk) {
            b->setDefault(true);
            b->setAutoDefault(true);
        } else {
            // Push buttons in a dialog are auto-default from the start, which would let a focused
            // one take Enter from the default button.
            b->setAutoDefault(false);
        }
        // "Прекратить" and "Закрыть" answer Escape; "Отменить" does not.
        if (result == mrAbort || result == mrClose) {
            cancel_ = b;
        }
        // A button whose result is mrNone gets no handler here, so pressing it leaves the dialog
        // open.
        if (result != mrNone) {
            connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        }
        buttons_[row] = b;
        last = b;
        ++made;
        needed += kButtonTable[row].width + kButtonGap;
    }
    // A lone button answers Escape whatever its result is.
    if (made == 1) {
        cancel_ = last;
    }
    if (needed > width()) {
        setFixedSize(needed, height());
    }
    placeChildren();
}

void TMessageViewForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancel_ != nullptr) {
            cancel_->click();
        }
        // Escape ends here even when no button answers it; passed on, it would make QDialog reject
        // the dialog.
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing the window from its title bar comes here and counts as mrCancel, even when the set has
// no such button.
void TMessageViewForm::reject()
{
    done(mrCancel);
}

int messageViewDlg(const QString& text, int kind, TMsgViewButtons buttons, const QString& caption)
{
    TMessageViewForm form(activeOrMainForm());
    form.setKind(kind);
    form.setWindowTitle(caption);
    form.setText(text);
    // Measures the text, so it has to follow setText; setButtons may then widen the box further.
    form.fitText();
    form.setButtons(buttons);
    return form.exec();
}

int showMessageView(const QString& text, int kind, TMsgViewButtons buttons)
{
    // An unknown kind gets an empty caption rather than a read past the table.
    const QString caption = kind >= 0 && kind < 4 ? toQString(kKindCaptions[kind]) : QString();
    return messageViewDlg(text, kind, buttons, caption);
}

int msgBoxView(QWidget* /*owner*/, const char* text, const char* caption, unsigned flags)
{
    int kind = mvkError;
    // The second hex digit selects the kind and the lowest the buttons: 0x24 is a confirmation
    // with yes and no. Values not listed fall back to the error kind and a single OK.
    switch (flags & 0xF0) {
    case 0x20:
        kind = mvkConfirmation;
        break;
    case 0x30:
        kind = mvkWarning;
        break;
    case 0x40:
        kind = mvkInformation;
        break;
    default:
        break;
    }
    TMsgViewButtons set = mvButton(mvbOK);
    switch (flags & 0x0F) {
    case 1:
        set = mvButton(mvbOK) | mvButton(mvbCancel);
        break;
    case 2:
        set = mvButton(mvbAbort) | mvButton(mvbRetry) | mvButton(mvbIgnore);
        break;
    case 3:
        set = mvButton(mvbYes) | mvButton(mvbNo) | mvButton(mvbCancel);
        break;
    case 4:
        set = mvButton(mvbYes) | mvButton(mvbNo);
        break;
    case 5:
        set = mvButton(mvbCancel) | mvButton(mvbRetry);
        break;
    case 6:
        set = mvButton(mvbOK) | mvButton(mvbCancel) | mvButton(mvbRetry);
        break;
    default:
        break;
    }
    const int result = messageViewDlg(toQString(text), kind, set, toQString(caption));
    // The way back: mrCancel finds the row with id 2, which is also the answer when the window was
    // closed.
    for (const ButtonRow& row : kButtonTable) {
        if (row.modalResult == result) {
            return row.win32Id;
        }
    }
    return 8;
}

// Flag 0x10 has no case of its own in msgBoxView and so keeps the error kind; 0x30 is the warning.
// Both show only OK.
std::int32_t baseMessageHook(const char* text, std::int32_t isError, std::int32_t /*help*/)
{
    return isError != 0 ? msgBoxView(nullptr, text, "Ошибка!", 0x10)
                        : msgBoxView(nullptr, text, "Внимание!", 0x30);
}

void installMessageHook()
{
    bxlSetShowMessageFunc(baseMessageHook, nullptr);
}
