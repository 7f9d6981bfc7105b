// A transfer on a thread of its own under the progress window, the GUI thread waiting in an event
// loop of its own that holds back user input to every other window.
#include "app/ra/transfer_progress.h"

#include "app/dialogs/TCProgressForm.h"

#include <components/common/sys_text.h>

#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <thread>

namespace {

// Holds back what a user does to other windows while the transfer runs: the caller is inside a
// command and the objects it works on must stay as they are until it goes on. Painting, timers
// and the progress window itself go on.
class InputHold : public QObject
{
public:
    explicit InputHold(const QWidget* window) : window_(window) {}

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
            // Only the window system's: the program may still close its own windows.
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

    const QWidget* window_;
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
    TCProgressForm window(nullptr);
    // The window stays up for the whole transfer, also when another window is activated.
    window.setHideOnDeactivate(false);
    window.setCancelHandler(cancel);
    window.showProgressText(toQString(text));

    InputHold hold(&window);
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
}
