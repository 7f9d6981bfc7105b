// The dialog that edits a multi-line text: a memo over the whole form (both scroll bars, no word
// wrap) and, at the bottom, "ОК" and "Отменить".
#pragma once

#include <baselib/TCString.h>

#include <QtWidgets/QDialog>

class QPlainTextEdit;
class QPushButton;

class TCMultilineEditForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCMultilineEditForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo() const { return memo_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    /// The text into the memo: CR LF, LF and CR all break lines.
    void SetText(const TCString& text);
    /// The memo's lines, each followed by CR LF (an empty memo gives an empty text).
    TCString Text() const;

private:
    QPlainTextEdit* memo_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

/// Edits the text in the dialog, run modally over the active window. On "ОК" the text becomes the
/// memo's lines, each followed by CR LF, and the answer is true; cancelled, the text stays.
bool editMLText(TCString* text);
