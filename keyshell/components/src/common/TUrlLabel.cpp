// The link label.
#include "components/common/TUrlLabel.h"

#include "components/common/colors.h"
#include "components/common/sys_text.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QDesktopServices>
#include <QtGui/QMouseEvent>

namespace {

// Shows a link as plain underlined text and opens it on a left click, unless OnClick is set and
// takes the click instead. While animation is on, a timer compares the cursor's position with the
// label, and SetContainMouse changes the look when the mouse enters or leaves. Fonts and colours
// for each state come from TUrlAnimateStyle, which reads the visited state back from the label.
// Colours go through SetFontColor, which keeps the colour asked for and paints with one that reads
// on the background.
constexpr int kHoverIntervalMs = 100;

} // namespace

TUrlLabel::TUrlLabel(QWidget* owner) : QLabel(owner)
{
    setTextFormat(Qt::PlainText);
    SetFontColor(clNavy);
    // Colour and underline must be set before animation_ is made, because its constructor copies
    // them as the normal look.
    SetFontStyle(FontStyle() | fsUnderline);
    animation_ = std::make_unique<TUrlAnimateStyle>(this);
}

TUrlLabel::~TUrlLabel()
{
    delTimer();
}

QString TUrlLabel::Link() const
{
    return toQString(prefix_) + text();
}

void TUrlLabel::SetAnimate(bool on)
{
    if (on == Animate()) {
        return;
    }
    if (on) {
        timer_ = new QTimer(this);
        timer_->setInterval(kHoverIntervalMs);
        connect(timer_, &QTimer::timeout, this, &TUrlLabel::urlTimer);
        timer_->start();
        setCursor(Qt::PointingHandCursor);
    } else {
        delTimer();
        unsetCursor();
    }
}

void TUrlLabel::delTimer()
{
    delete timer_;
    // With the pointer cleared, a second call, such as the destructor's after SetAnimate(false),
    // deletes nothing.
    timer_ = nullptr;
}

void TUrlLabel::SetVisited(bool on)
{
    if (on == visited_) {
        return;
    }
    // Stored before the getters are called: they choose the look by the label's visited state.
    visited_ = on;
    SetFontStyle(animation_->GetFontStyle());
    SetFontColor(animation_->GetColor());
}

void TUrlLabel::SetContainMouse(bool inside)
{
    // The timer calls this at each tick, but the look changes only on a crossing. A press or
    // release look therefore stays until the mouse next enters or leaves.
    if (inside == containMouse_) {
        return;
    }
    containMouse_ = inside;
    if (inside) {
        SetFontStyle(animation_->GetMoveStyle());
        SetFontColor(animation_->GetMoveColor());
    } else {
        SetFontStyle(animation_->GetFontStyle());
        SetFontColor(animation_->GetColor());
    }
}

TColor TUrlLabel::FontColor() const
{
    return fontColor_;
}

void TUrlLabel::SetFontColor(TColor color)
{
    // The colour asked for is kept apart from the ink, so a later change of background starts from
    // it and not from an already adjusted one.
    fontColor_ = color;
    showInk();
}

void TUrlLabel::showInk()
{
    // The label lies on its parent's background: a style may make that dark, and navy on it does
    // not read.
    const QColor ink = readableInk(toQColor(fontColor_), palette().color(backgroundRole()));
    // Setting the palette brings a PaletteChange event and so this method again; the comparison
    // ends that round.
    if (palette().color(QPalette::WindowText) != ink) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ink);
        setPalette(p);
    }
}

void TUrlLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Each change of the background (a new style, a new parent) weighs the ink anew; the ink set
    // here changes the palette once more, and then nothing.
    if (event->type() == QEvent::PaletteChange) {
        showInk();
    }
}

TFontStyles TUrlLabel::FontStyle() const
{
    const QFont f = font();
    return (f.bold() ? fsBold : 0u) | (f.italic() ? fsItalic : 0u) | (f.underline() ? fsUnderline : 0u) |
           (f.strikeOut() ? fsStrikeOut : 0u);
}

void TUrlLabel::SetFontStyle(TFontStyles style)
{
    // Starts from the present font so that family and size survive; only the four style bits are
    // rewritten.
    QFont f = font();
    f.setBold((style & fsBold) != 0);
    f.setItalic((style & fsItalic) != 0);
    f.setUnderline((style & fsUnderline) != 0);
    f.setStrikeOut((style & fsStrikeOut) != 0);
    setFont(f);
}

void TUrlLabel::urlTimer()
{
    // The position is polled from the cursor, so leaving is noticed without any mouse event
    // reaching the label.
    const QPoint p = mapFromGlobal(QCursor::pos());
    SetContainMouse(p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height());
}

void TUrlLabel::dblClick()
{
    if (OnClick) {
        OnClick(this);
        return;
    }
    // Opening the link is the label's job; what the desktop makes of it is not examined.
    QDesktopServices::openUrl(QUrl::fromUserInput(Link()));
    // Only the colour changes here; the visited state is set on release, and only while animation
    // is on.
    SetFontColor(clPurple);
}

void TUrlLabel::urlMouseDown(QMouseEvent* event)
{
    if (OnMouseDown) {
        const QPoint p = event->position().toPoint();
        OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
    }
    if (Animate() && event->button() == Qt::LeftButton) {
        SetFontStyle(animation_->GetFontStyle());
        SetFontColor(animation_->ClickColor());
    }
}

void TUrlLabel::urlMouseUp(QMouseEvent* event)
{
    if (OnMouseUp) {
        const QPoint p = event->position().toPoint();
        OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
    }
    if (Animate() && event->button() == Qt::LeftButton) {
        SetVisited(true);
        // SetVisited returns early for a link already visited, so the look is set again here to
        // replace the click colour from the press.
        SetFontStyle(animation_->GetFontStyle());
        SetFontColor(animation_->GetColor());
    }
}

void TUrlLabel::mousePressEvent(QMouseEvent* event)
{
    urlMouseDown(event);
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event)
{
    urlMouseUp(event);
    // A click: the left button pressed and released over the label.
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The press is forgotten and the event accepted before dblClick, which may run the owner's
    // handler; nothing is touched after it.
    pressed_ = false;
    event->accept();
    if (click) {
        dblClick();
    }
}
