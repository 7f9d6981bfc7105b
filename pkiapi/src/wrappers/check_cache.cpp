// Memory of passed DSTU 4145 checks, keyed by record bytes.
#include "check_cache_impl.h"

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include <algbridge/algbridge.h>
#include <platform/secure_zero.h>

namespace kvo::pkiapi {

namespace {

// Enough for every curve and key a process works with at once; older entries are replaced in
// turn. Lookups compare a 64-bit digest first and then the whole bytes.
constexpr std::size_t kSlots = 64;

// A slot that was never filled has an empty key, so sameKey rejects it even when a computed digest
// happens to be 0: a stored key holds at least the kind byte.
struct Entry
{
    std::uint64_t digest = 0;
    std::vector<std::uint8_t> key;
};

// One mutex guards both the slots and next, the index of the slot that rememberCheck overwrites on
// its following store.
struct Cache
{
    std::mutex lock;
    std::array<Entry, kSlots> entries;
    std::size_t next = 0;
};

Cache& cache()
{
    static Cache c;
    return c;
}

std::uint64_t fnv(std::uint64_t h, const void* p, std::size_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ b[i]) * 0x100000001B3ull;
    }
    return h;
}

// Hashes in the order of the stored key: kind byte, a, then b if given. Lengths are not mixed in,
// so an equal digest only selects a candidate and sameKey decides.
std::uint64_t digestOf(CheckKind kind, const void* a, std::size_t alen, const void* b, std::size_t blen)
{
    const std::uint8_t k = static_cast<std::uint8_t>(kind);
    std::uint64_t h = fnv(0xCBF29CE484222325ull, &k, 1);
    h = fnv(h, a, alen);
    if (b != nullptr) {
        h = fnv(h, b, blen);
    }
    return h;
}

bool sameKey(const Entry& e, CheckKind kind, const void* a, std::size_t alen, const void* b, std::size_t blen)
{
    const std::size_t total = 1 + alen + (b != nullptr ? blen : 0);
    // The size test comes first: it makes key[0] readable and keeps both memcmp calls inside the
    // stored bytes.
    if (e.key.size() != total || e.key[0] != static_cast<std::uint8_t>(kind)) {
        return false;
    }
    if (std::memcmp(e.key.data() + 1, a, alen) != 0) {
        return false;
    }
    return b == nullptr || std::memcmp(e.key.data() + 1 + alen, b, blen) == 0;
}

} // namespace

bool checkPassed(CheckKind kind, const void* a, std::size_t alen, const void* b, std::size_t blen)
{
    const std::uint64_t d = digestOf(kind, a, alen, b, blen);
    Cache& c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    for (const Entry& e : c.entries) {
        if (e.digest == d && sameKey(e, kind, a, alen, b, blen)) {
            return true;
        }
    }
    return false;
}

void rememberCheck(CheckKind kind, const void* a, std::size_t alen, const void* b, std::size_t blen)
{
    // The lock is released between this test and the store below, so two threads may both store
    // the same record; that costs a slot, not a wrong answer.
    if (checkPassed(kind, a, alen, b, blen)) {
        return;
    }
    std::vector<std::uint8_t> key;
    try {
        key.reserve(1 + alen + (b != nullptr ? blen : 0));
        key.push_back(static_cast<std::uint8_t>(kind));
        key.insert(key.end(), static_cast<const std::uint8_t*>(a),
                   static_cast<const std::uint8_t*>(a) + alen);
        if (b != nullptr) {
            key.insert(key.end(), static_cast<const std::uint8_t*>(b),
                       static_cast<const std::uint8_t*>(b) + blen);
        }
    } catch (...) {
        return; // nothing remembered: the check simply runs again next time
    }
    const std::uint64_t d = digestOf(kind, a, alen, b, blen);
    Cache& c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    Entry& slot = c.entries[c.next];
    // The slots form a ring: after slot 63, (63 + 1) % 64 gives 0, so the 65th stored record
    // replaces the first.
    c.next = (c.next + 1) % kSlots;
    slot.digest = d;
    slot.key.swap(key);
}

namespace {

struct DigestKey
{
    std::uint8_t key[32] = {};
    bool ready = false;

    DigestKey()
    {
        CSPHandle rng = 0;
        if (Kvo_CSPRandomCreateCtx(&rng) != 0 || rng == 0) {
            return;
        }
        // On failure ready stays false, and since secretDigest keeps this object as a static, it
        // then returns false for the rest of the process.
        ready = Kvo_CSPRandomGenerateBuffer(rng, key, sizeof key) == 0;
        Kvo_CSPRandomDestroyCtx(rng);
    }
    ~DigestKey() { kvo::platform::secureZero(key, sizeof key); }
};

} // namespace

bool secretDigest(const void* secret, std::size_t len, std::uint8_t out[8])
{
    static const DigestKey digestKey;
    if (!digestKey.ready) {
        return false;
    }
    std::vector<std::uint8_t> padded;
    try {
        // Rounds up to whole 8-byte blocks, the unit passed to the MAC call: 33 bytes give (33 +
        // 7) / 8 * 8 = 40, so 5 blocks, the last 7 bytes zero.
        padded.assign((len + 7) / 8 * 8, 0);
    } catch (...) {
        return false;
    }
    std::memcpy(padded.data(), secret, len);
    std::memset(out, 0, 8);
    Kvo_makeImit(padded.data(), padded.size() / 8, digestKey.key, out);
    kvo::platform::secureZero(padded.data(), padded.size());
    return true;
}

void forgetChecks()
{
    Cache& c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    for (Entry& e : c.entries) {
        e.digest = 0;
        e.key.clear();
    }
    c.next = 0;
}

} // namespace kvo::pkiapi
