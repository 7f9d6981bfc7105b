// The progress window of device operations and transfers.
#include "app/dialogs/TCProgressForm.h"

#include <components/common/active_form.h>
#include <components/common/sys_text.h>

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMovie>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <utility>

namespace {

// Pixel layout shared by the constructor and fitWindow. The panel width is fixed and only the
// height varies; the label gets 360 - 56 - 12 = 292 pixels, the width at which its text wraps.
constexpr int kPanelWidth = 360;
constexpr int kPictureSize = 32;
constexpr int kLabelLeft = 56;
constexpr int kLabelTop = 12;
constexpr int kBarHeight = 16;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 26;

} // namespace

// The resources of a static library are registered by a call from the library itself.
static void initDialogResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this function stays outside the
    // unnamed one above. It has to run before the movie opens its ":/" path.
    Q_INIT_RESOURCE(dialogs);
}

// Panel1 is the parent of the other widgets, so the class must declare it before them: members are
// initialised in declaration order, whatever the order of this list.
TCProgressForm::TCProgressForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), Panel1(new QFrame(this)),
      CAnimText(new QLabel(Panel1)), JvGIFAnimator1(new QLabel(Panel1)),
      ProgressBar1(new QProgressBar(Panel1)), btnCancel(new QPushButton(toQString("Отменить"), Panel1)),
      movie_(nullptr)
{
    initDialogResources();
    setObjectName(QStringLiteral("TCProgressForm"));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    CAnimText->setObjectName(QStringLiteral("CAnimText"));
    JvGIFAnimator1->setObjectName(QStringLiteral("JvGIFAnimator1"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    // The handler is looked up at click time, so setCancelHandler can replace it without
    // reconnecting.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (cancel_) {
            cancel_();
        }
    });
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    // Plain text keeps characters such as "<" in a message from being read as markup.
    CAnimText->setTextFormat(Qt::PlainText);
    CAnimText->setWordWrap(true);
    CAnimText->setAlignment(Qt::AlignCenter);
    movie_ = new QMovie(QStringLiteral(":/keyshell/dialogs/progress.gif"), QByteArray(), this);
    JvGIFAnimator1->setMovie(movie_);
    JvGIFAnimator1->setGeometry(12, kLabelTop, kPictureSize, kPictureSize);
    CAnimText->setGeometry(kLabelLeft, kLabelTop, kPanelWidth - kLabelLeft - 12, kPictureSize);
    ProgressBar1->hide();
    ProgressBar1->setTextVisible(false);
    fitWindow();
}

TCProgressForm::~TCProgressForm() = default;

// Stacks the visible rows and sizes the window to them. With a 32-pixel label the height is 24 +
// 32 = 56; a bar goes at 56 and makes it 84, then a button goes at 84 and makes it 122. Must be
// called again whenever a row is shown, hidden or resized.
void TCProgressForm::fitWindow()
{
    int h = 2 * CAnimText->y() + std::max(CAnimText->height(), kPictureSize);
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
    // form is not yet shown.
    if (!ProgressBar1->isHidden()) {
        ProgressBar1->setGeometry(12, h, kPanelWidth - 24, kBarHeight);
        h += kBarHeight + kLabelTop;
    }
    if (!btnCancel->isHidden()) {
        btnCancel->setGeometry((kPanelWidth - kButtonWidth) / 2, h, kButtonWidth, kButtonHeight);
        h += kButtonHeight + kLabelTop;
    }
    Panel1->setGeometry(0, 0, kPanelWidth, h);
    setFixedSize(kPanelWidth, h);
    // Centred on the main form (or the screen).
    const QWidget* main = activeOrMainForm();
    QRect area;
    // The active form may be this window, which must not be centred on itself; the screen is used
    // then.
    if (main != nullptr && main != this) {
        area = main->frameGeometry();
    } else if (const QScreen* s = QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    if (area.isValid()) {
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TCProgressForm::fitTextHeight(const QString& text)
{
    // The huge height leaves wrapping limited by the label's width alone, so the measured height
    // covers every line.
    const QRect r = CAnimText->fontMetrics().boundingRect(QRect(0, 0, CAnimText->width(), 1 << 20),
                                                          Qt::TextWordWrap | Qt::AlignCenter, text);
    CAnimText->resize(CAnimText->width(), r.height() + 2);
    fitWindow();
}

void TCProgressForm::setLabelText(const QString& text)
{
    // The window has no border, but the window system lists it by its caption: the task it
    // shows, which is the text's first line.
    QString caption = text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    // "Reading...\nfile 2" gives the caption "Reading".
    while (caption.endsWith(QLatin1Char('.'))) {
        caption.chop(1);
    }
    setWindowTitle(caption);
    fitTextHeight(text);
    CAnimText->setText(text);
    CAnimTextChange();
    // Paints at once, since a busy caller may not return to the event loop soon.
    repaint();
}

bool TCProgressForm::setProgress(const QString& text, int position, unsigned flags, int maximum)
{
    if (flags == 0) {
        hide();
        return true;
    }
    if (isHidden()) {
        show();
    }
    // Saving comes before the text change, so one call can keep the old text and show a new one.
    // Saved texts come back oldest first: after saving A, then B, the first restore gives A.
    if ((flags & kProgressSaveText) != 0) {
        saved_.append(CAnimText->text());
    }
    if ((flags & kProgressText) != 0) {
        setLabelText(text);
    } else if ((flags & kProgressRestoreText) != 0 && !saved_.isEmpty()) {
        setLabelText(saved_.takeFirst());
    }
    if ((flags & kProgressHideBar) != 0) {
        ProgressBar1->hide();
        fitWindow();
    } else if ((flags & (kProgressMaximum | kProgressPosition)) != 0) {
        if (ProgressBar1->isHidden()) {
            ProgressBar1->show();
            fitWindow();
        }
        // The maximum goes first because QProgressBar ignores a value outside its range: with a
        // maximum of 100, position 150 of 200 would be lost.
        if ((flags & kProgressMaximum) != 0) {
            ProgressBar1->setMaximum(maximum);
        }
        if ((flags & kProgressPosition) != 0) {
            ProgressBar1->setValue(position);
        }
        // Pending clicks are delivered here, so the cancel handler can run before this call
        // returns.
        QApplication::processEvents();
    }
    return true;
}

void TCProgressForm::showProgressText(const QString& text)
{
    if (isHidden()) {
        movie_->start();
        show();
    }
    setLabelText(text);
}

void TCProgressForm::setCancelHandler(std::function<void()> handler)
{
    cancel_ = std::move(handler);
    // An empty handler hides the button and also turns off Escape.
    btnCancel->setVisible(static_cast<bool>(cancel_));
    fitWindow();
}

void TCProgressForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && cancel_) {
        // Escape goes through the button, so both ways of cancelling share one path.
        btnCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TCProgressForm::CAnimTextChange()
{
    CAnimText->update();
}

void TCProgressForm::FormActivate()
{
    movie_->start();
    if (isHidden()) {
        show();
    }
}

void TCProgressForm::FormDeactivate()
{
    if (hideOnDeactivate_) {
        activity_ = 0;
        hide();
    } else if (activity_ > 0) {
        QApplication::processEvents();
        raise();
    }
}

void TCProgressForm::FormShow()
{
    movie_->start();
}

void TCProgressForm::FormHide()
{
    movie_->stop();
}

void TCProgressForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            // Hiding the window also deactivates it; the visibility test below keeps that from
            // counting as a loss of focus.
            FormActivate();
        } else if (isVisible()) {
            FormDeactivate();
        }
    }
}

void TCProgressForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tying the animation to the show and hide events covers every way the window appears or goes,
    // including setProgress, which never starts the movie itself.
    FormShow();
}

void TCProgressForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FormHide();
}
