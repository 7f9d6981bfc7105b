// The request context record KVO_REQ_EVP: one stored certificate request (a PKCS#10 request or a
// signed request, as DER) with the time it was stored, and its template encoders.
#pragma once

#include <openssl/asn1.h>

#include <pkicore/export.h>

/// Selector values of KVO_REQ_STRING.
enum KvoReqStringType : int {
    kvoReqStringP10 = 0, ///< [0] EXPLICIT OCTET STRING: DER of a PKCS#10 request
    kvoReqStringP7 = 1,  ///< [1] EXPLICIT OCTET STRING: DER of a signed request
};

/// CHOICE of the two request forms; both alternatives keep their bytes in value.req.
struct KVO_REQ_STRING
{
    int type;
    union {
        ASN1_OCTET_STRING* req;
    } value;
};

/// SEQUENCE { version INTEGER (written as 0), reqDateTime GeneralizedTime, reqs KVO_REQ_STRING }.
struct kvo_req_evp_st
{
    long version;
    ASN1_GENERALIZEDTIME* reqDateTime;
    KVO_REQ_STRING* reqs;
};
using KVO_REQ_EVP = kvo_req_evp_st;

/// Template encoders. new: an empty record (null when memory cannot be had); free accepts null;
/// d2i and i2d follow the crypto library's conventions; dup: a copy through DER, or null.
PKICORE_API KVO_REQ_STRING* KVO_REQ_STRING_new(void);
PKICORE_API void KVO_REQ_STRING_free(KVO_REQ_STRING* s);
PKICORE_API KVO_REQ_STRING* d2i_KVO_REQ_STRING(KVO_REQ_STRING** out, const unsigned char** in, long len);
PKICORE_API int i2d_KVO_REQ_STRING(const KVO_REQ_STRING* s, unsigned char** out);
PKICORE_API KVO_REQ_STRING* KVO_REQ_STRING_dup(const KVO_REQ_STRING* s);

PKICORE_API KVO_REQ_EVP* KVO_REQ_EVP_new(void);
PKICORE_API void KVO_REQ_EVP_free(KVO_REQ_EVP* ctx);
PKICORE_API KVO_REQ_EVP* d2i_KVO_REQ_EVP(KVO_REQ_EVP** out, const unsigned char** in, long len);
PKICORE_API int i2d_KVO_REQ_EVP(const KVO_REQ_EVP* ctx, unsigned char** out);
PKICORE_API KVO_REQ_EVP* KVO_REQ_EVP_dup(const KVO_REQ_EVP* ctx);
