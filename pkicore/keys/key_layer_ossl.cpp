// The key layer's crypto-library forms: domain parameters to and from DSTU 4145 key records, key
// objects and algorithm identifiers; RSA key pairs; GOST 28147 key records; private keys taken
// from key objects.
#include <pkicore/keys/TCDSTUDomainPars.h>

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/TVmEvpKey.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <platform/secure_zero.h>

#include "../ossl/dstu/dstu_key_params_impl.h"
#include "../ossl/dstu/dstu_ossl_impl.h"
#include "../ossl/nids/obj_table_impl.h"

namespace {

constexpr int kMaxNumBytes = 256;
// A GOST 28147 S-block has 8 rows of 16 four-bit entries, 128 in all, which take 64 bytes when
// packed two to a byte.
constexpr int kPackedSblock = 64;

int dstuKeyType()
{
    return kvo::ossl::nidToOssl(KVO_NID_DSTUkeyFormat_PB);
}

// Puts an S-block's packed bytes into a parameter set.
void applySBlock(TCBaseDomainPars& pars, const std::vector<uint8_t>& packed)
{
    pars.sblock().clear();
    pars.sblock().setData(packed.data(), static_cast<int>(packed.size()));
    pars.sblock().initID();
    pars.setFlags(KVO_ALG_SBLOCK, true);
}

// A key item's bytes written into the key record's string slot; true for an absent item.
template <typename Set> bool putKeyString(DSTU_KEYS* keys, const TCSBaseBuff* item, Set set)
{
    if (item == nullptr || item->getSize() <= 0) {
        return true;
    }
    return set(keys, item->buffPtr(), item->getSize()) != 0;
}

} // namespace

// ---- base and RSA ----

KvoStatus TCBaseDomainPars::initEVP_PKEY(EVP_PKEY* pkey, const TCSBaseBuff*, const TCSBaseBuff*) const
{
    // The base class sets only the key type and ignores both key items. Type 0 means the set has
    // no key type and is refused before any conversion.
    const int type = getEVP_PKEY_type();
    if (pkey == nullptr || type == 0 || EVP_PKEY_set_type(pkey, kvo::ossl::nidToOssl(type)) == 0) {
        return KVO_E_BAD_ALGORITHM;
    }
    return 0;
}

// The private item receives the DER of the whole RSA private key and the optional public item the
// DER of the public key. Apart from a null priv, every failure comes back as KVO_E_KEY_GENERATION,
// including a failed store into either item.
KvoStatus TCRSAPars::generate(TCSBaseBuff* priv, TCSBaseBuff* pub)
{
    if (priv == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    kvo::ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* raw = nullptr;
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits_) <= 0 || EVP_PKEY_keygen(ctx.get(), &raw) <= 0) {
        return KVO_E_KEY_GENERATION;
    }
    kvo::ossl::PkeyPtr key(raw);
    // A null pointer makes the i2d functions allocate the output buffer themselves, and the caller
    // then frees it.
    unsigned char* der = nullptr;
    const int len = i2d_PrivateKey(key.get(), &der);
    if (len <= 0) {
        return KVO_E_KEY_GENERATION;
    }
    priv->setFlags(KVO_BUFF_ENCODED, false);
    KvoStatus st = priv->setData(der, len);
    // The buffer holds the private key in the clear, so it is wiped before it is released. The
    // public one below needs only a plain free.
    OPENSSL_clear_free(der, static_cast<std::size_t>(len));
    if (st == 0 && pub != nullptr) {
        // The pointer still refers to the freed private buffer. Without this reset i2d_PublicKey
        // would write into that memory instead of allocating.
        der = nullptr;
        const int plen = i2d_PublicKey(key.get(), &der);
        st = plen > 0 ? pub->setData(der, plen) : KVO_E_KEY_GENERATION;
        OPENSSL_free(der);
    }
    return st != 0 ? KVO_E_KEY_GENERATION : 0;
}

KvoStatus TCRSAPars::initEVP_PKEY(EVP_PKEY* pkey, const TCSBaseBuff* pub, const TCSBaseBuff* priv) const
{
    if (pkey == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    kvo::ossl::PkeyPtr decoded;
    // The private key wins when both items are given, since it already contains the public
    // numbers. The public item is read only when there is no private one, and with neither the
    // result is KVO_E_DECODE_ASN1.
    if (priv != nullptr && priv->getSize() > 0) {
        // The d2i functions advance the pointer they are given, so they get a local copy.
        const unsigned char* p = priv->buffPtr();
        decoded.reset(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, priv->getSize()));
    } else if (pub != nullptr && pub->getSize() > 0) {
        const unsigned char* p = pub->buffPtr();
        decoded.reset(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, pub->getSize()));
    }
    if (decoded == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    // The caller's key object takes the decoded key; the crypto library has no separate save
    // type any more, so the signature type stays a property of the set (getEVP_PKEY_save_type).
    RSA* rsa = EVP_PKEY_get1_RSA(decoded.get());
    // EVP_PKEY_set1_RSA takes its own reference, so the one obtained above is released on success
    // and failure alike. RSA_free accepts null.
    const int ok = rsa != nullptr ? EVP_PKEY_set1_RSA(pkey, rsa) : 0;
    RSA_free(rsa);
    return ok != 0 ? 0 : KVO_E_DECODE_ASN1;
}

// ---- DSTU 4145 ----

KvoStatus TCDSTUDomainPars::DSTU_ECBINARY_set_pars(DSTU_ECBINARY* ec) const
{
    if (ec == nullptr || ec->binaryFiled == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const bool le = isLittleEndianPars();
    ec->binaryFiled->m = m;
    if (ec->binaryFiled->bfPars == nullptr) {
        ec->binaryFiled->bfPars = DSTU_BF_PARS_new();
    }
    // A zero k3 marks a trinomial, whose only middle exponent is k1, so k2 is written as 0
    // whatever it holds. For example 9, 5, 0 becomes 9, 0, 0, while 7, 6, 3 passes unchanged.
    const uint32_t exps[3] = {k1, k3 != 0 ? k2 : 0u, k3};
    if (ec->binaryFiled->bfPars == nullptr ||
        DSTU_BF_PARS_assign_polinomial(ec->binaryFiled->bfPars, exps) == 0) {
        return KVO_E_NO_MEMORY;
    }
    ec->A = a;
    uint8_t tmp[2 * kMaxNumBytes];
    // The length is checked before the reversal, because tmp is a fixed buffer.
    const int bl = b.getSize();
    if (bl > kMaxNumBytes) {
        return KVO_E_WRITE;
    }
    // The reversed copy is always made but used only in little-endian mode. Otherwise b goes into
    // the record in its own order.
    ec_reverceBuf(b.buffPtr(), tmp, bl);
    if (ec->B == nullptr) {
        ec->B = ASN1_OCTET_STRING_new();
    }
    if (ec->B == nullptr || ASN1_OCTET_STRING_set(ec->B, le ? tmp : b.buffPtr(), bl) == 0) {
        return KVO_E_NO_MEMORY;
    }
    // The order n is read as a big-endian number in both byte-order modes, because an ASN.1
    // INTEGER has one fixed order. Only B and the base point follow the mode.
    BIGNUM* bn = BN_bin2bn(n.buffPtr(), n.getSize(), nullptr);
    // An existing ec->N is reused and returned. With a null one a new integer is allocated, which
    // the assignment below hands to the record.
    ASN1_INTEGER* num = bn == nullptr ? nullptr : BN_to_ASN1_INTEGER(bn, ec->N);
    BN_free(bn);
    if (num == nullptr) {
        return KVO_E_NO_MEMORY;
    }
    ec->N = num;
    if (ec->bp == nullptr) {
        ec->bp = DSTU_BP_new();
        if (ec->bp == nullptr) {
            return KVO_E_NO_MEMORY;
        }
    }
    // A set without a base point is still valid here: the record states the absence explicitly
    // with a NULL.
    if (!haseBasePoint() || basePoint.getSize() == 0) {
        return DSTU_BP_assign_NULL(ec->bp) != 0 ? 0 : KVO_E_NO_MEMORY;
    }
    // The record carries the point packed: a point kept with both coordinates is packed first.
    __Kvo_CDSTUBigNum point{};
    if (checkFlags(KVO_ALG_FULL_POINT)) {
        __Kvo_CDSTUDomainParamsSB rec;
        const KvoStatus st = get(&rec, true);
        if (st != 0) {
            return st;
        }
        point = rec.params.p.x;
    } else {
        Kvo_BNSet(&point, basePoint.buffPtr(), basePoint.getSize(), 0);
    }
    // The point is reversed in place over its actual length, not over the whole 256-byte field, so
    // no padding moves to the front.
    if (le) {
        ecReverceArray(point.value, point.value, point.length);
    }
    return DSTU_BP_assign(ec->bp, point.value, point.length) != 0 ? 0 : KVO_E_NO_MEMORY;
}

// With a null *ec a new record is created and handed over only once it is completely filled, so on
// an error *ec stays null. A record that is already there is filled in place and remains the
// caller's.
KvoStatus TCDSTUDomainPars::DSTU_ECBINARY_assign_pars(DSTU_ECBINARY** ec) const
{
    if (ec == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    kvo::ossl::Ptr<DSTU_ECBINARY, DSTU_ECBINARY_free> fresh;
    if (*ec == nullptr) {
        fresh.reset(DSTU_ECBINARY_new());
        if (fresh == nullptr) {
            return KVO_E_NO_MEMORY;
        }
    }
    const KvoStatus st = DSTU_ECBINARY_set_pars(fresh != nullptr ? fresh.get() : *ec);
    if (st == 0 && fresh != nullptr) {
        *ec = fresh.release();
    }
    return st;
}

KvoStatus TCDSTUDomainPars::DSTU_KEYS_assign_pars(DSTU_KEYS* keys) const
{
    if (keys == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The new parameters are built aside and replace keys->params only after every step that can
    // fail, so an error leaves the old parameters in place.
    kvo::ossl::Ptr<DSTU_PARAMS_VAR, DSTU_PARAMS_VAR_free> pv(DSTU_PARAMS_VAR_new());
    if (pv == nullptr) {
        return KVO_E_NO_MEMORY;
    }
    if (!isNamedCurve()) {
        DSTU_ECBINARY* ec = nullptr;
        const KvoStatus st = DSTU_ECBINARY_assign_pars(&ec);
        if (st != 0) {
            return st;
        }
        // The type selects the member of the union: 0 for explicit curve numbers, 1 for a named
        // curve's object. From here on pv owns the value and frees it with itself.
        pv->type = 0;
        pv->value.ecBinary = ec;
    } else {
        // Only the ten standard curves have an object of their own: the numbers that curve 0 and
        // 11..15 would give belong to other objects (the algorithm itself, unrelated attributes).
        if (kvo::ossl::stdCurveOfWord(algFlags()) == 0) {
            return KVO_E_BAD_NAMED_CURVE;
        }
        const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(dstuAlg2nid(algFlags()));
        // The record frees its object when it is freed, so it needs a copy and not the shared
        // entry of the object table.
        ASN1_OBJECT* copy = obj != nullptr ? OBJ_dup(obj) : nullptr;
        if (copy == nullptr) {
            return KVO_E_BAD_NAMED_CURVE;
        }
        pv->type = 1;
        pv->value.namedCurve = copy;
    }
    // Exactly 64 bytes are written. An S-block item that is empty or shorter is left out without
    // an error.
    if (!sblock_.TCSBaseBuff::empty() && sblock_.getSize() >= kPackedSblock &&
        DSTU_KEYS_setSBlock(keys, sblock_.buffPtr(), kPackedSblock) == 0) {
        return KVO_E_NO_MEMORY;
    }
    DSTU_PARAMS_VAR_free(keys->params);
    keys->params = pv.release();
    // The format records the byte order of the numbers. fromEVP_PKEY and fromX509_ALGOR read it
    // back to choose little-endian mode.
    keys->format = getEVP_PKEY_save_type();
    return 0;
}

KvoStatus TCDSTUDomainPars::fromDSTU_KEYS(const DSTU_KEYS* keys)
{
    // The set is emptied before reading, so a record that cannot be read leaves no values of the
    // previous curve or S-block behind.
    clear();
    sblock_.clear();
    kvo::ossl::DstuKeyParams read;
    const KvoStatus st = kvo::ossl::readDstuKeyParams(keys, read);
    if (st != 0) {
        return st;
    }
    if (!read.sblock.empty()) {
        applySBlock(*this, read.sblock);
    }
    // A named curve is fully given by its algorithm word, so no numbers are copied from the
    // record.
    if (read.isNamedCurve()) {
        return setAlgID(read.word);
    }
    // An empty value is accepted and leaves the item cleared, as for a curve whose record has no
    // base point. Only a failed store counts as an error.
    const auto take = [](TCSBaseBuff& item, const std::vector<uint8_t>& bytes) {
        return bytes.empty() || item.setData(bytes.data(), static_cast<int>(bytes.size())) == 0;
    };
    // A failure halfway would leave numbers of an incomplete curve, so everything is cleared
    // again, the S-block included.
    if (!take(n, read.n) || !take(b, read.b) || !take(basePoint, read.basePoint)) {
        clear();
        sblock_.clear();
        return KVO_E_DECODE_ASN1;
    }
    m = read.m;
    k1 = read.k1;
    k2 = read.k2;
    k3 = read.k3;
    a = read.a;
    return setAlgID(read.word);
}

KvoStatus TCDSTUDomainPars::initEVP_PKEY(EVP_PKEY* pkey, const TCSBaseBuff* pub,
                                         const TCSBaseBuff* priv) const
{
    if (pkey == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if ((word_ & KVO_ALG_DSTU) == 0) {
        return KVO_E_BAD_ALGORITHM;
    }
    // A DSTU record already inside the key object is updated in place. Otherwise a new one is
    // filled first and attached at the end, so a failure does not attach a half-filled record.
    DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    kvo::ossl::Ptr<DSTU_KEYS, DSTU_KEYS_free> fresh;
    if (keys == nullptr) {
        fresh.reset(DSTU_KEYS_new());
        if (fresh == nullptr) {
            return KVO_E_NO_MEMORY;
        }
        keys = fresh.get();
    }
    KvoStatus st = DSTU_KEYS_assign_pars(keys);
    if (st != 0) {
        return st;
    }
    if (!putKeyString(keys, pub, DSTU_KEYS_set_pubkey) ||
        !putKeyString(keys, priv, DSTU_KEYS_set_prive_key)) {
        return KVO_E_NO_MEMORY;
    }
    if (fresh != nullptr) {
        // EVP_PKEY_assign takes ownership only when it succeeds. Releasing fresh before the check
        // would leak the record on failure, and not releasing it afterwards would free it twice.
        if (EVP_PKEY_assign(pkey, dstuKeyType(), fresh.get()) == 0) {
            return KVO_E_BAD_ALGORITHM;
        }
        fresh.release();
    }
    return 0;
}

KvoStatus TCDSTUDomainPars::fromEVP_PKEY(const EVP_PKEY* pkey)
{
    // The type is checked first because the record is read as DSTU_KEYS below, and a key of
    // another type holds a different structure.
    if (pkey == nullptr || EVP_PKEY_get_base_id(pkey) != dstuKeyType()) {
        return KVO_E_BAD_ALGORITHM;
    }
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    const KvoStatus st = fromDSTU_KEYS(keys);
    if (st == 0) {
        // fromDSTU_KEYS does not set the byte order, so it is taken from the record's format here,
        // once the numbers have been read.
        setLittleEndianMode(keys->format == KVO_NID_DSTUkeyFormat_PB);
    }
    return st;
}

KvoStatus TCDSTUDomainPars::fromX509_ALGOR(const X509_ALGOR* algor)
{
    // A null identifier gives null keys and so ends in KVO_E_DECODE_ASN1, the same as one that
    // does not decode.
    kvo::ossl::Ptr<DSTU_KEYS, DSTU_KEYS_free> keys(algor != nullptr ? dstu_alg_decode(algor) : nullptr);
    if (keys == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    const KvoStatus st = fromDSTU_KEYS(keys.get());
    if (st == 0) {
        setLittleEndianMode(keys->format == KVO_NID_DSTUkeyFormat_PB);
    }
    return st;
}

// ---- private keys ----

KvoStatus TCPrivateKey::fromEVP_PKEY(const EVP_PKEY* pkey)
{
    if (pkey == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const int type = kvo::ossl::nidFromOssl(EVP_PKEY_get_base_id(pkey));
    const unsigned kind = static_cast<unsigned>(nid2DSTUAlg(type));
    TCBaseDomainPars* pars = kind != 0 ? ::createDomainPars(kind) : nullptr;
    if (pars == nullptr) {
        return KVO_E_BAD_ALGORITHM;
    }
    std::unique_ptr<TCBaseDomainPars> own(pars);
    pars->setLittleEndianMode(type == KVO_NID_DSTUkeyFormat_PB);
    const KvoStatus st = pars->fromEVP_PKEY(pkey);
    if (st != 0) {
        return st;
    }
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    // A key object that carries only a public key leaves this buffer empty, and the private key
    // item is then set to empty data rather than refused.
    TCSBaseKey bytes;
    if (keys != nullptr && keys->privkey != nullptr &&
        bytes.setData(ASN1_STRING_get0_data(keys->privkey), ASN1_STRING_length(keys->privkey)) != 0) {
        return KVO_E_BAD_ALGORITHM;
    }
    // The old parameters are freed before the pointer is overwritten, and release() passes the new
    // set to this object. The encoded flag is cleared because the bytes stored next are plain.
    freeDomainPars();
    pars_ = own.release();
    setFlags(KVO_BUFF_ENCODED, false);
    return setData(bytes.buffPtr(), bytes.getSize());
}

KvoStatus TCPrivateKey::pubKeyFromX509Base(TVmEvpKey& evpKey)
{
    if (evpKey.empty()) {
        return KVO_E_MISSING_PARAM;
    }
    // Only the public key string is taken from the record. A key object without a DSTU record, or
    // with an empty public key, gives KVO_E_MISSING_PARAM.
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(evpKey.get());
    if (keys == nullptr || keys->pubkey == nullptr || ASN1_STRING_length(keys->pubkey) <= 0) {
        return KVO_E_MISSING_PARAM;
    }
    return setPublicKey(ASN1_STRING_get0_data(keys->pubkey), ASN1_STRING_length(keys->pubkey));
}

// ---- GOST 28147 key records ----

extern "C" GOST28147_KEY* privateKey2GostKey(const TCPrivateKey* key, GOST28147_KEY* gkey)
{
    if (key == nullptr) {
        return nullptr;
    }
    GOST28147_KEY* out = gkey != nullptr ? gkey : GOST28147_KEY_new();
    if (out == nullptr) {
        return nullptr;
    }
    bool ok = true;
    if (out->key == nullptr) {
        out->key = ASN1_OCTET_STRING_new();
    }
    ok = out->key != nullptr && ASN1_OCTET_STRING_set(out->key, key->buffPtr(), key->getSize()) != 0;
    const TCBaseDomainPars* pars = key->getDomainPars();
    // The S-block is written only when it is both flagged and present. Otherwise the parameters
    // stay untouched, so a reused record keeps the S-block it had.
    if (ok && pars != nullptr && pars->checkFlags(KVO_ALG_SBLOCK) && pars->sblock().getSize() > 0) {
        if (out->params == nullptr) {
            out->params = GOST28147_PAR_new();
        }
        if (out->params != nullptr && out->params->sbox == nullptr) {
            out->params->sbox = ASN1_OCTET_STRING_new();
        }
        ok =
            out->params != nullptr && out->params->sbox != nullptr &&
            ASN1_OCTET_STRING_set(out->params->sbox, pars->sblock().buffPtr(), pars->sblock().getSize()) != 0;
    }
    if (!ok) {
        if (gkey == nullptr) {
            GOST28147_KEY_free(out);
        }
        return nullptr;
    }
    return out;
}

// The reverse of privateKey2GostKey: fills key, or a new object that the caller then owns. Null is
// returned for a record without key bytes or with an unreadable S-block, in both cases before the
// caller's key is changed.
extern "C" TCPrivateKey* gostKey2privateKey(const GOST28147_KEY* gkey, TCPrivateKey* key)
{
    if (gkey == nullptr || gkey->key == nullptr) {
        return nullptr;
    }
    std::unique_ptr<TCPrivateKey> fresh(key == nullptr ? new (std::nothrow) TCPrivateKey(0) : nullptr);
    TCPrivateKey* out = key != nullptr ? key : fresh.get();
    if (out == nullptr) {
        return nullptr;
    }
    auto pars = std::make_unique<TCBaseDomainPars>();
    pars->setAlgWord(KVO_ALG_GOST_KIND);
    // A record without parameters is valid: the key then gets a plain GOST set with no S-block and
    // no KVO_ALG_SBLOCK flag.
    if (gkey->params != nullptr && gkey->params->sbox != nullptr) {
        const ASN1_OCTET_STRING* s = gkey->params->sbox;
        std::vector<uint8_t> packed;
        if (!kvo::ossl::readSblockBytes(ASN1_STRING_get0_data(s), ASN1_STRING_length(s), packed)) {
            return nullptr;
        }
        applySBlock(*pars, packed);
    }
    TCSBaseKey bytes;
    if (bytes.setData(ASN1_STRING_get0_data(gkey->key), ASN1_STRING_length(gkey->key)) != 0) {
        return nullptr;
    }
    out->setDomainPars(pars.get(), false);
    out->setFlags(KVO_BUFF_ENCODED, false);
    if (out->setData(bytes.buffPtr(), bytes.getSize()) != 0) {
        return nullptr;
    }
    // Ownership leaves the smart pointer only on success, so the error returns above free a newly
    // made key. With a caller's key it is null and this does nothing.
    fresh.release();
    return out;
}
