// The system's own certificate extensions: the key medium (tokenInfo), the certificate profile
// (velmarProfileID) and the subject directory attributes (personal data), with their DER forms,
// their texts, and the string types of the personal-data attributes.
//
// Numbers are system numbers (see <pkicore/ossl/nids/kvo_objects.h>). The extension methods that give
// the crypto library these values are installed by Kvo_OSSLInit.
#pragma once

#include <cstdint>

#include <openssl/asn1.h>
#include <openssl/conf.h>
#include <openssl/x509.h>

#include <pkicore/export.h>

/// IA5String text or NULL.
struct TOKEN_ENTRY
{
    int type; // 0 str, 1 stNull
    union {
        ASN1_IA5STRING* str;
        ASN1_NULL* stNull;
    } value;
};

/// The key medium: media type number, manufacturer (always NULL as made here) and the medium's
/// own identifier (or NULL). A new value holds type 0 and two NULL entries.
struct TOKEN_INFO
{
    int32_t tokenType;
    TOKEN_ENTRY* Manfr;
    TOKEN_ENTRY* serial;
};

/// The certificate profile: its object identifier, whose last arc is the profile number.
struct VPKIX_PROFILE
{
    ASN1_OBJECT* profileObject;
};

/// The personal-data attributes: a sequence of attributes, each a type and a set of values.
typedef STACK_OF(X509_ATTRIBUTE) SUBJECT_DIRECTORY_ATTRIBUTES;

extern "C" {

/// The ASN.1 items, and new, free, DER decode and DER encode of each value (the crypto library's
/// conventions).
PKICORE_API const ASN1_ITEM* TOKEN_ENTRY_it(void);
PKICORE_API const ASN1_ITEM* TOKEN_INFO_it(void);
PKICORE_API const ASN1_ITEM* VPKIX_PROFILE_it(void);
PKICORE_API const ASN1_ITEM* SUBJECT_DIRECTORY_ATTRIBUTES_it(void);
PKICORE_API TOKEN_ENTRY* TOKEN_ENTRY_new(void);
PKICORE_API void TOKEN_ENTRY_free(TOKEN_ENTRY* value);
PKICORE_API TOKEN_ENTRY* d2i_TOKEN_ENTRY(TOKEN_ENTRY** out, const unsigned char** in, long len);
PKICORE_API int i2d_TOKEN_ENTRY(const TOKEN_ENTRY* value, unsigned char** out);
PKICORE_API TOKEN_INFO* TOKEN_INFO_new(void);
PKICORE_API void TOKEN_INFO_free(TOKEN_INFO* value);
PKICORE_API TOKEN_INFO* d2i_TOKEN_INFO(TOKEN_INFO** out, const unsigned char** in, long len);
PKICORE_API int i2d_TOKEN_INFO(const TOKEN_INFO* value, unsigned char** out);
PKICORE_API VPKIX_PROFILE* VPKIX_PROFILE_new(void);
PKICORE_API void VPKIX_PROFILE_free(VPKIX_PROFILE* value);
PKICORE_API VPKIX_PROFILE* d2i_VPKIX_PROFILE(VPKIX_PROFILE** out, const unsigned char** in, long len);
PKICORE_API int i2d_VPKIX_PROFILE(const VPKIX_PROFILE* value, unsigned char** out);
PKICORE_API SUBJECT_DIRECTORY_ATTRIBUTES* SUBJECT_DIRECTORY_ATTRIBUTES_new(void);
PKICORE_API void SUBJECT_DIRECTORY_ATTRIBUTES_free(SUBJECT_DIRECTORY_ATTRIBUTES* value);
/// Reads attributes whose values are a SET as well as attributes holding one bare value in place
/// of the SET (as older writers made them); either way the result holds SETs.
PKICORE_API SUBJECT_DIRECTORY_ATTRIBUTES*
d2i_SUBJECT_DIRECTORY_ATTRIBUTES(SUBJECT_DIRECTORY_ATTRIBUTES** out, const unsigned char** in, long len);
/// Always writes the values of each attribute as a SET.
PKICORE_API int i2d_SUBJECT_DIRECTORY_ATTRIBUTES(const SUBJECT_DIRECTORY_ATTRIBUTES* value,
                                                 unsigned char** out);

/// The media text: the three-letter prefix of the media type ("UNK" for an unknown type) followed
/// by at most 125 characters of the medium's identifier. Free with OPENSSL_free; null for a null
/// value or when out of memory.
PKICORE_API char* i2s_TOKEN_INFO(const TOKEN_INFO* value);
/// A key medium from a media name (three-letter prefix, then the medium's identifier); null when
/// the name has no known prefix. Free with TOKEN_INFO_free.
PKICORE_API TOKEN_INFO* s2i_TOKEN_INFO(const char* name);

/// The profile's text: the long name of a known object when that name reads back as the object
/// (s2i_VPKIX_PROFILE), else the dotted identifier (at most 63 characters). Free with
/// OPENSSL_free; null for a null value.
PKICORE_API char* i2s_VPKIX_PROFILE(const VPKIX_PROFILE* value);
/// A profile from a dotted identifier, short name or long name of a known object; null for any
/// other text. Free with VPKIX_PROFILE_free.
PKICORE_API VPKIX_PROFILE* s2i_VPKIX_PROFILE(const char* text);
/// Writes the dotted identifier of the profile into buf (at most len - 1 characters and a
/// terminator; the empty text when there is none) and returns buf.
PKICORE_API char* profileOIDText(const VPKIX_PROFILE* profile, char* buf, int len);
/// The profile number: the last arc of the dotted identifier; 0 when there is none.
PKICORE_API int profileNumber(const VPKIX_PROFILE* profile);

/// Appends the attributes to ret as name/value pairs (a single-valued attribute names its value by
/// the attribute type; a multi-valued one adds an unnamed entry with the type, then unnamed values;
/// octet strings and object identifiers are always unnamed); returns the list (made when ret is
/// null), or null when out of memory. Free with sk_CONF_VALUE_pop_free(.., X509V3_conf_free).
PKICORE_API STACK_OF(CONF_VALUE) *
    i2v_SUBJECT_DIRECTORY_ATTRIBUTES(const SUBJECT_DIRECTORY_ATTRIBUTES* value, STACK_OF(CONF_VALUE) * ret);
/// Attributes from name/value pairs: each name an attribute type by name or dotted identifier;
/// pairs of types that have no string type of their own are skipped; values with a byte of 0x80 or
/// more become UTF8Strings. Null with an X509V3 allocation error when out of memory.
PKICORE_API SUBJECT_DIRECTORY_ATTRIBUTES* v2i_SUBJECT_DIRECTORY_ATTRIBUTES(STACK_OF(CONF_VALUE) * values);

/// The string type of an attribute value: V_ASN1_PRINTABLESTRING for telephoneNumber,
/// EDRPOU_Code, DRFOU_Code, velmarProfileID, velmarExtUserID, velmarPSPNumber, cardID and unzr;
/// V_ASN1_OCTET_STRING for every other number.
PKICORE_API int getAttrTypeByNid(int nid);
/// V_ASN1_UTF8STRING when type is V_ASN1_PRINTABLESTRING and the text has a byte of 0x80 or more;
/// otherwise type.
PKICORE_API int ruCheckAttrType(int type, const unsigned char* text);

} // extern "C"
