// Linux forms of the system values the entropy pool gathers: getrandom, sysinfo, getrusage and
// /proc for the process times, the monotonic clock, and a fork counter and fork handlers kept by
// pthread_atfork.
#include "platform/entropy_sources.h"

#include "platform/time_zone.h"

#include <pthread.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace kvo::platform {
namespace {

constexpr std::uint64_t kUnixToFileTime = 116444736000000000ull; // 1601 to 1970 in 100 ns

std::atomic<std::uint64_t> gForks{0};

void onForkChild()
{
    gForks.fetch_add(1, std::memory_order_relaxed);
}

// Registered once, at the first use of the fork counter or the first fork functions registered.
void watchForks() noexcept
{
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, onForkChild); });
}

std::uint64_t toHundredNs(const timeval& tv)
{
    return static_cast<std::uint64_t>(tv.tv_sec) * 10000000ull +
           static_cast<std::uint64_t>(tv.tv_usec) * 10ull;
}

// Start time of the process since boot, from field 22 of /proc/self/stat, in 100 ns.
bool processStart(std::uint64_t& out)
{
    std::FILE* f = std::fopen("/proc/self/stat", "re");
    if (f == nullptr) {
        return false;
    }
    char line[1024];
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    // The command name in field 2 may hold spaces; fields resume after its closing ')'.
    const char* p = std::strrchr(line, ')');
    if (p == nullptr) {
        return false;
    }
    unsigned long long start = 0;
    // After ")": fields 3..21 are skipped, field 22 is the start time in clock ticks.
    if (std::sscanf(p + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &start) != 1) {
        return false;
    }
    const long hz = sysconf(_SC_CLK_TCK);
    out = hz > 0 ? start * (10000000ull / static_cast<unsigned long long>(hz)) : start;
    return true;
}

} // namespace

bool osRandom(void* buf, std::size_t len) noexcept
{
    auto* p = static_cast<unsigned char*>(buf);
    while (len != 0) {
        const ssize_t got = getrandom(p, len, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += got;
        len -= static_cast<std::size_t>(got);
    }
    return true;
}

void memoryStatus(std::uint8_t out[32]) noexcept
{
    struct sysinfo si
    {
    };
    std::memset(out, 0, 32);
    if (sysinfo(&si) != 0) {
        return;
    }
    const std::uint32_t words[8] = {
        static_cast<std::uint32_t>(si.loads[0]),  static_cast<std::uint32_t>(si.totalram),
        static_cast<std::uint32_t>(si.freeram),   static_cast<std::uint32_t>(si.bufferram),
        static_cast<std::uint32_t>(si.totalswap), static_cast<std::uint32_t>(si.freeswap),
        static_cast<std::uint32_t>(si.uptime),    static_cast<std::uint32_t>(si.procs),
    };
    std::memcpy(out, words, 32);
}

bool processTimes(ProcessTimes& out) noexcept
{
    rusage ru{};
    if (getrusage(RUSAGE_SELF, &ru) != 0) {
        return false;
    }
    out.kernel = toHundredNs(ru.ru_stime);
    out.user = toHundredNs(ru.ru_utime);
    std::uint64_t start = 0;
    timespec boot{};
    timespec now{};
    if (processStart(start) && clock_gettime(CLOCK_BOOTTIME, &boot) == 0 &&
        clock_gettime(CLOCK_REALTIME, &now) == 0) {
        const std::uint64_t nowFt = kUnixToFileTime + static_cast<std::uint64_t>(now.tv_sec) * 10000000ull +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 100;
        const std::uint64_t sinceBoot = static_cast<std::uint64_t>(boot.tv_sec) * 10000000ull +
                                        static_cast<std::uint64_t>(boot.tv_nsec) / 100;
        out.creation = nowFt - sinceBoot + start;
    }
    return true;
}

std::uint32_t processId() noexcept
{
    return static_cast<std::uint32_t>(getpid());
}

std::uint64_t performanceCounter() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t localFileTime() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long offset = clockZoneOffset(ts.tv_sec);
    return kUnixToFileTime + static_cast<std::uint64_t>(ts.tv_sec + offset) * 10000000ull +
           static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

std::uint64_t forkGeneration() noexcept
{
    watchForks();
    return gForks.load(std::memory_order_relaxed);
}

bool registerForkHandlers(void (*prepare)(), void (*parent)(), void (*child)()) noexcept
{
    // The counter's own handlers first: a child's handlers registered here then see it advanced.
    watchForks();
    return pthread_atfork(prepare, parent, child) == 0;
}

} // namespace kvo::platform
