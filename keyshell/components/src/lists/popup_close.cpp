// Closing a pop-up list from outside and handing the press on.
#include "components/lists/popup_close.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

void closeAndReplay(QMouseEvent* event, const std::function<void()>& close,
                    const std::function<bool(QWidget* target)>& passOn)
{
    const QPoint global = event->globalPosition().toPoint();
    // Closed first, so the widget under the pointer is the one the press was meant for.
    close();
    QWidget* target = QApplication::widgetAt(global);
    if (target == nullptr || !passOn(target)) {
        return;
    }
    QWindow* window = target->window()->windowHandle();
    if (window == nullptr) {
        return;
    }
    const QPointF local = window->mapFromGlobal(QPointF(global));
    QMouseEvent press(event->type(), local, local, QPointF(global), event->button(), event->buttons(),
                      event->modifiers());
    QCoreApplication::sendEvent(window, &press);
}

} // namespace

bool closePopupOnOutsideMouse(QWidget* popup, QEvent* event, const std::function<void()>& close,
                              const std::function<bool(QWidget* target)>& passOn)
{
    // Presses and releases that reach the pop-up itself (not its viewport) lie outside its items.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!popup->rect().contains(mouse->position().toPoint())) {
            closeAndReplay(mouse, close, passOn);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (!popup->rect().contains(mouse->position().toPoint())) {
            close();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}
