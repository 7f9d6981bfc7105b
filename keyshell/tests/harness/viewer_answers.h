// Steps of a modal answerer for the viewer's own dialogs, and the viewer's windows found on the
// screen, shared by the tests of its frames.
#pragma once

#include "harness/modal_answerer.h"

#include <QtCore/QString>

#include <string>

class TCProgressForm;

namespace kstest {

/// The viewer's progress window when it is on the screen, else null.
TCProgressForm* shownProgressWindow();

/// Clicks the dialog's visible button with the caption; a test failure when there is none.
void pressButton(QWidget* dialog, const QString& caption);

/// A step that presses the button with the caption.
ModalAnswerer::Step press(const QString& caption);

/// Types path (a full path, or a name in the dialog's folder) into a file dialog's name field as a
/// user who has clicked into it does: the file the dialog proposed is let go, so the typed one is
/// chosen whether or not the field has the keyboard yet. A test failure when the dialog is none.
void typeFileName(QWidget* dialog, const QString& path);

/// A step that types the path into the file dialog and presses its OK.
ModalAnswerer::Step chooseFile(const std::string& path);

/// Answers the container dialog: the path typed, the password (replacing any pre-filled one), with
/// nctx the native format, then "Выполнить".
ModalAnswerer::Step answerContainerDialog(const QString& path, const QString& password, bool nctx = false);

inline ModalAnswerer::Step answerContainerDialog(const std::string& path, const char* password)
{
    return answerContainerDialog(QString::fromStdString(path), QString::fromLatin1(password));
}

} // namespace kstest
