// DSTU 4145 key context: parameters and S-block read from a key object's record, loaded into an
// adapter context, and one hash signed or verified at a time in the key's byte order.
#include <pkicore/ossl/dstu/dstu_keys.h>

#include <cstring>
#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/ossl/dstu/dstu_helpers.h>
#include <pkicore/ossl/dstu/sblock_forms.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <platform/secure_zero.h>

#include "../nids/obj_table_impl.h"
#include "dstu_ossl_impl.h"
#include "sblock_forms_impl.h"

namespace {

constexpr int kDbgMask = 0x1000;
constexpr int kPackedSblock = 64;
constexpr int kSblock = 128;
constexpr int kParamsSize = static_cast<int>(sizeof(__Kvo_CDSTUDomainParams));
static_assert(sizeof(__Kvo_CDSTUDomainParams) == 1052, "domain parameter record is 1052 bytes");
static_assert(sizeof(__Kvo_CDSTUBigNum) == 257, "number record is 257 bytes");

// Control commands of the key method.
constexpr int kCtrlMd = 1;
constexpr int kCtrlSblock = 101;
constexpr int kCtrlParams = 102;
constexpr int kCtrlKeys = 103;
constexpr int kCtrlSetPub = 105;
constexpr int kCtrlSetPriv = 106;
constexpr int kCtrlSetBoth = 107;
constexpr int kCtrlGetPub = 108;
constexpr int kCtrlGetPriv = 109;
constexpr int kCtrlGetBoth = 110;
constexpr int kCtrlByteOrder = 112;
constexpr int kCtrlStdCurve = 113;

struct WipeNum
{
    __Kvo_CDSTUBigNum n{};
    ~WipeNum() { kvo::platform::secureZero(&n, sizeof n); }
};

void putU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Up to 256 bytes of a string into a number record, reversed when asked; longer values are cut.
void stringToNum(const ASN1_STRING* s, __Kvo_CDSTUBigNum* num, bool reverse)
{
    int len = ASN1_STRING_length(s);
    if (len > DSTU_BIGNUM_MAX) {
        len = DSTU_BIGNUM_MAX;
    }
    std::memset(num, 0, sizeof *num);
    const unsigned char* d = ASN1_STRING_get0_data(s);
    for (int i = 0; i < len; ++i) {
        num->value[i] = reverse ? d[len - 1 - i] : d[i];
    }
    num->length = static_cast<uint8_t>(len); // 256 wraps to 0: read as no value
}

// A key string into a record; false when it is absent or too long for one.
bool keyToNum(const ASN1_OCTET_STRING* s, __Kvo_CDSTUBigNum* num, bool reverse)
{
    if (s == nullptr || ASN1_STRING_length(s) <= 0 || ASN1_STRING_length(s) >= DSTU_BIGNUM_MAX) {
        return false;
    }
    stringToNum(s, num, reverse);
    return true;
}

void reverseNum(__Kvo_CDSTUBigNum* num)
{
    ecReverceArray(num->value, num->value, num->length);
}

bool isStdCurveNid(int nid)
{
    return nid >= KVO_NID_uacurve163 && nid <= KVO_NID_uacurve431;
}

// The algorithm word of a standard-curve selection: an algorithm word naming one of the ten
// curves (the curve number, with or without the DSTU class and key-agreement bits; the byte
// order stays the context's own), or else a curve's object number. The two ranges meet at
// 1025..1028, which are the words 0x401..0x404 and read as such: those curves are selected by
// their words. Anything else gives 0, which names no curve.
uint32_t stdCurveWordOf(int number)
{
    constexpr uint32_t kWordBits =
        TKvoDSTUCtx::kCurveMask | TKvoDSTUCtx::kKeyAgreement | TKvoDSTUCtx::kDstuClass;
    const uint32_t word = static_cast<uint32_t>(number) & ~TKvoDSTUCtx::kLittleEndian;
    if ((word & ~kWordBits) == 0 && kvo::ossl::stdCurveOfWord(word) != 0) {
        return word | TKvoDSTUCtx::kDstuClass;
    }
    return isStdCurveNid(number) ? static_cast<uint32_t>(nid2DSTUAlg(number)) : 0;
}

// Key-agreement keys hold their public point as key-agreement contexts give it: the octet form
// (0x02 or 0x03 and x in the field's byte length, or 0x04, x and y). A signature context reads
// points of its own packed form only, so such a point is brought into that form before a key
// signs or verifies with it: a key-agreement context reads the octet form and gives x and y, and a
// signature context packs them. Any other point is left as it is.
bool isOctetPoint(const __Kvo_CDSTUBigNum& pub, uint32_t m)
{
    const int fb = static_cast<int>((m + 7) / 8);
    const uint8_t kind = pub.length > 0 ? pub.value[0] : 0;
    return fb > 0 && (((kind == 0x02 || kind == 0x03) && pub.length == fb + 1) ||
                      (kind == 0x04 && pub.length == 2 * fb + 1));
}

// A provider context destroyed with the scope.
class ProviderCtx
{
public:
    explicit ProviderCtx(CSPStatus (*destroy)(CSPHandle)) : destroy_(destroy) {}
    ~ProviderCtx()
    {
        if (h != 0) {
            destroy_(h);
        }
    }
    ProviderCtx(const ProviderCtx&) = delete;
    ProviderCtx& operator=(const ProviderCtx&) = delete;
    CSPHandle h = 0;

private:
    CSPStatus (*destroy_)(CSPHandle);
};

KvoStatus toSignatureForm(const __Kvo_CDSTUDomainParams& params, const uint8_t* sblock,
                          __Kvo_CDSTUBigNum* pub)
{
    const uint32_t m = getU32(params.m);
    if (!isOctetPoint(*pub, m)) {
        return 0;
    }
    const int fb = static_cast<int>((m + 7) / 8);
    ProviderCtx dh(&Kvo_DSTUDHDestroyCtx);
    CSPStatus r = Kvo_DSTUDHCreateCtx(&dh.h, sblock);
    if (r != 0) {
        dh.h = 0;
        return kvo::ossl::mapDstu(r);
    }
    __Kvo_CDSTUPoint octet{};
    octet.x = *pub;
    __Kvo_CDSTUPoint full{};
    r = Kvo_DSTUDHSetParams(dh.h, &params, 0);
    if (r == 0) {
        r = Kvo_DSTUDHSetPublicKey(dh.h, &octet, 1);
    }
    if (r == 0) {
        r = Kvo_DSTUDHGetPublicKey(dh.h, &full, 0);
    }
    if (r != 0) {
        return kvo::ossl::mapDstu(r);
    }
    if (full.x.length != 2 * fb + 1) {
        return KVO_E_KEY_MISSING;
    }
    __Kvo_CDSTUPoint xy{};
    Kvo_BNSet(&xy.x, full.x.value + 1, fb, 0);
    Kvo_BNSet(&xy.y, full.x.value + 1 + fb, fb, 0);
    // A key-agreement public point is d*P; a signature context's is -d*P for the same private
    // number d, the point (x, x + y).
    for (int i = 0; i < fb; ++i) {
        xy.y.value[i] ^= xy.x.value[i];
    }
    ProviderCtx sign(&Kvo_DSTUDestroyCtx);
    r = Kvo_DSTUCreateCtx(&sign.h, sblock);
    if (r != 0) {
        sign.h = 0;
        return kvo::ossl::mapDstu(r);
    }
    __Kvo_CDSTUPoint packed{};
    r = Kvo_DSTUSetParams(sign.h, &params, 0);
    if (r == 0) {
        r = Kvo_DSTUSetPublicKey(sign.h, &xy, 1);
    }
    if (r == 0) {
        r = Kvo_DSTUGetPublicKey(sign.h, &packed, 1);
    }
    if (r != 0) {
        return kvo::ossl::mapDstu(r);
    }
    *pub = packed.x;
    return 0;
}

} // namespace

TKvoDSTUCtx::TKvoDSTUCtx()
{
    clear();
    csOutDbgText(kDbgMask, "TKvoDSTUCtx::TKvoDSTUCtx(),  m_hDSTU4145 = %p\n", reinterpret_cast<void*>(m_h));
}

TKvoDSTUCtx::~TKvoDSTUCtx()
{
    free();
}

void TKvoDSTUCtx::clear()
{
    m_alg = 0;
    m_params = nullptr;
    std::memset(&m_paramsRec, 0, sizeof m_paramsRec);
    std::memset(&m_sblock, 0, sizeof m_sblock);
}

void TKvoDSTUCtx::free()
{
    if (m_h != 0) {
        csOutDbgText(kDbgMask, "TKvoDSTUCtx::free(), m_hDSTU4145 = %p\n", reinterpret_cast<void*>(m_h));
        Kvo_DSTUDestroyCtx(m_h);
        m_h = 0;
    }
}

uint32_t TKvoDSTUCtx::getFieldSize() const
{
    return m_params == nullptr ? 0 : getU32(m_params->m);
}

int TKvoDSTUCtx::getNid() const
{
    return dstuAlg2nid(m_alg);
}

void TKvoDSTUCtx::setDSTUAlgByNID(int nid)
{
    m_alg = static_cast<uint32_t>(nid2DSTUAlg(nid));
}

void TKvoDSTUCtx::setParams(const __Kvo_CDSTUDomainParams* record)
{
    if (record != &m_paramsRec) {
        std::memcpy(&m_paramsRec, record, sizeof m_paramsRec);
    }
    m_params = &m_paramsRec;
    m_alg = (m_alg & kLittleEndian) | kDstuClass | kExplicit;
}

KvoStatus TKvoDSTUCtx::setStdParams(uint32_t word)
{
    const uint32_t curve = kvo::ossl::stdCurveOfWord(word);
    if (curve == 0 || Kvo_DSTUGetStdCurve(curve, &m_paramsRec) != 0) {
        m_alg = 0;
        m_params = nullptr;
        return KVO_E_BAD_NAMED_CURVE;
    }
    m_params = &m_paramsRec;
    m_alg = word | (m_alg & kLittleEndian);
    return 0;
}

KvoStatus TKvoDSTUCtx::setSBlock(const void* bytes, int length)
{
    // Only the packed 64-byte form and the 128-entry form exist; reading 64 bytes out of a
    // shorter string would run past it into whatever follows.
    if (bytes == nullptr || (length != kPackedSblock && length != kSblock)) {
        return KVO_E_BAD_SIZE;
    }
    if (length == kSblock) {
        // Entries beyond four bits name no S-block: packed for a key record they would become
        // another one.
        if (!kvo::ossl::sblockEntriesValid(bytes)) {
            return KVO_E_MISSING_PARAM;
        }
        std::memcpy(m_sblock.value, bytes, kSblock);
    } else {
        unpackSblockData(bytes, m_sblock.value);
    }
    m_sblock.length = kSblock;
    return 0;
}

KvoStatus TKvoDSTUCtx::initHDSTU4145(bool loadParams)
{
    if (m_h == 0) {
        const int32_t rc = Kvo_DSTUCreateCtx(&m_h, haseSBlock() ? m_sblock.value : nullptr);
        if (rc != 0) {
            m_h = 0;
            return kvo::ossl::mapDstu(rc);
        }
    }
    if (loadParams) {
        if (m_params == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        return kvo::ossl::mapDstu(Kvo_DSTUSetParams(m_h, m_params, 1));
    }
    return 0;
}

KvoStatus TKvoDSTUCtx::DSTU_ECBINARY_set_pars(DSTU_ECBINARY* ec) const
{
    if (ec == nullptr || m_params == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const bool le = isLittleEndian();
    uint8_t tmp[DSTU_BIGNUM_MAX];
    ec->A = static_cast<long>(getU32(m_params->a));
    // The record carries the base point packed; a point held as x and y is packed first.
    __Kvo_CDSTUDomainParams packed = *m_params;
    if (packed.p.y.length != 0 && bxl::isFailure(DSTU_PackBasePoint(&packed, 1))) {
        return KVO_E_MISSING_PARAM;
    }
    const __Kvo_CDSTUBigNum& px = packed.p.x;
    if (px.length != 0) {
        ec_reverceBuf(px.value, tmp, px.length);
        if (DSTU_BP_assign(ec->bp, le ? tmp : px.value, px.length) == 0) {
            return KVO_E_MISSING_PARAM;
        }
        BIGNUM* bn = BN_bin2bn(m_params->n.value, m_params->n.length, nullptr);
        ASN1_INTEGER* n = bn == nullptr ? nullptr : BN_to_ASN1_INTEGER(bn, ec->N);
        BN_free(bn);
        if (n == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        ec->N = n;
    } else if (DSTU_BP_assign_NULL(ec->bp) == 0) {
        return KVO_E_MISSING_PARAM;
    }
    ec->binaryFiled->m = 0;
    if ((m_alg & (kDstuClass | kExplicit)) != 0) {
        ec->binaryFiled->m = static_cast<long>(getU32(m_params->m));
        const uint32_t exps[3] = {getU32(m_params->k1), getU32(m_params->k2), getU32(m_params->k3)};
        if (exps[0] != 0) {
            if (ec->binaryFiled->bfPars == nullptr) {
                ec->binaryFiled->bfPars = DSTU_BF_PARS_new();
            }
            if (ec->binaryFiled->bfPars == nullptr ||
                DSTU_BF_PARS_assign_polinomial(ec->binaryFiled->bfPars, exps) == 0) {
                return KVO_E_MISSING_PARAM;
            }
        }
        const __Kvo_CDSTUBigNum& b = m_params->b;
        if (b.length != 0) {
            ec_reverceBuf(b.value, tmp, b.length);
            if (ASN1_OCTET_STRING_set(ec->B, le ? tmp : b.value, b.length) == 0) {
                return KVO_E_MISSING_PARAM;
            }
        }
    }
    return 0;
}

KvoStatus TKvoDSTUCtx::toDSTU_KEYS(DSTU_KEYS* keys) const
{
    if (keys == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    DSTU_PARAMS_VAR_free(keys->params);
    keys->params = DSTU_PARAMS_VAR_new();
    if (keys->params == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (useNamedCurve()) {
        const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(getNid());
        ASN1_OBJECT* copy = obj == nullptr ? nullptr : OBJ_dup(obj);
        if (copy == nullptr) {
            return KVO_E_BAD_NAMED_CURVE;
        }
        keys->params->type = 1;
        keys->params->value.namedCurve = copy;
    } else {
        DSTU_ECBINARY* ec = DSTU_ECBINARY_new();
        if (ec == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        keys->params->type = 0;
        keys->params->value.ecBinary = ec;
        const KvoStatus st = DSTU_ECBINARY_set_pars(ec);
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    keys->format = isLittleEndian() ? KVO_NID_DSTUkeyFormat_PB : KVO_NID_algprovbe;
    if (haseSBlock()) {
        uint8_t packed[kPackedSblock];
        packSblockData(packed, m_sblock.value);
        if (DSTU_KEYS_setSBlock(keys, packed, kPackedSblock) == 0) {
            return KVO_E_MISSING_PARAM;
        }
    }
    return 0;
}

KvoStatus TKvoDSTUCtx::fromDSTU_KEYS(const DSTU_KEYS* keys)
{
    clear();
    if (keys == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (keys->sblock != nullptr) {
        const KvoStatus st = setSBlock(ASN1_STRING_get0_data(keys->sblock), ASN1_STRING_length(keys->sblock));
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    const DSTU_PARAMS_VAR* pv = keys->params;
    if (pv == nullptr || (pv->type == 1 && pv->value.namedCurve == nullptr) ||
        (pv->type == 0 && pv->value.ecBinary == nullptr) || (pv->type != 0 && pv->type != 1)) {
        return KVO_E_MISSING_PARAM;
    }
    if (pv->type == 1) {
        const int nid = Kvo_OBJ_obj2nid(pv->value.namedCurve);
        if (!isStdCurveNid(nid)) {
            m_alg = 0;
            return KVO_E_BAD_NAMED_CURVE;
        }
        setStdParams(static_cast<uint32_t>(nid2DSTUAlg(nid)));
        return m_alg != 0 ? 0 : KVO_E_BAD_NAMED_CURVE;
    }
    const DSTU_ECBINARY* ec = pv->value.ecBinary;
    const bool le = keys->format == KVO_NID_DSTUkeyFormat_PB;
    m_alg = le ? kLittleEndian : 0;
    setParams(&m_paramsRec);
    putU32(m_paramsRec.a, static_cast<uint32_t>(ec->A));
    if (ec->B != nullptr) {
        stringToNum(ec->B, &m_paramsRec.b, le);
    }
    if (ec->N != nullptr && ASN1_STRING_length(ec->N) <= DSTU_BIGNUM_MAX &&
        ASN1_STRING_type(ec->N) == V_ASN1_INTEGER) {
        stringToNum(ec->N, &m_paramsRec.n, false);
    }
    if (ec->bp != nullptr && ec->bp->type == 0 && ec->bp->value.p != nullptr) {
        m_alg |= kBasePointRead;
        stringToNum(ec->bp->value.p, &m_paramsRec.p.x, le);
        m_paramsRec.p.y.length = 0;
    }
    const DSTU_BINARY_FIELD* bf = ec->binaryFiled;
    if (bf != nullptr && bf->bfPars != nullptr && bf->m > 0 && bf->m <= 0xFFFF) {
        const DSTU_BF_PARS* f = bf->bfPars;
        if (f->type == 1 && f->value.pentanomial != nullptr) {
            const DSTU_PENTANOMIAL* p = f->value.pentanomial;
            if (p->i > 0 && p->j > 0 && p->k > 0 && p->k < bf->m) {
                putU32(m_paramsRec.m, static_cast<uint32_t>(bf->m));
                putU32(m_paramsRec.k1, static_cast<uint32_t>(p->i));
                putU32(m_paramsRec.k2, static_cast<uint32_t>(p->j));
                putU32(m_paramsRec.k3, static_cast<uint32_t>(p->k));
            }
        } else if (f->type == 0 && f->value.trinomial > 0 && f->value.trinomial < bf->m) {
            putU32(m_paramsRec.m, static_cast<uint32_t>(bf->m));
            putU32(m_paramsRec.k1, static_cast<uint32_t>(f->value.trinomial));
        }
    }
    return 0;
}

KvoStatus TKvoDSTUCtx::fromEVP_PKEY(const EVP_PKEY* pkey)
{
    if (pkey == nullptr || EVP_PKEY_get_base_id(pkey) != kvo::ossl::nidToOssl(KVO_NID_DSTUkeyFormat_PB)) {
        return KVO_E_BAD_ALGORITHM;
    }
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    const KvoStatus st = fromDSTU_KEYS(keys);
    if (keys != nullptr && keys->format == KVO_NID_DSTUkeyFormat_PB) {
        m_alg |= kLittleEndian;
    } else {
        m_alg &= ~kLittleEndian;
    }
    return st;
}

KvoStatus TKvoDSTUCtx::toEVP_PKEY(EVP_PKEY* pkey)
{
    if (pkey == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    DSTU_KEYS* fresh = nullptr;
    if (keys == nullptr) {
        fresh = DSTU_KEYS_new();
        if (fresh == nullptr) {
            return KVO_E_KEY_MISSING;
        }
        keys = fresh;
    }
    KvoStatus st = toDSTU_KEYS(keys);
    if (!bxl::isFailure(st) && m_h != 0) {
        WipeNum pub;
        WipeNum priv;
        st = doGetKeys(&pub.n, &priv.n);
        if (!bxl::isFailure(st)) {
            if (pub.n.length != 0 && DSTU_KEYS_set_pubkey(keys, pub.n.value, pub.n.length) == 0) {
                st = KVO_E_KEY_MISSING;
            }
            if (priv.n.length != 0 && DSTU_KEYS_set_prive_key(keys, priv.n.value, priv.n.length) == 0) {
                st = KVO_E_KEY_MISSING;
            }
        }
    }
    if (fresh != nullptr) {
        if (bxl::isFailure(st) ||
            EVP_PKEY_assign(pkey, kvo::ossl::nidToOssl(KVO_NID_DSTUkeyFormat_PB), fresh) == 0) {
            DSTU_KEYS_free(fresh);
            return bxl::isFailure(st) ? st : KVO_E_BAD_ALGORITHM;
        }
    }
    return st;
}

KvoStatus TKvoDSTUCtx::doGetKeys(__Kvo_CDSTUBigNum* pub, __Kvo_CDSTUBigNum* priv)
{
    if (m_h == 0) {
        return KVO_E_NOT_INITIALIZED;
    }
    if (pub != nullptr) {
        __Kvo_CDSTUPoint pt{};
        const int32_t rc = Kvo_DSTUGetPublicKey(m_h, &pt, 1);
        if (rc != 0) {
            return kvo::ossl::mapDstu(rc);
        }
        *pub = pt.x;
        if (isLittleEndian()) {
            reverseNum(pub);
        }
    }
    if (priv != nullptr) {
        WipeNum d;
        // A context with only a public key has no private key to give; that is not a failure.
        if (Kvo_DSTUGetPrivateKey(m_h, &d.n) == 0) {
            *priv = d.n;
            if (isLittleEndian()) {
                reverseNum(priv);
            }
        }
    }
    return 0;
}

KvoStatus TKvoDSTUCtx::doSetKeys(const __Kvo_CDSTUBigNum* pub, const __Kvo_CDSTUBigNum* priv)
{
    KvoStatus st = initHDSTU4145(true);
    if (bxl::isFailure(st)) {
        return st;
    }
    if (pub != nullptr) {
        __Kvo_CDSTUPoint pt{};
        pt.x = *pub;
        st = kvo::ossl::mapDstu(Kvo_DSTUSetPublicKey(m_h, &pt, 1));
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    if (priv != nullptr) {
        st = kvo::ossl::mapDstu(Kvo_DSTUSetPrivateKey(m_h, priv, 1));
    }
    return st;
}

KvoStatus TKvoDSTUCtx::signHash(__Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sign,
                                const __Kvo_CDSTUBigNum* pub, const __Kvo_CDSTUBigNum* priv)
{
    const KvoStatus st = doSetKeys(pub, priv);
    if (bxl::isFailure(st)) {
        return st;
    }
    csOutDbgText(kDbgMask, "Before TKvoDSTUCtx::signHash, m_hDSTU4145 = %p\n", reinterpret_cast<void*>(m_h));
    reverseNum(hash);
    const KvoStatus rc = kvo::ossl::mapDstu(Kvo_DSTUSignHash(m_h, hash, sign));
    csOutDbgText(kDbgMask, "After TKvoDSTUCtx::signHash, m_hDSTU4145 = %p\n", reinterpret_cast<void*>(m_h));
    return rc;
}

KvoStatus TKvoDSTUCtx::verifyHash(__Kvo_CDSTUBigNum* hash, const __Kvo_CDSTUBigNum* pub,
                                  const __Kvo_CDSTUBigNum* sign)
{
    const KvoStatus st = doSetKeys(pub, nullptr);
    if (bxl::isFailure(st)) {
        return st;
    }
    reverseNum(hash);
    const int32_t rc = Kvo_DSTUVerifyHashSign(m_h, hash, sign);
    csOutDbgText(kDbgMask, "STUVerifyHashSign result=%d\n", static_cast<int>(rc));
    return kvo::ossl::mapDstu(rc);
}

KvoStatus TKvoDSTUCtx::signatureFormOf(__Kvo_CDSTUBigNum* pub) const
{
    if (m_params == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return toSignatureForm(*m_params, haseSBlock() ? m_sblock.value : nullptr, pub);
}

KvoStatus TKvoDSTUCtx::prepare(const DSTU_KEYS* keys, const __Kvo_CDSTUBigNum* pub,
                               const __Kvo_CDSTUBigNum* priv)
{
    if (m_params == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const CSPHandle h = kvo::ossl::takePrepared(keys, m_sblock, *m_params, *pub, priv);
    if (h != 0) {
        free();
        m_h = h;
        return 0;
    }
    // A context that held another key's private scalar is not reused for a fresh load.
    free();
    return doSetKeys(pub, priv);
}

void TKvoDSTUCtx::release(const DSTU_KEYS* keys, const __Kvo_CDSTUBigNum* pub, const __Kvo_CDSTUBigNum* priv)
{
    kvo::ossl::givePrepared(const_cast<DSTU_KEYS*>(keys), m_sblock, *m_params, *pub, priv, m_h);
    m_h = 0;
}

KvoStatus TKvoDSTUCtx::doSignHash(const EVP_PKEY* pkey, __Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sign)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    if (keys == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    KvoStatus st = fromEVP_PKEY(pkey);
    if (bxl::isFailure(st)) {
        return st;
    }
    const bool le = keys->format == KVO_NID_DSTUkeyFormat_PB;
    WipeNum pub;
    WipeNum priv;
    if (!keyToNum(keys->pubkey, &pub.n, le) || !keyToNum(keys->privkey, &priv.n, le)) {
        return KVO_E_KEY_MISSING;
    }
    st = signatureFormOf(&pub.n);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = prepare(keys, &pub.n, &priv.n);
    if (bxl::isFailure(st)) {
        return st;
    }
    csOutDbgText(kDbgMask, "Before TKvoDSTUCtx::signHash, m_hDSTU4145 = %p\n", reinterpret_cast<void*>(m_h));
    reverseNum(hash);
    st = kvo::ossl::mapDstu(Kvo_DSTUSignHash(m_h, hash, sign));
    csOutDbgText(kDbgMask, "After TKvoDSTUCtx::signHash, m_hDSTU4145 = %p\n", reinterpret_cast<void*>(m_h));
    release(keys, &pub.n, &priv.n);
    return st;
}

KvoStatus TKvoDSTUCtx::doVerifyHash(const EVP_PKEY* pkey, __Kvo_CDSTUBigNum* hash,
                                    const __Kvo_CDSTUBigNum* sign)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    if (keys == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    KvoStatus st = fromEVP_PKEY(pkey);
    if (bxl::isFailure(st)) {
        return st;
    }
    WipeNum pub;
    if (!keyToNum(keys->pubkey, &pub.n, keys->format == KVO_NID_DSTUkeyFormat_PB)) {
        return KVO_E_KEY_MISSING;
    }
    st = signatureFormOf(&pub.n);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = prepare(keys, &pub.n, nullptr);
    if (bxl::isFailure(st)) {
        return st;
    }
    reverseNum(hash);
    const int32_t rc = Kvo_DSTUVerifyHashSign(m_h, hash, sign);
    csOutDbgText(kDbgMask, "STUVerifyHashSign result=%d\n", static_cast<int>(rc));
    release(keys, &pub.n, nullptr);
    return kvo::ossl::mapDstu(rc);
}

KvoStatus TKvoDSTUCtx::doSign(const EVP_PKEY* pkey, unsigned char* sig, size_t* len,
                              const unsigned char* hash, size_t hashLen)
{
    if (len == nullptr) {
        return KVO_E_BAD_SIZE;
    }
    const size_t room = *len;
    *len = 0;
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    if (keys == nullptr || keys->pubkey == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (keys->rawSign != 0) {
        m_raw = true;
    }
    const int value = 2 * ASN1_STRING_length(keys->pubkey);
    // The wrapped form's header grows past two bytes for long values.
    const size_t wrapped = static_cast<size_t>(ASN1_object_size(0, value, V_ASN1_OCTET_STRING));
    if (sig == nullptr) {
        *len = m_raw ? static_cast<size_t>(value) : wrapped;
        return 0;
    }
    if (hash == nullptr || hashLen == 0 || hashLen >= DSTU_BIGNUM_MAX) {
        return KVO_E_BAD_SIZE;
    }
    __Kvo_CDSTUBigNum h{};
    Kvo_BNSet(&h, hash, static_cast<int>(hashLen), 0);
    __Kvo_CDSTUBigNum s{};
    const KvoStatus st = doSignHash(pkey, &h, &s);
    csOutDbgText(kDbgMask, "signHash result = %d\n", static_cast<int>(st));
    if (bxl::isFailure(st)) {
        return st;
    }
    reverseNum(&s);
    if (m_raw) {
        if (room < s.length) {
            return KVO_E_BAD_SIZE;
        }
        std::memcpy(sig, s.value, s.length);
        *len = s.length;
        m_raw = false;
        return 0;
    }
    const int need = ASN1_object_size(0, s.length, V_ASN1_OCTET_STRING);
    if (need < 0 || room < static_cast<size_t>(need)) {
        return KVO_E_BAD_SIZE;
    }
    unsigned char* p = sig;
    ASN1_put_object(&p, 0, s.length, V_ASN1_OCTET_STRING, V_ASN1_UNIVERSAL);
    std::memcpy(p, s.value, s.length);
    const int n = static_cast<int>(p - sig) + s.length;
    *len = static_cast<size_t>(n);
    return 0;
}

KvoStatus TKvoDSTUCtx::doVerify(const EVP_PKEY* pkey, const unsigned char* sig, size_t len,
                                const unsigned char* hash, size_t hashLen)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    if (keys == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (keys->rawSign != 0) {
        m_raw = true;
    }
    if (sig == nullptr || len == 0 || hash == nullptr || hashLen == 0 || hashLen >= DSTU_BIGNUM_MAX) {
        m_raw = false;
        return KVO_E_BAD_SIZE;
    }
    const bool raw = m_raw;
    m_raw = false;
    __Kvo_CDSTUBigNum h{};
    __Kvo_CDSTUBigNum s{};
    if (!raw) {
        const unsigned char* p = sig;
        ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(len));
        const bool whole = os != nullptr && p == sig + len;
        if (whole && ASN1_STRING_length(os) > 0 && ASN1_STRING_length(os) < DSTU_BIGNUM_MAX) {
            Kvo_BNSet(&s, ASN1_STRING_get0_data(os), ASN1_STRING_length(os), 1);
            Kvo_BNSet(&h, hash, static_cast<int>(hashLen), 0);
            const KvoStatus st = doVerifyHash(pkey, &h, &s);
            ASN1_OCTET_STRING_free(os);
            // A bare value may happen to read as a wrapped one: it gets its own chance below.
            if (!bxl::isFailure(st)) {
                return st;
            }
        } else {
            ASN1_OCTET_STRING_free(os);
        }
    }
    if (len >= DSTU_BIGNUM_MAX) {
        return KVO_E_BAD_SIZE;
    }
    Kvo_BNSet(&s, sig, static_cast<int>(len), 1);
    Kvo_BNSet(&h, hash, static_cast<int>(hashLen), 0);
    return doVerifyHash(pkey, &h, &s);
}

KvoStatus TKvoDSTUCtx::doKeygen(EVP_PKEY* pkey)
{
    if (m_params == nullptr) {
        return KVO_E_NOT_INITIALIZED;
    }
    KvoStatus st = initHDSTU4145(true);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = kvo::ossl::mapDstu(Kvo_DSTUGenerateKeys(m_h));
    if (bxl::isFailure(st)) {
        return st;
    }
    return toEVP_PKEY(pkey);
}

KvoStatus TKvoDSTUCtx::doCtrl(int command, int number, void* pointer)
{
    auto* recs = static_cast<__Kvo_CDSTUBigNum*>(pointer);
    switch (command) {
    case kCtrlMd: {
        const auto* md = static_cast<const EVP_MD*>(pointer);
        return md != nullptr && kvo::ossl::nidFromOssl(EVP_MD_get_type(md)) == KVO_NID_dstu34311
                   ? 0
                   : KVO_E_NOT_SUPPORTED;
    }
    case kCtrlSblock:
        return setSBlock(pointer, number);
    case kCtrlParams:
        if (number != kParamsSize || pointer == nullptr) {
            return KVO_E_BAD_SIZE;
        }
        setParams(static_cast<const __Kvo_CDSTUDomainParams*>(pointer));
        return 0;
    case kCtrlKeys:
        return fromDSTU_KEYS(static_cast<const DSTU_KEYS*>(pointer));
    case kCtrlSetPub:
        return recs == nullptr ? KVO_E_BAD_SIZE : doSetKeys(recs, nullptr);
    case kCtrlSetPriv:
        return recs == nullptr ? KVO_E_BAD_SIZE : doSetKeys(nullptr, recs);
    case kCtrlSetBoth:
        return recs == nullptr ? KVO_E_BAD_SIZE : doSetKeys(recs + 1, recs);
    case kCtrlGetPub:
        return recs == nullptr ? KVO_E_BAD_SIZE : doGetKeys(recs, nullptr);
    case kCtrlGetPriv:
        return recs == nullptr ? KVO_E_BAD_SIZE : doGetKeys(nullptr, recs);
    case kCtrlGetBoth:
        return recs == nullptr ? KVO_E_BAD_SIZE : doGetKeys(recs + 1, recs);
    case kCtrlByteOrder:
        m_alg = number != 0 ? (m_alg | kLittleEndian) : (m_alg & ~kLittleEndian);
        return 0;
    case kCtrlStdCurve:
        return setStdParams(stdCurveWordOf(number));
    case kvo::ossl::kCtrlRawForm:
        m_raw = true;
        return 0;
    default:
        return 0;
    }
}

TKvoDSTUCtx* TKvoDSTUCtx::doCopy() const
{
    std::unique_ptr<TKvoDSTUCtx> c(new (std::nothrow) TKvoDSTUCtx());
    if (!c) {
        return nullptr;
    }
    c->m_sblock = m_sblock;
    c->m_alg = m_alg;
    if (useNamedCurve()) {
        if (bxl::isFailure(c->setStdParams(m_alg))) {
            return nullptr;
        }
    } else if (m_params != nullptr) {
        c->setParams(m_params);
        c->m_alg = m_alg;
    }
    // The copy makes its adapter context when it first needs one: every operation loads the
    // parameters and keys into it again anyway.
    return c.release();
}

namespace kvo::ossl {

KvoStatus derivePublicKey(DSTU_KEYS* keys)
{
    if (keys == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    const bool le = keys->format == KVO_NID_DSTUkeyFormat_PB;
    WipeNum d;
    if (!keyToNum(keys->privkey, &d.n, le)) {
        return KVO_E_KEY_MISSING;
    }
    TKvoDSTUCtx ctx;
    KvoStatus st = ctx.fromDSTU_KEYS(keys);
    if (bxl::isFailure(st)) {
        return st;
    }
    if (ctx.params() == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The public point does not depend on the S-block: the provider's default one serves.
    ProviderCtx sign(&Kvo_DSTUDestroyCtx);
    CSPStatus r = Kvo_DSTUCreateCtx(&sign.h, nullptr);
    if (r != 0) {
        sign.h = 0;
        return mapDstu(r);
    }
    __Kvo_CDSTUDomainParams full{};
    r = Kvo_DSTUSetParams(sign.h, ctx.params(), 1);
    if (r == 0) {
        r = Kvo_DSTUGetParams(sign.h, &full, 0);
    }
    if (r != 0) {
        return mapDstu(r);
    }
    // The signature context takes a private number only beside its public point; a key-agreement
    // context makes the pair from the number (d*P in the octet form), which the signature form
    // turns into -d*P. The signature context then checks the pair.
    ProviderCtx dh(&Kvo_DSTUDHDestroyCtx);
    r = Kvo_DSTUDHCreateCtx(&dh.h, nullptr);
    if (r != 0) {
        dh.h = 0;
        return mapDstu(r);
    }
    __Kvo_CDSTUPoint octet{};
    r = Kvo_DSTUDHSetParams(dh.h, &full, 0);
    if (r == 0) {
        r = Kvo_DSTUDHGenerateKeysDebug(dh.h, &d.n);
    }
    if (r == 0) {
        r = Kvo_DSTUDHGetPublicKey(dh.h, &octet, 0);
    }
    if (r != 0) {
        return mapDstu(r);
    }
    WipeNum pub;
    pub.n = octet.x;
    st = toSignatureForm(full, nullptr, &pub.n);
    if (bxl::isFailure(st)) {
        return st;
    }
    __Kvo_CDSTUPoint packed{};
    packed.x = pub.n;
    r = Kvo_DSTUSetPublicKey(sign.h, &packed, 1);
    if (r == 0) {
        r = Kvo_DSTUSetPrivateKey(sign.h, &d.n, 1);
    }
    if (r != 0) {
        return mapDstu(r);
    }
    if (le) {
        reverseNum(&pub.n);
    }
    return DSTU_KEYS_set_pubkey(keys, pub.n.value, pub.n.length) != 0 ? 0 : KVO_E_KEY_MISSING;
}

} // namespace kvo::ossl
