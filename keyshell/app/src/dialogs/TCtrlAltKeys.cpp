// Ctrl+Alt digit keys of a form.
#include "app/dialogs/TCtrlAltKeys.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QWidget>

// Lets a form react to Ctrl+Alt with a digit whichever of its widgets has the focus, by filtering
// the events of the form and of each child widget found at construction. Children added later are
// not covered, so the object has to be made after them.
TCtrlAltKeys::TCtrlAltKeys(QWidget* form, std::function<bool(int digit)> handler)
    : QObject(form), handler_(std::move(handler))
{
    form->installEventFilter(this);
    for (QWidget* w : form->findChildren<QWidget*>()) {
        w->installEventFilter(this);
    }
}

bool TCtrlAltKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // The mask leaves out other modifiers such as the keypad flag. Key_7 less Key_0 hands the
        // handler 7, and a false answer lets the press travel on.
        if (mods == (Qt::ControlModifier | Qt::AltModifier) && key->key() >= Qt::Key_0 &&
            key->key() <= Qt::Key_9) {
            if (event->type() == QEvent::ShortcutOverride) {
                // Keeps the key away from shortcuts so that it arrives as a key press.
                event->accept();
                return true;
            }
            if (handler_(key->key() - Qt::Key_0)) {
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
