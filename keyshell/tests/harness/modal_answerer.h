// Answers the modal dialogs a test brings up, as a user would: each dialog that comes up on the
// screen gets the next step of the answerer (one step, or a run of them in turn); what each showed
// (caption, message text, icon) is kept.
//
// - A step types, clicks, saves a screenshot. A button that opens another modal dialog is pressed
//   through later(), so that the answerer sees that dialog too; once the one on top has gone, the
//   dialog under it comes up again and takes the next step.
// - A dialog its step left open (once what the step deferred has run) is closed (closeDialog() of
//   gui_test.h), and so is a dialog met by an empty step or beyond the last step. A step that failed
//   an assertion on its dialog therefore leaves no dialog behind.
// - Answerers alive at once share the dialogs: each goes to the one that still has a step for it,
//   the one made inside the most steps running first (one made in a step answers what the step
//   brings on), else the earliest-made; a dialog none has a step for is closed by the latest-made.
// - Watching ends once timeoutMs pass with no dialog to answer; a dialog that comes later is left
//   to other answerers, else to the modal watchdog, which fails the test.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <cstddef>
#include <functional>
#include <vector>

class QAbstractButton;

namespace kstest {

class ModalAnswerer : public QObject
{
public:
    using Step = std::function<void(QWidget* dialog)>;
    static constexpr int kTimeoutMs = 60000;

    /// Answers the next dialog with the step.
    explicit ModalAnswerer(Step step = {}, int timeoutMs = kTimeoutMs);
    /// Answers the next dialogs in turn, a step each.
    explicit ModalAnswerer(std::vector<Step> steps, int timeoutMs = kTimeoutMs);
    ~ModalAnswerer() override;

    /// How many dialogs came up to this answerer, and whether any did.
    int seen() const { return static_cast<int>(titles_.size()); }
    bool answered() const { return seen() > 0; }
    /// The captions of the dialogs seen, in order.
    const QStringList& titles() const { return titles_; }
    /// Their messages: a message box's text, or the text of the viewer's message form; else empty.
    const QStringList& texts() const { return texts_; }
    /// The caption, message and message box icon of the first dialog seen (empty when none came).
    QString title() const { return titles_.value(0); }
    QString text() const { return texts_.value(0); }
    QMessageBox::Icon icon() const { return icons_.empty() ? QMessageBox::NoIcon : icons_.front(); }

    /// For steps: presses a message box's button.
    static void press(QWidget* dialog, QMessageBox::StandardButton button);
    /// For steps: presses the button once control is back in the event loop.
    static void later(QAbstractButton* button);
    /// For steps: the child widget of that object name and type (null when none).
    template <typename T> static T* child(QWidget* dialog, const char* name)
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }

private:
    void poll();
    void take(QWidget* dialog);
    void closeLeftOpen(const QPointer<QWidget>& dialog);
    bool hasStepLeft() const { return watching_ && !busy_ && next_ < steps_.size(); }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
    int timeoutMs_;
    int remainingMs_;
    // How many steps were running when it was made.
    std::size_t depth_;
    bool watching_ = true;
    // While a step runs: its dialog is in hand, not a new one when it comes up again.
    bool busy_ = false;
    QPointer<QWidget> inHand_;
    QStringList titles_;
    QStringList texts_;
    std::vector<QMessageBox::Icon> icons_;
};

} // namespace kstest
