// The "dstu" engine: DSTU 4145 key type (encoding and key methods), GOST 34.311 digest under the
// signing key's S-block, and the crypto library's start-up and shut-down for the system.
#include <pkicore/ossl/dstu_engine.h>

#include <cstring>
#include <mutex>

#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <baselib/journal.h>
#include <pkicore/ossl/dstu_keys.h>
#include <pkicore/ossl/kvo_nids.h>
#include <pkicore/ossl/kvo_objects.h>
#include <pkicore/ossl/sblock_forms.h>

#include "dstu_ossl_impl.h"
#include "obj_table_impl.h"
#include "v3_own_impl.h"

using kvo::ossl::addExtMethods;
using kvo::ossl::dropExtMethods;
using kvo::ossl::failed;
using kvo::ossl::nidToOssl;
using kvo::ossl::pushError;

namespace {

// Provides DSTU 4145 keys and the GOST 34.311 digest to OpenSSL through an engine. Kvo_OSSLInit
// registers the big-endian alias, binds a new engine with bindDstu and adds it to OpenSSL's list;
// OpenSSL then reaches the method tables through the selector callbacks. Each engine's key methods
// sit in g_engines under methodsLock, while the digest is shared by all and stays. Kvo_OSSLCleanup
// unlists the engine, but its methods last until its final reference goes. Keys are DSTU_KEYS
// records inside an EVP_PKEY, and key operations run in a TKvoDSTUCtx.
constexpr const char* kEngineId = "dstu";
constexpr const char* kEngineName = "Reference implementation of DSTU engine";
constexpr const char* kPemString = "DSTUkeyFormat(PB)";
// For display only, whereas OpenSSL can find the key type by the PEM string above.
constexpr const char* kInfo = "ДСТУ 4145-2002,ПБ";
constexpr int kEngineFlags = 1664;
constexpr int kDigestSize = 32;
constexpr int kDigestBlock = 32;
constexpr int kDbgMask = 0x1000;
// The library number loadErrorTexts registers its texts under. pushError takes its number from
// errorLibrary instead.
constexpr int kTextLibrary = 101;

// Engine error functions and reasons.
constexpr int kFnBind = 100;
constexpr int kFnPubAssign = 101;
constexpr int kFnParamCopy = 102;
constexpr int kFnPrivDecode = 105;
constexpr int kFnPrivEncode = 106;
constexpr int kFnAlgDecode = 107;
constexpr int kFnPubEncode = 108;
constexpr int kRsEvp = 6;
constexpr int kRsX509 = 11;
constexpr int kRsAsn1 = 13;
constexpr int kRsEc = 16;
constexpr int kRsEngine = 38;
constexpr int kRsSequence = 61;
constexpr int kRsAlloc = 65;
constexpr int kRsAsn1Meth = 100;
constexpr int kRsPkeyMeth = 101;
constexpr int kRsDecode = 102;
constexpr int kRsData = 104;

// Method objects of one engine: made at binding, owned by that engine (it frees them when it
// goes). An engine taken out of the list lives on while keys hold it, beside a newer one, so
// each engine's selectors answer with its own methods.
struct EngineMethods
{
    ENGINE* engine = nullptr; // no reference held
    EVP_PKEY_ASN1_METHOD* ameth = nullptr;
    EVP_PKEY_METHOD* pmeth = nullptr;
    // The same key method under the big-endian number, a separate object so that the engine
    // frees each once. The crypto library reads a public key through the legacy methods only
    // when an engine offers a key method for its algorithm's number.
    EVP_PKEY_METHOD* pmethBe = nullptr;
};
// Counts engines alive at once, including unlisted ones that keys still hold. Binding fails when
// no slot is free.
constexpr int kMaxEngines = 8;
// Read and written under methodsLock. A slot with a null engine is free.
EngineMethods g_engines[kMaxEngines];
// The engine in the crypto library's list, whose methods dstu4145PKM and dstu4145ASN1Meth give.
ENGINE* g_current = nullptr;
// The digest stays for the process: the crypto library's name table may hand it out.
EVP_MD* g_md = nullptr;

// Not recursive, and engDestroy takes it, so nothing that may drop an engine's last reference can
// be called while it is held.
std::mutex& methodsLock()
{
    static std::mutex m;
    return m;
}

// The caller holds methodsLock. A null e matches nothing, although free slots have a null engine
// as well.
EngineMethods* methodsOf(const ENGINE* e)
{
    for (EngineMethods& m : g_engines) {
        if (e != nullptr && m.engine == e) {
            return &m;
        }
    }
    return nullptr;
}

// The selectors give OpenSSL pointers to these arrays, so they need static storage. bindDstu fills
// them, as the numbers are known only at run time.
int g_methNids[1];
// Little-endian number first, big-endian second; engPkeyMeths chooses the method by this order.
int g_pmethNids[2];
int g_mdNids[1];

// The type number keys are assigned under, whichever format their record has.
int osslDstuType()
{
    return nidToOssl(KVO_NID_DSTUkeyFormat_PB);
}

// Takes the system's numbers, not OpenSSL's. Key agreement keys pass here, but the private key
// functions refuse them.
bool isKeyFormat(int nid)
{
    return nid == KVO_NID_DSTUkeyFormat_PB || nid == KVO_NID_algprovbe || nid == KVO_NID_dstuDH;
}

bool ok(KvoStatus st)
{
    return !failed(st);
}

// --- algorithm identifier -------------------------------------------------------------------

ASN1_STRING* keysAsSequence(const DSTU_KEYS* keys)
{
    unsigned char* der = nullptr;
    // Allocates der, since it is passed in as null.
    const int n = i2d_DSTU_KEYS(keys, &der);
    if (n <= 0) {
        return nullptr;
    }
    ASN1_STRING* seq = ASN1_STRING_new();
    if (seq == nullptr) {
        OPENSSL_free(der);
        return nullptr;
    }
    // From here seq frees der. The content is the complete SEQUENCE with its header, as
    // V_ASN1_SEQUENCE parameters require.
    ASN1_STRING_set0(seq, der, n);
    return seq;
}

// The new record has no format yet; each caller sets it from the algorithm number that came with
// the bytes.
DSTU_KEYS* keysFromSequence(const ASN1_STRING* seq)
{
    const unsigned char* p = ASN1_STRING_get0_data(seq);
    const long n = ASN1_STRING_length(seq);
    DSTU_KEYS* keys = d2i_DSTU_KEYS(nullptr, &p, n);
    // The record must fill the string exactly, so bytes after the SEQUENCE make the input invalid.
    if (keys != nullptr && p != ASN1_STRING_get0_data(seq) + n) {
        DSTU_KEYS_free(keys);
        return nullptr;
    }
    return keys;
}

// --- encoding method ------------------------------------------------------------------------

int pubCmp(const EVP_PKEY* a, const EVP_PKEY* b)
{
    const DSTU_KEYS* ka = EVP_PKEY_DSTU(a);
    const DSTU_KEYS* kb = EVP_PKEY_DSTU(b);
    // -2 tells OpenSSL that the keys cannot be compared, as opposed to 0 for keys that differ.
    if (ka == nullptr || kb == nullptr || ka->pubkey == nullptr || kb->pubkey == nullptr) {
        return -2;
    }
    return ASN1_STRING_cmp(ka->pubkey, kb->pubkey) == 0 ? 1 : 0;
}

// Sized from the public key: 33 bytes give 2 * 33 + 2 = 68, and 64 bytes give 128 + 3 = 131, as a
// length of 128 needs a longer header.
int pkeySize(const EVP_PKEY* pkey)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    if (keys == nullptr || keys->pubkey == nullptr) {
        return 0;
    }
    // Room for the wrapped signature, whose header grows past two bytes for long values.
    return ASN1_object_size(0, 2 * ASN1_STRING_length(keys->pubkey), V_ASN1_OCTET_STRING);
}

// The field size comes from a temporary context loaded with the key. A key that does not load, or
// a size below 2, reports 0 bits.
int pkeyBits(const EVP_PKEY* pkey)
{
    TKvoDSTUCtx ctx;
    if (failed(ctx.fromEVP_PKEY(pkey)) || ctx.getFieldSize() < 2) {
        return 0;
    }
    return static_cast<int>(ctx.getFieldSize()) - 2;
}

int paramDecode(EVP_PKEY* pkey, const unsigned char** pder, int derlen)
{
    DSTU_KEYS* keys = d2i_DSTU_KEYS(nullptr, pder, derlen);
    if (keys == nullptr) {
        pushError(kFnPubAssign, kRsDecode);
        return 0;
    }
    // There is no algorithm number to take the format from, so little-endian is assumed.
    keys->format = KVO_NID_DSTUkeyFormat_PB;
    if (EVP_PKEY_assign(pkey, osslDstuType(), keys) == 0) {
        DSTU_KEYS_free(keys);
        pushError(kFnPubAssign, kRsEvp);
        return 0;
    }
    return 1;
}

// Returns the i2d length; with pder null nothing is written and only the length is given.
int paramEncode(const EVP_PKEY* pkey, unsigned char** pder)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    return keys == nullptr ? 0 : i2d_DSTU_KEYS(keys, pder);
}

int paramCopy(EVP_PKEY* to, const EVP_PKEY* from)
{
    DSTU_KEYS* copy = DSTU_KEYS_dup(EVP_PKEY_DSTU(from));
    if (copy == nullptr) {
        pushError(kFnParamCopy, kRsEc);
        return 0;
    }
    // The copy belongs to the target once this succeeds, and to this function until then.
    if (EVP_PKEY_assign(to, osslDstuType(), copy) == 0) {
        DSTU_KEYS_free(copy);
        pushError(kFnParamCopy, kRsEvp);
        return 0;
    }
    return 1;
}

// Called by OpenSSL when the key goes. Whatever is assigned under this type must therefore be a
// DSTU_KEYS.
void pkeyFree(EVP_PKEY* pkey)
{
    DSTU_KEYS_free(static_cast<DSTU_KEYS*>(EVP_PKEY_get0(pkey)));
}

int pkeyCtrl(EVP_PKEY* pkey, int op, long arg1, void* arg2)
{
    switch (op) {
    case ASN1_PKEY_CTRL_PKCS7_SIGN:
        // 0 marks the set-up of a signer, when both algorithm identifiers are written; for other
        // values success is enough.
        if (arg1 == 0) {
            X509_ALGOR* dig = nullptr;
            X509_ALGOR* sig = nullptr;
            PKCS7_SIGNER_INFO_get0_algs(static_cast<PKCS7_SIGNER_INFO*>(arg2), nullptr, &dig, &sig);
            const int base = EVP_PKEY_get_base_id(pkey);
            // Both identifiers are known to exist before the first is changed.
            if (base == NID_undef || dig == nullptr || sig == nullptr) {
                return -1;
            }
            X509_ALGOR_set0(dig, Kvo_OBJ_nid2obj(KVO_NID_dstu34311), V_ASN1_NULL, nullptr);
            // base already is an OpenSSL number, unlike the digest's, so the plain OBJ_nid2obj
            // applies.
            X509_ALGOR_set0(sig, OBJ_nid2obj(base), V_ASN1_NULL, nullptr);
        }
        return 1;
    case ASN1_PKEY_CTRL_DEFAULT_MD_NID:
        *static_cast<int*>(arg2) = nidToOssl(KVO_NID_dstu34311);
        return 2; // the digest is mandatory
    default:
        return 0;
    }
}

// --- key method -----------------------------------------------------------------------------

TKvoDSTUCtx* ctxOf(const EVP_PKEY_CTX* ctx)
{
    return static_cast<TKvoDSTUCtx*>(EVP_PKEY_CTX_get_data(ctx));
}

// Runs once for each new EVP_PKEY_CTX; the object made here serves its later operations until
// pmCleanup.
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
    // Leaves no dangling pointer for ctxOf to return.
    EVP_PKEY_CTX_set_data(ctx, nullptr);
}

int pmCopy(EVP_PKEY_CTX* dst, const EVP_PKEY_CTX* src)
{
    const TKvoDSTUCtx* s = ctxOf(src);
    // Sharing the source's pointer would make pmCleanup delete it twice, so the target gets a
    // separate object.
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
    // The object's status is reduced to 1 or 0, here and in the callbacks below, so its reason is
    // lost to the caller.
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
    // Gives 0 both for a signature that does not match and for a check that could not be made.
    return ok(c->doVerify(EVP_PKEY_CTX_get0_pkey(ctx), sig, siglen, tbs, tbslen)) ? 1 : 0;
}

// --- digest ---------------------------------------------------------------------------------

CSPHandle* slotOf(const EVP_MD_CTX* ctx)
{
    // OpenSSL allocates the slot with the digest context, at the size makeDigest declares, and it
    // holds just one handle.
    return static_cast<CSPHandle*>(EVP_MD_CTX_get0_md_data(ctx));
}

// Starts a hash under a new handle, since the S-block is fixed when the handle is created. A
// reused digest context may still hold a handle from its last run, so that one is destroyed first.
int mdInit(EVP_MD_CTX* ctx)
{
    CSPHandle* slot = slotOf(ctx);
    if (slot == nullptr) {
        return 0;
    }
    if (*slot != 0) {
        Kvo_CSPG3411DestroyCtx(*slot);
        *slot = 0;
    }
    // A digest bound to a key hashes under that key's S-block; otherwise the default applies.
    uint8_t sblock[128];
    const uint8_t* sb = nullptr;
    // Present when the digest runs as part of a sign or verify operation, absent for plain
    // hashing.
    const EVP_PKEY_CTX* pctx = EVP_MD_CTX_get_pkey_ctx(ctx);
    const DSTU_KEYS* keys =
        pctx == nullptr ? nullptr : EVP_PKEY_DSTU(EVP_PKEY_CTX_get0_pkey(const_cast<EVP_PKEY_CTX*>(pctx)));
    int len = 0;
    const unsigned char* packed = DSTU_KEYS_getSBlock(keys, &len);
    // The hash library takes 128 separate entries, so a 64-byte packed S-block is unpacked and a
    // 128-byte one copied as it is. With any other length sb stays null and the default S-block is
    // used.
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
    // If this fails the handle stays in the slot, where mdCleanup or the next mdInit destroys it.
    return Kvo_CSPG3411Begin(*slot) == 0 ? 1 : 0;
}

int mdUpdate(EVP_MD_CTX* ctx, const void* data, size_t count)
{
    CSPHandle* slot = slotOf(ctx);
    // An update without a successful mdInit has no handle to work on.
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
    // Passed by address: it tells the library how much room md has.
    uint32_t len = kDigestSize;
    csOutDbgText(kDbgMask, "TCDSTUDigest::final(), m_hG34311 : %p, nBufferSize = %d \n",
                 reinterpret_cast<void*>(*slot), kDigestSize);
    // The handle is kept after the result is written; mdCleanup releases it.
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
        // Copying a context that was never started is a success and leaves the target without a
        // handle.
        return 1;
    }
    CSPHandle h = 0;
    if (Kvo_CSPG3411DuplicateCtx(&h, *src) != 0) {
        // The target's slot is already zero, so a failed copy cannot lead to the source's handle
        // being destroyed twice.
        return 0;
    }
    *dst = h;
    return 1;
}

// Zeroing the slot makes a second call harmless.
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

// Builds the digest table, or gives null with nothing left allocated if any setter fails. The flag
// makes algorithm identifiers for this digest carry an explicit NULL parameter.
EVP_MD* makeDigest()
{
    EVP_MD* md = EVP_MD_meth_new(nidToOssl(KVO_NID_dstu34311), NID_undef);
    if (md == nullptr) {
        return nullptr;
    }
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

// --- engine ---------------------------------------------------------------------------------

int engInit(ENGINE*)
{
    // Nothing to prepare here, because bindDstu has already made the methods.
    return 1;
}

int engFinish(ENGINE*)
{
    return 1;
}

// Clears the engine's slot for reuse by a later binding. An engine whose binding failed early has
// no slot, and that is accepted.
int engDestroy(ENGINE* e)
{
    // The engine has freed the methods it was given.
    const std::lock_guard<std::mutex> lock(methodsLock());
    EngineMethods* m = methodsOf(e);
    if (m != nullptr) {
        *m = EngineMethods{};
    }
    if (e == g_current) {
        // Makes dstu4145PKM and dstu4145ASN1Meth answer null instead of giving out freed methods.
        g_current = nullptr;
    }
    return 1;
}

// Has two uses: with pmeth null it lists the supported numbers and returns their count, otherwise
// it looks up one method. OpenSSL also asks here, when an engine goes, for the methods it has to
// free, so the slot must stay filled until engDestroy.
int engPkeyMeths(ENGINE* e, EVP_PKEY_METHOD** pmeth, const int** nids, int nid)
{
    if (pmeth == nullptr) {
        *nids = g_pmethNids;
        return 2;
    }
    const std::lock_guard<std::mutex> lock(methodsLock());
    const EngineMethods* m = methodsOf(e);
    *pmeth = nullptr;
    // An engine without a slot offers nothing, so nothing is freed for it either.
    if (m != nullptr) {
        *pmeth = nid == g_pmethNids[0] ? m->pmeth : (nid == g_pmethNids[1] ? m->pmethBe : nullptr);
    }
    return *pmeth != nullptr ? 1 : 0;
}

// One method object per number: the engine frees each listed method when it goes, so the
// big-endian format is an alias of the little-endian type rather than a second listing.
int engAsn1Meths(ENGINE* e, EVP_PKEY_ASN1_METHOD** ameth, const int** nids, int nid)
{
    if (ameth == nullptr) {
        *nids = g_methNids;
        return 1;
    }
    // Guards against a binding or a destroyed engine changing the slots during the lookup.
    const std::lock_guard<std::mutex> lock(methodsLock());
    const EngineMethods* m = methodsOf(e);
    *ameth = m != nullptr && nid == g_methNids[0] ? m->ameth : nullptr;
    return *ameth != nullptr ? 1 : 0;
}

// Ignores which engine asks, because one digest object serves them all and no engine owns it.
int engDigests(ENGINE*, const EVP_MD** md, const int** nids, int nid)
{
    if (md == nullptr) {
        *nids = g_mdNids;
        return 1;
    }
    *md = nid == g_mdNids[0] ? g_md : nullptr;
    return *md != nullptr ? 1 : 0;
}

// Called once for each type number, since every listed number needs its own object. The caller
// owns the result.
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

EVP_PKEY_ASN1_METHOD* makeAsn1Method()
{
    EVP_PKEY_ASN1_METHOD* m = EVP_PKEY_asn1_new(osslDstuType(), 0, kPemString, kInfo);
    if (m == nullptr) {
        return nullptr;
    }
    // Null here and in the next calls leaves out optional callbacks: printing, the
    // missing-parameter test and the parameter comparison.
    EVP_PKEY_asn1_set_public(m, dstu_asn1_pub_decode, dstu_asn1_pub_encode, pubCmp, nullptr, pkeySize,
                             pkeyBits);
    EVP_PKEY_asn1_set_private(m, dstu_asn1_priv_decode, dstu_asn1_priv_encode, nullptr);
    EVP_PKEY_asn1_set_param(m, paramDecode, paramEncode, nullptr, paramCopy, nullptr, nullptr);
    EVP_PKEY_asn1_set_free(m, pkeyFree);
    EVP_PKEY_asn1_set_ctrl(m, pkeyCtrl);
    return m;
}

void loadErrorTexts()
{
    static std::once_flag once;
    // Runs once per process, however many engines are bound.
    std::call_once(once, [] {
        // Static and not const because OpenSSL keeps pointers to the entries and may write the
        // library number into them. A zero entry ends each list.
        static ERR_STRING_DATA functions[] = {
            {ERR_PACK(kTextLibrary, 100, 0), "Установка открытого ключа"},
            {ERR_PACK(kTextLibrary, 101, 0), "Ввод в действие очередного ключа"},
            {0, nullptr},
        };
        static ERR_STRING_DATA reasons[] = {
            {ERR_PACK(kTextLibrary, 0, 100), "Отсутствует необходимый ключ"},
            {ERR_PACK(kTextLibrary, 0, 101), "Веденный ключ не соответвует очередному"},
            {0, nullptr},
        };
        ERR_load_strings(kTextLibrary, functions);
        ERR_load_strings(kTextLibrary, reasons);
    });
}

// Fills an empty engine and registers it. Until a slot is taken, failures free the new methods
// here; after that they belong to the engine, and the caller has to unregister and free it.
int bindDstu(ENGINE* e, const char* id)
{
    // A null id means any engine will do; a different name is refused before e is changed.
    if (id != nullptr && std::strcmp(id, kEngineId) != 0) {
        return 0;
    }
    if (ENGINE_set_id(e, kEngineId) == 0 || ENGINE_set_name(e, kEngineName) == 0 ||
        ENGINE_set_init_function(e, engInit) == 0 || ENGINE_set_finish_function(e, engFinish) == 0 ||
        ENGINE_set_destroy_function(e, engDestroy) == 0 || ENGINE_set_digests(e, engDigests) == 0) {
        pushError(kFnBind, kRsEngine);
        return 0;
    }
    // Set before the registrations below, which call the selectors to learn these numbers.
    g_methNids[0] = osslDstuType();
    g_pmethNids[0] = osslDstuType();
    g_pmethNids[1] = nidToOssl(KVO_NID_algprovbe);
    g_mdNids[0] = nidToOssl(KVO_NID_dstu34311);
    // Made by the first binding and reused by later ones, as name lookups may still return it
    // after an engine is gone.
    if (g_md == nullptr) {
        g_md = makeDigest();
        if (g_md == nullptr) {
            pushError(kFnBind, kRsEvp);
            return 0;
        }
    }
    EVP_PKEY_METHOD* pm = makeKeyMethod(g_pmethNids[0]);
    EVP_PKEY_METHOD* pmBe = makeKeyMethod(g_pmethNids[1]);
    if (pm == nullptr || pmBe == nullptr) {
        // One of the two may have been made; freeing a null method does nothing.
        EVP_PKEY_meth_free(pm);
        EVP_PKEY_meth_free(pmBe);
        pushError(kFnBind, kRsPkeyMeth);
        return 0;
    }
    EVP_PKEY_ASN1_METHOD* am = makeAsn1Method();
    if (am == nullptr) {
        EVP_PKEY_meth_free(pm);
        EVP_PKEY_meth_free(pmBe);
        pushError(kFnBind, kRsAsn1Meth);
        return 0;
    }
    if (ENGINE_set_pkey_meths(e, engPkeyMeths) == 0 || ENGINE_set_pkey_asn1_meths(e, engAsn1Meths) == 0 ||
        ENGINE_set_flags(e, kEngineFlags) == 0) {
        // Freed by hand because the engine has no slot yet. Its selectors will answer null, so
        // freeing the engine does not free these again.
        EVP_PKEY_meth_free(pm);
        EVP_PKEY_meth_free(pmBe);
        EVP_PKEY_asn1_free(am);
        pushError(kFnBind, kRsEngine);
        return 0;
    }
    // From here the engine owns the methods and frees them with itself.
    {
        const std::lock_guard<std::mutex> lock(methodsLock());
        // Gives null, meaning no slot found so far; the loop then takes the first free one.
        EngineMethods* slot = methodsOf(nullptr);
        for (EngineMethods& m : g_engines) {
            if (m.engine == nullptr) {
                slot = &m;
                break;
            }
        }
        if (slot == nullptr) {
            EVP_PKEY_meth_free(pm);
            EVP_PKEY_meth_free(pmBe);
            EVP_PKEY_asn1_free(am);
            pushError(kFnBind, kRsEngine);
            return 0;
        }
        *slot = EngineMethods{e, am, pm, pmBe};
    }
    // A failure from here on may leave some of these tables filled, which is why the caller
    // unregisters all three kinds.
    if (ENGINE_register_pkey_meths(e) == 0 || ENGINE_register_pkey_asn1_meths(e) == 0 ||
        ENGINE_register_digests(e) == 0) {
        pushError(kFnBind, kRsEngine);
        return 0;
    }
    // Lets the digest be found by name as well as through the engine.
    if (EVP_add_digest(g_md) == 0) {
        pushError(kFnBind, kRsEvp);
        return 0;
    }
    const int prf = nidToOssl(KVO_NID_hmacWithDstu34311);
    // The table of password-based algorithms outlives the engine, so the HMAC entry is looked up
    // first and not added again at the next binding. -1 says that no cipher belongs to it.
    if (EVP_PBE_find(EVP_PBE_TYPE_PRF, prf, nullptr, nullptr, nullptr) == 0 &&
        EVP_PBE_alg_add_type(EVP_PBE_TYPE_PRF, prf, -1, g_mdNids[0], nullptr) == 0) {
        pushError(kFnBind, kRsEvp);
        return 0;
    }
    loadErrorTexts();
    return 1;
}

// Keeps start-up and shut-down from overlapping. It is taken before methodsLock, and that order
// must be kept to avoid a deadlock.
std::mutex& startLock()
{
    static std::mutex m;
    return m;
}

// The alias stays in the crypto library's own table for the process, past an engine reload.
bool aliasRegistered(int type)
{
    // Counts OpenSSL's built-in methods together with those added at run time, aliases included.
    const int count = EVP_PKEY_asn1_get_count();
    for (int i = 0; i < count; ++i) {
        int id = 0;
        if (EVP_PKEY_asn1_get0_info(&id, nullptr, nullptr, nullptr, nullptr, EVP_PKEY_asn1_get0(i)) == 1 &&
            id == type) {
            return true;
        }
    }
    return false;
}

// Returns the engine with a reference the caller must release with ENGINE_free. Each step of the
// walk drops the reference to the engine it leaves, so a search that finds nothing holds none.
ENGINE* findEngine()
{
    // Walks the list instead of asking by id, which would try to load a dynamic engine.
    for (ENGINE* e = ENGINE_get_first(); e != nullptr; e = ENGINE_get_next(e)) {
        const char* id = ENGINE_get_id(e);
        if (id != nullptr && std::strcmp(id, kEngineId) == 0) {
            return e;
        }
    }
    return nullptr;
}

} // namespace

namespace kvo::ossl {

int errorLibrary()
{
    // The number is unique to this process run, so it must not be stored or compared with a
    // constant.
    static const int lib = ERR_get_next_error_library();
    return lib;
}

void pushError(int function, int reason)
{
    // The function number goes into the entry's text. The file and line OpenSSL records are those
    // of this call, not of the code that reported the error.
    ERR_raise_data(errorLibrary(), reason, "function %d", function);
}

} // namespace kvo::ossl

extern "C" {

// Null while no engine is listed. The engine owns the method, so the pointer must not be freed or
// used after the engine is gone.
const EVP_PKEY_ASN1_METHOD* dstu4145ASN1Meth(void)
{
    const std::lock_guard<std::mutex> lock(methodsLock());
    const EngineMethods* m = methodsOf(g_current);
    return m == nullptr ? nullptr : m->ameth;
}

// Gives the method for the little-endian number; the big-endian one is reached only through
// engPkeyMeths. The engine owns it.
const EVP_PKEY_METHOD* dstu4145PKM(void)
{
    const std::lock_guard<std::mutex> lock(methodsLock());
    const EngineMethods* m = methodsOf(g_current);
    return m == nullptr ? nullptr : m->pmeth;
}

// Null until the first binding has made the digest. It stays valid after Kvo_OSSLCleanup.
const EVP_MD* dstu34311_md(void)
{
    return g_md;
}

DSTU_KEYS* dstu_alg_decode(const X509_ALGOR* algorithm)
{
    if (algorithm == nullptr) {
        pushError(kFnAlgDecode, kRsEvp);
        return nullptr;
    }
    const ASN1_OBJECT* obj = nullptr;
    int ptype = 0;
    const void* pval = nullptr;
    X509_ALGOR_get0(&obj, &ptype, &pval, algorithm);
    const int nid = Kvo_OBJ_obj2nid(obj);
    // Checked first, so that a foreign algorithm's parameters are not parsed as a DSTU record.
    if (!isKeyFormat(nid)) {
        pushError(kFnAlgDecode, kRsEvp);
        return nullptr;
    }
    DSTU_KEYS* keys = nullptr;
    if (ptype == V_ASN1_SEQUENCE) {
        keys = keysFromSequence(static_cast<const ASN1_STRING*>(pval));
        if (keys == nullptr) {
            pushError(kFnAlgDecode, kRsEvp);
            return nullptr;
        }
    } else {
        // Parameters that are absent or not a SEQUENCE give an empty record, which the caller
        // receives as a success.
        keys = DSTU_KEYS_new();
        if (keys == nullptr) {
            return nullptr;
        }
    }
    // The format is kept because it decides the byte order and the number written when the key is
    // encoded.
    keys->format = nid;
    return keys;
}

X509_ALGOR* dstu_alg_encode(const DSTU_KEYS* keys)
{
    if (keys == nullptr || !isKeyFormat(keys->format)) {
        return nullptr;
    }
    ASN1_STRING* seq = keysAsSequence(keys);
    X509_ALGOR* alg = seq == nullptr ? nullptr : X509_ALGOR_new();
    // On success alg owns seq. On failure the cleanup frees both, and either may be null.
    if (alg == nullptr || X509_ALGOR_set0(alg, Kvo_OBJ_nid2obj(keys->format), V_ASN1_SEQUENCE, seq) == 0) {
        ASN1_STRING_free(seq);
        X509_ALGOR_free(alg);
        return nullptr;
    }
    return alg;
}

int dstu_asn1_pub_decode(EVP_PKEY* pkey, const X509_PUBKEY* pubkey)
{
    const unsigned char* p = nullptr;
    int plen = 0;
    X509_ALGOR* alg = nullptr;
    // p and alg point into pubkey and live only as long as it does.
    if (pkey == nullptr || pubkey == nullptr ||
        X509_PUBKEY_get0_param(nullptr, &p, &plen, &alg, pubkey) == 0 || p == nullptr) {
        pushError(kFnPubAssign, kRsX509);
        return 0;
    }
    DSTU_KEYS* keys = dstu_alg_decode(alg);
    if (keys == nullptr) {
        return 0;
    }
    const unsigned char* q = p;
    ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(nullptr, &q, plen);
    // The whole content must be one OCTET STRING of 1 to 255 bytes. The bytes 04 02 AA BB pass
    // with plen 4; a fifth byte would leave q short of the end.
    if (os == nullptr || q != p + plen || ASN1_STRING_length(os) <= 0 || ASN1_STRING_length(os) >= 256) {
        ASN1_OCTET_STRING_free(os);
        DSTU_KEYS_free(keys);
        ERR_raise(ERR_LIB_X509, ERR_R_ASN1_LIB);
        return 0;
    }
    // Freeing keys now frees the octets too, so os is not released separately below.
    keys->pubkey = os;
    if (EVP_PKEY_assign(pkey, osslDstuType(), keys) == 0) {
        DSTU_KEYS_free(keys);
        pushError(kFnPubAssign, kRsEvp);
        return 0;
    }
    return 1;
}

int dstu_asn1_pub_encode(X509_PUBKEY* pubkey, const EVP_PKEY* pkey)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    if (keys == nullptr || keys->pubkey == nullptr || !isKeyFormat(keys->format)) {
        pushError(kFnPubEncode, kRsAsn1);
        return 0;
    }
    ASN1_STRING* seq = keysAsSequence(keys);
    if (seq == nullptr) {
        pushError(kFnPubEncode, kRsAsn1);
        return 0;
    }
    unsigned char* der = nullptr;
    // Wraps the key in the OCTET STRING that dstu_asn1_pub_decode expects inside the bit string.
    const int n = i2d_ASN1_OCTET_STRING(keys->pubkey, &der);
    if (n <= 0) {
        ASN1_STRING_free(seq);
        pushError(kFnPubEncode, kRsAlloc);
        return 0;
    }
    // Takes over seq and der only on success. The number comes from the record's format, not from
    // the EVP_PKEY type.
    if (X509_PUBKEY_set0_param(pubkey, Kvo_OBJ_nid2obj(keys->format), V_ASN1_SEQUENCE, seq, der, n) == 0) {
        ASN1_STRING_free(seq);
        OPENSSL_free(der);
        pushError(kFnPubEncode, kRsAlloc);
        return 0;
    }
    return 1;
}

int dstu_asn1_priv_decode(EVP_PKEY* pkey, const PKCS8_PRIV_KEY_INFO* p8)
{
    const ASN1_OBJECT* obj = nullptr;
    const unsigned char* p = nullptr;
    int plen = 0;
    const X509_ALGOR* alg = nullptr;
    if (pkey == nullptr || p8 == nullptr || PKCS8_pkey_get0(&obj, &p, &plen, &alg, p8) == 0) {
        pushError(kFnPrivDecode, kRsData);
        return 0;
    }
    const int nid = Kvo_OBJ_obj2nid(obj);
    // Only the two signature formats have a private key encoding here; key agreement keys are
    // refused.
    if (nid != KVO_NID_DSTUkeyFormat_PB && nid != KVO_NID_algprovbe) {
        pushError(kFnPrivDecode, kRsData);
        return 0;
    }
    int ptype = 0;
    const void* pval = nullptr;
    X509_ALGOR_get0(nullptr, &ptype, &pval, alg);
    // Parameters are mandatory for a private key, whereas dstu_alg_decode lets them be absent.
    if (ptype != V_ASN1_SEQUENCE) {
        pushError(kFnPrivDecode, kRsSequence);
        return 0;
    }
    DSTU_KEYS* keys = keysFromSequence(static_cast<const ASN1_STRING*>(pval));
    if (keys == nullptr) {
        pushError(kFnPubAssign, kRsDecode);
        return 0;
    }
    keys->format = nid;
    // Keeps the loop within the 256 bytes of buf and refuses an empty key.
    if (p == nullptr || plen <= 0 || plen >= 256) {
        DSTU_KEYS_free(keys);
        pushError(kFnPrivDecode, kRsData);
        return 0;
    }
    // The stored scalar is little-endian in both formats; the big-endian format holds it reversed.
    unsigned char buf[256];
    for (int i = 0; i < plen; ++i) {
        // With three bytes, i = 0 reads p[2] and i = 2 reads p[0] in the big-endian format.
        buf[i] = nid == KVO_NID_algprovbe ? p[plen - 1 - i] : p[i];
    }
    const int set = DSTU_KEYS_set_prive_key(keys, buf, plen);
    // Erased before the result is looked at, so both outcomes leave no scalar behind in buf.
    OPENSSL_cleanse(buf, sizeof buf);
    // PKCS#8 carries no public key, and signing needs one. A key whose pair cannot be made is
    // still read: it stays one that cannot sign, as before.
    if (set != 0) {
        // Needs the format, parameters and private key set above.
        kvo::ossl::derivePublicKey(keys);
    }
    if (set == 0 || EVP_PKEY_assign(pkey, osslDstuType(), keys) == 0) {
        DSTU_KEYS_free(keys);
        pushError(kFnPrivDecode, kRsEvp);
        return 0;
    }
    return 1;
}

int dstu_asn1_priv_encode(PKCS8_PRIV_KEY_INFO* p8, const EVP_PKEY* pkey)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    if (keys == nullptr || keys->privkey == nullptr ||
        (keys->format != KVO_NID_DSTUkeyFormat_PB && keys->format != KVO_NID_algprovbe)) {
        pushError(kFnPrivEncode, kRsData);
        return 0;
    }
    const int plen = ASN1_STRING_length(keys->privkey);
    const unsigned char* src = ASN1_STRING_get0_data(keys->privkey);
    // At least one byte is requested, because a zero-size request returns null and would be taken
    // for lack of memory.
    auto* penc = static_cast<unsigned char*>(OPENSSL_malloc(plen > 0 ? plen : 1));
    ASN1_STRING* seq = penc == nullptr ? nullptr : keysAsSequence(keys);
    if (seq == nullptr) {
        OPENSSL_free(penc);
        pushError(kFnPrivEncode, kRsAsn1);
        return 0;
    }
    for (int i = 0; i < plen; ++i) {
        // The record holds the scalar little-endian, so the big-endian format is reversed again on
        // the way out.
        penc[i] = keys->format == KVO_NID_algprovbe ? src[plen - 1 - i] : src[i];
    }
    if (PKCS8_pkey_set0(p8, Kvo_OBJ_nid2obj(keys->format), 0, V_ASN1_SEQUENCE, seq, penc, plen) == 0) {
        // The buffer now holds the private scalar, so it is wiped before it is released. On
        // success p8 owns both penc and seq.
        OPENSSL_clear_free(penc, static_cast<size_t>(plen));
        ASN1_STRING_free(seq);
        pushError(kFnPrivEncode, kRsAsn1);
        return 0;
    }
    return 1;
}

// Decodes without going through OpenSSL's method lookup. The caller owns the key, and a failed
// decode leaves nothing allocated.
EVP_PKEY* DSTU_X509_PUBKEY_get(const X509_PUBKEY* pubkey)
{
    EVP_PKEY* pkey = EVP_PKEY_new();
    if (pkey == nullptr) {
        return nullptr;
    }
    if (dstu_asn1_pub_decode(pkey, pubkey) == 0) {
        EVP_PKEY_free(pkey);
        return nullptr;
    }
    return pkey;
}

// Returns the key format's system number on success and 0 on failure. It may be called again: if
// the engine is already listed, only the extension methods are added.
int Kvo_OSSLInit(void)
{
    const std::lock_guard<std::mutex> lock(startLock());
    if (Kvo_OBJ_init() == 0) {
        return 0;
    }
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    ENGINE* found = findEngine();
    if (found != nullptr) {
        // Releases the reference findEngine took; the list still holds the engine.
        ENGINE_free(found);
        return addExtMethods() ? KVO_NID_DSTUkeyFormat_PB : 0;
    }
    // The big-endian format reads as the same key type; the format stays in the key's record.
    const int be = nidToOssl(KVO_NID_algprovbe);
    // Asked first because adding an alias that already exists fails, and the alias outlives a
    // cleanup.
    if (!aliasRegistered(be) && EVP_PKEY_asn1_add_alias(osslDstuType(), be) == 0) {
        return 0;
    }
    ENGINE* e = ENGINE_new();
    if (e == nullptr) {
        return 0;
    }
    if (bindDstu(e, kEngineId) == 0) {
        // Registration tables hold the engine without a reference of their own, so it must leave
        // them before it is freed.
        ENGINE_unregister_pkey_meths(e);
        ENGINE_unregister_pkey_asn1_meths(e);
        ENGINE_unregister_digests(e);
        ENGINE_free(e);
        return 0;
    }
    // The list takes its own reference, so the one from ENGINE_new still has to be released below.
    if (ENGINE_add(e) == 0) {
        ENGINE_unregister_pkey_meths(e);
        ENGINE_unregister_pkey_asn1_meths(e);
        ENGINE_unregister_digests(e);
        ENGINE_free(e);
        return 0;
    }
    {
        const std::lock_guard<std::mutex> lock(methodsLock());
        g_current = e;
    }
    // Must come after methodsLock is released, as freeing an engine can lead to engDestroy, which
    // takes that lock.
    ENGINE_free(e);
    ERR_clear_error();
    return addExtMethods() ? KVO_NID_DSTUkeyFormat_PB : 0;
}

// Undoes the listing and the extension methods; the digest, the alias and the HMAC entry stay. It
// succeeds even if no engine is listed.
int Kvo_OSSLCleanup(void)
{
    const std::lock_guard<std::mutex> lock(startLock());
    ENGINE* e = findEngine();
    if (e != nullptr) {
        ENGINE_unregister_pkey_meths(e);
        ENGINE_unregister_pkey_asn1_meths(e);
        ENGINE_unregister_digests(e);
        // Drops the list's reference. The one from findEngine keeps e valid until ENGINE_free.
        ENGINE_remove(e);
        {
            const std::lock_guard<std::mutex> lock(methodsLock());
            // Cleared here and not left to engDestroy, because keys may keep the engine alive long
            // after it leaves the list.
            if (g_current == e) {
                g_current = nullptr;
            }
        }
        ENGINE_free(e);
    }
    dropExtMethods();
    // Empties the calling thread's whole OpenSSL error queue, including entries from before this
    // call.
    ERR_clear_error();
    return 1;
}

} // extern "C"
