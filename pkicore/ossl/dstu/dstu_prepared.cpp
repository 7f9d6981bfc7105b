// Adapter contexts kept ready on a DSTU 4145 key: one for signing, one for verifying. Loading a
// context checks the curve and the keys (each check costs about one signature), so a key object
// that signs or verifies again reuses the context loaded for exactly the same state.
#include <cstring>
#include <mutex>

#include <pkicore/ossl/dstu/dstu_keys.h>
#include <platform/secure_zero.h>

#include "dstu_ossl_impl.h"

struct DstuPrepared
{
    struct Slot
    {
        CSPHandle h = 0;
        __Kvo_CDSTUBigNum sblock{};
        __Kvo_CDSTUDomainParams params{};
        __Kvo_CDSTUBigNum pub{};
        __Kvo_CDSTUBigNum priv{};
    };
    Slot slots[2]; // 0 verifying (public key only), 1 signing
};

namespace kvo::ossl {

namespace {

// One lock for all keys: it guards a few compares and copies next to a scalar multiplication.
std::mutex& preparedLock()
{
    static std::mutex m;
    return m;
}

bool sameNum(const __Kvo_CDSTUBigNum& a, const __Kvo_CDSTUBigNum& b)
{
    return a.length == b.length && std::memcmp(a.value, b.value, a.length) == 0;
}

void wipeSlot(DstuPrepared::Slot& s)
{
    if (s.h != 0) {
        Kvo_DSTUDestroyCtx(s.h);
    }
    platform::secureZero(&s, sizeof s);
}

} // namespace

CSPHandle takePrepared(const DSTU_KEYS* keys, const __Kvo_CDSTUBigNum& sblock,
                       const __Kvo_CDSTUDomainParams& params, const __Kvo_CDSTUBigNum& pub,
                       const __Kvo_CDSTUBigNum* priv)
{
    if (keys == nullptr) {
        return 0;
    }
    const std::lock_guard<std::mutex> lock(preparedLock());
    if (keys->prepared == nullptr) {
        return 0;
    }
    DstuPrepared::Slot& s = keys->prepared->slots[priv != nullptr ? 1 : 0];
    if (s.h == 0 || !sameNum(s.sblock, sblock) || std::memcmp(&s.params, &params, sizeof params) != 0 ||
        !sameNum(s.pub, pub) || (priv != nullptr && !sameNum(s.priv, *priv))) {
        return 0;
    }
    const CSPHandle h = s.h;
    s.h = 0;
    return h;
}

void givePrepared(DSTU_KEYS* keys, const __Kvo_CDSTUBigNum& sblock, const __Kvo_CDSTUDomainParams& params,
                  const __Kvo_CDSTUBigNum& pub, const __Kvo_CDSTUBigNum* priv, CSPHandle h)
{
    if (h == 0) {
        return;
    }
    if (keys == nullptr) {
        Kvo_DSTUDestroyCtx(h);
        return;
    }
    const std::lock_guard<std::mutex> lock(preparedLock());
    if (keys->prepared == nullptr) {
        keys->prepared = new (std::nothrow) DstuPrepared();
        if (keys->prepared == nullptr) {
            Kvo_DSTUDestroyCtx(h);
            return;
        }
    }
    DstuPrepared::Slot& s = keys->prepared->slots[priv != nullptr ? 1 : 0];
    wipeSlot(s);
    s.h = h;
    s.sblock = sblock;
    s.params = params;
    s.pub = pub;
    if (priv != nullptr) {
        s.priv = *priv;
    }
}

void dropPrepared(DSTU_KEYS* keys)
{
    if (keys == nullptr || keys->prepared == nullptr) {
        return;
    }
    for (DstuPrepared::Slot& s : keys->prepared->slots) {
        wipeSlot(s);
    }
    delete keys->prepared;
    keys->prepared = nullptr;
}

} // namespace kvo::ossl
