// A scope that shows a cursor (the hourglass by default) until it ends.
#pragma once

#include <QtCore/Qt>

class TCursorSetter
{
public:
    /// Shows the cursor over the whole application and lets the screen show it.
    explicit TCursorSetter(Qt::CursorShape shape = Qt::WaitCursor);
    /// Puts the cursor shown before back.
    ~TCursorSetter();
    TCursorSetter(const TCursorSetter&) = delete;
    TCursorSetter& operator=(const TCursorSetter&) = delete;
};
