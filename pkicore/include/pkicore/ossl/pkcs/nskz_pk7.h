// The signed envelope NSKZ_PKCS7: the national variant of the PKCS#7 signed-data structure in
// which a signer is named by its certificate's subject key identifier, the digest field is NULL
// and the data content holds one complete DER element plus an optional tag octet string. Its
// ASN.1 items, DER, FILE, BIO and PEM ("NSPKCS7") forms, and the functions that build, sign and
// verify envelopes over the crypto library's EVP layer. Valid C: C clients read and write
// envelopes with these functions too.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <pkicore/export.h>

struct r_pkcs7_st;
struct r_pkcs7_int_st;
struct r_pkcs7_signed_st;

/// The envelope. The first four members mirror the crypto library's PKCS#7 structure and are not
/// used. d is chosen by type: data for pkcs7-data, sign for pkcs7-signedData, other for any other
/// type. Every pointer is owned.
typedef struct r_pkcs7_st
{
    unsigned char* asn1;
    long length;
    int state;
    int detached;
    ASN1_OBJECT* type;
    union {
        char* ptr;
        struct r_pkcs7_int_st* data;
        struct r_pkcs7_signed_st* sign;
        ASN1_TYPE* other;
    } d;
} NSKZ_PKCS7;

/// The data content: the content type again, one complete DER element (an ASN1_TYPE of type
/// SEQUENCE whose string holds the element's whole encoding, tag and length included) and the
/// optional tag data.
typedef struct r_pkcs7_int_st
{
    ASN1_OBJECT* type;
    ASN1_TYPE* data;
    ASN1_OCTET_STRING* tag;
} NSKZ_PKCS7_INT;

/// One signer: its certificate's subject key identifier, the NULL digest field, the signature
/// algorithm (the digest's OID) and the signature. pkey, the signing key, is not encoded; the
/// signer info holds its own reference and releases it when freed.
typedef struct r_pkcs7_signer_info_st
{
    ASN1_INTEGER* version;
    ASN1_OCTET_STRING* subjectKeyIdentifier;
    ASN1_NULL* digest_alg;
    STACK_OF(X509_ATTRIBUTE) * auth_attr;
    X509_ALGOR* sign_alg;
    ASN1_OCTET_STRING* enc_digest;
    STACK_OF(X509_ATTRIBUTE) * unauth_attr;
    EVP_PKEY* pkey;
} NSKZ_PKCS7_SIGNER_INFO;

DEFINE_STACK_OF(NSKZ_PKCS7_SIGNER_INFO)

/// The signed data: version, the always empty digest set, the attached certificates (a SEQUENCE
/// OF, in the order added), a member that stays null, the signers and the data envelope.
typedef struct r_pkcs7_signed_st
{
    ASN1_INTEGER* version;
    STACK_OF(X509_ALGOR) * md_algs;
    STACK_OF(X509) * cert;
    void* reserved;
    STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * signer_info;
    NSKZ_PKCS7* contents;
} NSKZ_PKCS7_SIGNED;

#ifdef __cplusplus
extern "C" {
#endif

/// ASN.1 items. Their new, free, i2d and d2i functions are the crypto library's template forms:
/// i2d gives the length (negative on failure) and allocates *out when it is null; d2i advances
/// *in and returns null for input that does not decode. Objects are freed with their free.
PKICORE_API const ASN1_ITEM* NSKZ_PKCS7_it(void);
PKICORE_API const ASN1_ITEM* NSKZ_PKCS7_INT_it(void);
PKICORE_API const ASN1_ITEM* NSKZ_PKCS7_SIGNED_it(void);
PKICORE_API const ASN1_ITEM* NSKZ_PKCS7_SIGNER_INFO_it(void);

PKICORE_API NSKZ_PKCS7* NSKZ_PKCS7_new(void);
PKICORE_API void NSKZ_PKCS7_free(NSKZ_PKCS7* p7);
PKICORE_API NSKZ_PKCS7* d2i_NSKZ_PKCS7(NSKZ_PKCS7** a, const unsigned char** in, long len);
PKICORE_API int i2d_NSKZ_PKCS7(const NSKZ_PKCS7* a, unsigned char** out);
/// A copy through the DER form (signer keys are not copied); null for null or on failure.
PKICORE_API NSKZ_PKCS7* NSKZ_PKCS7_dup(const NSKZ_PKCS7* p7);

PKICORE_API NSKZ_PKCS7_INT* NSKZ_PKCS7_INT_new(void);
PKICORE_API void NSKZ_PKCS7_INT_free(NSKZ_PKCS7_INT* a);
PKICORE_API NSKZ_PKCS7_INT* d2i_NSKZ_PKCS7_INT(NSKZ_PKCS7_INT** a, const unsigned char** in, long len);
PKICORE_API int i2d_NSKZ_PKCS7_INT(const NSKZ_PKCS7_INT* a, unsigned char** out);
PKICORE_API NSKZ_PKCS7_SIGNED* NSKZ_PKCS7_SIGNED_new(void);
PKICORE_API void NSKZ_PKCS7_SIGNED_free(NSKZ_PKCS7_SIGNED* a);
PKICORE_API NSKZ_PKCS7_SIGNED* d2i_NSKZ_PKCS7_SIGNED(NSKZ_PKCS7_SIGNED** a, const unsigned char** in,
                                                     long len);
PKICORE_API int i2d_NSKZ_PKCS7_SIGNED(const NSKZ_PKCS7_SIGNED* a, unsigned char** out);
PKICORE_API NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_SIGNER_INFO_new(void);
PKICORE_API void NSKZ_PKCS7_SIGNER_INFO_free(NSKZ_PKCS7_SIGNER_INFO* a);
PKICORE_API NSKZ_PKCS7_SIGNER_INFO* d2i_NSKZ_PKCS7_SIGNER_INFO(NSKZ_PKCS7_SIGNER_INFO** a,
                                                               const unsigned char** in, long len);
PKICORE_API int i2d_NSKZ_PKCS7_SIGNER_INFO(const NSKZ_PKCS7_SIGNER_INFO* a, unsigned char** out);

/// FILE and BIO forms: i2d gives 1 or 0; d2i reads one envelope (null on failure).
PKICORE_API int i2d_NSKZ_PKCS7_fp(FILE* fp, const NSKZ_PKCS7* p7);
PKICORE_API NSKZ_PKCS7* d2i_NSKZ_PKCS7_fp(FILE* fp, NSKZ_PKCS7** p7);
PKICORE_API int i2d_NSKZ_PKCS7_bio(BIO* bp, const NSKZ_PKCS7* p7);
PKICORE_API NSKZ_PKCS7* d2i_NSKZ_PKCS7_bio(BIO* bp, NSKZ_PKCS7** p7);

/// PEM under the label "NSPKCS7", never encrypted. read: the first such block (null when none
/// decodes); write: 1 or 0.
PKICORE_API NSKZ_PKCS7* PEM_read_NSKZ_PKCS7(FILE* fp, NSKZ_PKCS7** p7, pem_password_cb* cb, void* u);
PKICORE_API int PEM_write_NSKZ_PKCS7(FILE* fp, const NSKZ_PKCS7* p7);
PKICORE_API NSKZ_PKCS7* PEM_read_bio_NSKZ_PKCS7(BIO* bp, NSKZ_PKCS7** p7, pem_password_cb* cb, void* u);
PKICORE_API int PEM_write_bio_NSKZ_PKCS7(BIO* bp, const NSKZ_PKCS7* p7);

// ---- library functions: 1 success, 0 failure unless said otherwise; errors are queued ----

/// signedData (22): a new NSKZ_PKCS7_SIGNED of version 3. Any other NID with an object: a new
/// data content of that type. A NID without an object: 0.
PKICORE_API int NSKZ_PKCS7_set_type(NSKZ_PKCS7* p7, int nid);
/// p7 must be signedData: the old contents are freed and inner taken.
PKICORE_API int NSKZ_PKCS7_set_content(NSKZ_PKCS7* p7, NSKZ_PKCS7* inner);
/// A new envelope of type nid set as p7's contents (freed again on failure).
PKICORE_API int NSKZ_PKCS7_content_new(NSKZ_PKCS7* p7, int nid);
/// Makes the contents a data envelope when they are not one and stores the len bytes as the data
/// element. The bytes must be exactly one element of definite length that the envelope's decoder
/// reads back as the same bytes (a primitive one in DER); 0 otherwise, with the decoder's error
/// (or an ASN.1 illegal-format error) queued and p7 unchanged.
PKICORE_API int NSKZ_PKCS7_set_data(NSKZ_PKCS7* p7, const unsigned char* bytes, int len);
/// The data bytes (owned by p7): the complete element of a pkcs7-data envelope, or the OCTET
/// STRING held by an envelope of a type outside the PKCS#7 types; otherwise null.
PKICORE_API ASN1_OCTET_STRING* NSKZ_PKCS7_get_octet_string(NSKZ_PKCS7* p7);
PKICORE_API NSKZ_PKCS7_SIGNED* NSKZ_PKCS7_get_signed(NSKZ_PKCS7* p7);
PKICORE_API STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * NSKZ_PKCS7_get_signer_info(NSKZ_PKCS7* p7);
/// The i-th signer's subject key identifier (owned by p7); null when out of range.
PKICORE_API ASN1_OCTET_STRING* NSKZ_PKCS7_get_signer_skid(NSKZ_PKCS7* p7, int i);
/// The attached certificates (owned by p7) or null; their count (0 without); the i-th one
/// (owned by p7) or, with dup, a copy the caller frees; null when out of range.
PKICORE_API STACK_OF(X509) * NSKZ_PKCS7_get_certs(NSKZ_PKCS7* p7);
PKICORE_API int NSKZ_PKCS7_num_certs(NSKZ_PKCS7* p7);
PKICORE_API X509* NSKZ_PKCS7_get_cert(NSKZ_PKCS7* p7, int i, int dup);
/// Attaches x509 (taken over on success). 0, nothing added, when p7 is not signedData or a
/// certificate of the same serial number and subject name is attached already.
PKICORE_API int NSKZ_PKCS7_add_certificate(NSKZ_PKCS7* p7, X509* x509);
/// Fills a signer info for x509: version 3, its subject key identifier (0 without one), a
/// reference to pkey, a NULL digest field and md's OID with no parameters.
PKICORE_API int NSKZ_PKCS7_SIGNER_INFO_set(NSKZ_PKCS7_SIGNER_INFO* si, X509* x509, EVP_PKEY* pkey,
                                           const EVP_MD* md);
/// Appends si (taken over on success); a signer of the same key identifier is removed and freed.
PKICORE_API int NSKZ_PKCS7_add_signer(NSKZ_PKCS7* p7, NSKZ_PKCS7_SIGNER_INFO* si);
/// A new signer for x509 and pkey (md null: the key's default digest) added to p7; returns it
/// (owned by p7) or null.
PKICORE_API NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_add_signature(NSKZ_PKCS7* p7, X509* x509, EVP_PKEY* pkey,
                                                             const EVP_MD* md);
/// Signs the data bytes with si's key (its type's default digest). 1, or -1 on failure.
PKICORE_API int NSKZ_PKCS7_SIGNER_INFO_sign(NSKZ_PKCS7* p7, NSKZ_PKCS7_SIGNER_INFO* si);
/// Signs every signer that holds a key; 0 at the first failure, which leaves every signature as
/// it was (the new ones are stored only when all are made).
PKICORE_API int NSKZ_PKCS7_sign_signers(NSKZ_PKCS7* p7);
/// Checks si's signature over the data bytes with x509's public key: 1 good, 0 bad, -1 when the
/// check cannot be made.
PKICORE_API int NSKZ_PKCS7_signatureVerify(NSKZ_PKCS7* p7, NSKZ_PKCS7_SIGNER_INFO* si, X509* x509);
/// The signer whose key identifier equals x509's subject key identifier (owned by p7), or null.
PKICORE_API NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_find_signer(NSKZ_PKCS7* p7, X509* x509);
/// -1 when p7 has no data contents with a tag, or len is null. When *len is below the tag's
/// length: *len = that length and 0. Otherwise copies the tag into buf (when given), sets *len
/// and returns 1.
PKICORE_API int NSKZ_PKCS7_get_tag_data(NSKZ_PKCS7* p7, unsigned char* buf, int* len);
/// -1 when p7 has no data contents (or the bytes are missing); stores the len bytes as the tag, 1.
PKICORE_API int NSKZ_PKCS7_set_tag_data(NSKZ_PKCS7* p7, const unsigned char* bytes, int len);

// ---- envelope routines of the object classes ----

/// A new signedData envelope of version 0 whose data element is the len bytes (one element, as
/// NSKZ_PKCS7_set_data takes it); null on failure.
PKICORE_API NSKZ_PKCS7* NSKZ_PKCS7_create_signed_data(const unsigned char* bytes, int len);
/// The same over the DER of a request or of a revoked entry.
PKICORE_API NSKZ_PKCS7* NSKZ_PKCS7_from_X509_REQ(X509_REQ* req);
PKICORE_API NSKZ_PKCS7* NSKZ_PKCS7_from_X509_REVOKED(X509_REVOKED* rev);
/// A new request or revoked entry decoded from the data element (all of it); null when absent
/// or undecodable. The caller frees it.
PKICORE_API X509_REQ* NSKZ_PKCS7_get_X509_REQ(NSKZ_PKCS7* p7);
PKICORE_API X509_REVOKED* NSKZ_PKCS7_get_X509_REVOKED(NSKZ_PKCS7* p7);
/// The data bytes of a signedData envelope (owned by it), or null.
PKICORE_API ASN1_OCTET_STRING* NSKZ_PKCS7_get_data(NSKZ_PKCS7* p7);
/// The number of signers; 0 when p7 is not signedData.
PKICORE_API int NSKZ_PKCS7_num_signers(NSKZ_PKCS7* p7);
/// Adds x509's signature made with pkey (md null: the key's default), replacing a signer of the
/// same key identifier, attaches a copy of x509 when attach is set (a certificate of the same
/// serial number and subject attached already does not matter), and signs every other signer
/// holding a key again. 1 when that succeeds; 0 otherwise or when p7 is not signedData. A failure
/// leaves p7 exactly as it was: no signer, signature or certificate is added, replaced or freed.
PKICORE_API int NSKZ_PKCS7_sign_with(NSKZ_PKCS7* p7, X509* x509, EVP_PKEY* pkey, const EVP_MD* md,
                                     int attach);
/// 0 when the signer with x509's key identifier has a good signature; 0xC0800007 for a null
/// envelope; 0xC0800005 when p7 is not signedData or has no such signer; 0xC0800021 otherwise.
PKICORE_API uint32_t NSKZ_PKCS7_verify_by_cert(NSKZ_PKCS7* p7, X509* x509);

#ifdef __cplusplus
} // extern "C"
#endif
