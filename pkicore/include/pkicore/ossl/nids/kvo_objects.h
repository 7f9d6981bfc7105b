// The system's object identifiers: object functions that speak the system's object numbers.
//
// The system numbers its objects itself: NIDs 0-957 are the crypto library's standard objects,
// 958-1065 are fixed by the system's table (named in <pkicore/ossl/nids/kvo_nids.h>), and objects
// created at run time get 1066 and up. The linked library gives some of these numbers to other
// objects and knows the national objects under numbers of its own, so:
//  - code of the system passes and compares only the system's numbers, and only through these
//    functions; it never hands a number to a library call (OBJ_nid2obj, X509_get_ext_by_NID,
//    EVP_get_digestbynid, ...) nor takes one from it (OBJ_obj2nid, X509_EXTENSION ... _NID);
//  - objects cross into the library as ASN1_OBJECT pointers: take the object from
//    Kvo_OBJ_nid2obj and use the library's *_OBJ calls, and turn an object the library returns
//    into a number with Kvo_OBJ_obj2nid;
//  - names shown to users come from Kvo_OBJ_nid2ln / Kvo_OBJ_obj2txt (Russian long names), not
//    from the library's English names.
// The registry is built on first use (or by Kvo_OBJ_init): each object is mapped to the library's
// object with the same identifier, or registered with the library when it has none, and each
// object's identifier is checked to round-trip. Safe to call from several threads.
#pragma once

#include <openssl/types.h>

#include <pkicore/export.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Builds the registry if not yet built. Returns 1 when every object is registered with the
/// library and round-trips; 0 otherwise (an OBJ error naming the first failing object is queued,
/// and every other function here then fails).
PKICORE_API int Kvo_OBJ_init(void);

/// The library's object for a system number (not to be freed; ASN1_OBJECT_free ignores it), or
/// NULL with an OBJ "unknown nid" error when the number has no object.
PKICORE_API ASN1_OBJECT* Kvo_OBJ_nid2obj(int nid);

/// Short and long name of a system number (code page 1251, owned by the registry), or NULL with an
/// OBJ "unknown nid" error.
PKICORE_API const char* Kvo_OBJ_nid2sn(int nid);
PKICORE_API const char* Kvo_OBJ_nid2ln(int nid);

/// The system number of an object (by its identifier; an object without one by the library's
/// number it carries); 0 (NID_undef) when the system does not know it or obj is NULL.
PKICORE_API int Kvo_OBJ_obj2nid(const ASN1_OBJECT* obj);

/// System number of a short name, of a long name (compared byte for byte), or 0 when none has it.
PKICORE_API int Kvo_OBJ_sn2nid(const char* sn);
PKICORE_API int Kvo_OBJ_ln2nid(const char* ln);

/// The object of a text: a short name, a long name (unless noName is non-zero) or a dotted
/// identifier. Free the result with ASN1_OBJECT_free (a no-op for registered objects). NULL with an
/// error queued when the text is none of these.
PKICORE_API ASN1_OBJECT* Kvo_OBJ_txt2obj(const char* text, int noName);

/// The system number of a text as Kvo_OBJ_txt2obj reads it; 0 when unknown.
PKICORE_API int Kvo_OBJ_txt2nid(const char* text);

/// Writes the text of obj into buf (in, buf_len bytes, always terminated when buf_len > 0): its
/// long name, else its short name, else (and always when noName is non-zero) its dotted
/// identifier. Returns the full length of that text (more than buf_len - 1 when cut), or 0 with an
/// empty text for NULL or an object without an identifier.
PKICORE_API int Kvo_OBJ_obj2txt(char* buf, int buf_len, const ASN1_OBJECT* obj, int noName);

/// Registers a new object (dotted identifier required; names optional, code page 1251) under the
/// next free system number, which it returns; 0 with an error queued when the identifier is not
/// valid or the identifier or a name is already in use.
PKICORE_API int Kvo_OBJ_create(const char* oid, const char* sn, const char* ln);

/// Signature-algorithm table in system numbers: the digest and key type of a signature algorithm,
/// the signature algorithm of a digest and key type, and a new row. 1 when found / added, else 0.
PKICORE_API int Kvo_OBJ_find_sigid_algs(int signid, int* pdig_nid, int* ppkey_nid);
PKICORE_API int Kvo_OBJ_find_sigid_by_algs(int* psignid, int dig_nid, int pkey_nid);
PKICORE_API int Kvo_OBJ_add_sigid(int signid, int dig_id, int pkey_id);

#ifdef __cplusplus
}
#endif
