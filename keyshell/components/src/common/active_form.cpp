// The owner of the dialogs.
#include "components/common/active_form.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

// Picks a parent for a dialog: the modal window if one is open, then the active window, then a
// visible main window, or null if none exists.
QWidget* activeOrMainForm()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) != nullptr && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}
