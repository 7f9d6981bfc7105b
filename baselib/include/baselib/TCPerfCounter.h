// An elapsed-time counter over the system's high-resolution monotonic clock.
#pragma once

#include <baselib/TCString.h>
#include <baselib/export.h>

#include <cstdint>

class BASELIB_API TCPerfCounter
{
public:
    /// Both readings 0; takes the start reading when asked.
    explicit TCPerfCounter(bool start = false);
    bool start();
    bool stop();
    /// Stop reading to 0, then start.
    void restart();
    std::int64_t getStart() const { return start_; }
    std::int64_t getStop() const { return stop_; }
    /// Counts per second.
    static std::int64_t getFreq();
    /// Takes the stop reading; 0 when no start reading was taken, else stop - start.
    std::int64_t getDelta();
    long double seconds();
    std::int64_t miliSeconds();
    /// "%g сек." of the seconds, "%Ld мсек." of the milliseconds.
    TCString strSec();
    TCString strMSec();

private:
    std::int64_t start_ = 0;
    std::int64_t stop_ = 0;
};
