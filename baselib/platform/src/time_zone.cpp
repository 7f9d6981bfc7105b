// The process's time zone over the C run time's zone database, and the lock its lookups share
// with every other zone lookup of the system, held across forks.
#include "platform/time_zone.h"

#include "platform/entropy_sources.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include <time.h>

namespace kvo::platform {
namespace {

// Made once and never destroyed: times are converted from other modules' destructors at exit.
std::mutex& lookupLock()
{
    static std::mutex* const m = new std::mutex;
    return *m;
}

// The offset read just before the latest fork, and whether this process is a forked child.
std::atomic<long> forkZoneOffset{0};
std::atomic<bool> forkedChild{false};

int runtimeDaylightOverride = -1;

// With the lookup lock held.
long offsetAt(std::time_t t, bool* dst)
{
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return 0;
    }
    if (dst != nullptr) {
        *dst = tm.tm_isdst > 0;
    }
    return tm.tm_gmtoff;
}

// With the lookup lock held.
bool toLocalWall(std::int64_t utc, std::int64_t* localWall)
{
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return false;
    }
    *localWall = utc + tm.tm_gmtoff;
    return true;
}

void readOffsetBeforeFork()
{
    // A child that forks again passes on the offset it was given: its lookup may be held for good
    // by a thread of its parent that was not the system's.
    if (!forkedChild.load(std::memory_order_relaxed)) {
        const std::lock_guard<std::mutex> g(lookupLock());
        forkZoneOffset.store(offsetAt(std::time(nullptr), nullptr), std::memory_order_relaxed);
    }
}

void markForkedChild()
{
    forkedChild.store(true, std::memory_order_relaxed);
}

bool holdLookupsAcrossForks()
{
    (void)lookupLock();
    // Registered after the lock, so a fork reads the offset before it takes the lock.
    return holdAcrossForks<lookupLock>() &&
           registerForkHandlers(readOffsetBeforeFork, nullptr, markForkedChild);
}

// Registered as the module loads, before any lookup of it can be under way, and before the
// module's other fork-held locks, so a fork takes this one last (a fork's prepare functions run
// latest registration first): it is the inner lock wherever it meets another. Those locks are made
// on first use, and a module's start-up may make them while it loads (the provider's start-up
// starts its pool and handle table), so this registration runs ahead of the module's other
// initialisers.
__attribute__((constructor(101))) void registerAtLoad()
{
    (void)zoneLookupLock();
}

} // namespace

std::mutex& zoneLookupLock() noexcept
{
    static const bool held = holdLookupsAcrossForks();
    (void)held;
    return lookupLock();
}

long clockZoneOffset(std::int64_t utc) noexcept
{
    if (forkedChild.load(std::memory_order_relaxed)) {
        return forkZoneOffset.load(std::memory_order_relaxed);
    }
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    return offsetAt(static_cast<std::time_t>(utc), nullptr);
}

std::uint32_t readTimeZone(TimeZoneInfo* info) noexcept
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    return readTimeZoneHeld(info);
}

std::uint32_t readTimeZoneHeld(TimeZoneInfo* info) noexcept
{
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // Offsets in mid-January and mid-July: the smaller is standard time, the larger daylight.
    std::tm probe{};
    probe.tm_year = tm.tm_year;
    probe.tm_mday = 15;
    probe.tm_hour = 12;
    probe.tm_mon = 0;
    const long jan = offsetAt(timegm(&probe), nullptr);
    probe.tm_mon = 6;
    const long jul = offsetAt(timegm(&probe), nullptr);
    const long standard = jan < jul ? jan : jul;
    const long daylight = jan < jul ? jul : jan;
    bool inDst = false;
    offsetAt(now, &inDst);
    if (info != nullptr) {
        *info = TimeZoneInfo{};
        info->bias = static_cast<std::int32_t>(-standard / 60);
        info->standardBias = 0;
        info->daylightBias = static_cast<std::int32_t>(-(daylight - standard) / 60);
        std::strncpy(info->standardName, tzname[0] != nullptr ? tzname[0] : "",
                     sizeof info->standardName - 1);
        std::strncpy(info->daylightName, tzname[1] != nullptr ? tzname[1] : "",
                     sizeof info->daylightName - 1);
    }
    if (standard == daylight) {
        return kTimeZoneUnknown;
    }
    return inDst ? kTimeZoneDaylight : kTimeZoneStandard;
}

bool utcToLocalWall(std::int64_t utc, std::int64_t* localWall) noexcept
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    return toLocalWall(utc, localWall);
}

bool localWallToUtc(std::int64_t localWall, std::int64_t* utc) noexcept
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    const std::time_t w = static_cast<std::time_t>(localWall);
    std::tm tm{};
    if (gmtime_r(&w, &tm) == nullptr) {
        return false;
    }
    tm.tm_isdst = -1;
    errno = 0;
    const std::time_t t = mktime(&tm);
    if (t == static_cast<std::time_t>(-1) && errno != 0) {
        return false;
    }
    // In a repeated hour mktime may pick the later instant; the earlier one is the first
    // occurrence of these wall-clock fields.
    std::int64_t earlier = static_cast<std::int64_t>(t) - 3600;
    std::int64_t back = 0;
    if (toLocalWall(earlier, &back) && back == localWall) {
        *utc = earlier;
        return true;
    }
    *utc = static_cast<std::int64_t>(t);
    return true;
}

long runtimeTimezone() noexcept
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    tzset();
    return timezone;
}

int runtimeDaylight() noexcept
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    if (runtimeDaylightOverride >= 0) {
        return runtimeDaylightOverride;
    }
    tzset();
    return daylight;
}

const char* runtimeZoneName(bool dst) noexcept
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    tzset();
    const char* n = tzname[dst ? 1 : 0];
    return n != nullptr ? n : "";
}

void setRuntimeDaylight(int on) noexcept
{
    const std::lock_guard<std::mutex> g(zoneLookupLock());
    runtimeDaylightOverride = on;
}

std::int64_t nowFileTime() noexcept
{
    // The coarse clock (a clock tick's resolution, as the system time has) turns its second
    // together with std::time, which the rest of the system reads. The fine clock turns it up to a
    // tick earlier, and a certificate issued from it would read as not yet valid for those
    // milliseconds.
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0) {
        ts.tv_sec = std::time(nullptr);
        ts.tv_nsec = 0;
    }
    return static_cast<std::int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000LL;
}

std::int64_t monotonicCounter() noexcept
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace kvo::platform
