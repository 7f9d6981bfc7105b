// A transfer on a thread of its own under the progress window, the GUI thread waiting in an event
// loop of its own that holds back user input to every other window.
#include "app/ra/transfer_progress.h"

#include "app/dialogs/TCProgressForm.h"

#include <components/common/sys_text.h>

#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QWidget>

#include <thread>
#include <utility>

namespace {

// Transfers under way on the GUI thread (one runs inside another's event loop when a command of
// a window the transfer does not hold back starts one).
int g_transfersRunning = 0;

// A main window the user closed while a transfer ran. The transfer was cancelled for it; the
// command that ran the transfer gives up (no further transfer gets under way, a dialog it opens
// to report or ask is answered as a user who gives up would answer it), and then the window
// closes, as it would have at once had nothing run.
class PendingClose : public QObject
{
public:
    /// The pending close, made for window when there is none.
    static PendingClose* request(QWidget* window)
    {
        if (current_.isNull()) {
            current_ = new PendingClose(window);
        }
        return current_.data();
    }
    static PendingClose* current() { return current_.data(); }

    /// Goes on from the event loop until the window has closed.
    void closeWhenIdle()
    {
        if (!timer_.isActive()) {
            timer_.start();
        }
    }

private:
    explicit PendingClose(QWidget* window) : QObject(qApp), window_(window)
    {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &PendingClose::step);
    }

    void step()
    {
        if (g_transfersRunning > 0) {
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        // A bound, should a dialog keep coming back.
        if (!window_.isNull() && modal != nullptr && ++dialogsClosed_ < kMaxDialogs) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
            return;
        }
        timer_.stop();
        current_.clear();
        deleteLater();
        if (!window_.isNull()) {
            window_->close();
        }
    }

    static constexpr int kMaxDialogs = 100;
    static inline QPointer<PendingClose> current_;
    QPointer<QWidget> window_;
    QTimer timer_;
    int dialogsClosed_ = 0;
};

// Holds back what a user does to other windows while the transfer runs: the caller is inside a
// command and the objects it works on must stay as they are until it goes on. Painting, timers
// and the progress window itself go on.
class InputHold : public QObject
{
public:
    InputHold(const QWidget* window, std::function<void()> cancel)
        : window_(window), cancel_(std::move(cancel))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return heldBack(watched, event);
        case QEvent::Shortcut:
            // The progress window has none; the others' go to actions as often as to widgets.
            event->ignore();
            return true;
        case QEvent::Close:
            // Only the window system's: the program may still close its own windows. The user
            // closing the main window wants the program to end: the transfer is cancelled, as
            // by its Cancel, and the window closes once the command has given up.
            if (event->spontaneous() && isMainWindow(watched)) {
                PendingClose::request(static_cast<QWidget*>(watched));
                cancel_();
                event->ignore();
                return true;
            }
            return event->spontaneous() && heldBack(watched, event);
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool heldBack(QObject* watched, QEvent* event) const
    {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget == nullptr || widget->window() == window_) {
            return false;
        }
        event->ignore();
        return true;
    }

    static bool isMainWindow(const QObject* watched)
    {
        const auto* window = qobject_cast<const QMainWindow*>(watched);
        return window != nullptr && window->isWindow();
    }

    const QWidget* window_;
    std::function<void()> cancel_;
};

} // namespace

void runTransferWithProgress(const char* text, const std::function<void()>& transfer,
                             const std::function<void()>& cancel)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QApplication*>(app) == nullptr || QThread::currentThread() != app->thread()) {
        transfer();
        return;
    }
    // The main window is closing: the command that asks for this transfer is giving up.
    if (PendingClose::current() != nullptr) {
        cancel();
        transfer();
        return;
    }
    TCProgressForm window(nullptr);
    // The window stays up for the whole transfer, also when another window is activated.
    window.setHideOnDeactivate(false);
    window.setCancelHandler(cancel);
    window.showProgressText(toQString(text));

    ++g_transfersRunning;
    InputHold hold(&window, cancel);
    app->installEventFilter(&hold);
    QEventLoop loop;
    bool done = false;
    std::thread worker([&] {
        transfer();
        // Queued to the GUI thread: the loop ends there, whether it runs already or not yet.
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                done = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    if (!done) {
        loop.exec();
    }
    if (!done) {
        // The loop ended from outside (the application quits): the transfer is not waited out.
        cancel();
    }
    worker.join();
    app->removeEventFilter(&hold);
    --g_transfersRunning;
    if (PendingClose* closing = PendingClose::current()) {
        closing->closeWhenIdle();
    }
}
