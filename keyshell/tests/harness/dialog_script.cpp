// A scripted answerer of successive modal dialogs.
#include "harness/dialog_script.h"

#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace kstest {

DialogScript::DialogScript(std::vector<Step> steps) : steps_(std::move(steps))
{
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

DialogScript::~DialogScript()
{
    timer_.stop();
}

void DialogScript::poll()
{
    QWidget* dialog = QApplication::activeModalWidget();
    const bool shown = dialog != nullptr && dialog->isVisible() && dialog->windowHandle() != nullptr &&
                       dialog->windowHandle()->isExposed();
    if (!shown) {
        current_.clear();
        return;
    }
    if (current_ == dialog) {
        return;
    }
    current_ = dialog;
    titles_.append(dialog->windowTitle());
    const auto* text = dialog->findChild<QLabel*>(QStringLiteral("txt1"));
    texts_.append(text != nullptr ? text->text() : QString());
    if (next_ < steps_.size() && steps_[next_]) {
        const Step step = steps_[next_++];
        const QPointer<QWidget> guard(dialog);
        step(dialog);
        // A step that gave up on its dialog (a failed assertion: another dialog came than the one
        // it was written for) left it open; nothing else would close it.
        if (guard != nullptr && guard->isVisible() && ::testing::Test::HasFatalFailure()) {
            dismiss(guard);
        }
        return;
    }
    ++next_;
    dismiss(dialog);
}

void DialogScript::dismiss(QWidget* dialog)
{
    if (auto* d = qobject_cast<QDialog*>(dialog)) {
        QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
    }
}

void DialogScript::later(QAbstractButton* button)
{
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

} // namespace kstest
