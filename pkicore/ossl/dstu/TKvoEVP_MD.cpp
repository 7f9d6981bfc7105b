// Key-bound digest context over the crypto library's digest-and-sign operations.
#include <pkicore/ossl/dstu/TKvoEVP_MD.h>

#include <cstring>

#include <openssl/evp.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "../nids/obj_table_impl.h"
#include "dstu_ossl_impl.h"

namespace {

using MdPtr = kvo::ossl::Ptr<EVP_MD, EVP_MD_free>;

EVP_PKEY_CTX* pkeyCtx(EVP_MD_CTX* ctx)
{
    return ctx == nullptr ? nullptr : EVP_MD_CTX_get_pkey_ctx(ctx);
}

bool isDstuKey(const EVP_PKEY* key)
{
    // The big-endian type is an alias of this one: its keys have this base type too.
    return EVP_PKEY_get_base_id(key) == kvo::ossl::nidToOssl(KVO_NID_DSTUkeyFormat_PB);
}

// A DSTU 4145 key is served by the system's key method, which keeps the digest state in the digest
// context itself, so one digest-and-sign operation there hashes and signs. Any other key (RSA, EC)
// is served by the crypto library's providers, which hold the running digest inside their own
// signature operation, out of reach of the plain digest calls the hashing steps make (the digest
// state the context would finish is null there). Such a key is therefore served by a plain digest
// context with the key type's digest, and by a key context made for each signature operation with
// that digest named, which gives the standard signature of the hash.
kvo::ossl::PkeyCtxPtr libraryKeyCtx(const EVP_PKEY* key, const EVP_MD* md, bool verify)
{
    if (key == nullptr || md == nullptr) {
        return nullptr;
    }
    kvo::ossl::PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_pkey(nullptr, const_cast<EVP_PKEY*>(key), nullptr));
    if (!pctx || (verify ? EVP_PKEY_verify_init(pctx.get()) : EVP_PKEY_sign_init(pctx.get())) != 1 ||
        EVP_PKEY_CTX_set_signature_md(pctx.get(), md) != 1) {
        return nullptr;
    }
    return pctx;
}

// Starts ctx as a plain digest with the digest the key's type prescribes. False for a key whose type
// names no digest to sign through (a key that signs whole messages, such as Ed25519) or signs
// nothing (a key-agreement key): the context cannot serve it.
bool bindLibraryKey(EVP_MD_CTX* ctx, const EVP_PKEY* key)
{
    char name[80] = {};
    if (EVP_PKEY_get_default_digest_name(const_cast<EVP_PKEY*>(key), name, sizeof name) <= 0 ||
        std::strcmp(name, "UNDEF") == 0) {
        return false;
    }
    const MdPtr md(EVP_MD_fetch(nullptr, name, nullptr));
    if (!md || EVP_MD_get_size(md.get()) <= 0 || !libraryKeyCtx(key, md.get(), true)) {
        return false;
    }
    return EVP_DigestInit_ex(ctx, md.get(), nullptr) == 1;
}

} // namespace

TKvoEVP_MD::TKvoEVP_MD() : m_ctx(EVP_MD_CTX_new())
{
    clear();
}

TKvoEVP_MD::TKvoEVP_MD(const EVP_PKEY* key) : TKvoEVP_MD()
{
    setEVP_PKEY(key);
}

TKvoEVP_MD::~TKvoEVP_MD()
{
    EVP_MD_CTX_free(m_ctx);
}

void TKvoEVP_MD::clear()
{
    m_key = nullptr;
    if (m_ctx != nullptr) {
        EVP_MD_CTX_reset(m_ctx);
    }
}

bool TKvoEVP_MD::setEVP_PKEY(const EVP_PKEY* key)
{
    if (m_ctx == nullptr) {
        return false;
    }
    EVP_MD_CTX_reset(m_ctx);
    m_key = key;
    if (key == nullptr) {
        return false;
    }
    const bool bound =
        isDstuKey(key) ? EVP_DigestSignInit(m_ctx, nullptr, nullptr, nullptr, const_cast<EVP_PKEY*>(key)) == 1
                       : bindLibraryKey(m_ctx, key);
    if (!bound) {
        EVP_MD_CTX_reset(m_ctx);
        return false;
    }
    return true;
}

bool TKvoEVP_MD::isGood() const
{
    return m_ctx != nullptr && EVP_MD_CTX_get0_md(m_ctx) != nullptr;
}

const EVP_MD* TKvoEVP_MD::md() const
{
    return m_ctx == nullptr ? nullptr : EVP_MD_CTX_get0_md(m_ctx);
}

int TKvoEVP_MD::nid() const
{
    const EVP_MD* d = md();
    return d == nullptr ? 0 : kvo::ossl::nidFromOssl(EVP_MD_get_type(d));
}

bool TKvoEVP_MD::init()
{
    if (!isGood()) {
        return true;
    }
    return EVP_DigestInit_ex(m_ctx, EVP_MD_CTX_get0_md(m_ctx), nullptr) == 1;
}

bool TKvoEVP_MD::update(const void* data, int len)
{
    if (!isGood() || len < 0 || (data == nullptr && len != 0)) {
        return false;
    }
    return EVP_DigestUpdate(m_ctx, data, static_cast<size_t>(len)) == 1;
}

bool TKvoEVP_MD::final(void* out, unsigned* len)
{
    if (!isGood()) {
        return false;
    }
    if (out == nullptr) {
        unsigned n = 0;
        if (EVP_DigestFinal_ex(m_ctx, m_buf, &n) != 1) {
            return false;
        }
        m_lastLen = static_cast<uint8_t>(n);
        return true;
    }
    return EVP_DigestFinal_ex(m_ctx, static_cast<unsigned char*>(out), len) == 1;
}

KvoStatus TKvoEVP_MD::sign(void* sig, unsigned* len)
{
    if (m_key == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (len == nullptr || !isGood()) {
        return KVO_E_SIGN;
    }
    if (isDstuKey(m_key)) {
        size_t n = sig == nullptr ? 0 : static_cast<size_t>(EVP_PKEY_get_size(m_key));
        if (EVP_DigestSignFinal(m_ctx, static_cast<unsigned char*>(sig), &n) != 1) {
            return KVO_E_SIGN;
        }
        *len = static_cast<unsigned>(n);
    } else {
        // Signs the digest of a copy of the context with the digest named, as a given hash is signed.
        unsigned n = 0;
        if (EVP_SignFinal(m_ctx, static_cast<unsigned char*>(sig), &n, const_cast<EVP_PKEY*>(m_key)) != 1) {
            return KVO_E_SIGN;
        }
        *len = n;
    }
    if (sig != nullptr) {
        EVP_MD_CTX_reset(m_ctx);
    }
    return 0;
}

KvoStatus TKvoEVP_MD::verify(const void* sig, unsigned len)
{
    if (m_key == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (!isGood() || sig == nullptr) {
        return KVO_E_VERIFY;
    }
    // Only a result of exactly 1 is a valid signature; -1 (the check could not be made) is not.
    if (EVP_VerifyFinal(m_ctx, static_cast<const unsigned char*>(sig), len, const_cast<EVP_PKEY*>(m_key)) !=
        1) {
        return KVO_E_VERIFY;
    }
    EVP_MD_CTX_reset(m_ctx);
    return 0;
}

KvoStatus TKvoEVP_MD::signHash(const void* hash, unsigned hashLen, void* sig, unsigned* sigLen)
{
    if (m_key == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    const bool dstu = isDstuKey(m_key);
    const kvo::ossl::PkeyCtxPtr own = dstu ? nullptr : libraryKeyCtx(m_key, md(), false);
    EVP_PKEY_CTX* pctx = dstu ? pkeyCtx(m_ctx) : own.get();
    if (pctx == nullptr || hash == nullptr || sigLen == nullptr) {
        return KVO_E_SIGN;
    }
    if (dstu) {
        EVP_PKEY_CTX_ctrl(pctx, -1, -1, kvo::ossl::kCtrlRawForm, 0, nullptr);
    }
    size_t n = 0;
    if (sig != nullptr) {
        n = *sigLen != 0 ? *sigLen : static_cast<size_t>(EVP_PKEY_get_size(m_key));
    }
    if (EVP_PKEY_sign(pctx, static_cast<unsigned char*>(sig), &n, static_cast<const unsigned char*>(hash),
                      hashLen) != 1) {
        return KVO_E_SIGN;
    }
    *sigLen = static_cast<unsigned>(n);
    if (sig != nullptr) {
        EVP_MD_CTX_reset(m_ctx);
    }
    return 0;
}

KvoStatus TKvoEVP_MD::verifyHash(const void* hash, unsigned hashLen, const void* sig, unsigned sigLen)
{
    if (m_key == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    const bool dstu = isDstuKey(m_key);
    const kvo::ossl::PkeyCtxPtr own = dstu ? nullptr : libraryKeyCtx(m_key, md(), true);
    EVP_PKEY_CTX* pctx = dstu ? pkeyCtx(m_ctx) : own.get();
    if (pctx == nullptr || hash == nullptr || sig == nullptr) {
        return KVO_E_VERIFY;
    }
    if (dstu) {
        if (EVP_PKEY_verify_init(pctx) != 1) {
            return KVO_E_VERIFY;
        }
        EVP_PKEY_CTX_ctrl(pctx, -1, -1, kvo::ossl::kCtrlRawForm, 0, nullptr);
    }
    if (EVP_PKEY_verify(pctx, static_cast<const unsigned char*>(sig), sigLen,
                        static_cast<const unsigned char*>(hash), hashLen) != 1) {
        // A failed check leaves the context ready to sign, as it was.
        if (dstu) {
            EVP_PKEY_sign_init(pctx);
        }
        return KVO_E_VERIFY;
    }
    EVP_MD_CTX_reset(m_ctx);
    return 0;
}
