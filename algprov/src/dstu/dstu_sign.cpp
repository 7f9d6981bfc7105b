// DSTU 4145 signature contexts: the exported functions, signing and verification of hash values
// and of data hashed with GOST 34.311.
#include "dstu_impl.h"

#include <platform/secure_zero.h>

#include <cstring>

namespace algprov {

namespace {

// The hash number reduced to its low `bits` bits as a field element (bits <= m); 0 becomes 1.
Fe hashValue(const __Kvo_CDSTUBigNum& hash, unsigned bits)
{
    Fe h{};
    const unsigned len = hash.length;
    // The record is big-endian: with length 32, value[31] fills bits 0 to 7 of w[0] and value[23]
    // the same bits of w[1]. Bytes beyond the capacity of h are dropped.
    for (unsigned i = 0; i < len && i < 8 * kGf2mMaxWords; ++i) {
        const unsigned pos = i; // byte position from the least significant end
        h.w[pos / 8] |= static_cast<std::uint64_t>(hash.value[len - 1 - i]) << (8 * (pos % 8));
    }
    for (unsigned i = 0; i < kGf2mMaxWords; ++i) {
        // With bits = 163, words 0 and 1 stay whole, word 2 keeps 35 bits and later words are
        // cleared. A word wholly inside the limit skips both branches, so the shift count stays
        // below 64.
        if (64 * i >= bits) {
            h.w[i] = 0;
        } else if (64 * i + 64 > bits) {
            h.w[i] &= (std::uint64_t{1} << (bits - 64 * i)) - 1;
        }
    }
    std::uint64_t any = 0;
    for (const std::uint64_t w : h.w) {
        any |= w;
    }
    // A zero h would make r zero for every nonce, and signHash would then draw forever. Testing
    // after the cut also catches a hash whose set bits all lie above the limit.
    if (any == 0) {
        h.w[0] = 1;
    }
    return h;
}

// r' = (h * F) read as an integer and cut to bitlen(n) - 1 bits.
Mp rFrom(const DstuCtx& ctx, const Fe& h, const Fe& fx)
{
    Fe y;
    feMul(ctx.curve.f, y, h, fx);
    Mp r{};
    for (unsigned i = 0; i < kGf2mMaxWords; ++i) {
        r.w[i] = y.w[i];
    }
    // r ends below 2^(bitlen(n) - 1), which is at most n, so it needs no reduction and meets the
    // range check in verifyHash. For n = 13, four bits long, r is at most 7.
    mpTruncateBits(r, ctx.nbits - 1);
    return r;
}

// Takes r from h and the x of e P, then stores s before r in two equal halves. With eGiven null it
// draws a fresh e until r and s are both nonzero; a given e gets one attempt.
CSPStatus signHash(DstuCtx& ctx, const __Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sig,
                   const __Kvo_CDSTUBigNum* eGiven)
{
    if (hash == nullptr || sig == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    // Errors from here on leave sig with length 0. The hash is read later, so it must be a
    // separate record.
    std::memset(sig, 0, sizeof *sig);
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams | kDstuHasBasePoint | kDstuHasPrivate);
        rc != CSP_OK) {
        return rc;
    }
    const unsigned L = ctx.sigBits;
    // Each half takes L / 16 whole bytes and must hold a number below n. For nbits = 163 the
    // smallest accepted L is 336, or 21 bytes a half.
    if (L % 16 != 0 || L < 2 * ctx.nbits) {
        return DSTU_ERR_BAD_ARG;
    }
    const Fe h = hashValue(*hash, ctx.curve.f.m);
    const unsigned m = ctx.curve.f.m;
    const unsigned dbits = ctx.nbits > m ? ctx.nbits : m;
    Mp e, r, s, prod;
    CSPStatus result = CSP_OK;
    for (;;) {
        unsigned ebits = ctx.nbits;
        if (eGiven != nullptr) {
            if (!numToMp(*eGiven, e)) {
                // Leaving by break instead of return lets the wipes after the loop run.
                result = DSTU_ERR_BAD_ARG;
                break;
            }
            const unsigned eb = mpBitLength(e);
            ebits = eb > ebits ? eb : ebits;
        } else if (const CSPStatus rc = dstuRandomNonce(ctx.n, ctx.nbits, e); rc != CSP_OK) {
            result = rc;
            break;
        }
        EcPoint R;
        // A drawn number lies below n; a given one may not.
        dstuMulBase(ctx, R, e, ebits, eGiven == nullptr);
        // An x of zero would make r zero for any hash. Only a drawn e can be retried; a given one
        // would repeat the same result forever.
        if (R.inf || feIsZero(ctx.curve.f, R.x)) {
            if (eGiven != nullptr) {
                result = DSTU_ERR_INTERNAL;
                break;
            }
            continue;
        }
        r = rFrom(ctx, h, R.x);
        if (mpIsZero(r)) {
            if (eGiven != nullptr) {
                result = DSTU_ERR_BAD_ARG;
                break;
            }
            continue;
        }
        // s = (e + d r) mod n, reduced in constant time over the bits the sum can have.
        if (!mpMul(prod, ctx.d, r)) {
            ctx.error = true;
        }
        mpAdd(prod, prod, e);
        // For d of at most dbits bits, d r fits in dbits + nbits, and the extra bit takes the
        // carry from adding e. With both at 163 that is 327 bits.
        const unsigned abits = (dbits + ctx.nbits > ebits ? dbits + ctx.nbits : ebits) + 1;
        mpModConst(s, prod, abits, ctx.n, ctx.nbits);
        if (mpIsZero(s)) {
            if (eGiven != nullptr) {
                result = DSTU_ERR_BAD_ARG;
                break;
            }
            continue;
        }
        break;
    }
    if (result == CSP_OK && ctx.error) {
        result = DSTU_ERR_INTERNAL;
    }
    if (result == CSP_OK) {
        const unsigned half = L / 16;
        sig->length = static_cast<std::uint8_t>(2 * half);
        mpToBytes(s, sig->value, half);
        mpToBytes(r, sig->value + half, half);
    }
    // Since s = e + d r mod n, e together with the signature gives away d; prod holds the same sum
    // unreduced.
    kvo::platform::secureZero(&e, sizeof e);
    kvo::platform::secureZero(&prod, sizeof prod);
    return result;
}

// Recomputes R as s P + r Q, which equals e P for a public key Q = -d P, and accepts when the r
// derived from it matches.
CSPStatus verifyHash(DstuCtx& ctx, const __Kvo_CDSTUBigNum* hash, const __Kvo_CDSTUBigNum* sig)
{
    if (hash == nullptr || sig == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams | kDstuHasBasePoint | kDstuHasPublic);
        rc != CSP_OK) {
        return rc;
    }
    const unsigned len = sig->length;
    // Halves longer than n are accepted, since signHash writes them when sigBits is larger. An n
    // of 21 bytes needs at least 42 in all.
    if (len % 2 != 0 || len < 2 * mpByteLength(ctx.n)) {
        return DSTU_ERR_BAD_SIGNATURE;
    }
    const unsigned half = len / 2;
    Mp s, r;
    if (!mpFromBytes(s, sig->value, half) || !mpFromBytes(r, sig->value + half, half)) {
        return DSTU_ERR_BAD_SIGNATURE;
    }
    // r = 0 would drop the public key from the sum, and without the upper bound s + n would pass
    // as a second signature for the same hash.
    if (mpIsZero(r) || mpIsZero(s) || mpCmp(r, ctx.n) >= 0 || mpCmp(s, ctx.n) >= 0) {
        return DSTU_ERR_BAD_SIGNATURE;
    }
    // Built on first use and kept in the context. Only width is tested, so replacing P or Q must
    // also reset it to 0. Width 6 holds the 16 odd multiples up to 31P, width 5 the 8 up to 15Q.
    if (ctx.tabP.width == 0) {
        ecTableBuild(ctx.curve, ctx.tabP, ctx.p, 6);
    }
    if (ctx.tabQ.width == 0) {
        ecTableBuild(ctx.curve, ctx.tabQ, ctx.q, 5);
    }
    EcPoint R;
    ecMulTwin(ctx.curve, R, s, ctx.tabP, r, ctx.tabQ);
    if (ctx.error) {
        return DSTU_ERR_INTERNAL;
    }
    // At infinity the zero factor gives r' = 0, which cannot equal the nonzero r, so both
    // comparisons fail.
    const Fe fx = R.inf ? Fe{} : R.x;
    // The hash cut to m bits, and then, for signers that cut it to bitlen(n) bits, that form.
    if (mpCmp(rFrom(ctx, hashValue(*hash, ctx.curve.f.m), fx), r) == 0) {
        return CSP_OK;
    }
    // If nbits is at least m, this repeats the first comparison; with m = 163 and nbits = 162 it
    // drops bit 162 of the hash.
    const unsigned nb = ctx.nbits < ctx.curve.f.m ? ctx.nbits : ctx.curve.f.m;
    if (mpCmp(rFrom(ctx, hashValue(*hash, nb), fx), r) == 0) {
        return CSP_OK;
    }
    return DSTU_ERR_BAD_SIGNATURE;
}

// The data's GOST 34.311 hash as a number record (the hash bytes reversed, length 32).
CSPStatus hashData(DstuCtx& ctx, const std::uint8_t* data, std::uint32_t length,
                   const __Kvo_CDSTUBigNum* start, __Kvo_CDSTUBigNum& out)
{
    if (start != nullptr && start->length != 32) {
        return DSTU_ERR_BAD_ARG;
    }
    if (length == 0 || data == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    std::uint8_t value[32];
    const CSPStatus rc = dstuHash(ctx, start != nullptr ? start->value : nullptr, data, length, value);
    if (rc != CSP_OK) {
        return rc;
    }
    std::memset(&out, 0, sizeof out);
    out.length = 32;
    // hashValue reads the last byte as the least significant, so hash byte 0 ends up in bits 0 to
    // 7 of h.
    for (unsigned i = 0; i < 32; ++i) {
        out.value[i] = value[31 - i];
    }
    return CSP_OK;
}

} // namespace

} // namespace algprov

using namespace algprov;

extern "C" {

ALGPROV_API CSPStatus DSTUCreateCtx(CSPHandle* ctx, const uint8_t* sblock)
{
    return dstuCreate(ctx, sblock, false);
}

ALGPROV_API CSPStatus DSTUDestroyCtx(CSPHandle ctx)
{
    return dstuDestroy(ctx, false);
}

ALGPROV_API CSPStatus DSTUSetParams(CSPHandle ctx, const __Kvo_CDSTUDomainParams* params, int32_t check)
{
    KVO_DSTU_CTX(ctx, false);
    return dstuSetParams(*c, params, 1, check != 0);
}

ALGPROV_API CSPStatus DSTUGetParams(CSPHandle ctx, __Kvo_CDSTUDomainParams* params, int32_t compressed)
{
    KVO_DSTU_CTX(ctx, false);
    return dstuGetParams(*c, params, compressed != 0);
}

ALGPROV_API CSPStatus DSTUGenerateBasePoint(CSPHandle ctx)
{
    KVO_DSTU_CTX(ctx, false);
    return dstuGenerateBasePoint(*c);
}

ALGPROV_API CSPStatus DSTUGenerateKeys(CSPHandle ctx)
{
    KVO_DSTU_CTX(ctx, false);
    return dstuGenerateKeys(*c, nullptr);
}

ALGPROV_API CSPStatus DSTUGenerateKeysDebug(CSPHandle ctx, const __Kvo_CDSTUBigNum* d)
{
    KVO_DSTU_CTX(ctx, false);
    // A null d makes the same call as DSTUGenerateKeys.
    return dstuGenerateKeys(*c, d);
}

ALGPROV_API CSPStatus DSTUSetPublicKey(CSPHandle ctx, const __Kvo_CDSTUPoint* q, int32_t check)
{
    KVO_DSTU_CTX(ctx, false);
    return dstuSetPublicKey(*c, q, check != 0);
}

ALGPROV_API CSPStatus DSTUSetPrivateKey(CSPHandle ctx, const __Kvo_CDSTUBigNum* d, int32_t check)
{
    KVO_DSTU_CTX(ctx, false);
    return dstuSetPrivateKey(*c, d, check != 0);
}

ALGPROV_API CSPStatus DSTUGetPublicKey(CSPHandle ctx, __Kvo_CDSTUPoint* q, int32_t compressed)
{
    KVO_DSTU_CTX(ctx, false);
    return dstuGetPublicKey(*c, q, compressed != 0);
}

ALGPROV_API CSPStatus DSTUGetPrivateKey(CSPHandle ctx, __Kvo_CDSTUBigNum* d)
{
    KVO_DSTU_CTX(ctx, false);
    return dstuGetPrivateKey(*c, d);
}

ALGPROV_API CSPStatus DSTUSignHash(CSPHandle ctx, const __Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sig)
{
    KVO_DSTU_CTX(ctx, false);
    return signHash(*c, hash, sig, nullptr);
}

ALGPROV_API CSPStatus DSTUSignHashDebug(CSPHandle ctx, const __Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sig,
                                        const __Kvo_CDSTUBigNum* e)
{
    KVO_DSTU_CTX(ctx, false);
    // signHash takes a null e as a request to draw one, so null has to be stopped here.
    if (e == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    return signHash(*c, hash, sig, e);
}

ALGPROV_API CSPStatus DSTUVerifyHashSign(CSPHandle ctx, const __Kvo_CDSTUBigNum* hash,
                                         const __Kvo_CDSTUBigNum* sig)
{
    KVO_DSTU_CTX(ctx, false);
    return verifyHash(*c, hash, sig);
}

ALGPROV_API CSPStatus DSTUSignData(CSPHandle ctx, const uint8_t* data, uint32_t length,
                                   const __Kvo_CDSTUBigNum* start, __Kvo_CDSTUBigNum* sig)
{
    KVO_DSTU_CTX(ctx, false);
    if (sig == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    __Kvo_CDSTUBigNum h;
    const CSPStatus rc = hashData(*c, data, length, start, h);
    if (rc != CSP_OK) {
        return rc;
    }
    return signHash(*c, &h, sig, nullptr);
}

ALGPROV_API CSPStatus DSTUVerifyDataSign(CSPHandle ctx, const uint8_t* data, uint32_t length,
                                         const __Kvo_CDSTUBigNum* start, const __Kvo_CDSTUBigNum* sig)
{
    KVO_DSTU_CTX(ctx, false);
    if (sig == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    __Kvo_CDSTUBigNum h;
    // start must match the one used for signing, or a different hash is checked.
    const CSPStatus rc = hashData(*c, data, length, start, h);
    if (rc != CSP_OK) {
        return rc;
    }
    return verifyHash(*c, &h, sig);
}

} // extern "C"
