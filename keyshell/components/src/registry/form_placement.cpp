// Where a window goes on the screen, its frame included.
#include "components/registry/form_placement.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

// Moves a window's client rectangle so that the window with its frame lies within one screen's
// available area, without resizing it. The frame comes from the window itself or, while that has
// none, from a visible top-level window, else it counts as zero.
QMargins windowFrameOf(const QWidget* form)
{
    if (const QWindow* window = form->windowHandle(); window != nullptr && !window->frameMargins().isNull()) {
        return window->frameMargins();
    }
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !window->frameMargins().isNull()) {
            return window->frameMargins();
        }
    }
    return {};
}

QRect placedOnScreen(const QWidget* form, QRect client)
{
    const QMargins frame = windowFrameOf(form);
    QRect outer = client.marginsAdded(frame);
    const QScreen* best = QGuiApplication::primaryScreen();
    // Below any real area, so the first screen wins even with no overlap; on a tie the earlier
    // screen stays.
    int bestArea = -1;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(outer);
        const int area = common.isEmpty() ? 0 : common.width() * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best == nullptr) {
        return client;
    }
    const QRect area = best->availableGeometry();
    if (outer.right() > area.right()) {
        outer.moveRight(area.right());
    }
    if (outer.bottom() > area.bottom()) {
        outer.moveBottom(area.bottom());
    }
    // Left and top come last, so they win when the window is too large: at x 100, width 2000, area
    // 0 to 1919, left becomes -80, then 0.
    if (outer.left() < area.left()) {
        outer.moveLeft(area.left());
    }
    if (outer.top() < area.top()) {
        outer.moveTop(area.top());
    }
    return outer.marginsRemoved(frame);
}
