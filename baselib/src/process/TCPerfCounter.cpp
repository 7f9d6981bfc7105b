// Elapsed-time counter.
#include "baselib/TCPerfCounter.h"

#include <platform/time_zone.h>

// Measures elapsed time on the platform's monotonic counter. Each reading takes a new stop mark
// and leaves the start mark alone, so one run can be read repeatedly.
TCPerfCounter::TCPerfCounter(bool start)
{
    if (start) {
        this->start();
    }
}

bool TCPerfCounter::start()
{
    start_ = kvo::platform::monotonicCounter();
    return true;
}

bool TCPerfCounter::stop()
{
    stop_ = kvo::platform::monotonicCounter();
    return true;
}

void TCPerfCounter::restart()
{
    stop_ = 0;
    start();
}

std::int64_t TCPerfCounter::getFreq()
{
    return kvo::platform::kMonotonicFrequency;
}

std::int64_t TCPerfCounter::getDelta()
{
    stop();
    // A start mark of 0 means not started and gives 0 instead of the raw counter value.
    return start_ == 0 ? 0 : stop_ - start_;
}

long double TCPerfCounter::seconds()
{
    return static_cast<long double>(getDelta()) / getFreq();
}

std::int64_t TCPerfCounter::miliSeconds()
{
    // The fraction is cut, not rounded: 0.0019 s gives 1.
    return static_cast<std::int64_t>(seconds() * 1000);
}

TCString TCPerfCounter::strSec()
{
    TCString s;
    s.printf("%g сек.", static_cast<double>(seconds()));
    return s;
}

TCString TCPerfCounter::strMSec()
{
    TCString s;
    s.printf("%lld мсек.", static_cast<long long>(miliSeconds()));
    return s;
}
