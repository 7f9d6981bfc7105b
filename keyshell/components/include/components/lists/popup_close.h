// Closing a pop-up list from outside: while a Qt pop-up window is shown it receives every mouse
// press, so a press elsewhere must close it and then go on to where it was made.
#pragma once

#include <functional>

class QEvent;
class QWidget;

/// Handles a mouse event (in) that reached the pop-up (in) outside its own rectangle: a press or
/// double-click calls close and then, when passOn accepts the widget now under the pointer (it may
/// act on a refused one itself), sends the press to that widget's window; a release only calls
/// close. Answers true when the event was handled so (the caller consumes it), false for any other
/// event or a mouse event inside the pop-up.
bool closePopupOnOutsideMouse(QWidget* popup, QEvent* event, const std::function<void()>& close,
                              const std::function<bool(QWidget* target)>& passOn);
