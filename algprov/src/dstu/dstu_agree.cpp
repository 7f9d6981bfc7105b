// DSTU 4145 key-agreement contexts: the exported functions and the shared point, shared x and
// shared key (GOST 34.311 hash of the shared x in compressed octet form).
#include "dstu_impl.h"

#include <platform/secure_zero.h>

#include <cstring>

namespace algprov {

namespace {

// Multiplies the peer's point by the private key times the cofactor. `out` is written only when
// CSP_OK is returned, so callers have no secret to wipe after a failure.
CSPStatus sharedPoint(DstuCtx& ctx, const __Kvo_CDSTUPoint* peer, bool check, EcPoint& out)
{
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams); rc != CSP_OK) {
        return rc;
    }
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasPrivate); rc != CSP_OK) {
        return rc;
    }
    // The peer's key comes in octet form whatever the context's own form.
    EcPoint p;
    if (!pointDecode(ctx.curve, *peer, false, p)) {
        return DSTU_ERR_BAD_POINT;
    }
    // A point passes when n times it is the point at infinity, that is, when its order divides n.
    // Infinity itself passes too and is caught by the s.inf test further down.
    if (check) {
        EcPoint t;
        ecMulConst(ctx.curve, t, p, ctx.n, ctx.nbits);
        if (!t.inf) {
            return DSTU_ERR_BAD_POINT;
        }
    }
    // k = d * cofactor, not reduced modulo n.
    Mp k;
    // The cofactor sends points of small order to infinity: with cofactor 4, a peer point of order
    // 2 gives s.inf and is refused even when `check` is false.
    Mp cof{};
    cof.w[0] = ctx.cofactor;
    // A failed product is only recorded here; the steps go on so that k and s are wiped, and the
    // ctx.error test below turns it into DSTU_ERR_INTERNAL.
    if (!mpMul(k, ctx.d, cof)) {
        ctx.error = true;
    }
    const unsigned m = ctx.curve.f.m;
    // Taken from the curve's parameters and not from k, so the count is the same for each private
    // key on a curve. The product can be longer than n: with nbits 161, m 163 and cofactor 4, a
    // 161-bit d gives up to 163 bits, and `bits` is 165.
    const unsigned bits = (ctx.nbits > m ? ctx.nbits : m) + 2;
    EcPoint s;
    ecMulConst(ctx.curve, s, p, k, bits);
    // k reveals d to anyone who knows the cofactor, so it is wiped as soon as it has been used.
    kvo::platform::secureZero(&k, sizeof k);
    CSPStatus rc = CSP_OK;
    // Tested before s is looked at, since a point made from a failed product means nothing.
    if (ctx.error) {
        rc = DSTU_ERR_INTERNAL;
    } else if (s.inf) {
        // The point at infinity has no x coordinate to share.
        rc = DSTU_ERR_BAD_POINT;
    } else {
        out = s;
    }
    // Reached on all three outcomes, so the local copy of the secret point never outlives the
    // call.
    kvo::platform::secureZero(&s, sizeof s);
    return rc;
}

// The shared x in compressed octet form: 0x02 or 0x03, then x in ceil(m/8) bytes.
CSPStatus sharedParam(DstuCtx& ctx, const __Kvo_CDSTUPoint* peer, bool check, __Kvo_CDSTUBigNum& out)
{
    EcPoint s;
    // On failure s was never given the shared point, so the early return has nothing to wipe.
    const CSPStatus rc = sharedPoint(ctx, peer, check, s);
    if (rc != CSP_OK) {
        return rc;
    }
    __Kvo_CDSTUPoint rec;
    // The flags ask for octet form, compressed, which puts the prefix byte and x together in
    // rec.x; for m = 163 that is 1 + 21 = 22 bytes.
    pointEncode(ctx.curve, s, false, true, rec);
    out = rec.x;
    kvo::platform::secureZero(&rec, sizeof rec);
    kvo::platform::secureZero(&s, sizeof s);
    return CSP_OK;
}

} // namespace

} // namespace algprov

using namespace algprov;

extern "C" {

// The `true` given here also goes to dstuDestroy and to each KVO_DSTU_CTX below, so that they all
// name the same kind of context.
ALGPROV_API CSPStatus DSTUDHCreateCtx(CSPHandle* ctx, const uint8_t* sblock)
{
    return dstuCreate(ctx, sblock, true);
}

ALGPROV_API CSPStatus DSTUDHDestroyCtx(CSPHandle ctx)
{
    return dstuDestroy(ctx, true);
}

ALGPROV_API CSPStatus DSTUDHSetParams(CSPHandle ctx, const __Kvo_CDSTUDomainParams* params, int32_t check)
{
    // Declares `c`, the context behind the handle, which the rest of the body uses; the functions
    // below start the same way.
    KVO_DSTU_CTX(ctx, true);
    // Passes a cofactor of 1, with which sharedPoint multiplies by d alone; a curve with another
    // cofactor goes through DSTUDHSetParamsEx.
    return dstuSetParams(*c, params, 1, check != 0);
}

ALGPROV_API CSPStatus DSTUDHSetParamsEx(CSPHandle ctx, const __Kvo_CDSTUDomainParams* params,
                                        uint32_t cofactor, int32_t check)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuSetParams(*c, params, cofactor, check != 0);
}

ALGPROV_API CSPStatus DSTUDHGetParams(CSPHandle ctx, __Kvo_CDSTUDomainParams* params, int32_t compressed)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuGetParams(*c, params, compressed != 0);
}

ALGPROV_API CSPStatus DSTUDHGetParamsEx(CSPHandle ctx, __Kvo_CDSTUDomainParams* params, uint32_t* cofactor,
                                        int32_t compressed)
{
    KVO_DSTU_CTX(ctx, true);
    const CSPStatus rc = dstuGetParams(*c, params, compressed != 0);
    // The cofactor is optional, and is written only when the parameters were given.
    if (rc == CSP_OK && cofactor != nullptr) {
        *cofactor = c->cofactor;
    }
    return rc;
}

ALGPROV_API CSPStatus DSTUDHGenerateBasePoint(CSPHandle ctx)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuGenerateBasePoint(*c);
}

ALGPROV_API CSPStatus DSTUDHGenerateKeys(CSPHandle ctx)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuGenerateKeys(*c, nullptr);
}

// Takes the private key from the caller; a null `d` makes the same call as DSTUDHGenerateKeys.
ALGPROV_API CSPStatus DSTUDHGenerateKeysDebug(CSPHandle ctx, const __Kvo_CDSTUBigNum* d)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuGenerateKeys(*c, d);
}

// The peer's key does not go here: the shared-secret functions take it as an argument, and
// sharedPoint asks only for the parameters and the private key.
ALGPROV_API CSPStatus DSTUDHSetPublicKey(CSPHandle ctx, const __Kvo_CDSTUPoint* q, int32_t check)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuSetPublicKey(*c, q, check != 0);
}

ALGPROV_API CSPStatus DSTUDHSetPrivateKey(CSPHandle ctx, const __Kvo_CDSTUBigNum* d, int32_t check)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuSetPrivateKey(*c, d, check != 0);
}

ALGPROV_API CSPStatus DSTUDHGetPublicKey(CSPHandle ctx, __Kvo_CDSTUPoint* q, int32_t compressed)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuGetPublicKey(*c, q, compressed != 0);
}

ALGPROV_API CSPStatus DSTUDHGetPrivateKey(CSPHandle ctx, __Kvo_CDSTUBigNum* d)
{
    KVO_DSTU_CTX(ctx, true);
    return dstuGetPrivateKey(*c, d);
}

ALGPROV_API CSPStatus DSTUDHGetSharedPoint(CSPHandle ctx, const __Kvo_CDSTUPoint* peer, int32_t check,
                                           __Kvo_CDSTUPoint* out, int32_t compressed, int32_t dstuForm)
{
    KVO_DSTU_CTX(ctx, true);
    // sharedPoint dereferences `peer` without a test of its own, so null has to be stopped here.
    if (peer == nullptr || out == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    EcPoint s;
    const CSPStatus rc = sharedPoint(*c, peer, check != 0, s);
    if (rc != CSP_OK) {
        return rc;
    }
    // `dstuForm` and `compressed` shape the result only; the peer's point is read in octet form
    // whatever they say.
    pointEncode(c->curve, s, dstuForm != 0, compressed != 0, *out);
    kvo::platform::secureZero(&s, sizeof s);
    return CSP_OK;
}

ALGPROV_API CSPStatus DSTUDHGetSharedParam(CSPHandle ctx, const __Kvo_CDSTUPoint* peer, int32_t check,
                                           __Kvo_CDSTUBigNum* out)
{
    KVO_DSTU_CTX(ctx, true);
    if (peer == nullptr || out == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    return sharedParam(*c, peer, check != 0, *out);
}

// Hashes the octets sharedParam gives, prefix byte included, so both sides must hash the same 1 +
// ceil(m/8) bytes to get equal keys.
ALGPROV_API CSPStatus DSTUDHGetSharedKey(CSPHandle ctx, const __Kvo_CDSTUPoint* peer, int32_t check,
                                         uint8_t* out)
{
    KVO_DSTU_CTX(ctx, true);
    if (peer == nullptr || out == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    __Kvo_CDSTUBigNum x;
    CSPStatus rc = sharedParam(*c, peer, check != 0, x);
    if (rc != CSP_OK) {
        return rc;
    }
    // The hash goes to a local buffer first, so a failure leaves `out` untouched.
    std::uint8_t value[32];
    rc = dstuHash(*c, nullptr, x.value, x.length, value);
    // Wiped before rc is tested, so that the failure path clears the shared x as well.
    kvo::platform::secureZero(&x, sizeof x);
    if (rc != CSP_OK) {
        return rc;
    }
    // The caller's buffer must hold 32 bytes; no length is passed to check it against.
    std::memcpy(out, value, 32);
    kvo::platform::secureZero(value, sizeof value);
    return CSP_OK;
}

} // extern "C"
