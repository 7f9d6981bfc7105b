// A polled timer over TCWinSysTime.
#include "baselib/TCTimeEvent.h"

// Keeps one due time and tells a polling caller when it has been reached. setInterval and
// setEveryDayEvent start the timer, and haseCome is then asked repeatedly. Once due, it goes on
// answering true until reinit sets the next time or ends a one-time event; with autoReinit_ set,
// haseCome calls reinit itself.
TCTimeEvent::TCTimeEvent() = default;

TCTimeEvent::TCTimeEvent(unsigned interval, std::uint64_t adjust, TCTiEventMode mode,
                         const TCWinSysTime* start)
{
    setInterval(interval, adjust, mode, start);
}

void TCTimeEvent::clear()
{
    eventTime_.clear();
    mode_ = tiemNone;
    period_ = 0;
    adjust_ = 0;
    specified_ = timeRec();
    force_ = false;
    autoReinit_ = false;
}

void TCTimeEvent::setInterval(unsigned interval, std::uint64_t adjust, TCTiEventMode mode,
                              const TCWinSysTime* start)
{
    eventTime_ = start != nullptr ? *start : TCWinSysTime(true);
    // The sum is rounded down to a multiple of adjust: 10:02:17 plus 300 seconds with adjust 60
    // gives 10:07:00.
    eventTime_.addInterval(static_cast<int>(interval), adjust);
    period_ = interval;
    adjust_ = static_cast<unsigned>(adjust);
    mode_ = mode;
}

// Overwrites hour and minute of the due time and remembers them for reinit. It has to follow
// setInterval, which replaces the whole due time.
void TCTimeEvent::setHourMinute(int hour, int minute)
{
    eventTime_.wHour = static_cast<std::uint16_t>(hour);
    eventTime_.wMinute = static_cast<std::uint16_t>(minute);
    specified_.hour = static_cast<std::uint8_t>(hour);
    specified_.minute = static_cast<std::uint8_t>(minute);
}

void TCTimeEvent::setEveryDayEvent(unsigned days, int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return;
    }
    // Rounding to 86400 seconds yields midnight of the target day, so seconds are zero when the
    // hour is filled in. With days 1, hour 8 and minute 30, a call on 10 March at 15:20 gives 11
    // March 08:30.
    setInterval(days * 86400u, 86400, tiemEveryDay, nullptr);
    setHourMinute(hour, minute);
}

void TCTimeEvent::changeInterval(unsigned interval, std::uint64_t adjust, TCTiEventMode mode)
{
    TCWinSysTime candidate(true);
    candidate.addInterval(static_cast<int>(interval), adjust);
    // A pending event is only ever moved forward to an earlier time; a later candidate takes
    // effect from the next reinit.
    if (candidate < eventTime_) {
        eventTime_ = candidate;
    }
    period_ = interval;
    adjust_ = static_cast<unsigned>(adjust);
    mode_ = mode;
}

void TCTimeEvent::changeEveryDayEvent(unsigned days, int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return;
    }
    TCWinSysTime candidate(true);
    candidate.addInterval(static_cast<int>(days * 86400u), 86400);
    if (candidate < eventTime_) {
        eventTime_ = candidate;
        eventTime_.wHour = static_cast<std::uint16_t>(hour);
        eventTime_.wMinute = static_cast<std::uint16_t>(minute);
    }
    specified_.hour = static_cast<std::uint8_t>(hour);
    specified_.minute = static_cast<std::uint8_t>(minute);
    mode_ = tiemEveryDay;
}

bool TCTimeEvent::haseCome()
{
    // Has to come first: a cleared due time is all zeros and would compare as long past.
    if (mode_ == tiemNone) {
        return false;
    }
    if (!force_ && !eventTime_.haseCome()) {
        return false;
    }
    force_ = false;
    if (autoReinit_) {
        reinit();
    }
    return true;
}

void TCTimeEvent::reinit()
{
    force_ = false;
    if (mode_ == tiemOnce) {
        mode_ = tiemNone;
        return;
    }
    if (mode_ == tiemPeriodic || mode_ == tiemEveryDay) {
        // Counts from the present, not from the missed due time, so periods that passed unpolled
        // are not made up.
        eventTime_ = TCWinSysTime(true);
        eventTime_.addInterval(static_cast<int>(period_), adjust_);
        if (mode_ == tiemEveryDay) {
            eventTime_.wHour = specified_.hour;
            eventTime_.wMinute = specified_.minute;
        }
    }
}

void TCTimeEvent::forceEventTime(const TCWinSysTime& t)
{
    // A time already past is not stored; the event is forced instead.
    if (t >= TCWinSysTime(true)) {
        eventTime_ = t;
    } else {
        force();
    }
}
