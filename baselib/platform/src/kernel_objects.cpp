// Kernel objects of the process over one table lock and one condition variable: every state
// change wakes the waiters, which test their objects again, so waits on any or all of several
// objects need no per-object signalling.
#include "platform/kernel_objects.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace kvo::platform {
namespace {

// The kind decides which group of fields in an object has meaning: `available` and `take` switch
// on it, and opening a name under another kind is refused.
enum class Kind { Mutex, Event, Semaphore, Thread };

struct Waiter;

// Every field is read and changed under the table lock once the object has a handle. Shared
// pointers in handles, running waits, owned-mutex lists and thread starts keep the object alive,
// so it can outlast its last handle.
struct Object
{
    Kind kind;
    std::string name;
    // mutex
    std::uint32_t owner = 0;
    // How many times the owner holds the mutex; it becomes free when this falls to zero.
    unsigned recursion = 0;
    // Set when the owning thread ends while holding the mutex, and cleared by the next take, so
    // just one taker learns of it.
    bool abandoned = false;
    // event
    bool manualReset = false;
    bool signalled = false;
    // semaphore
    long count = 0;
    long maximum = 0;
    // thread
    bool ended = false;
    std::uint32_t exitCode = 0;

    // Points to records on the stacks of blocked threads. `waitOn` removes its entries before it
    // returns; `pulseEvent` walks the list to finish waits directly.
    std::vector<Waiter*> waiters;
};

// One call of `waitOn`, living on its stack. A pulsing thread may complete it under the table lock
// by setting `done` and `result`; `self` is kept so that mutexes then go to the waiting thread and
// not to the pulsing one.
struct Waiter
{
    std::vector<Object*> objects;
    bool all = false;
    std::uint32_t self = 0;
    bool done = false;
    std::uint32_t result = kWaitFailed;
};

// A handle is a small record of its own, so that closing one of several handles of an object
// leaves the others valid and a stale handle is recognised rather than followed.
struct Handle
{
    std::shared_ptr<Object> object;
};

struct Table
{
    std::mutex lock;
    std::condition_variable changed;
    // Addresses of the open handles, tested before a handle is followed.
    std::unordered_set<Handle*> handles;
    // Weak, so a name alone does not keep its object alive; an expired entry counts as no object
    // when it is looked up.
    std::map<std::string, std::weak_ptr<Object>> names;
    std::size_t blocked = 0; // waits between queueing on their objects and leaving them
};

// Never destroyed: threads may still wait or end while the process runs its exit handlers.
Table& table()
{
    static Table* t = new Table;
    return *t;
}

// Kept per thread. After a successful create it tells the two outcomes apart: 0 for a new object,
// EEXIST for one that was already there.
thread_local int t_lastError = 0;

// Mutexes the thread owns; when the thread ends they become abandoned, as waiters must see.
struct OwnedMutexes
{
    // Shared ownership keeps a held mutex alive even after its handles are closed, until it is
    // released or the thread ends.
    std::vector<std::shared_ptr<Object>> list;
    ~OwnedMutexes()
    {
        if (list.empty()) {
            return;
        }
        Table& t = table();
        const std::uint32_t self = currentThreadId();
        {
            std::lock_guard<std::mutex> g(t.lock);
            for (auto& m : list) {
                if (m->owner == self) {
                    m->owner = 0;
                    m->recursion = 0;
                    m->abandoned = true;
                }
            }
        }
        t.changed.notify_all();
    }
};
thread_local OwnedMutexes t_owned;

// One leading prefix is removed for the check only; the table stores the full name, so "Global\a"
// and "a" are two objects. "Global\a\b" fails because a backslash is left, and the limit of 260
// applies to what follows the prefix.
bool validName(const char* name)
{
    std::string n(name);
    if (n.rfind("Global\\", 0) == 0) {
        n.erase(0, 7);
    } else if (n.rfind("Local\\", 0) == 0) {
        n.erase(0, 6);
    }
    return n.size() <= 260 && n.find('\\') == std::string::npos;
}

bool hasName(const char* name)
{
    return name != nullptr && *name != '\0';
}

// The caller holds the table lock. Null means the record could not be allocated.
KHandle newHandle(Table& t, std::shared_ptr<Object> obj)
{
    auto* h = new (std::nothrow) Handle{std::move(obj)};
    if (h != nullptr) {
        t.handles.insert(h);
    }
    return h;
}

// Searches the set by address before reading the record, so a closed handle is not dereferenced.
// The caller holds the table lock, and the raw pointer is good only under it unless a shared
// pointer is kept as well.
Object* lookup(Table& t, KHandle h)
{
    auto* hh = static_cast<Handle*>(h);
    if (h == nullptr || t.handles.count(hh) == 0) {
        return nullptr;
    }
    return hh->object.get();
}

// Creates or opens by name under the table lock; `init` fills a new object.
template <typename Init> KHandle createObject(const char* name, Kind kind, Init init)
{
    Table& t = table();
    if (hasName(name) && !validName(name)) {
        t_lastError = EINVAL;
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> g(t.lock);
        if (hasName(name)) {
            auto it = t.names.find(name);
            if (it != t.names.end()) {
                // An expired entry gives null here and falls through to creation, which then
                // points the name at the new object.
                if (auto existing = it->second.lock()) {
                    if (existing->kind != kind) {
                        t_lastError = EEXIST;
                        return nullptr;
                    }
                    // `init` is not run for an existing object, so the caller's initial state has
                    // no effect on it.
                    KHandle h = newHandle(t, existing);
                    t_lastError = h != nullptr ? EEXIST : ENOMEM;
                    return h;
                }
            }
        }
        auto obj = std::make_shared<Object>();
        obj->kind = kind;
        if (hasName(name)) {
            obj->name = name;
        }
        init(*obj);
        KHandle h = newHandle(t, obj);
        if (h == nullptr) {
            t_lastError = ENOMEM;
            return nullptr;
        }
        // The name is entered only once a handle exists, so a failed handle allocation leaves no
        // name behind.
        if (hasName(name)) {
            t.names[name] = obj;
        }
        t_lastError = 0;
        return h;
    } catch (...) {
        t_lastError = ENOMEM;
        return nullptr;
    }
}

// Never creates. An expired entry is reported as ENOENT like an unknown name, and a wrong kind as
// EINVAL, where `createObject` says EEXIST.
KHandle openObject(const char* name, Kind kind)
{
    Table& t = table();
    if (!hasName(name) || !validName(name)) {
        t_lastError = EINVAL;
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.names.find(name);
        std::shared_ptr<Object> obj = it != t.names.end() ? it->second.lock() : nullptr;
        if (!obj) {
            t_lastError = ENOENT;
            return nullptr;
        }
        if (obj->kind != kind) {
            t_lastError = EINVAL;
            return nullptr;
        }
        KHandle h = newHandle(t, obj);
        t_lastError = h != nullptr ? 0 : ENOMEM;
        return h;
    } catch (...) {
        t_lastError = ENOMEM;
        return nullptr;
    }
}

// Only looks and changes nothing, so a wait for all can test every object before taking one. A
// mutex already held by `self` is available, which allows recursive locking.
bool available(const Object& o, std::uint32_t self)
{
    switch (o.kind) {
    case Kind::Mutex:
        return o.owner == 0 || o.owner == self;
    case Kind::Event:
        return o.signalled;
    case Kind::Semaphore:
        return o.count > 0;
    // Nothing sets `ended` back, so every later wait on the thread succeeds at once.
    case Kind::Thread:
        return o.ended;
    }
    return false;
}

// Takes an available object for `self`; true when it was an abandoned mutex.
bool take(Object& o, std::uint32_t self)
{
    switch (o.kind) {
    case Kind::Mutex: {
        const bool wasAbandoned = o.abandoned;
        o.abandoned = false;
        // A new owner starts from 0 and ends at 1; the same owner keeps its count, so a second
        // take goes from 1 to 2.
        if (o.owner != self) {
            o.owner = self;
            o.recursion = 0;
        }
        ++o.recursion;
        return wasAbandoned;
    }
    case Kind::Event:
        // An auto-reset event is used up by the wait that takes it; a manual one stays signalled
        // for the others.
        if (!o.manualReset) {
            o.signalled = false;
        }
        return false;
    case Kind::Semaphore:
        --o.count;
        return false;
    case Kind::Thread:
        return false;
    }
    return false;
}

// Tries to satisfy a wait now; `pulsed` counts as signalled for this attempt.
bool trySatisfy(Waiter& w, const Object* pulsed)
{
    const auto ready = [&](const Object* o) { return o == pulsed || available(*o, w.self); };
    if (w.all) {
        // Nothing is taken until all are ready, so a wait that must go on holds none of its
        // objects meanwhile.
        if (!std::all_of(w.objects.begin(), w.objects.end(), ready)) {
            return false;
        }
        bool abandoned = false;
        for (Object* o : w.objects) {
            // The pulsed event is not taken, because `pulseEvent` clears its signal itself.
            if (o != pulsed) {
                // `take` stands left of the `||` so that it runs for each object even after an
                // abandoned mutex was found.
                abandoned = take(*o, w.self) || abandoned;
            }
        }
        w.result = abandoned ? kWaitAbandoned0 : kWaitObject0;
        w.done = true;
        return true;
    }
    // The lowest ready index wins and later objects stay untouched. If the second of three is the
    // first ready one and an abandoned mutex, the result is `kWaitAbandoned0` + 1.
    for (std::size_t i = 0; i < w.objects.size(); ++i) {
        Object* o = w.objects[i];
        if (ready(o)) {
            const bool abandoned = o != pulsed && take(*o, w.self);
            w.result = static_cast<std::uint32_t>(i) + (abandoned ? kWaitAbandoned0 : kWaitObject0);
            w.done = true;
            return true;
        }
    }
    return false;
}

// Checks the handles, tries once, and only then queues and blocks. A `timeoutMs` of 0 never blocks
// and a negative one waits without limit. Runs under the table lock except while sleeping on the
// condition variable.
std::uint32_t waitOn(std::vector<KHandle> hs, bool all, int timeoutMs)
{
    Table& t = table();
    if (hs.empty() || hs.size() > kMaxWaitObjects) {
        t_lastError = EINVAL;
        return kWaitFailed;
    }
    const std::uint32_t self = currentThreadId();
    std::unique_lock<std::mutex> g(t.lock);
    Waiter w;
    w.all = all;
    w.self = self;
    // Another thread may close these handles while this one sleeps; the shared pointers keep the
    // raw ones in `w.objects` valid.
    std::vector<std::shared_ptr<Object>> keep;
    for (KHandle h : hs) {
        Object* o = lookup(t, h);
        if (o == nullptr) {
            t_lastError = EBADF;
            return kWaitFailed;
        }
        keep.push_back(static_cast<Handle*>(h)->object);
        w.objects.push_back(o);
    }
    // Mutexes taken for this thread (by itself or by a pulse on its behalf) join its owned list.
    const auto finish = [&] {
        if (w.result != kWaitTimeout && w.result != kWaitFailed) {
            for (auto& o : keep) {
                // After a wait for any, mutexes that were not taken fail the owner test. The
                // search keeps a recursively held mutex to one entry, however often it was taken.
                if (o->kind == Kind::Mutex && o->owner == self &&
                    std::none_of(t_owned.list.begin(), t_owned.list.end(),
                                 [&](const auto& p) { return p == o; })) {
                    t_owned.list.push_back(o);
                }
            }
        }
        return w.result;
    };
    if (trySatisfy(w, nullptr)) {
        return finish();
    }
    if (timeoutMs == 0) {
        return kWaitTimeout;
    }
    // Queued before the lock is first let go, so no pulse can slip in between the failed try and
    // the sleep.
    for (Object* o : w.objects) {
        o->waiters.push_back(&w);
    }
    ++t.blocked;
    // Fixed once, so wakeups meant for other objects do not prolong the wait: with 100 ms, a
    // fruitless wakeup after 60 leaves 40.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // `done` is tested first: a pulse may already have completed this wait and taken its objects,
    // and another try would take them twice.
    while (!w.done && !trySatisfy(w, nullptr)) {
        if (timeoutMs < 0) {
            t.changed.wait(g);
        } else if (t.changed.wait_until(g, deadline) == std::cv_status::timeout) {
            // The objects may have become ready just as time ran out, so they get a last try
            // before the wait counts as timed out.
            if (!w.done && !trySatisfy(w, nullptr)) {
                w.result = kWaitTimeout;
            }
            break;
        }
    }
    // Must happen before `w` goes out of scope. Every match is erased, which also covers a handle
    // passed twice.
    for (Object* o : w.objects) {
        auto& ws = o->waiters;
        ws.erase(std::remove(ws.begin(), ws.end(), &w), ws.end());
    }
    --t.blocked;
    return finish();
}

} // namespace

// Counts waits rather than objects: one wait on three objects adds 1. Waits satisfied at the first
// try, or with a timeout of 0, are not counted.
std::size_t blockedWaits() noexcept
{
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.blocked;
}

int lastError() noexcept
{
    return t_lastError;
}
void setLastError(int err) noexcept
{
    t_lastError = err;
}

char* errorText(int err, char* buf, std::size_t n) noexcept
{
    if (buf == nullptr || n == 0) {
        return buf;
    }
    char scratch[256];
    const char* text = ::strerror_r(err, scratch, sizeof scratch);
    std::snprintf(buf, n, "%s", text != nullptr ? text : "");
    return buf;
}

// The kernel's thread id is not 0 for a running thread, so 0 can stand for a mutex without owner
// and, in `startThread`, for an id not reported yet.
std::uint32_t currentThreadId() noexcept
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

KHandle createMutex(const char* name, bool owned) noexcept
{
    const std::uint32_t self = currentThreadId();
    KHandle h = createObject(name, Kind::Mutex, [&](Object& o) {
        if (owned) {
            o.owner = self;
            o.recursion = 1;
        }
    });
    // Last error 0 means the mutex is new. One that already existed came back with EEXIST and is
    // not owned by this call, even with `owned` set.
    if (h != nullptr && owned && t_lastError == 0) {
        Table& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        try {
            t_owned.list.push_back(static_cast<Handle*>(h)->object);
        } catch (...) {
        }
    }
    return h;
}

KHandle createEvent(const char* name, bool manualReset, bool initial) noexcept
{
    return createObject(name, Kind::Event, [&](Object& o) {
        o.manualReset = manualReset;
        o.signalled = initial;
    });
}

KHandle createSemaphore(const char* name, int initial, int maximum) noexcept
{
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        t_lastError = EINVAL;
        return nullptr;
    }
    return createObject(name, Kind::Semaphore, [&](Object& o) {
        o.count = initial;
        o.maximum = maximum;
    });
}

KHandle openMutex(const char* name) noexcept
{
    return openObject(name, Kind::Mutex);
}
KHandle openEvent(const char* name) noexcept
{
    return openObject(name, Kind::Event);
}
KHandle openSemaphore(const char* name) noexcept
{
    return openObject(name, Kind::Semaphore);
}

bool releaseMutex(KHandle h) noexcept
{
    Table& t = table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        Object* o = lookup(t, h);
        if (o == nullptr || o->kind != Kind::Mutex) {
            t_lastError = EBADF;
            return false;
        }
        if (o->owner != currentThreadId() || o->recursion == 0) {
            t_lastError = EPERM;
            return false;
        }
        // Only the outermost release frees the mutex: taken three times, it needs three releases.
        if (--o->recursion == 0) {
            o->owner = 0;
            auto& list = t_owned.list;
            // The owned list drops its reference here; the handle still holds the object, so `o`
            // stays valid.
            list.erase(std::remove_if(list.begin(), list.end(), [o](const auto& p) { return p.get() == o; }),
                       list.end());
        }
    }
    // All waits share one condition variable, so waking a single thread could pick one that waits
    // for something else.
    t.changed.notify_all();
    return true;
}

namespace {

// Runs `change` under the table lock once the handle proves to be an event, then wakes the waiters
// after the lock is released.
template <typename Change> bool changeEvent(KHandle h, Change change)
{
    Table& t = table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        Object* o = lookup(t, h);
        if (o == nullptr || o->kind != Kind::Event) {
            t_lastError = EBADF;
            return false;
        }
        change(t, *o);
    }
    t.changed.notify_all();
    return true;
}

} // namespace

bool setEvent(KHandle h) noexcept
{
    return changeEvent(h, [](Table&, Object& o) { o.signalled = true; });
}

bool resetEvent(KHandle h) noexcept
{
    return changeEvent(h, [](Table&, Object& o) { o.signalled = false; });
}

bool pulseEvent(KHandle h) noexcept
{
    return changeEvent(h, [](Table&, Object& o) {
        for (Waiter* w : o.waiters) {
            // Completes waits on behalf of their sleeping threads, in queue order: all that can be
            // satisfied for a manual event, just the first for an auto-reset one. A wait for all
            // whose other objects are not ready is passed over and does not use up the pulse.
            if (!w->done && trySatisfy(*w, &o) && !o.manualReset) {
                break;
            }
        }
        // Waits that come later find no signal; those completed above see `done` when they wake.
        o.signalled = false;
    });
}

bool releaseSemaphore(KHandle h, int n, int* previous) noexcept
{
    Table& t = table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        Object* o = lookup(t, h);
        if (o == nullptr || o->kind != Kind::Semaphore) {
            t_lastError = EBADF;
            return false;
        }
        // All of `n` is added or nothing: with a count of 3 and a maximum of 5, releasing 3 gives
        // EOVERFLOW and the count stays 3.
        if (n <= 0 || o->count + n > o->maximum) {
            t_lastError = n <= 0 ? EINVAL : EOVERFLOW;
            return false;
        }
        if (previous != nullptr) {
            *previous = static_cast<int>(o->count);
        }
        o->count += n;
    }
    t.changed.notify_all();
    return true;
}

std::uint32_t waitForOne(KHandle h, int timeoutMs) noexcept
{
    try {
        return waitOn({h}, false, timeoutMs);
    } catch (...) {
        t_lastError = ENOMEM;
        return kWaitFailed;
    }
}

std::uint32_t waitForMultiple(const KHandle* handles, std::size_t count, bool all, int timeoutMs) noexcept
{
    if (handles == nullptr) {
        t_lastError = EINVAL;
        return kWaitFailed;
    }
    try {
        return waitOn(std::vector<KHandle>(handles, handles + count), all, timeoutMs);
    } catch (...) {
        t_lastError = ENOMEM;
        return kWaitFailed;
    }
}

bool closeHandle(KHandle h) noexcept
{
    Table& t = table();
    // Declared before the guard and so destroyed after it: if this was the final reference, the
    // object is freed with the table lock already released.
    std::shared_ptr<Object> last;
    std::lock_guard<std::mutex> g(t.lock);
    auto* hh = static_cast<Handle*>(h);
    // The erase both checks the handle and makes it invalid, so closing it twice gives EBADF.
    if (h == nullptr || t.handles.erase(hh) == 0) {
        t_lastError = EBADF;
        return false;
    }
    last = std::move(hh->object);
    delete hh;
    if (!last->name.empty() && last.use_count() == 1) {
        auto it = t.names.find(last->name);
        if (it != t.names.end() && it->second.lock() == nullptr) {
            t.names.erase(it);
        }
    }
    return true;
}

namespace {

// Allocated by the starter and deleted by `threadMain`. Its shared pointer lets the thread store
// its exit code even when the caller has closed the handle.
struct ThreadStart
{
    ThreadProc proc;
    void* arg;
    std::shared_ptr<Object> object;
};

void threadMain(ThreadStart* s)
{
    // Runs without the table lock, so the procedure may itself wait on objects and change them.
    const std::uint32_t code = s->proc(s->arg);
    Table& t = table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        // Set together with the exit code under one lock, so whoever sees the thread ended can
        // read its final code. Mutexes it still holds are abandoned later, when its thread-local
        // list is destroyed.
        s->object->ended = true;
        s->object->exitCode = code;
        delete s;
    }
    t.changed.notify_all();
}

} // namespace

KHandle startThread(ThreadProc proc, void* arg, std::uint32_t* threadId) noexcept
{
    Table& t = table();
    KHandle h = createObject(nullptr, Kind::Thread, [](Object&) {});
    if (h == nullptr) {
        return nullptr;
    }
    auto* s = new (std::nothrow) ThreadStart{proc, arg, nullptr};
    if (s == nullptr) {
        closeHandle(h);
        t_lastError = ENOMEM;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> g(t.lock);
        s->object = static_cast<Handle*>(h)->object;
    }
    // The new thread reports its own id before the caller goes on, so the identifier is known
    // as soon as start returns.
    std::mutex idLock;
    std::condition_variable idReady;
    std::uint32_t id = 0;
    try {
        std::thread th([s, &idLock, &idReady, &id] {
            {
                // Notified under the lock: the starter's lock and condition live on its stack.
                std::lock_guard<std::mutex> g(idLock);
                id = currentThreadId();
                idReady.notify_one();
            }
            threadMain(s);
        });
        th.detach();
    } catch (...) {
        // The thread did not start, so the record still belongs to this function.
        delete s;
        closeHandle(h);
        t_lastError = EAGAIN;
        return nullptr;
    }
    std::unique_lock<std::mutex> g(idLock);
    // The predicate covers a thread that reported before this wait began. Returning needs
    // `idLock`, so the new thread has finished with these locals before they go away.
    idReady.wait(g, [&] { return id != 0; });
    if (threadId != nullptr) {
        *threadId = id;
    }
    return h;
}

// False for a bad handle and for a thread still running alike; neither sets the last error or
// touches `code`.
bool threadExitCode(KHandle h, std::uint32_t* code) noexcept
{
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Object* o = lookup(t, h);
    if (o == nullptr || o->kind != Kind::Thread || !o->ended) {
        return false;
    }
    if (code != nullptr) {
        *code = o->exitCode;
    }
    return true;
}

// Zero or a negative time returns at once without giving up the processor.
void sleepMs(int ms) noexcept
{
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

} // namespace kvo::platform
