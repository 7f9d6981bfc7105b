// The request context record KVO_REQ_EVP and its CHOICE of request forms, over the crypto
// library's template encoders.
#include <pkicore/ossl/pkcs/kvo_req_evp.h>

#include <openssl/asn1t.h>

// clang-format off
ASN1_CHOICE(KVO_REQ_STRING) = {
    ASN1_EXP(KVO_REQ_STRING, value.req, ASN1_OCTET_STRING, 0),
    ASN1_EXP(KVO_REQ_STRING, value.req, ASN1_OCTET_STRING, 1),
} ASN1_CHOICE_END(KVO_REQ_STRING)

ASN1_SEQUENCE(KVO_REQ_EVP) = {
    ASN1_SIMPLE(KVO_REQ_EVP, version, LONG),
    ASN1_SIMPLE(KVO_REQ_EVP, reqDateTime, ASN1_GENERALIZEDTIME),
    ASN1_SIMPLE(KVO_REQ_EVP, reqs, KVO_REQ_STRING),
} ASN1_SEQUENCE_END(KVO_REQ_EVP)

IMPLEMENT_ASN1_FUNCTIONS(KVO_REQ_STRING)
IMPLEMENT_ASN1_FUNCTIONS(KVO_REQ_EVP)

KVO_REQ_STRING* KVO_REQ_STRING_dup(const KVO_REQ_STRING* s)
{
    return static_cast<KVO_REQ_STRING*>(ASN1_item_dup(ASN1_ITEM_rptr(KVO_REQ_STRING), s));
}

KVO_REQ_EVP* KVO_REQ_EVP_dup(const KVO_REQ_EVP* ctx)
{
    return static_cast<KVO_REQ_EVP*>(ASN1_item_dup(ASN1_ITEM_rptr(KVO_REQ_EVP), ctx));
}
// clang-format on
