// The stand-in for the C library's zone-lookup lock: the test program's own definitions of the
// lookups and of the fork-function registration, which every module of the process binds to, each
// passing the call on to the C library.
#include "zone_lookup_standin.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <type_traits>

namespace {

// Whether a stand-in lives; the lookups go straight through while none does.
std::atomic<bool> live{false};
// From the last of a fork's prepare functions to the first of its functions after it: the fork
// then holds every fork-held lock of the process.
std::atomic<bool> forkHoldsEverything{false};

// How long a lookup that OpenSSL makes waits before it starts.
constexpr auto kOpenSslLinger = std::chrono::microseconds(300);

// Made once and never destroyed: modules convert times in their destructors at exit.
std::mutex& standInLock()
{
    static std::mutex* const m = new std::mutex;
    return *m;
}

void everythingHeld()
{
    forkHoldsEverything.store(live.load());
}

void forkOver()
{
    forkHoldsEverything.store(false);
}

template <typename Fn> Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using Register = int (*)(void (*)(), void (*)(), void (*)(), void*);
// The C library's registration of fork functions, once looked up, and whether the stand-in's own
// fork functions are registered; read and written with the compiler's atomic built-ins only.
Register registerNext = nullptr;
bool ownRegistered = false;

// Whether the code at `caller` belongs to OpenSSL.
bool inOpenSsl(void* caller)
{
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libcrypto") != nullptr;
}

// A lookup of OpenSSL's starts late, or at once when a fork comes to hold everything meanwhile.
// The system converts a time itself right before it hands OpenSSL one (an extension's instant
// follows the reading of the editor's value), under a zone lock that a fork waits for; a lookup
// of OpenSSL's that left the zone locks would otherwise be over before the fork, just woken, held
// everything. It waits outside the stand-in's lock, which the system's own lookups need.
void lingerBeforeOpenSsl(void* caller)
{
    if (!inOpenSsl(caller)) {
        return;
    }
    const auto until = std::chrono::steady_clock::now() + kOpenSslLinger;
    while (std::chrono::steady_clock::now() < until && !forkHoldsEverything.load()) {
    }
}

// Keeps the thread inside its lookup as long as a fork holds everything.
void stayWhileForkHoldsEverything()
{
    while (forkHoldsEverything.load()) {
        std::this_thread::yield();
    }
}

// Runs the C library's function under the stand-in's lock.
template <typename R, typename... Args> R lookup(void* caller, R (*fn)(Args...), Args... args)
{
    if (!live.load(std::memory_order_relaxed)) {
        return fn(args...);
    }
    lingerBeforeOpenSsl(caller);
    const std::lock_guard<std::mutex> g(standInLock());
    if constexpr (std::is_void_v<R>) {
        fn(args...);
        stayWhileForkHoldsEverything();
    } else {
        const R r = fn(args...);
        stayWhileForkHoldsEverything();
        return r;
    }
}

} // namespace

ZoneLookupStandIn::ZoneLookupStandIn()
{
    live.store(true);
}

ZoneLookupStandIn::~ZoneLookupStandIn()
{
    live.store(false);
}

extern "C" {

// Every module registers its fork functions here (the C library's pthread_atfork of each module
// calls it). The first registration of the process is preceded by the stand-in's own: a fork runs
// the prepare functions latest registration first, so the stand-in's runs after every other, once
// each module's fork-held locks are taken, and its functions after the fork run before any other.
// The first registrations come while the process starts, on its one thread, one of them from the
// thread sanitizer's run time before it can follow instrumented code: so the function is not
// instrumented and calls nothing that is (no guarded local, whose guard calls into that run time,
// no library function of the program's own), only the C library and the compiler's built-ins.
__attribute__((visibility("default"), no_sanitize("thread"))) int
__register_atfork(void (*prepare)(), void (*parent)(), void (*child)(), void* dso) noexcept
{
    auto fn = __atomic_load_n(&registerNext, __ATOMIC_ACQUIRE);
    if (fn == nullptr) {
        fn = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__register_atfork"));
        __atomic_store_n(&registerNext, fn, __ATOMIC_RELEASE);
    }
    if (!__atomic_exchange_n(&ownRegistered, true, __ATOMIC_ACQ_REL)) {
        fn(everythingHeld, forkOver, forkOver, nullptr);
    }
    return fn(prepare, parent, child, dso);
}

__attribute__((visibility("default"))) struct tm* localtime_r(const time_t* t, struct tm* out) noexcept
{
    static const auto fn = next<struct tm* (*)(const time_t*, struct tm*)>("localtime_r");
    return lookup(__builtin_return_address(0), fn, t, out);
}

__attribute__((visibility("default"))) struct tm* gmtime_r(const time_t* t, struct tm* out) noexcept
{
    static const auto fn = next<struct tm* (*)(const time_t*, struct tm*)>("gmtime_r");
    return lookup(__builtin_return_address(0), fn, t, out);
}

__attribute__((visibility("default"))) time_t mktime(struct tm* tm) noexcept
{
    static const auto fn = next<time_t (*)(struct tm*)>("mktime");
    return lookup(__builtin_return_address(0), fn, tm);
}

__attribute__((visibility("default"))) time_t timegm(struct tm* tm) noexcept
{
    static const auto fn = next<time_t (*)(struct tm*)>("timegm");
    return lookup(__builtin_return_address(0), fn, tm);
}

__attribute__((visibility("default"))) void tzset() noexcept
{
    static const auto fn = next<void (*)()>("tzset");
    lookup(__builtin_return_address(0), fn);
}

} // extern "C"
