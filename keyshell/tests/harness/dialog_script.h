// Answers a run of modal dialogs in turn: each dialog that comes up gets the next step of the
// script; what each showed (caption, message text) is kept. A step that presses a button which
// opens another modal dialog presses it through later(), so that the script sees that one too.
// Dialogs beyond the script (or met by an empty step) are rejected, and so is a dialog whose step
// failed an assertion on it. A dialog a step leaves unanswered is closed by the modal watchdog
// (gui_test.h), failing the test.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

class QAbstractButton;

#include <functional>
#include <vector>

namespace kstest {

class DialogScript : public QObject
{
public:
    using Step = std::function<void(QWidget* dialog)>;
    explicit DialogScript(std::vector<Step> steps);
    ~DialogScript() override;

    /// The captions of the dialogs seen, in order.
    const QStringList& titles() const { return titles_; }
    /// Their texts: the "txt1" label of a message box, else the empty text.
    const QStringList& texts() const { return texts_; }
    /// How many dialogs came up.
    int seen() const { return static_cast<int>(titles_.size()); }

    /// For steps: the child widget of that object name and type (null when none).
    /// Presses the button once control is back in the event loop.
    static void later(QAbstractButton* button);

    template <typename T> static T* child(QWidget* dialog, const char* name)
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }

private:
    void poll();
    static void dismiss(QWidget* dialog);

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
    QPointer<QWidget> current_;
    QStringList titles_;
    QStringList texts_;
};

} // namespace kstest
