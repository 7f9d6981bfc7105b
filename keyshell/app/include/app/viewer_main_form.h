// The viewer's main form as the owner of last resort of its dialogs: a dialog is owned by the
// active window, else by the main form.
#pragma once

class QWidget;

/// The main form set by the program's entry; null before (and after it is gone).
QWidget* viewerMainForm();
/// Sets (or, with null, forgets) the main form.
void setViewerMainForm(QWidget* form);
/// The active window when there is one, else the main form (may be null).
QWidget* activeOrMainForm();
