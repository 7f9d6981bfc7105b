// The crypto-parameter template as ASN.1: domain-parameter entries, per-profile records with their
// attributes, carried certificates and free attributes, with OpenSSL-style functions and the
// PKCS12T_ helpers over a template. Identifiers in dotted form below the system's arc
// 1.3.6.1.4.1.7845: entries 4.1.2.n, profiles 2.1.12.n, the parameter descriptor 4.2.2.
#pragma once

#include <openssl/asn1.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>

#include <pkicore/export.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

/// Arc of the template's domain-parameter entries (the last arc is the entry number).
#define KVO_P12T_PARS_ARC "1.3.6.1.4.1.7845.4.1.2"
/// Arc of the profile identifiers (the last arc is the profile number).
#define KVO_P12T_PROFILE_ARC "1.3.6.1.4.1.7845.2.1.12"
/// The profile attribute that holds the profile's parameter description (a UTF8String).
#define KVO_P12T_DESCRIPTOR_OID "1.3.6.1.4.1.7845.4.2.2"

/// One domain-parameter entry: its number as an identifier and the algorithm identifier.
typedef struct PKCS12_CRYPTO_PARS_st
{
    ASN1_OBJECT* id;
    X509_ALGOR* parameters;
} PKCS12_CRYPTO_PARS;

/// A profile attribute: identifier and an optional value of any type.
typedef struct PKCS12_PROFILE_ATTRIBUTE_st
{
    ASN1_OBJECT* attribute_id;
    ASN1_TYPE* parameter; // optional
} PKCS12_PROFILE_ATTRIBUTE;

DEFINE_STACK_OF(PKCS12_CRYPTO_PARS)
DEFINE_STACK_OF(PKCS12_PROFILE_ATTRIBUTE)

/// The record of one profile: which entries it signs and agrees keys with, its caption (UTF-8).
typedef struct PKCS12_PROFILE_TEMPLATE_st
{
    ASN1_OBJECT* profile_id;
    ASN1_UTF8STRING* description;
    ASN1_OBJECT* sign_pars_id;
    ASN1_OBJECT* ka_pars_id;                         // [0] EXPLICIT, optional
    STACK_OF(PKCS12_PROFILE_ATTRIBUTE) * attributes; // [1] EXPLICIT, optional
} PKCS12_PROFILE_TEMPLATE;

DEFINE_STACK_OF(PKCS12_PROFILE_TEMPLATE)

/// The whole template.
typedef struct PKCS12_CRYPTO_TEMPLATE_st
{
    ASN1_INTEGER* version; // 0 in templates made here; not checked when read
    STACK_OF(PKCS12_CRYPTO_PARS) * crypto_pars;
    STACK_OF(PKCS12_PROFILE_TEMPLATE) * profiles;
    STACK_OF(X509) * certList;             // [0] EXPLICIT, optional
    STACK_OF(X509_ATTRIBUTE) * attributes; // [1] EXPLICIT, optional
} PKCS12_CRYPTO_TEMPLATE;

#ifdef __cplusplus
extern "C" {
#endif

DECLARE_ASN1_FUNCTIONS_attr(PKICORE_API, PKCS12_CRYPTO_PARS)
    DECLARE_ASN1_FUNCTIONS_attr(PKICORE_API, PKCS12_PROFILE_ATTRIBUTE)
        DECLARE_ASN1_FUNCTIONS_attr(PKICORE_API, PKCS12_PROFILE_TEMPLATE)
            DECLARE_ASN1_FUNCTIONS_attr(PKICORE_API, PKCS12_CRYPTO_TEMPLATE)

    /// The index of the first listed certificate whose subject key identifier equals cert's; -1 when
    /// there is no list, cert has no subject key identifier or none matches.
    PKICORE_API int PKCS12T_hase_certificate(const PKCS12_CRYPTO_TEMPLATE* t, X509* cert);
/// Appends a copy of cert unless one with its subject key identifier is listed (the list is made
/// when missing). 1 when listed or added, 0 on failure.
PKICORE_API int PKCS12T_add_certificate(PKCS12_CRYPTO_TEMPLATE* t, X509* cert);
/// Adds each certificate as PKCS12T_add_certificate, in order, up to the first failure; the list
/// is made when missing. The result of the last addition made (0 when none was made).
PKICORE_API int PKCS12T_add_certificates(PKCS12_CRYPTO_TEMPLATE* t, STACK_OF(X509) * certs);
/// The record of the profile identifier (owned by the template), or null.
PKICORE_API PKCS12_PROFILE_TEMPLATE* PKCS12T_hase_profile_obj(const PKCS12_CRYPTO_TEMPLATE* t,
                                                              const ASN1_OBJECT* id);
/// The record of the profile number (identifier KVO_P12T_PROFILE_ARC.n), or null.
PKICORE_API PKCS12_PROFILE_TEMPLATE* PKCS12T_hase_profile_id(const PKCS12_CRYPTO_TEMPLATE* t,
                                                             int profileNumber);
/// Finds or appends the record of the profile number; its signing entry becomes signParsNumber,
/// its key-agreement entry kaParsNumber (dropped when negative), its caption the given bytes
/// (UTF-8). The record (owned by the template), or null on failure.
PKICORE_API PKCS12_PROFILE_TEMPLATE* PKCS12T_add_profile(PKCS12_CRYPTO_TEMPLATE* t, int profileNumber,
                                                         const char* description, int signParsNumber,
                                                         int kaParsNumber);

/// A new entry whose identifier is the dotted oidText and whose algorithm identifier is keys'
/// format with the DER of keys as SEQUENCE parameters; null when oidText is not an identifier or
/// keys cannot be encoded. Free with PKCS12_CRYPTO_PARS_free.
PKICORE_API PKCS12_CRYPTO_PARS* createP12DSTUTemplate(const char* oidText, const DSTU_KEYS* keys);

#ifdef __cplusplus
}
#endif
