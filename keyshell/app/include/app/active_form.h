// The form that owns the viewer's dialogs: the active form, else the main form.
#pragma once

class QWidget;

/// The active window (a modal dialog first), else the application's main form: the first visible
/// top-level main window; null when there is none.
QWidget* activeOrMainForm();
