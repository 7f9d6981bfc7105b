// The countdown timer.
#include "components/common/TCInteactiveTimer.h"

#include "components/common/sys_text.h"

#include <QtWidgets/QApplication>

namespace {

constexpr int kTickMs = 1000;

} // namespace

TCInteactiveTimer::TCInteactiveTimer(QObject* owner) : QTimer(owner)
{
    setInterval(kTickMs);
    connect(this, &QTimer::timeout, this, &TCInteactiveTimer::Timer);
}

void TCInteactiveTimer::SetPeriod(int n)
{
    remain_ = n;
    period_ = n;
    if (n != 0) {
        start();
    } else {
        stop();
    }
}

void TCInteactiveTimer::Timer()
{
    // A modal dialog is open: the user is busy, the second does not count.
    if (onlyIfIdle_ && QApplication::activeModalWidget() != nullptr) {
        return;
    }
    --remain_;
    if (remain_ > 0) {
        showRemain(remain_);
        return;
    }
    remain_ = period_;
    if (OnExecute) {
        OnExecute(this);
        remain_ = period_;
    }
}

QString TCInteactiveTimer::remainText(int seconds)
{
    const int h = seconds / 3600;
    const int m = seconds % 3600 / 60;
    const int s = seconds % 60;
    TCString text;
    if (h != 0) {
        text.cat_printf("%d ч.", h);
    }
    if (m != 0) {
        text.cat_printf("%d мин.", m);
    }
    // The first letter of the seconds' word is the Latin c, as the program always wrote it.
    text.cat_printf("%d cек.", s);
    return toQString(text);
}

void TCInteactiveTimer::showRemain(int seconds)
{
    if (OnShowRemain) {
        OnShowRemain(this, remainText(seconds), seconds);
    }
}

void TCInteactiveTimer::Pause()
{
    enabledBeforePause_ = isActive();
    stop();
}

void TCInteactiveTimer::Resume()
{
    if (enabledBeforePause_) {
        start();
    } else {
        stop();
    }
}
