// The form that owns the dialogs of the viewer and of its components: the active form, else the
// main form.
#pragma once

class QWidget;

/// The active window (a modal dialog first), else the application's main form: the first visible
/// top-level main window; null when there is none.
QWidget* activeOrMainForm();
