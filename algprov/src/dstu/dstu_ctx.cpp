// DSTU 4145 signature and key-agreement contexts: creation, domain parameters, base point and
// keys. Both kinds share this code; they differ in the point form (DSTU form and Q = -dP for
// signatures, octet form and Q = dP for key agreement) and in the handle kind.
#include "dstu_impl.h"

#include "csp_handles_impl.h"
#include "provider_state_impl.h"

#include <algprov/g3411.h>
#include <platform/secure_zero.h>

#include <cstring>
#include <new>

namespace algprov {

namespace {

// dstuSetParams also demands a multiple of 16 and at most 255 bytes, so the longest length it
// accepts is 2032 bits (254 bytes).
constexpr unsigned kMaxSigBits = 2048;
// Random base points of a wrong n never reach order n; give up rather than loop for ever.
constexpr int kBasePointTries = 1000;

// Drops everything derived from d or Q. It must run whenever the parameters, the base point or the
// public key change, because tabQ holds multiples of the old Q and a key is meaningless against
// another base point.
void forgetKeys(DstuCtx& ctx)
{
    ctx.flags &= ~(kDstuHasPublic | kDstuHasPrivate);
    kvo::platform::secureZero(&ctx.d, sizeof ctx.d);
    ctx.q = EcPoint{};
    ctx.tabQ.width = 0;
}

// Q from d: d P, negated in the signature context. The ladder runs over enough bits for any d
// accepted (at most m bits, or below n).
void publicFromPrivate(const DstuCtx& ctx, const Mp& d, EcPoint& q)
{
    // dstuSetPrivateKey admits d of up to m bits, which can exceed n, so the width is the larger
    // of the two. For the same reason belowN is passed as false, and the table path reduces d
    // modulo n first.
    const unsigned bits = ctx.nbits > ctx.curve.f.m ? ctx.nbits : ctx.curve.f.m;
    dstuMulBase(ctx, q, d, bits, false);
    if (ctx.dstuMode != 0) {
        ecNeg(ctx.curve, q, q);
    }
}

// Computes n P and looks for infinity; for a finite point and a prime n that means order exactly
// n. The ladder is called directly on purpose: dstuMulBase may reduce the scalar modulo n, which
// turns n into 0 and makes the test say nothing about the point.
bool hasOrderN(const DstuCtx& ctx, const EcPoint& p)
{
    EcPoint r;
    ecMulConst(ctx.curve, r, p, ctx.n, ctx.nbits);
    return r.inf;
}

} // namespace

// When several things are missing, the first in the fixed order decides the code: with only the
// parameters set, a request for the base point and private key reports the missing base point.
CSPStatus dstuRequire(const DstuCtx& ctx, std::uint32_t need)
{
    if ((need & kDstuHasParams) && !(ctx.flags & kDstuHasParams)) {
        return DSTU_ERR_NO_PARAMS;
    }
    if ((need & kDstuHasBasePoint) && !(ctx.flags & kDstuHasBasePoint)) {
        return DSTU_ERR_NO_BASE_POINT;
    }
    if ((need & kDstuHasPublic) && !(ctx.flags & kDstuHasPublic)) {
        return DSTU_ERR_NO_PUBLIC_KEY;
    }
    if ((need & kDstuHasPrivate) && !(ctx.flags & kDstuHasPrivate)) {
        return DSTU_ERR_NO_PRIVATE_KEY;
    }
    return CSP_OK;
}

CSPStatus dstuHash(DstuCtx& ctx, const std::uint8_t* start, const std::uint8_t* data, std::size_t length,
                   std::uint8_t (&out)[32])
{
    // Each step runs only if the ones before it succeeded, so the first failure is the code
    // returned and `out` is meaningful only with CSP_OK. Begin comes first because the one hash
    // context is reused for every message.
    CSPStatus rc = CSPG3411Begin(ctx.hash);
    if (rc == CSP_OK && start != nullptr) {
        rc = CSPG3411SetHesh(ctx.hash, start, 32);
    }
    if (rc == CSP_OK) {
        rc = CSPG3411Update(ctx.hash, data, length);
    }
    std::uint32_t vlen = sizeof out;
    if (rc == CSP_OK) {
        rc = CSPG3411Final(ctx.hash, out, &vlen);
    }
    return rc;
}

CSPStatus dstuCreate(CSPHandle* out, const std::uint8_t* sblock, bool agreement)
{
    if (out == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    *out = 0;
    // After a failed start-up nothing of the provider may work.
    if (!providerInitialized()) {
        return CSP_ERR_NOT_INITIALIZED;
    }
    DstuCtx* ctx = new (std::nothrow) DstuCtx;
    if (ctx == nullptr) {
        return DSTU_ERR_NO_MEMORY;
    }
    ctx->kindTag = agreement ? kDstuAgreeTag : kDstuSignTag;
    ctx->dstuMode = agreement ? 0 : 1;
    // The hash context reports its own codes; running out of memory is passed on as such, and any
    // other failure becomes DSTU_ERR_BAD_ARG.
    const CSPStatus rc = CSPG3411CreateCtx(&ctx->hash, sblock);
    if (rc != CSP_OK) {
        delete ctx;
        return rc == CSP_ERR_NO_MEMORY ? DSTU_ERR_NO_MEMORY : DSTU_ERR_BAD_ARG;
    }
    // Registration is the last step that can fail, so a handle never refers to a half-built
    // context. From here the context is freed through dstuDestroy; on failure the hash context
    // goes first, then the memory, and *out stays 0.
    const CSPHandle h = handleRegister(agreement ? CtxKind::DstuAgree : CtxKind::DstuSign, ctx);
    if (h == 0) {
        CSPG3411DestroyCtx(ctx->hash);
        delete ctx;
        return DSTU_ERR_NO_MEMORY;
    }
    *out = h;
    return CSP_OK;
}

DstuCtx* dstuLookup(CSPHandle h, bool agreement)
{
    DstuCtx* ctx = handleGet<DstuCtx>(h, agreement ? CtxKind::DstuAgree : CtxKind::DstuSign);
    // A handle of the other kind yields null, which KVO_DSTU_CTX turns into DSTU_ERR_BAD_HANDLE.
    if (ctx == nullptr || ctx->kindTag != (agreement ? kDstuAgreeTag : kDstuSignTag)) {
        return nullptr;
    }
    ctx->error = false;
    return ctx;
}

CSPStatus dstuDestroy(CSPHandle h, bool agreement)
{
    DstuCtx* ctx =
        static_cast<DstuCtx*>(handleRelease(h, agreement ? CtxKind::DstuAgree : CtxKind::DstuSign));
    if (ctx == nullptr) {
        return DSTU_ERR_BAD_HANDLE;
    }
    // This has to precede the wipe, which also clears the hash handle. The table entry behind
    // `base` is not freed: it belongs to the process and other contexts may be using it.
    CSPG3411DestroyCtx(ctx->hash);
    // Private key, public key, tables and tag: nothing of the context outlives it.
    kvo::platform::secureZero(ctx, sizeof *ctx);
    delete ctx;
    return CSP_OK;
}

CSPStatus dstuSetParams(DstuCtx& ctx, const __Kvo_CDSTUDomainParams* params, std::uint32_t cofactor,
                        bool check)
{
    if (params == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    const std::uint32_t a = loadLe32(params->a);
    if ((cofactor != 1 && cofactor != 2 && cofactor != 4) || a > 1) {
        return DSTU_ERR_BAD_ARG;
    }
    // The old state is given up here. A refusal above leaves the previous parameters and keys in
    // force; a refusal below leaves the context without parameters until a later call succeeds.
    ctx.flags = 0;
    forgetKeys(ctx);
    ctx.tabP.width = 0;
    ctx.p = EcPoint{};
    ctx.base = nullptr;

    const std::uint32_t m = loadLe32(params->m), k1 = loadLe32(params->k1), k2 = loadLe32(params->k2),
                        k3 = loadLe32(params->k3);
    // The field is set up first so that B can be read against m.
    Gf2mField probe;
    if (!gf2mFieldSetup(probe, m, k1, k2, k3)) {
        return DSTU_ERR_BAD_ARG;
    }
    Fe b;
    // B = 0 would make the curve y^2 + xy = x^3 + A x^2 + B singular.
    if (!feFromBytes(probe, b, params->b.value, params->b.length) || feIsZero(probe, b)) {
        return DSTU_ERR_BAD_ARG;
    }
    Mp n;
    // The upper bound keeps n under half the words of an Mp, so the product of two residues modulo
    // n still fits in one Mp, as the multiplications in dstuCheckOrder need.
    if (!numToMp(params->n, n) || mpBitLength(n) < 2 || mpBitLength(n) > 64 * (kMpWords / 2 - 1)) {
        return DSTU_ERR_BAD_ARG;
    }
    EcCurve curve;
    if (!ecCurveSetup(curve, m, k1, k2, k3, a, b)) {
        return DSTU_ERR_BAD_ARG;
    }
    // dstuCheckField accepts a listed polynomial without testing it, so irreducibility is tested
    // here for every polynomial.
    if (check && !gf2mIrreducible(curve.f)) {
        return DSTU_ERR_BAD_ARG;
    }
    if (check && !dstuCheckField(curve)) {
        return DSTU_ERR_BAD_ARG;
    }
    // The primality test draws random bases, so a failing generator is also reported as a bad
    // order.
    if (check && !dstuCheckOrder(n, m)) {
        return DSTU_ERR_BAD_ORDER;
    }
    const unsigned nbits = mpBitLength(n);
    unsigned sigBits = loadLe32(params->sigBits);
    if (sigBits == 0) {
        // Twice the length of n rounded up to whole bytes: a 163-bit n takes 21 bytes, giving 2 *
        // 168 = 336 bits. The result is a multiple of 16 and at least 2 * nbits.
        sigBits = 2 * ((nbits + 7) / 8 * 8);
    }
    // A signature record states its byte length in one byte, so 2040 bits is the real ceiling.
    if (sigBits % 16 != 0 || sigBits < 2 * nbits || sigBits > kMaxSigBits || sigBits / 8 > 255) {
        return DSTU_ERR_BAD_ARG;
    }
    // The context is written only once all the values have passed, and before the base point is
    // read, since pointDecode and hasOrderN work from the curve, n and nbits stored here.
    ctx.curve = curve;
    ctx.n = n;
    ctx.nbits = nbits;
    ctx.sigBits = sigBits;
    ctx.cofactor = cofactor;
    ctx.flags = kDstuHasParams;
    // An empty x means that no base point was given, which is no error: dstuGenerateBasePoint can
    // supply one later. A point that is refused returns an error, yet the parameters stay set.
    if (params->p.x.length != 0) {
        EcPoint p;
        if (!pointDecode(ctx.curve, params->p, ctx.dstuMode != 0, p)) {
            return DSTU_ERR_BAD_BASE_POINT;
        }
        ctx.p = p;
        if (check && !hasOrderN(ctx, p)) {
            ctx.p = EcPoint{};
            return DSTU_ERR_BAD_BASE_POINT;
        }
        // Checked here (n prime, n P at infinity), or a standard curve: kG through the shared table.
        ctx.base = dstuBaseEntry(ctx.curve, ctx.n, ctx.p, check);
        ctx.flags |= kDstuHasBasePoint;
    }
    return CSP_OK;
}

CSPStatus dstuGetParams(DstuCtx& ctx, __Kvo_CDSTUDomainParams* params, bool compressed)
{
    if (params == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams); rc != CSP_OK) {
        return rc;
    }
    // Clearing the record first leaves the point's length at 0 when there is no base point, which
    // dstuSetParams reads back as "none given".
    std::memset(params, 0, sizeof *params);
    const Gf2mField& f = ctx.curve.f;
    storeLe32(params->m, f.m);
    storeLe32(params->k1, f.k1);
    storeLe32(params->k2, f.k2);
    storeLe32(params->k3, f.k3);
    storeLe32(params->a, ctx.curve.a);
    feToNum(ctx.curve, ctx.curve.b, params->b, (f.m + 7) / 8);
    mpToNum(ctx.n, params->n);
    if (ctx.flags & kDstuHasBasePoint) {
        pointEncode(ctx.curve, ctx.p, ctx.dstuMode != 0, compressed, params->p);
    }
    storeLe32(params->sigBits, ctx.sigBits);
    return CSP_OK;
}

CSPStatus dstuGenerateBasePoint(DstuCtx& ctx)
{
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams); rc != CSP_OK) {
        return rc;
    }
    ctx.flags &= ~kDstuHasBasePoint;
    forgetKeys(ctx);
    ctx.tabP.width = 0;
    // The old entry holds multiples of the old point. With no entry, dstuMulBase uses the ladder
    // for the new one.
    ctx.base = nullptr;
    for (int i = 0; i < kBasePointTries; ++i) {
        EcPoint p;
        const CSPStatus rc = dstuRandomPoint(ctx.curve, p);
        if (rc != CSP_OK) {
            return rc;
        }
        // On a curve of 4n points only about one random point in four lies in the subgroup of
        // order n, so several rounds are normal.
        if (hasOrderN(ctx, p)) {
            ctx.p = p;
            ctx.flags |= kDstuHasBasePoint;
            return CSP_OK;
        }
    }
    return DSTU_ERR_BAD_BASE_POINT;
}

CSPStatus dstuGenerateKeys(DstuCtx& ctx, const __Kvo_CDSTUBigNum* dnum)
{
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams | kDstuHasBasePoint); rc != CSP_OK) {
        return rc;
    }
    // The old keys go before the new one is examined, so any failure below leaves the context with
    // no keys.
    forgetKeys(ctx);
    Mp d;
    // A drawn key needs no comparison with n: it is above 1 and has at most nbits - 1 bits. For n
    // = 13 (4 bits) it lies between 2 and 7.
    if (dnum != nullptr) {
        // A zero key would make the point at infinity the public key. The key is secret: its
        // comparison with n runs over every word whatever its value.
        const bool read = numToMp(*dnum, d);
        const std::uint64_t inRange = mpLessConst(d, ctx.n) & static_cast<std::uint64_t>(!mpIsZero(d));
        if (!read || inRange == 0) {
            kvo::platform::secureZero(&d, sizeof d);
            return DSTU_ERR_BAD_ARG;
        }
    } else if (const CSPStatus rc = dstuRandomBits(ctx.nbits - 1, d); rc != CSP_OK) {
        return rc;
    }
    EcPoint q;
    publicFromPrivate(ctx, d, q);
    // Nothing has been stored yet, so a failed multiplication leaves no half-set pair.
    if (q.inf || ctx.error) {
        kvo::platform::secureZero(&d, sizeof d);
        return DSTU_ERR_INTERNAL;
    }
    ctx.d = d;
    ctx.q = q;
    ctx.flags |= kDstuHasPublic | kDstuHasPrivate;
    kvo::platform::secureZero(&d, sizeof d);
    return CSP_OK;
}

CSPStatus dstuSetPublicKey(DstuCtx& ctx, const __Kvo_CDSTUPoint* qrec, bool check)
{
    if (qrec == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams | kDstuHasBasePoint); rc != CSP_OK) {
        return rc;
    }
    // This discards the private key too, so when both are loaded the public key has to come first.
    forgetKeys(ctx);
    EcPoint q;
    if (!pointDecode(ctx.curve, *qrec, ctx.dstuMode != 0, q)) {
        return DSTU_ERR_BAD_POINT;
    }
    // Decoding shows only that the point is on the curve; with a cofactor of 2 or 4 it may still
    // lie outside the subgroup of order n.
    if (check && !hasOrderN(ctx, q)) {
        return DSTU_ERR_BAD_POINT;
    }
    ctx.q = q;
    ctx.flags |= kDstuHasPublic;
    return CSP_OK;
}

CSPStatus dstuSetPrivateKey(DstuCtx& ctx, const __Kvo_CDSTUBigNum* dnum, bool check)
{
    if (dnum == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams | kDstuHasBasePoint); rc != CSP_OK) {
        return rc;
    }
    // Only the private half is dropped. The public key must survive, as the check below compares
    // against it.
    ctx.flags &= ~kDstuHasPrivate;
    kvo::platform::secureZero(&ctx.d, sizeof ctx.d);
    Mp d;
    // The key's length is taken in constant time over the whole number, not over its value.
    const bool read = numToMp(*dnum, d);
    const std::uint64_t fits = static_cast<std::uint64_t>(mpBitLengthConst(d) <= ctx.curve.f.m) &
                               static_cast<std::uint64_t>(!mpIsZero(d));
    if (!read || fits == 0) {
        kvo::platform::secureZero(&d, sizeof d);
        return DSTU_ERR_BAD_ARG;
    }
    // Without the check the key is stored as given, and whether it belongs to the public key, or
    // whether there is one, is not looked at.
    if (check) {
        if (!(ctx.flags & kDstuHasPublic)) {
            kvo::platform::secureZero(&d, sizeof d);
            return DSTU_ERR_NO_PUBLIC_KEY;
        }
        EcPoint q;
        publicFromPrivate(ctx, d, q);
        if (!ecEqual(ctx.curve, q, ctx.q)) {
            kvo::platform::secureZero(&d, sizeof d);
            return DSTU_ERR_BAD_ARG;
        }
    }
    ctx.d = d;
    ctx.flags |= kDstuHasPrivate;
    kvo::platform::secureZero(&d, sizeof d);
    return CSP_OK;
}

CSPStatus dstuGetPublicKey(DstuCtx& ctx, __Kvo_CDSTUPoint* q, bool compressed)
{
    if (q == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams | kDstuHasPublic); rc != CSP_OK) {
        return rc;
    }
    pointEncode(ctx.curve, ctx.q, ctx.dstuMode != 0, compressed, *q);
    return CSP_OK;
}

CSPStatus dstuGetPrivateKey(DstuCtx& ctx, __Kvo_CDSTUBigNum* d)
{
    if (d == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    if (const CSPStatus rc = dstuRequire(ctx, kDstuHasParams | kDstuHasPrivate); rc != CSP_OK) {
        return rc;
    }
    // Written at minimal length, so leading zero bytes of d do not appear in the record.
    mpToNum(ctx.d, *d);
    return CSP_OK;
}

} // namespace algprov
