// DSTU 4145 keys inside the crypto library: the ASN.1 records of domain parameters, keys and
// GOST 28147 keys, the functions over them, and the key context that signs and verifies a hash
// with the key a crypto-library key object holds.
//
// Byte order: the adapter works on numbers most significant byte first. A key in the
// little-endian format (1017) keeps B, the base point and both key strings reversed; the
// big-endian formats (1018, and 1049 for key agreement) keep them as the adapter does. Hash values
// reach the adapter reversed, and signatures leave it reversed (r then s, each little-endian).
#pragma once

#include <cstdint>

#include <openssl/asn1.h>
#include <openssl/types.h>

#include <algbridge/algbridge.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>

/// Triple of a pentanomial's exponents k > j > i.
struct DSTU_PENTANOMIAL
{
    long k;
    long j;
    long i;
};

/// The field polynomial: a trinomial's middle exponent or a pentanomial.
struct DSTU_BF_PARS
{
    int type; // 0 trinomial, 1 pentanomial
    union {
        long trinomial;
        DSTU_PENTANOMIAL* pentanomial;
    } value;
};

struct DSTU_BINARY_FIELD
{
    long m;
    DSTU_BF_PARS* bfPars; // optional
};

/// The base point: packed octets, or NULL.
struct DSTU_BP
{
    int type; // 0 octets, 1 NULL
    union {
        ASN1_OCTET_STRING* p;
        ASN1_NULL* bpNull;
    } value;
};

struct DSTU_ECBINARY
{
    DSTU_BINARY_FIELD* binaryFiled;
    long A;
    ASN1_OCTET_STRING* B;
    ASN1_INTEGER* N;
    DSTU_BP* bp;
};

struct DSTU_PARAMS_VAR
{
    int type; // 0 explicit curve, 1 named curve
    union {
        DSTU_ECBINARY* ecBinary;
        ASN1_OBJECT* namedCurve;
    } value;
};

struct DstuPrepared;

/// Domain parameters and S-block of a DSTU 4145 key, with the key strings and format that travel
/// beside them in memory but are never part of their DER.
struct DSTU_KEYS
{
    DSTU_PARAMS_VAR* params;
    ASN1_OCTET_STRING* sblock; // optional; 64 packed bytes (128 one-value-a-byte read too)
    // Not encoded:
    ASN1_OCTET_STRING* pubkey;  // packed public point in the format's byte order, or null
    ASN1_OCTET_STRING* privkey; // private scalar in the format's byte order, or null; wiped on free
    int format;                 // system number 1017, 1018 or 1049
    int rawSign;                // non-zero: signatures of this key travel as the bare value
    DstuPrepared* prepared;     // adapter context kept ready for this key's state; owned
};

struct GOST28147_PAR
{
    ASN1_OCTET_STRING* sbox;
    ASN1_OCTET_STRING* iv;
};

struct GOST28147_KEY
{
    ASN1_OCTET_STRING* key;
    GOST28147_PAR* params;
    STACK_OF(X509_ATTRIBUTE) * attributes;
};

extern "C" {

PKICORE_API DSTU_KEYS* DSTU_KEYS_new(void);
/// Frees the record whole: the encoded members and the key strings (the private one wiped).
PKICORE_API void DSTU_KEYS_free(DSTU_KEYS* keys);
/// Reads a record from DER; *in advances past it on success. With a record at *out its encoded
/// members are replaced (its key strings and format stay) and it is returned; without one the new
/// record is stored there when out is not null. On failure null is returned and *out and *in
/// are left as they were.
PKICORE_API DSTU_KEYS* d2i_DSTU_KEYS(DSTU_KEYS** out, const unsigned char** in, long len);
PKICORE_API int i2d_DSTU_KEYS(const DSTU_KEYS* keys, unsigned char** out);

/// The DSTU 4145 record of a key object (owned by the key), or null when it holds none.
PKICORE_API DSTU_KEYS* EVP_PKEY_DSTU(const EVP_PKEY* pkey);
/// Writes the polynomial of exponents {k1, k2, k3}: a pentanomial when k3 or k2 is non-zero,
/// else the trinomial k1. 1 on success.
PKICORE_API int DSTU_BF_PARS_assign_polinomial(DSTU_BF_PARS* bfPars, const uint32_t exponents[3]);
PKICORE_API int DSTU_BP_assign(DSTU_BP* bp, const void* bytes, int length);
PKICORE_API int DSTU_BP_assign_NULL(DSTU_BP* bp);
PKICORE_API int DSTU_KEYS_setSBlock(DSTU_KEYS* keys, const void* bytes, int length);
/// The S-block bytes (owned by the record) and their length; null and 0 when absent.
PKICORE_API const unsigned char* DSTU_KEYS_getSBlock(const DSTU_KEYS* keys, int* length);
PKICORE_API int DSTU_KEYS_set_pubkey(DSTU_KEYS* keys, const void* bytes, int length);
PKICORE_API int DSTU_KEYS_set_prive_key(DSTU_KEYS* keys, const void* bytes, int length);
/// 0 without a public key, or with a buffer smaller than the key (nothing copied); else copies
/// into buffer when given, stores the key length in *length and returns 1.
PKICORE_API int DSTU_KEYS_get_pubkey(const DSTU_KEYS* keys, void* buffer, int* length);
/// A copy of the encoded part, the key strings and the format (not the signing mark). Null on failure.
PKICORE_API DSTU_KEYS* DSTU_KEYS_dup(const DSTU_KEYS* keys);
/// Drops one reference to the key object; its DSTU data goes with the last reference, so a key
/// another holder shares keeps its data.
PKICORE_API void DSTU_EVP_PKEY_free(EVP_PKEY* pkey);
PKICORE_API int isLittleEndian(int nid);
PKICORE_API int isDSTU4145_nid(int nid);

PKICORE_API GOST28147_PAR* GOST28147_PAR_new(void);
PKICORE_API void GOST28147_PAR_free(GOST28147_PAR* par);
PKICORE_API GOST28147_PAR* d2i_GOST28147_PAR(GOST28147_PAR** out, const unsigned char** in, long len);
PKICORE_API int i2d_GOST28147_PAR(const GOST28147_PAR* par, unsigned char** out);
PKICORE_API GOST28147_KEY* GOST28147_KEY_new(void);
PKICORE_API void GOST28147_KEY_free(GOST28147_KEY* key);
PKICORE_API GOST28147_KEY* d2i_GOST28147_KEY(GOST28147_KEY** out, const unsigned char** in, long len);
PKICORE_API int i2d_GOST28147_KEY(const GOST28147_KEY* key, unsigned char** out);

} // extern "C"

/// The per-operation DSTU 4145 key context: domain parameters, S-block and an adapter context,
/// filled from a key object and used to sign or verify one hash at a time. One thread at a time.
class PKICORE_API TKvoDSTUCtx
{
public:
    static constexpr uint32_t kCurveMask = 0x0F;
    static constexpr uint32_t kExplicit = 0x10;
    static constexpr uint32_t kBasePointRead = 0x20;
    static constexpr uint32_t kKeyAgreement = 0x80;
    static constexpr uint32_t kDstuClass = 0x400;
    static constexpr uint32_t kLittleEndian = 0x2000;

    TKvoDSTUCtx();
    ~TKvoDSTUCtx();
    TKvoDSTUCtx(const TKvoDSTUCtx&) = delete;
    TKvoDSTUCtx& operator=(const TKvoDSTUCtx&) = delete;

    void clear();
    void free();

    bool haseParams() const { return m_params != nullptr; }
    bool haseSBlock() const { return m_sblock.length != 0; }
    bool haseBasePoint() const { return m_paramsRec.p.x.length != 0; }
    bool useNamedCurve() const { return (m_alg & kCurveMask) != 0; }
    bool isLittleEndian() const { return (m_alg & kLittleEndian) != 0; }
    bool isDH() const { return (m_alg & (kDstuClass | kKeyAgreement)) == (kDstuClass | kKeyAgreement); }
    bool empty() const { return (m_alg & 0xFFF) == 0; }
    uint32_t algWord() const { return m_alg; }
    const __Kvo_CDSTUDomainParams* params() const { return m_params; }
    uint32_t getFieldSize() const;
    int getNid() const;
    void setDSTUAlgByNID(int nid);

    void setParams(const __Kvo_CDSTUDomainParams* record);
    KvoStatus setStdParams(uint32_t word);
    /// 128 bytes: one value a byte; 64 bytes: packed. Other lengths are refused (0xC0800043), and
    /// so are 128 entries not all 0..15 (0xC0800005); the S-block is then unchanged.
    KvoStatus setSBlock(const void* bytes, int length);
    KvoStatus initHDSTU4145(bool loadParams);

    KvoStatus DSTU_ECBINARY_set_pars(DSTU_ECBINARY* ecbinary) const;
    KvoStatus toDSTU_KEYS(DSTU_KEYS* keys) const;
    KvoStatus fromDSTU_KEYS(const DSTU_KEYS* keys);
    KvoStatus fromEVP_PKEY(const EVP_PKEY* pkey);
    KvoStatus toEVP_PKEY(EVP_PKEY* pkey);

    KvoStatus doGetKeys(__Kvo_CDSTUBigNum* pub, __Kvo_CDSTUBigNum* priv);
    KvoStatus doSetKeys(const __Kvo_CDSTUBigNum* pub, const __Kvo_CDSTUBigNum* priv);
    KvoStatus signHash(__Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sign, const __Kvo_CDSTUBigNum* pub,
                       const __Kvo_CDSTUBigNum* priv);
    KvoStatus verifyHash(__Kvo_CDSTUBigNum* hash, const __Kvo_CDSTUBigNum* pub,
                         const __Kvo_CDSTUBigNum* sign);

    KvoStatus doSignHash(const EVP_PKEY* pkey, __Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sign);
    KvoStatus doVerifyHash(const EVP_PKEY* pkey, __Kvo_CDSTUBigNum* hash, const __Kvo_CDSTUBigNum* sign);
    /// Signature of a hash for the crypto library: without sig the length the signature may take;
    /// with it, the signature (DER OCTET STRING, or the bare value in raw form). *len is in/out:
    /// the room at sig on entry, the length written on success, 0 on failure.
    KvoStatus doSign(const EVP_PKEY* pkey, unsigned char* sig, size_t* len, const unsigned char* hash,
                     size_t hashLen);
    KvoStatus doVerify(const EVP_PKEY* pkey, const unsigned char* sig, size_t len, const unsigned char* hash,
                       size_t hashLen);
    KvoStatus doKeygen(EVP_PKEY* pkey);
    KvoStatus doCtrl(int command, int number, void* pointer);
    /// A new context with this one's S-block and parameters (no keys, no raw flag); null on failure.
    TKvoDSTUCtx* doCopy() const;

    bool rawFlag() const { return m_raw; }

    /// A key-agreement key's public point (octet form, d*P) brought into the signature form
    /// (packed -d*P) under the held parameters and S-block; any other point is left as it is.
    KvoStatus signatureFormOf(__Kvo_CDSTUBigNum* pub) const;

private:
    KvoStatus prepare(const DSTU_KEYS* keys, const __Kvo_CDSTUBigNum* pub, const __Kvo_CDSTUBigNum* priv);
    void release(const DSTU_KEYS* keys, const __Kvo_CDSTUBigNum* pub, const __Kvo_CDSTUBigNum* priv);

    uint32_t m_alg = 0;
    __Kvo_CDSTUDomainParams* m_params = nullptr;
    __Kvo_CDSTUDomainParams m_paramsRec{};
    __Kvo_CDSTUBigNum m_sblock{};
    CSPHandle m_h = 0;
    bool m_raw = false;
};
