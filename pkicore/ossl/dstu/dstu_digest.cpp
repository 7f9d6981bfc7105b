// The GOST 34.311 digest of the "dstu" engine: hashes under the signing key's S-block when the
// digest is bound to a DSTU 4145 key, else under the default S-block.
#include "dstu_engine_impl.h"

#include <cstdint>
#include <cstring>

#include <openssl/evp.h>

#include <algbridge/algbridge.h>
#include <baselib/journal.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/dstu/sblock_forms.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "../nids/obj_table_impl.h"

using kvo::ossl::nidToOssl;

namespace {

// Wraps the provider's GOST 34.311 context as an EVP digest method. The only state is one
// CSPHandle in the EVP context's method data, which the callbacks reach through slotOf; zero means
// no context is open. mdInit opens a handle and begins the hash, mdUpdate and mdFinal fail while
// the slot is zero, mdCopy gives the target a duplicate, and mdCleanup destroys the handle. The
// callbacks turn the provider's zero-for-success status into the 1 or 0 that the crypto library
// expects.
constexpr int kDigestSize = 32;
constexpr int kDigestBlock = 32;
constexpr int kDbgMask = 0x1000;

CSPHandle* slotOf(const EVP_MD_CTX* ctx)
{
    return static_cast<CSPHandle*>(EVP_MD_CTX_get0_md_data(ctx));
}

int mdInit(EVP_MD_CTX* ctx)
{
    CSPHandle* slot = slotOf(ctx);
    if (slot == nullptr) {
        return 0;
    }
    // An EVP context can be initialised again without a cleanup in between, so the handle of the
    // earlier run is destroyed first or it would leak.
    if (*slot != 0) {
        Kvo_CSPG3411DestroyCtx(*slot);
        *slot = 0;
    }
    // A digest bound to a key hashes under that key's S-block; otherwise the default applies.
    uint8_t sblock[128];
    const uint8_t* sb = nullptr;
    const EVP_PKEY_CTX* pctx = EVP_MD_CTX_get_pkey_ctx(ctx);
    const DSTU_KEYS* keys =
        pctx == nullptr ? nullptr : EVP_PKEY_DSTU(EVP_PKEY_CTX_get0_pkey(const_cast<EVP_PKEY_CTX*>(pctx)));
    int len = 0;
    const unsigned char* packed = DSTU_KEYS_getSBlock(keys, &len);
    // A 64-byte S-block is expanded to the 128-byte form and a 128-byte one is copied; with any
    // other length sb stays null.
    if (packed != nullptr && len == 64) {
        unpackSblockData(packed, sblock);
        sb = sblock;
    } else if (packed != nullptr && len == 128) {
        std::memcpy(sblock, packed, sizeof sblock);
        sb = sblock;
    }
    if (Kvo_CSPG3411CreateCtx(slot, sb) != 0) {
        *slot = 0;
        return 0;
    }
    csOutDbgText(kDbgMask, "TCDSTUDigest::init(), m_hG34311 : %p\n", reinterpret_cast<void*>(*slot));
    csOutDbgText(kDbgMask, "TCDSTUDigest::begin(), m_hG34311 : %p\n", reinterpret_cast<void*>(*slot));
    // If Begin fails, the new handle stays in the slot, where the next mdInit or mdCleanup
    // destroys it.
    return Kvo_CSPG3411Begin(*slot) == 0 ? 1 : 0;
}

int mdUpdate(EVP_MD_CTX* ctx, const void* data, size_t count)
{
    CSPHandle* slot = slotOf(ctx);
    if (slot == nullptr || *slot == 0) {
        return 0;
    }
    csOutDbgText(kDbgMask, "TCDSTUDigest::update(), m_hG34311 : %p\n", reinterpret_cast<void*>(*slot));
    return Kvo_CSPG3411Update(*slot, static_cast<const uint8_t*>(data), count) == 0 ? 1 : 0;
}

int mdFinal(EVP_MD_CTX* ctx, unsigned char* md)
{
    CSPHandle* slot = slotOf(ctx);
    if (slot == nullptr || *slot == 0) {
        return 0;
    }
    uint32_t len = kDigestSize;
    csOutDbgText(kDbgMask, "TCDSTUDigest::final(), m_hG34311 : %p, nBufferSize = %d \n",
                 reinterpret_cast<void*>(*slot), kDigestSize);
    // The handle outlives the final step; it is released by mdCleanup or by the next mdInit.
    return Kvo_CSPG3411Final(*slot, md, &len) == 0 ? 1 : 0;
}

int mdCopy(EVP_MD_CTX* to, const EVP_MD_CTX* from)
{
    CSPHandle* dst = slotOf(to);
    const CSPHandle* src = slotOf(from);
    if (dst == nullptr) {
        return 0;
    }
    // The target's slot holds the source's handle byte for byte; it gets a handle of its own.
    *dst = 0;
    if (src == nullptr || *src == 0) {
        return 1;
    }
    CSPHandle h = 0;
    // Duplicating into a local keeps the target's slot at zero on failure, so cleaning up the
    // target cannot destroy the source's context.
    if (Kvo_CSPG3411DuplicateCtx(&h, *src) != 0) {
        return 0;
    }
    *dst = h;
    return 1;
}

int mdCleanup(EVP_MD_CTX* ctx)
{
    CSPHandle* slot = slotOf(ctx);
    if (slot != nullptr && *slot != 0) {
        csOutDbgText(kDbgMask, "TCDSTUDigest::free(), m_hG34311 : %p\n", reinterpret_cast<void*>(*slot));
        Kvo_CSPG3411DestroyCtx(*slot);
        *slot = 0;
    }
    return 1;
}

} // namespace

namespace kvo::ossl {

EVP_MD* makeDigest()
{
    EVP_MD* md = EVP_MD_meth_new(nidToOssl(KVO_NID_dstu34311), NID_undef);
    if (md == nullptr) {
        return nullptr;
    }
    // The app data size makes the crypto library allocate a zeroed slot for each context; without
    // it slotOf would return null and mdInit would fail.
    if (EVP_MD_meth_set_result_size(md, kDigestSize) == 0 ||
        EVP_MD_meth_set_input_blocksize(md, kDigestBlock) == 0 ||
        EVP_MD_meth_set_app_datasize(md, sizeof(CSPHandle)) == 0 ||
        EVP_MD_meth_set_flags(md, EVP_MD_FLAG_DIGALGID_NULL) == 0 || EVP_MD_meth_set_init(md, mdInit) == 0 ||
        EVP_MD_meth_set_update(md, mdUpdate) == 0 || EVP_MD_meth_set_final(md, mdFinal) == 0 ||
        EVP_MD_meth_set_copy(md, mdCopy) == 0 || EVP_MD_meth_set_cleanup(md, mdCleanup) == 0) {
        EVP_MD_meth_free(md);
        return nullptr;
    }
    return md;
}

} // namespace kvo::ossl
