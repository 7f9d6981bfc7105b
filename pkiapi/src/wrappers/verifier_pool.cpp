// Pool of prepared DSTU 4145 verification contexts, keyed by their exact state bytes.
#include "verifier_pool_impl.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace kvo::pkiapi {

namespace {

// A handful of contexts covers the keys a process checks again and again (issuers, its own).
constexpr std::size_t kCapacity = 16;
constexpr std::size_t kSblockSize = 128;

// An entry owns its context while it sits in the pool; takeVerifier passes that ownership to the
// caller.
struct Entry
{
    std::vector<std::uint8_t> key;
    CSPHandle ctx;
};

// Joins S-block, parameters and public key at fixed offsets: 128 + 1052 + 514 = 1694 bytes, with
// the parameters at 128 and the key at 1180. Fixed sizes mean no two fields can run into each
// other.
std::vector<std::uint8_t> keyOf(const std::uint8_t* sblock, const __Kvo_CDSTUDomainParams& rec,
                                const __Kvo_CDSTUPoint& pub)
{
    std::vector<std::uint8_t> key(kSblockSize + sizeof rec + sizeof pub, 0);
    if (sblock != nullptr) {
        std::memcpy(key.data(), sblock, kSblockSize);
    }
    std::memcpy(key.data() + kSblockSize, &rec, sizeof rec);
    std::memcpy(key.data() + kSblockSize + sizeof rec, &pub, sizeof pub);
    return key;
}

struct Pool
{
    std::mutex lock;
    std::deque<Entry> entries;

    ~Pool()
    {
        for (const Entry& e : entries) {
            Kvo_DSTUDestroyCtx(e.ctx);
        }
    }
};

Pool& pool()
{
    static Pool p;
    return p;
}

} // namespace

// Removes the entry it finds, so two threads never work on one pooled context at once. The caller
// must give it back or destroy it; 0 means it has to prepare a new one.
CSPHandle takeVerifier(const std::uint8_t* sblock, const __Kvo_CDSTUDomainParams& rec,
                       const __Kvo_CDSTUPoint& pub)
{
    std::vector<std::uint8_t> key;
    try {
        key = keyOf(sblock, rec, pub);
    } catch (...) {
        return 0;
    }
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    for (auto it = p.entries.begin(); it != p.entries.end(); ++it) {
        if (it->key == key) {
            const CSPHandle ctx = it->ctx;
            p.entries.erase(it);
            return ctx;
        }
    }
    return 0;
}

// Takes over ctx, which the caller must not use afterwards. The arguments must describe the state
// really set on ctx, since takeVerifier matches on them alone.
void giveVerifier(const std::uint8_t* sblock, const __Kvo_CDSTUDomainParams& rec, const __Kvo_CDSTUPoint& pub,
                  CSPHandle ctx)
{
    CSPHandle evicted = 0;
    try {
        Entry e{keyOf(sblock, rec, pub), ctx};
        Pool& p = pool();
        const std::lock_guard<std::mutex> guard(p.lock);
        if (p.entries.size() >= kCapacity) {
            // Entries join at the back, so the front one was given back longest ago; a context in
            // regular use keeps moving to the back.
            evicted = p.entries.front().ctx;
            p.entries.pop_front();
        }
        p.entries.push_back(std::move(e));
    } catch (...) {
        evicted = ctx; // nothing kept: the context simply goes
    }
    if (evicted != 0) {
        Kvo_DSTUDestroyCtx(evicted);
    }
}

void emptyVerifierPool()
{
    // The entries are swapped out under the lock and destroyed after it is released, so other
    // threads do not wait for the provider.
    std::deque<Entry> gone;
    {
        Pool& p = pool();
        const std::lock_guard<std::mutex> guard(p.lock);
        gone.swap(p.entries);
    }
    for (const Entry& e : gone) {
        Kvo_DSTUDestroyCtx(e.ctx);
    }
}

std::size_t pooledVerifiers()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    return p.entries.size();
}

} // namespace kvo::pkiapi
