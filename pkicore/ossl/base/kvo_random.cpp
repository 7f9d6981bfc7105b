// The crypto library's random method over the algorithm provider: every random byte the crypto
// library hands out comes from one generator context of the provider, used by one thread at a time.
#include "random_impl.h"

#include <atomic>

#include <algbridge/algbridge.h>
#include <baselib/TCCriticalSection.h>

namespace kvo::ossl {
namespace {

int kvoSeed(const void* buf, int num);
int kvoBytes(unsigned char* buf, int num);
void kvoCleanup();
int kvoAdd(const void* buf, int num, double entropy);
int kvoPseudorand(unsigned char* buf, int num);
int kvoStatus();

// The method comes first, so that the instance itself is what the crypto library is given.
struct TKvo_RAND_METHOD
{
    RAND_METHOD meth;
    // 0 when there is no generator context. Read without the lock by status only.
    std::atomic<CSPHandle> handle;
    // Set while the unit is started.
    TCCriticalSection* lock;
};

// Built before any start-up code runs (constant initialisation): the library's start may run
// before the dynamic initialisers of this file.
constinit TKvo_RAND_METHOD g_random{
    {kvoSeed, kvoBytes, kvoCleanup, kvoAdd, kvoPseudorand, kvoStatus}, {0}, nullptr};
constinit RandomProvider g_provider{Kvo_CSPInitialize, Kvo_CSPRandomCreateCtx, Kvo_CSPRandomDestroyCtx,
                                    Kvo_CSPRandomGenerateBuffer, Kvo_CSPRandomUpdateSeed};
constinit int g_loadCount = 0;

// Built at the first start and kept until the library is unloaded: it must outlive the unit's
// end, which the unload step runs among the library's exit handlers.
TCCriticalSection& unitLock()
{
    static TCCriticalSection lock;
    return lock;
}

// The provider calls that use the handle run under the lock; without the lock (before start or
// after end) nothing is called at all.
template <class Fn> bool withHandle(Fn fn)
{
    if (g_random.lock == nullptr) {
        return false;
    }
    const TCCSLocker locker(*g_random.lock);
    const CSPHandle h = g_random.handle.load();
    if (h == 0) {
        return false;
    }
    return fn(h);
}

int kvoSeed(const void* buf, int num)
{
    // The provider accepts seed data and does not depend on it; the result is the method's 1.
    if (num >= 0) {
        withHandle([&](CSPHandle h) {
            g_provider.updateSeed(h, static_cast<const uint8_t*>(buf), static_cast<size_t>(num));
            return true;
        });
    }
    return 1;
}

int kvoBytes(unsigned char* buf, int num)
{
    if (num < 0) {
        return 1;
    }
    return withHandle([&](CSPHandle h) { return g_provider.generate(h, buf, static_cast<size_t>(num)) == 0; })
               ? 1
               : 0;
}

void kvoCleanup()
{
    withHandle([](CSPHandle h) {
        g_provider.destroyCtx(h);
        g_random.handle.store(0);
        return true;
    });
}

int kvoAdd(const void* buf, int num, double /*entropy: the provider keeps its own estimate*/)
{
    return kvoSeed(buf, num);
}

int kvoPseudorand(unsigned char* buf, int num)
{
    return kvoBytes(buf, num);
}

int kvoStatus()
{
    return g_random.handle.load() != 0 ? 1 : 0;
}

} // namespace

RandomProvider defaultRandomProvider()
{
    return {Kvo_CSPInitialize, Kvo_CSPRandomCreateCtx, Kvo_CSPRandomDestroyCtx, Kvo_CSPRandomGenerateBuffer,
            Kvo_CSPRandomUpdateSeed};
}

RandomProvider setRandomProvider(const RandomProvider& p)
{
    const RandomProvider previous = g_provider;
    g_provider = p;
    return previous;
}

void randomUnitStart()
{
    if (g_loadCount++ != 0) {
        return;
    }
    g_random.lock = &unitLock();
    g_random.handle.store(0);
    // The provider starts itself when it is loaded; a second start changes nothing, and a failed
    // one shows in the context creation below.
    g_provider.initialize();
    CSPHandle h = 0;
    if (g_provider.createCtx(&h) == 0 && h != 0) {
        g_random.handle.store(h);
        RAND_set_rand_method(&g_random.meth);
    }
}

void randomUnitEnd()
{
    if (g_loadCount == 0 || --g_loadCount != 0) {
        return;
    }
    kvoCleanup();
    // Back on the crypto library's own method, whether or not this one was installed: nothing of
    // this library may be called once it is unloaded.
    if (RAND_get_rand_method() == &g_random.meth) {
        RAND_set_rand_method(nullptr);
    }
    g_random.lock = nullptr;
}

const RAND_METHOD* kvoRandMethod()
{
    return &g_random.meth;
}

} // namespace kvo::ossl
