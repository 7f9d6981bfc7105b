// The operation-result view.
#include "app/dialogs/TLogGrabViewForm.h"

#include "app/shell/TCLogGrabber.h"

#include <components/common/active_form.h>
#include <components/common/colors.h>
#include <components/common/component_types.h>
#include <components/common/sys_text.h>

#include <baselib/TCString.h>
#include <baselib/status_codes.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int kPicture = 48;

QLabel* picture(QWidget* parent, QStyle::StandardPixmap which)
{
    auto* label = new QLabel(parent);
    label->setPixmap(parent->style()->standardIcon(which).pixmap(kPicture, kPicture));
    label->setFixedSize(kPicture, kPicture);
    label->hide();
    return label;
}

} // namespace

TLogGrabViewForm::TLogGrabViewForm(QWidget* owner) : QDialog(owner)
{
    setModal(true);
    setWindowTitle(QStringLiteral(u"Результат операции"));
    setMinimumHeight(145);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(buildPicturesPanel());
    middle->addWidget(buildTextPanel(), 1);
    pnl4 = new QWidget(this);
    pnl4->setFixedWidth(8);
    middle->addWidget(pnl4);
    top->addLayout(middle, 1);

    top->addWidget(buildButtonsPanel());

    connect(btn1, &QPushButton::clicked, this, [this] { done(lgvResultYes); });
    connect(btn2, &QPushButton::clicked, this, [this] { done(lgvResultNo); });
    resize(420, 145);
}

// The pictures of the question, the information and the error, one shown by the result's kind.
QWidget* TLogGrabViewForm::buildPicturesPanel()
{
    pnl2 = new QWidget(this);
    auto* pictures = new QVBoxLayout(pnl2);
    pictures->setContentsMargins(8, 8, 8, 8);
    img1 = picture(pnl2, QStyle::SP_MessageBoxQuestion);
    img2 = picture(pnl2, QStyle::SP_MessageBoxInformation);
    img3 = picture(pnl2, QStyle::SP_MessageBoxCritical);
    for (QLabel* img : {img1, img2, img3}) {
        pictures->addWidget(img);
    }
    pictures->addStretch();
    pnl2->setFixedWidth(kPicture + 16);
    return pnl2;
}

// The operation's record over the question, beside the pictures.
QWidget* TLogGrabViewForm::buildTextPanel()
{
    pnl3 = new QWidget(this);
    auto* text = new QVBoxLayout(pnl3);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    Panel1 = new QWidget(pnl3);
    Panel1->setFixedHeight(8);
    text->addWidget(Panel1);
    re1 = new QTextEdit(pnl3);
    re1->setReadOnly(true);
    // Selectable but without a caret: the text is a record, not something to edit. Keyboard
    // selection keeps a caret, which is drawn zero pixels wide.
    re1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    re1->setCursorWidth(0);
    re1->setFrameShape(QFrame::NoFrame);
    QPalette palette = re1->palette();
    palette.setColor(QPalette::Base, toQColor(clInfoBk));
    re1->setPalette(palette);
    re1->setLineWrapMode(QTextEdit::WidgetWidth);
    text->addWidget(re1, 1);
    lbl2 = new QLabel(pnl3);
    lbl2->setTextFormat(Qt::PlainText);
    lbl2->setWordWrap(true);
    lbl2->hide();
    text->addWidget(lbl2);
    return pnl3;
}

// The yes and no buttons, in the middle.
QWidget* TLogGrabViewForm::buildButtonsPanel()
{
    pnl1 = new QWidget(this);
    auto* buttons = new QHBoxLayout(pnl1);
    buttons->addStretch();
    btn1 = new QPushButton(QStringLiteral(u"Да"), pnl1);
    btn1->setDefault(true);
    btn2 = new QPushButton(QStringLiteral(u"Нет"), pnl1);
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);
    buttons->addStretch();
    return pnl1;
}

void TLogGrabViewForm::reject()
{
    done(lgvResultNo);
}

bool TLogGrabViewForm::addLine(const TCString& text, std::uint32_t code)
{
    const bool failure = bxl::isFailure(code);
    TColor color = clBlack;
    if (failure) {
        color = clMaroon;
    } else if (std::strncmp(text.c_str(), "Сервер", std::strlen("Сервер")) == 0) {
        color = clNavy;
    }
    const QString line = toQString(text);
    QTextCursor cursor(re1->document());
    cursor.movePosition(QTextCursor::End);
    if (!plain_.isEmpty()) {
        cursor.insertBlock();
    }
    QTextCharFormat format;
    format.setForeground(toQColor(color));
    cursor.insertText(line, format);
    plain_ += line;
    plain_ += QLatin1Char('\n');
    return failure;
}

void TLogGrabViewForm::setup(const TCLogGrabber& grabber, std::uint32_t kindBits, const char* caption,
                             const char* question)
{
    bool anyFailure = false;
    for (int i = 0; i < grabber.count(); ++i) {
        anyFailure = addLine(grabber.text(i), static_cast<std::uint32_t>(grabber.code(i))) || anyFailure;
    }
    // A failure line shows the error picture whatever the kind asks for.
    if (anyFailure) {
        picture_ = 3;
    } else if ((kindBits & lgvQuestionPicture) != 0) {
        picture_ = 1;
    } else if ((kindBits & lgvErrorPicture) != 0) {
        picture_ = 3;
    } else {
        picture_ = 2;
    }
    img1->setVisible(picture_ == 1);
    img2->setVisible(picture_ == 2);
    img3->setVisible(picture_ == 3);
    if ((kindBits & lgvYesNo) == 0) {
        btn1->hide();
        btn2->setText(QStringLiteral("Ok"));
        btn2->setDefault(true);
    }
    if (caption != nullptr && *caption != '\0') {
        setWindowTitle(toQString(caption));
    }
    if (question != nullptr && *question != '\0') {
        lbl2->setText(toQString(question));
        lbl2->show();
    } else {
        lbl2->hide();
    }
    fitToText();
}

void TLogGrabViewForm::fitToText()
{
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1600, 1200);
    // Room for a window frame, which is not known before the window is shown.
    constexpr int kFrameRoom = 64;
    const int maxWidth = area.width() - kFrameRoom / 2;
    const int maxHeight = area.height() - kFrameRoom;
    // The text measured as the field lays it out: its own document, wrapped at a trial width.
    const std::unique_ptr<QTextDocument> measure(re1->document()->clone());
    const int margin = 2 * static_cast<int>(measure->documentMargin()) + 4;
    // A hidden window does not lay itself out as it grows: the text's width follows from the
    // window's, less what lies beside the text's panel (the pictures and the margin), taken once
    // from a layout made now. The text fills its panel's width.
    layout()->activate();
    layout()->setGeometry(rect());
    const int beside = this->width() - pnl3->width();
    const int fixedHeight = Panel1->height() + pnl1->sizeHint().height() + 4 +
                            (lbl2->isVisibleTo(this) ? lbl2->sizeHint().height() : 0);
    int width = this->width();
    int height = 0;
    for (;;) {
        const int fieldWidth = std::max(margin + 1, width - beside);
        measure->setTextWidth(fieldWidth);
        height = fixedHeight + static_cast<int>(std::ceil(measure->size().height())) + 4;
        // A word longer than the line: the window grows by what it lacks.
        const int wanted = static_cast<int>(std::ceil(measure->idealWidth())) + margin;
        if (wanted > fieldWidth) {
            width += wanted - fieldWidth + 2;
        }
        if (height < width / 3 || width >= maxWidth) {
            break;
        }
        // The text is still tall for its width: a wider window wraps it into fewer lines.
        width += 21;
    }
    // Within the screen: a longer record scrolls.
    resize(std::min(width, maxWidth),
           std::clamp(height, minimumHeight(), std::max(minimumHeight(), maxHeight)));
}

int logGrabViewDlg(const TCLogGrabber& grabber, std::uint32_t kindBits, const char* caption,
                   const char* question)
{
    TLogGrabViewForm form(activeOrMainForm());
    form.setup(grabber, kindBits, caption, question);
    return form.exec();
}
