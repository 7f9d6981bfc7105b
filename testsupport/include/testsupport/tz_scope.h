// Sets TZ for one test and restores it, making the service library read the zone again both times:
// its cached default zone is refilled through the pointer defTZInfo gives.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <baselib/systime.h>
#include <platform/time_zone.h>

class TzScope
{
public:
    explicit TzScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
        kvo::platform::readTimeZone(defTZInfo());
    }
    ~TzScope()
    {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        kvo::platform::readTimeZone(defTZInfo());
    }
    TzScope(const TzScope&) = delete;
    TzScope& operator=(const TzScope&) = delete;

private:
    std::optional<std::string> saved_;
};
