// DSTU 4145 start-up self-tests: the standard's worked example (parameters checked, key pair from
// the example's private key, signature with its per-signature number) and a key agreement
// between two fixed key pairs on the example's curve.
#include "selftest_impl.h"

#include "dstu_impl.h"

#include <algprov/dstu4145.h>
#include <platform/secure_zero.h>

#include <cstring>

namespace algprov::selftest {

namespace {

// Drives the signature and key agreement functions with the fixed numbers in gData. Both tests
// rebuild the example's domain parameters through exampleParams, open a context of their own, and
// chain the calls with && so that the first failure skips the rest, after which the context is
// destroyed. Whatever step fails, the caller sees one code per test.
__Kvo_CDSTUBigNum toNum(const Number& n)
{
    __Kvo_CDSTUBigNum r;
    std::memset(&r, 0, sizeof r);
    // A stored length above the 64-byte array becomes 0, so the copy below never reads past the
    // value.
    r.length = n.length <= sizeof n.value ? n.length : 0;
    std::memcpy(r.value, n.value, r.length);
    return r;
}

bool sameNum(const __Kvo_CDSTUBigNum& a, const Number& b)
{
    // Length and bytes must both match, so a number padded to another length counts as different
    // here; sameCoordinate is the comparison that ignores padding.
    return a.length == b.length && b.length <= sizeof b.value && std::memcmp(a.value, b.value, b.length) == 0;
}

__Kvo_CDSTUDomainParams exampleParams()
{
    const DstuSignVector& v = gData.sign;
    __Kvo_CDSTUDomainParams p;
    std::memset(&p, 0, sizeof p);
    storeLe32(p.m, v.m);
    storeLe32(p.k1, v.k1);
    storeLe32(p.k2, v.k2);
    storeLe32(p.k3, v.k3);
    storeLe32(p.a, v.a);
    p.b = toNum(v.b);
    p.n = toNum(v.n);
    p.p.x = toNum(v.px);
    p.p.y = toNum(v.py);
    return p;
}

// The public key's coordinates as stored: padded numbers compare by value.
bool sameCoordinate(const __Kvo_CDSTUBigNum& got, const Number& want)
{
    Mp a, b;
    return mpFromBytes(a, got.value, got.length) && mpFromBytes(b, want.value, want.length) &&
           mpCmp(a, b) == 0;
}

bool signExample()
{
    const DstuSignVector& v = gData.sign;
    const __Kvo_CDSTUDomainParams params = exampleParams();
    CSPHandle h = 0;
    if (DSTUCreateCtx(&h, nullptr) != CSP_OK) {
        return false;
    }
    const __Kvo_CDSTUBigNum d = toNum(v.d), hash = toNum(v.hash), e = toNum(v.e);
    __Kvo_CDSTUPoint q;
    __Kvo_CDSTUBigNum sig;
    // The order matters: q is filled by DSTUGetPublicKey before its coordinates are read, and sig
    // by the signing call before it is compared. The fixed number e makes the signature
    // repeatable; with a random one there would be no stored answer to match. Verification then
    // has to accept the same signature.
    const bool ok = DSTUSetParams(h, &params, 1) == CSP_OK && DSTUGenerateKeysDebug(h, &d) == CSP_OK &&
                    DSTUGetPublicKey(h, &q, 0) == CSP_OK && sameCoordinate(q.x, v.qx) &&
                    sameCoordinate(q.y, v.qy) && DSTUSetPublicKey(h, &q, 1) == CSP_OK &&
                    DSTUSetPrivateKey(h, &d, 1) == CSP_OK &&
                    DSTUSignHashDebug(h, &hash, &sig, &e) == CSP_OK && sameNum(sig, v.signature) &&
                    DSTUVerifyHashSign(h, &hash, &sig) == CSP_OK;
    DSTUDestroyCtx(h);
    return ok;
}

// Computes the shared key as one side sees it. The key buffer takes 32 bytes and is meaningful
// only when the result is true.
bool agreeSide(const Number& own, const Number& ownPub, const Number& peerPub, std::uint8_t* key)
{
    const __Kvo_CDSTUDomainParams params = exampleParams();
    CSPHandle h = 0;
    if (DSTUDHCreateCtx(&h, nullptr) != CSP_OK) {
        return false;
    }
    const __Kvo_CDSTUBigNum d = toNum(own);
    __Kvo_CDSTUPoint q, peer;
    // Compressed octet form puts the whole point in x, so y has to stay zero with length 0.
    std::memset(&q, 0, sizeof q);
    std::memset(&peer, 0, sizeof peer);
    q.x = toNum(ownPub);
    peer.x = toNum(peerPub);
    const bool ok = DSTUDHSetParams(h, &params, 1) == CSP_OK && DSTUDHSetPublicKey(h, &q, 1) == CSP_OK &&
                    DSTUDHSetPrivateKey(h, &d, 1) == CSP_OK && DSTUDHGetSharedKey(h, &peer, 1, key) == CSP_OK;
    DSTUDHDestroyCtx(h);
    return ok;
}

} // namespace

CSPStatus testDstuSign() noexcept
{
    return signExample() ? CSP_OK : CSP_ERR_SELFTEST_DSTU_SIGN;
}

CSPStatus testKeyAgreement() noexcept
{
    const DstuAgreeVector& v = gData.agree;
    std::uint8_t ka[32], kb[32];
    // The second call swaps the roles, so both directions are computed. Comparing ka with kb alone
    // would pass if both sides made the same mistake; the stored key rules that out. If either
    // side fails, && stops before an unfilled buffer is compared.
    const bool ok = agreeSide(v.dA, v.qA, v.qB, ka) && agreeSide(v.dB, v.qB, v.qA, kb) &&
                    std::memcmp(ka, kb, 32) == 0 && std::memcmp(ka, v.sharedKey, 32) == 0;
    kvo::platform::secureZero(ka, sizeof ka);
    kvo::platform::secureZero(kb, sizeof kb);
    return ok ? CSP_OK : CSP_ERR_SELFTEST_KEY_AGREEMENT;
}

} // namespace algprov::selftest
