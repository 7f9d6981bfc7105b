// The DSTU 4145 key type's encoding method: the key records as algorithm parameters, public and
// private key encodings, parameter copies and the PKCS#7 signer's algorithm identifiers.
#include <pkicore/ossl/dstu/dstu_engine.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <baselib/status_codes.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "../nids/obj_table_impl.h"
#include "dstu_engine_impl.h"
#include "dstu_ossl_impl.h"

using kvo::ossl::kFnAlgDecode;
using kvo::ossl::kFnParamCopy;
using kvo::ossl::kFnPrivDecode;
using kvo::ossl::kFnPrivEncode;
using kvo::ossl::kFnPubAssign;
using kvo::ossl::kFnPubEncode;
using kvo::ossl::kRsAlloc;
using kvo::ossl::kRsAsn1;
using kvo::ossl::kRsData;
using kvo::ossl::kRsDecode;
using kvo::ossl::kRsEc;
using kvo::ossl::kRsEvp;
using kvo::ossl::kRsSequence;
using kvo::ossl::kRsX509;
using kvo::ossl::nidToOssl;
using kvo::ossl::osslDstuType;
using kvo::ossl::pushError;

namespace {

// Translates DSTU 4145 keys between the DSTU_KEYS record held in an EVP_PKEY and their X.509 and
// PKCS#8 encodings. Decoding turns the algorithm identifier's parameters into a record and then
// attaches the key bytes; encoding goes back through keysAsSequence. makeAsn1Method gathers these
// functions into the table OpenSSL calls. Keys are assigned under the single type osslDstuType
// gives, while the record's format field keeps the algorithm number, and with it the byte order,
// that encoding writes out again. The OpenSSL set0 and assign calls take ownership only when they
// succeed, so each failure path frees what was built.
constexpr const char* kPemString = "DSTUkeyFormat(PB)";
// Descriptive text only. The string above is the name by which OpenSSL can look the key type up.
constexpr const char* kInfo = "ДСТУ 4145-2002,ПБ";

// The numbers compared are the system's own, as Kvo_OBJ_obj2nid gives them, not OpenSSL's. The
// private key functions accept a narrower set, without KVO_NID_dstuDH.
bool isKeyFormat(int nid)
{
    return nid == KVO_NID_DSTUkeyFormat_PB || nid == KVO_NID_algprovbe || nid == KVO_NID_dstuDH;
}

// --- algorithm identifier -------------------------------------------------------------------

ASN1_STRING* keysAsSequence(const DSTU_KEYS* keys)
{
    unsigned char* der = nullptr;
    // With der null, i2d allocates the buffer, which then has to be freed or handed on.
    const int n = i2d_DSTU_KEYS(keys, &der);
    if (n <= 0) {
        return nullptr;
    }
    ASN1_STRING* seq = ASN1_STRING_new();
    if (seq == nullptr) {
        OPENSSL_free(der);
        return nullptr;
    }
    // The string takes der over. It holds the whole DER SEQUENCE, header included, which is how an
    // algorithm identifier carries parameters of type V_ASN1_SEQUENCE.
    ASN1_STRING_set0(seq, der, n);
    return seq;
}

// Gives a new record the caller frees, or null. Callers must set its format afterwards from the
// algorithm number, which is outside these bytes.
DSTU_KEYS* keysFromSequence(const ASN1_STRING* seq)
{
    const unsigned char* p = ASN1_STRING_get0_data(seq);
    const long n = ASN1_STRING_length(seq);
    DSTU_KEYS* keys = d2i_DSTU_KEYS(nullptr, &p, n);
    // d2i moves p past what it read. If a 40-byte string holds a SEQUENCE of 38 bytes, p stops two
    // short of the end and the record is refused.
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
    // OpenSSL's comparison codes: -2 when a side has nothing to compare, 1 for equal keys, 0 for
    // different ones.
    if (ka == nullptr || kb == nullptr || ka->pubkey == nullptr || kb->pubkey == nullptr) {
        return -2;
    }
    return ASN1_STRING_cmp(ka->pubkey, kb->pubkey) == 0 ? 1 : 0;
}

// Twice the public key's length plus an OCTET STRING header: a 33-byte key gives 66 + 2 = 68, a
// 64-byte key 128 + 3 = 131. Without a public key there is no length to go by and the answer is 0.
int pkeySize(const EVP_PKEY* pkey)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    if (keys == nullptr || keys->pubkey == nullptr) {
        return 0;
    }
    // Room for the wrapped signature, whose header grows past two bytes for long values.
    return ASN1_object_size(0, 2 * ASN1_STRING_length(keys->pubkey), V_ASN1_OCTET_STRING);
}

// Loads the key into a temporary context just to learn the field size. The check for sizes below 2
// keeps the subtraction from going under zero.
int pkeyBits(const EVP_PKEY* pkey)
{
    TKvoDSTUCtx ctx;
    if (bxl::isFailure(ctx.fromEVP_PKEY(pkey)) || ctx.getFieldSize() < 2) {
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
    // Bare parameters come without an algorithm number, so the little-endian format is assumed.
    keys->format = KVO_NID_DSTUkeyFormat_PB;
    // On success pkey owns the record and pkeyFree will release it; on failure it is still ours.
    if (EVP_PKEY_assign(pkey, osslDstuType(), keys) == 0) {
        DSTU_KEYS_free(keys);
        pushError(kFnPubAssign, kRsEvp);
        return 0;
    }
    return 1;
}

// Follows the i2d convention: the length is returned, and a null pder asks for the length alone.
int paramEncode(const EVP_PKEY* pkey, unsigned char** pder)
{
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey);
    return keys == nullptr ? 0 : i2d_DSTU_KEYS(keys, pder);
}

// The target gets a record of its own, since pkeyFree runs once for each of the two keys.
int paramCopy(EVP_PKEY* to, const EVP_PKEY* from)
{
    DSTU_KEYS* copy = DSTU_KEYS_dup(EVP_PKEY_DSTU(from));
    if (copy == nullptr) {
        pushError(kFnParamCopy, kRsEc);
        return 0;
    }
    if (EVP_PKEY_assign(to, osslDstuType(), copy) == 0) {
        DSTU_KEYS_free(copy);
        pushError(kFnParamCopy, kRsEvp);
        return 0;
    }
    return 1;
}

// The cast relies on every assignment under this type handing over a DSTU_KEYS.
void pkeyFree(EVP_PKEY* pkey)
{
    DSTU_KEYS_free(static_cast<DSTU_KEYS*>(EVP_PKEY_get0(pkey)));
}

int pkeyCtrl(EVP_PKEY* pkey, int op, long arg1, void* arg2)
{
    switch (op) {
    case ASN1_PKEY_CTRL_PKCS7_SIGN:
        // OpenSSL passes 0 while a signer is being set up, which is when the identifiers must be
        // filled in. Other values succeed with nothing to do.
        if (arg1 == 0) {
            X509_ALGOR* dig = nullptr;
            X509_ALGOR* sig = nullptr;
            PKCS7_SIGNER_INFO_get0_algs(static_cast<PKCS7_SIGNER_INFO*>(arg2), nullptr, &dig, &sig);
            const int base = EVP_PKEY_get_base_id(pkey);
            // Tested before either identifier is written, so a refusal leaves the signer info
            // unchanged.
            if (base == NID_undef || dig == nullptr || sig == nullptr) {
                return -1;
            }
            X509_ALGOR_set0(dig, Kvo_OBJ_nid2obj(KVO_NID_dstu34311), V_ASN1_NULL, nullptr);
            // base is an OpenSSL number and so goes through OBJ_nid2obj, while the digest above
            // has a system number and needs Kvo_OBJ_nid2obj. Both identifiers get an explicit
            // ASN.1 NULL as parameters.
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

} // namespace

namespace kvo::ossl {

int osslDstuType()
{
    return nidToOssl(KVO_NID_DSTUkeyFormat_PB);
}

// Returns a table the caller owns, or null when it cannot be allocated.
EVP_PKEY_ASN1_METHOD* makeAsn1Method()
{
    EVP_PKEY_ASN1_METHOD* m = EVP_PKEY_asn1_new(osslDstuType(), 0, kPemString, kInfo);
    if (m == nullptr) {
        return nullptr;
    }
    // The null arguments here and below are the optional print, missing-parameter and
    // parameter-comparison callbacks, which this key type does not supply.
    EVP_PKEY_asn1_set_public(m, dstu_asn1_pub_decode, dstu_asn1_pub_encode, pubCmp, nullptr, pkeySize,
                             pkeyBits);
    EVP_PKEY_asn1_set_private(m, dstu_asn1_priv_decode, dstu_asn1_priv_encode, nullptr);
    EVP_PKEY_asn1_set_param(m, paramDecode, paramEncode, nullptr, paramCopy, nullptr, nullptr);
    EVP_PKEY_asn1_set_free(m, pkeyFree);
    EVP_PKEY_asn1_set_ctrl(m, pkeyCtrl);
    return m;
}

} // namespace kvo::ossl

extern "C" {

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
    // Refused before the parameters are touched, so no other algorithm's SEQUENCE is read as a
    // DSTU record.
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
        // Parameters of another type, or none at all, are not an error: the caller gets an empty
        // record that still knows its format.
        keys = DSTU_KEYS_new();
        if (keys == nullptr) {
            return nullptr;
        }
    }
    keys->format = nid;
    return keys;
}

X509_ALGOR* dstu_alg_encode(const DSTU_KEYS* keys)
{
    if (keys == nullptr || !isKeyFormat(keys->format)) {
        return nullptr;
    }
    ASN1_STRING* seq = keysAsSequence(keys);
    // A failed seq leaves alg null too, so one cleanup below serves all three failures; both free
    // calls accept null.
    X509_ALGOR* alg = seq == nullptr ? nullptr : X509_ALGOR_new();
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
    // The pointers obtained here are borrowed from pubkey and must not be freed.
    if (pkey == nullptr || pubkey == nullptr ||
        X509_PUBKEY_get0_param(nullptr, &p, &plen, &alg, pubkey) == 0 || p == nullptr) {
        pushError(kFnPubAssign, kRsX509);
        return 0;
    }
    // Queues its own errors, so a null is simply passed on.
    DSTU_KEYS* keys = dstu_alg_decode(alg);
    if (keys == nullptr) {
        return 0;
    }
    const unsigned char* q = p;
    ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(nullptr, &q, plen);
    // The key bits must be exactly one OCTET STRING of 1 to 255 bytes. For a 33-byte key plen is
    // 35 (header 2 + 33) and q must end at p + 35.
    if (os == nullptr || q != p + plen || ASN1_STRING_length(os) <= 0 || ASN1_STRING_length(os) >= 256) {
        ASN1_OCTET_STRING_free(os);
        DSTU_KEYS_free(keys);
        ERR_raise(ERR_LIB_X509, ERR_R_ASN1_LIB);
        return 0;
    }
    // The record owns the octets from here, so the failure path below frees only keys.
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
    const int n = i2d_ASN1_OCTET_STRING(keys->pubkey, &der);
    if (n <= 0) {
        ASN1_STRING_free(seq);
        pushError(kFnPubEncode, kRsAlloc);
        return 0;
    }
    // Writes the record's own format number, so a big-endian key is published as one although its
    // EVP_PKEY type is the little-endian one. On success pubkey owns seq and der.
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
    // Key agreement keys, which dstu_alg_decode accepts, are refused here.
    if (nid != KVO_NID_DSTUkeyFormat_PB && nid != KVO_NID_algprovbe) {
        pushError(kFnPrivDecode, kRsData);
        return 0;
    }
    int ptype = 0;
    const void* pval = nullptr;
    X509_ALGOR_get0(nullptr, &ptype, &pval, alg);
    // Stricter than dstu_alg_decode: a private key without parameters is refused instead of giving
    // an empty record.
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
    // The upper bound keeps the copy inside buf, and the lower one refuses an empty scalar.
    if (p == nullptr || plen <= 0 || plen >= 256) {
        DSTU_KEYS_free(keys);
        pushError(kFnPrivDecode, kRsData);
        return 0;
    }
    // The stored scalar is little-endian in both formats; the big-endian format holds it reversed.
    unsigned char buf[256];
    for (int i = 0; i < plen; ++i) {
        // In the big-endian format stored bytes 01 02 03 become 03 02 01; otherwise they are
        // copied in order.
        buf[i] = nid == KVO_NID_algprovbe ? p[plen - 1 - i] : p[i];
    }
    const int set = DSTU_KEYS_set_prive_key(keys, buf, plen);
    // Wiped whether or not the key was accepted, so that the scalar does not stay on the stack.
    OPENSSL_cleanse(buf, sizeof buf);
    // PKCS#8 carries no public key, and signing needs one. A key whose pair cannot be made is
    // still read: it stays one that cannot sign, as before.
    if (set != 0) {
        // Runs only after the format, parameters and private key are in place, since it computes
        // from all of them.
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
    // OPENSSL_malloc gives null for a size of 0, which would look like a failed allocation, hence
    // at least 1 byte.
    auto* penc = static_cast<unsigned char*>(OPENSSL_malloc(plen > 0 ? plen : 1));
    ASN1_STRING* seq = penc == nullptr ? nullptr : keysAsSequence(keys);
    if (seq == nullptr) {
        // No key bytes have been copied yet, so a plain free is enough; after the loop below the
        // buffer has to be wiped as it is freed.
        OPENSSL_free(penc);
        pushError(kFnPrivEncode, kRsAsn1);
        return 0;
    }
    for (int i = 0; i < plen; ++i) {
        // Undoes the reversal of dstu_asn1_priv_decode, so a decoded key encodes to the same
        // scalar bytes.
        penc[i] = keys->format == KVO_NID_algprovbe ? src[plen - 1 - i] : src[i];
    }
    if (PKCS8_pkey_set0(p8, Kvo_OBJ_nid2obj(keys->format), 0, V_ASN1_SEQUENCE, seq, penc, plen) == 0) {
        OPENSSL_clear_free(penc, static_cast<size_t>(plen));
        ASN1_STRING_free(seq);
        pushError(kFnPrivEncode, kRsAsn1);
        return 0;
    }
    return 1;
}

// Calls the decoder directly, without OpenSSL's lookup of a method by algorithm. The caller frees
// the returned key.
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

} // extern "C"
