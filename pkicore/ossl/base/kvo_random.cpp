// The crypto library's random method over the algorithm provider: every random byte the crypto
// library hands out comes from one generator context of the provider, used by one thread at a time.
#include "random_impl.h"

#include "crypto_state_impl.h"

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
    // Set at the first start and kept from then on (never destroyed).
    std::atomic<TCCriticalSection*> lock;
};

// Built before any start-up code runs (constant initialisation): the library's start may run
// before the dynamic initialisers of this file.
constinit TKvo_RAND_METHOD g_random{
    {kvoSeed, kvoBytes, kvoCleanup, kvoAdd, kvoPseudorand, kvoStatus}, {0}, {nullptr}};
constinit RandomProvider g_provider{Kvo_CSPInitialize, Kvo_CSPRandomCreateCtx, Kvo_CSPRandomDestroyCtx,
                                    Kvo_CSPRandomGenerateBuffer, Kvo_CSPRandomUpdateSeed};
constinit int g_loadCount = 0;

// Made at the first start and never destroyed: at exit the crypto library's own clean-up may call
// the method after this library's static objects are gone, and another thread may still be inside
// the method while the process ends. Once started the method always has its lock; after the end
// the context handle is 0 and nothing reaches the provider.
TCCriticalSection& unitLock()
{
    static TCCriticalSection* const lock = new TCCriticalSection;
    return *lock;
}

// The provider calls that use the handle run under the lock; before the first start (no lock) and
// after the end (no handle) nothing is called at all.
template <class Fn> bool withHandle(Fn fn)
{
    TCCriticalSection* const lock = g_random.lock.load();
    if (lock == nullptr) {
        return false;
    }
    const TCCSLocker locker(*lock);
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
    g_random.lock.store(&unitLock());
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
    // this library may be called once it is unloaded. A crypto library already cleaned up holds
    // no method any more and answers no call.
    if (!cryptoLibraryStopped() && RAND_get_rand_method() == &g_random.meth) {
        RAND_set_rand_method(nullptr);
    }
}

const RAND_METHOD* kvoRandMethod()
{
    return &g_random.meth;
}

} // namespace kvo::ossl
