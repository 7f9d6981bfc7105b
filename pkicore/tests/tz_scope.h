// Sets TZ for one test and restores it, making the service library read the zone again both times.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <baselib/export.h>

namespace kvo::timeimpl {
BASELIB_API void resetTimeZoneCache();
}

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
        kvo::timeimpl::resetTimeZoneCache();
    }
    ~TzScope()
    {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        kvo::timeimpl::resetTimeZoneCache();
    }
    TzScope(const TzScope&) = delete;
    TzScope& operator=(const TzScope&) = delete;

private:
    std::optional<std::string> saved_;
};
