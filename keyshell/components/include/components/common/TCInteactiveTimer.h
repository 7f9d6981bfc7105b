// A countdown in seconds: each second it reports the time left as text ("1 ч.2 мин.5 cек."), and
// at zero it fires OnExecute and starts over; optionally it stands still while a modal dialog is
// open.
#pragma once

#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>

/// The time left: the timer, its text and the seconds.
using TShowRemainEvent = std::function<void(QObject* sender, const QString& remainStr, int remainCount)>;
/// A plain notification: the sender.
using TTimerEvent = std::function<void(QObject* sender)>;

class TCInteactiveTimer : public QTimer
{
    Q_OBJECT

public:
    /// A stopped timer ticking once a second.
    explicit TCInteactiveTimer(QObject* owner = nullptr);

    int Period() const { return period_; }
    /// Starts the countdown from n seconds; 0 stops the timer.
    void SetPeriod(int n);
    bool OnlyIfIdle() const { return onlyIfIdle_; }
    /// On, a second while a modal dialog is open is not counted.
    void SetOnlyIfIdle(bool on) { onlyIfIdle_ = on; }
    int Remain() const { return remain_; }

    /// One second: the time left drops by one and is reported; at zero the countdown starts over
    /// and OnExecute fires.
    void Timer();
    /// Reports the seconds as text: hours with " ч." and minutes with " мин." when not 0, then
    /// seconds with " cек." (its first letter the Latin c), without separators.
    void showRemain(int seconds);
    /// Stops the timer, remembering whether it ran; Resume puts that back (without a Pause before
    /// it, the timer stops).
    void Pause();
    void Resume();

    /// The text of showRemain for the seconds.
    static QString remainText(int seconds);

    TTimerEvent OnExecute;
    TShowRemainEvent OnShowRemain;

private:
    int period_ = 0;
    int remain_ = 0;
    bool onlyIfIdle_ = false;
    bool enabledBeforePause_ = false;
};
