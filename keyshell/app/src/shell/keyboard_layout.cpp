// The keyboard-layout provider of the viewer.
#include "app/shell/keyboard_layout.h"

#include <baselib/process_helpers.h>

#include <QtCore/QLocale>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>

namespace {

int toolkitLayout(bool* capsLock)
{
    *capsLock = false;
    // The toolkit's input state belongs to the GUI thread; other threads get the unknown layout.
    if (QGuiApplication::instance() == nullptr ||
        QThread::currentThread() != QGuiApplication::instance()->thread()) {
        return 0;
    }
    return keyboardLayoutOfLanguage(QGuiApplication::inputMethod()->locale().language());
}

} // namespace

int keyboardLayoutOfLanguage(int qtLanguage)
{
    switch (qtLanguage) {
    case QLocale::English:
        return 409;
    case QLocale::Russian:
        return 419;
    case QLocale::Ukrainian:
        return 422;
    default:
        return 0;
    }
}

void installKeyboardLayoutProvider()
{
    setKBLayoutProvider(toolkitLayout);
}
