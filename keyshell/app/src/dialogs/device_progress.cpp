// The device progress callbacks.
#include "app/dialogs/device_progress.h"

#include "app/dialogs/TCProgressForm.h"

#include <components/common/sys_text.h>

#include <QtCore/QPointer>

namespace {

// The window is made by the first show and deleted by close; if something else destroys it first,
// the QPointer reads null and the next show makes a new one.
QPointer<TCProgressForm> g_window;

} // namespace

void devProgressShow(const char* text, void* /*user*/)
{
    if (g_window.isNull()) {
        g_window = new TCProgressForm(nullptr);
    }
    g_window->showProgressText(QStringLiteral("\n") + toQString(text));
}

void devProgressClose(void* /*user*/)
{
    delete g_window.data();
    g_window.clear();
}

TCProgressForm* devProgressWindow()
{
    return g_window.data();
}
