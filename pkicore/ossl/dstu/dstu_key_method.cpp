// The DSTU 4145 key type's sign/verify method: a key context per operation, key generation,
// controls, signing and verification.
#include "dstu_engine_impl.h"

#include <new>

#include <openssl/evp.h>

#include <baselib/status_codes.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

#include "dstu_ossl_impl.h"

namespace {

// Runs DSTU 4145 operations for OpenSSL through a TKvoDSTUCtx attached to each EVP_PKEY_CTX.
// pmInit creates that object, the operation callbacks fetch it with ctxOf, and pmCleanup deletes
// it. Their KvoStatus results are reduced to 1 or 0, so the caller does not learn why an operation
// failed. makeKeyMethod puts the callbacks into a method table for a given type number.
bool ok(KvoStatus st)
{
    return !bxl::isFailure(st);
}

TKvoDSTUCtx* ctxOf(const EVP_PKEY_CTX* ctx)
{
    return static_cast<TKvoDSTUCtx*>(EVP_PKEY_CTX_get_data(ctx));
}

int pmInit(EVP_PKEY_CTX* ctx)
{
    auto* c = new (std::nothrow) TKvoDSTUCtx();
    if (c == nullptr) {
        return 0;
    }
    EVP_PKEY_CTX_set_data(ctx, c);
    return 1;
}

void pmCleanup(EVP_PKEY_CTX* ctx)
{
    delete ctxOf(ctx);
    // Cleared so that a later ctxOf gives null instead of a deleted object.
    EVP_PKEY_CTX_set_data(ctx, nullptr);
}

int pmCopy(EVP_PKEY_CTX* dst, const EVP_PKEY_CTX* src)
{
    const TKvoDSTUCtx* s = ctxOf(src);
    // Both contexts go through pmCleanup, so dst needs an object of its own. A source without one
    // gives a fresh context.
    TKvoDSTUCtx* d = s == nullptr ? new (std::nothrow) TKvoDSTUCtx() : s->doCopy();
    if (d == nullptr) {
        return 0;
    }
    EVP_PKEY_CTX_set_data(dst, d);
    return 1;
}

int pmKeygen(EVP_PKEY_CTX* ctx, EVP_PKEY* pkey)
{
    TKvoDSTUCtx* c = ctxOf(ctx);
    return c != nullptr && ok(c->doKeygen(pkey)) ? 1 : 0;
}

int pmCtrl(EVP_PKEY_CTX* ctx, int type, int p1, void* p2)
{
    TKvoDSTUCtx* c = ctxOf(ctx);
    return c != nullptr && ok(c->doCtrl(type, p1, p2)) ? 1 : 0;
}

int pmSign(EVP_PKEY_CTX* ctx, unsigned char* sig, size_t* siglen, const unsigned char* tbs, size_t tbslen)
{
    TKvoDSTUCtx* c = ctxOf(ctx);
    if (c == nullptr) {
        return 0;
    }
    return ok(c->doSign(EVP_PKEY_CTX_get0_pkey(ctx), sig, siglen, tbs, tbslen)) ? 1 : 0;
}

int pmVerify(EVP_PKEY_CTX* ctx, const unsigned char* sig, size_t siglen, const unsigned char* tbs,
             size_t tbslen)
{
    TKvoDSTUCtx* c = ctxOf(ctx);
    if (c == nullptr) {
        return 0;
    }
    // A wrong signature and a failed check both come back as 0.
    return ok(c->doVerify(EVP_PKEY_CTX_get0_pkey(ctx), sig, siglen, tbs, tbslen)) ? 1 : 0;
}

} // namespace

namespace kvo::ossl {

// The caller owns the table. The nulls are optional init callbacks.
EVP_PKEY_METHOD* makeKeyMethod(int type)
{
    EVP_PKEY_METHOD* m = EVP_PKEY_meth_new(type, 0);
    if (m == nullptr) {
        return nullptr;
    }
    EVP_PKEY_meth_set_init(m, pmInit);
    EVP_PKEY_meth_set_cleanup(m, pmCleanup);
    EVP_PKEY_meth_set_copy(m, pmCopy);
    EVP_PKEY_meth_set_keygen(m, nullptr, pmKeygen);
    EVP_PKEY_meth_set_ctrl(m, pmCtrl, nullptr);
    EVP_PKEY_meth_set_sign(m, nullptr, pmSign);
    EVP_PKEY_meth_set_verify(m, nullptr, pmVerify);
    return m;
}

} // namespace kvo::ossl
