// Where a window goes on the screen, its frame included: the frame the window system draws
// around a form's client area, and a client rectangle moved so that the whole window is on a
// screen.
#pragma once

#include <QtCore/QMargins>
#include <QtCore/QRect>

class QWidget;

/// The window frame around the form's client area: the form's own once the window system has
/// reported it, else that of another window shown (a window system frames its windows alike, and
/// reports a new window's frame only some time after the window is shown), else none.
QMargins windowFrameOf(const QWidget* form);

/// The client rectangle moved so that the window, frame included, lies on the free area of the
/// screen that holds most of it (the primary one when none does); a window larger than the screen
/// keeps its top-left corner on it.
QRect placedOnScreen(const QWidget* form, QRect client);
