// The answerer of the tests' modal dialogs.
#include "harness/modal_answerer.h"

#include "harness/gui_test.h"

#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace kstest {
namespace {

constexpr int kPollMs = 20;

// The answerers alive, in the order they were made.
std::vector<ModalAnswerer*>& answerers()
{
    static std::vector<ModalAnswerer*> all;
    return all;
}

// The modal dialog last seen on top: a dialog is new to the answerers when it comes up on top,
// again too once a dialog over it has gone.
QPointer<QWidget>& lastOnTop()
{
    static QPointer<QWidget> dialog;
    return dialog;
}

QWidget* modalOnScreen()
{
    QWidget* dialog = QApplication::activeModalWidget();
    const bool shown = dialog != nullptr && dialog->isVisible() && dialog->windowHandle() != nullptr &&
                       dialog->windowHandle()->isExposed();
    return shown ? dialog : nullptr;
}

} // namespace

ModalAnswerer::ModalAnswerer(Step step, int timeoutMs)
    : ModalAnswerer(std::vector<Step>{std::move(step)}, timeoutMs)
{
}

ModalAnswerer::ModalAnswerer(std::vector<Step> steps, int timeoutMs)
    : steps_(std::move(steps)), timeoutMs_(timeoutMs), remainingMs_(timeoutMs),
      depth_(static_cast<std::size_t>(std::count_if(answerers().begin(), answerers().end(),
                                                    [](const ModalAnswerer* a) { return a->busy_; })))
{
    answerers().push_back(this);
    // Any dialog on top from now on is new to the answerers (one in the hands of a step stays its).
    lastOnTop().clear();
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

ModalAnswerer::~ModalAnswerer()
{
    timer_.stop();
    std::erase(answerers(), this);
}

void ModalAnswerer::press(QWidget* dialog, QMessageBox::StandardButton button)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (box != nullptr && box->button(button) != nullptr) {
        box->button(button)->click();
    }
}

void ModalAnswerer::later(QAbstractButton* button)
{
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

void ModalAnswerer::poll()
{
    QWidget* dialog = modalOnScreen();
    if (dialog == nullptr) {
        lastOnTop().clear();
        remainingMs_ -= kPollMs;
        if (remainingMs_ <= 0 && !busy_) {
            watching_ = false;
            timer_.stop();
        }
        return;
    }
    if (dialog == lastOnTop()) {
        return;
    }
    lastOnTop() = dialog;
    const auto& all = answerers();
    if (std::any_of(all.begin(), all.end(),
                    [dialog](const ModalAnswerer* a) { return a->inHand_ == dialog; })) {
        return;
    }
    ModalAnswerer* owner = nullptr;
    for (ModalAnswerer* a : all) {
        if (a->hasStepLeft() && (owner == nullptr || a->depth_ > owner->depth_)) {
            owner = a;
        }
    }
    if (owner != nullptr) {
        owner->take(dialog);
        return;
    }
    // Beyond every answerer's steps: the latest-made answerer free to do so closes it.
    const auto closer = std::find_if(all.rbegin(), all.rend(),
                                     [](const ModalAnswerer* a) { return a->watching_ && !a->busy_; });
    if (closer != all.rend()) {
        (*closer)->take(dialog);
    }
}

void ModalAnswerer::take(QWidget* dialog)
{
    remainingMs_ = timeoutMs_;
    titles_.append(dialog->windowTitle());
    auto* box = qobject_cast<QMessageBox*>(dialog);
    const auto* label = dialog->findChild<QLabel*>(QStringLiteral("txt1"));
    texts_.append(box != nullptr ? box->text() : label != nullptr ? label->text() : QString());
    icons_.push_back(box != nullptr ? box->icon() : QMessageBox::NoIcon);
    const Step step = next_ < steps_.size() ? steps_[next_] : Step();
    ++next_;
    if (!step) {
        closeDialog(dialog);
        return;
    }
    const QPointer<QWidget> guard(dialog);
    busy_ = true;
    inHand_ = dialog;
    step(dialog);
    inHand_.clear();
    busy_ = false;
    // Whatever the step pressed through later() runs first.
    QMetaObject::invokeMethod(
        this, [this, guard] { closeLeftOpen(guard); }, Qt::QueuedConnection);
}

void ModalAnswerer::closeLeftOpen(const QPointer<QWidget>& dialog)
{
    // Under another dialog (one that a deferred press opened) it is not left open: it comes up
    // again once that one has gone.
    if (dialog != nullptr && dialog == modalOnScreen()) {
        closeDialog(dialog);
    }
}

} // namespace kstest
