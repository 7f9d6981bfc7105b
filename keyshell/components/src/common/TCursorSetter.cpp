// The cursor scope.
#include "components/common/TCursorSetter.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

TCursorSetter::TCursorSetter(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(QCursor(shape));
    // Input waiting in the queue must not run in the middle of the work; painting may.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TCursorSetter::~TCursorSetter()
{
    QGuiApplication::restoreOverrideCursor();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
