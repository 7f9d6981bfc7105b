// A polled timer: fires once, periodically, or every day at a set hour and minute.
#pragma once

#include <baselib/TCWinSysTime.h>
#include <baselib/export.h>
#include <baselib/udate.h>

#include <cstdint>

class TCString;

enum TCTiEventMode { tiemNone = 0, tiemOnce = 1, tiemPeriodic = 2, tiemEveryDay = 3 };

class BASELIB_API TCTimeEvent
{
public:
    TCTimeEvent();
    /// Cleared, then setInterval.
    TCTimeEvent(unsigned interval, std::uint64_t adjust, TCTiEventMode mode, const TCWinSysTime* start);
    virtual ~TCTimeEvent() = default;

    /// Mode 0: false. Otherwise true once the event time has come (or after force); then the
    /// force flag is cleared and, with auto-reinit, the next event time is computed.
    virtual bool haseCome();
    /// Clears the force flag and computes the next event time (mode 1 becomes mode 0).
    virtual void reinit();
    virtual void clear();

    /// Event time = start (now when null) + interval seconds, rounded down by adjust.
    void setInterval(unsigned interval, std::uint64_t adjust, TCTiEventMode mode, const TCWinSysTime* start);
    /// Fires every `days` days at hour:minute local time.
    void setEveryDayEvent(unsigned days, int hour, int minute);
    /// Moves the event time to now + interval (rounded) only when that is earlier.
    void changeInterval(unsigned interval, std::uint64_t adjust, TCTiEventMode mode);
    void changeEveryDayEvent(unsigned days, int hour, int minute);
    /// The next haseCome fires.
    void force() { force_ = true; }
    /// t becomes the event time when it is not earlier than now; otherwise force.
    void forceEventTime(const TCWinSysTime& t);

    bool autoReinit() const { return autoReinit_; }
    void setAutoReinit(bool on) { autoReinit_ = on; }
    TCTiEventMode getMode() const { return mode_; }
    unsigned getPeriod() const { return period_; }
    unsigned getAjustment() const { return adjust_; }
    const timeRec& getSpecifiedTime() const { return specified_; }
    const TCWinSysTime& timeEvent() const { return eventTime_; }
    /// The event time as TCWinSysTime::toStr(false, prefix).
    TCString haseComeStr(const char* prefix) const;

private:
    void setHourMinute(int hour, int minute);

    TCWinSysTime eventTime_;
    TCTiEventMode mode_ = tiemNone;
    unsigned period_ = 0;
    unsigned adjust_ = 0;
    timeRec specified_;
    bool force_ = false;
    bool autoReinit_ = false;
};
