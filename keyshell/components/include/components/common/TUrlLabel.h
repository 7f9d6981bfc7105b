// A static text that opens a link (a prefix such as a mail scheme, then its caption) through the
// desktop when clicked, with optional hover tracking and visited colouring.
#pragma once

#include "components/common/TUrlAnimateStyle.h"
#include "components/common/component_types.h"

#include <baselib/TCString.h>

#include <QtWidgets/QLabel>

#include <functional>
#include <memory>

class QTimer;

/// A mouse button pressed or released over a control: the sender, the button, the modifiers and
/// the point in the control's coordinates.
using TMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

class TUrlLabel : public QLabel
{
    Q_OBJECT

public:
    /// Navy, underlined text (lightened just so far that it reads on a dark style's background).
    explicit TUrlLabel(QWidget* owner = nullptr);
    ~TUrlLabel() override;

    const TCString& GetPrefix() const { return prefix_; }
    void SetPrefix(const TCString& prefix) { prefix_ = prefix; }
    /// The link a click opens: the prefix and the caption.
    QString Link() const;

    bool Animate() const { return timer_ != nullptr; }
    /// On: the pointer is tracked every 100 ms (hover colours) and shows a hand; off: neither.
    void SetAnimate(bool on);
    TUrlAnimateStyle& Animation() { return *animation_; }
    bool Visited() const { return visited_; }
    /// Changing it applies the state's style and colour.
    void SetVisited(bool on);
    bool ContainMouse() const { return containMouse_; }
    /// Changing it applies the hover or the resting style and colour of the state.
    void SetContainMouse(bool inside);

    /// The text colour as set; it is drawn as it is where it reads on the label's background, else
    /// lightened or darkened only so far that it reads there.
    TColor FontColor() const;
    void SetFontColor(TColor color);
    TFontStyles FontStyle() const;
    void SetFontStyle(TFontStyles style);

    /// Stops the hover tracking.
    void delTimer();
    /// One hover check: whether the pointer lies over the label (edges included).
    void urlTimer();
    /// The click: OnClick when one is set, otherwise the link is opened and turns purple.
    void dblClick();

    /// Set by the form, each runs before (OnMouseDown, OnMouseUp) or instead of (OnClick) the
    /// label's own handling.
    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// Draws the font colour, made readable on the background the label has now.
    void showInk();
    void urlMouseDown(QMouseEvent* event);
    void urlMouseUp(QMouseEvent* event);

    TCString prefix_;
    TColor fontColor_ = clWindowText;
    std::unique_ptr<TUrlAnimateStyle> animation_;
    QTimer* timer_ = nullptr;
    bool visited_ = false;
    bool containMouse_ = false;
    bool pressed_ = false;
};
