/* Client functions on container contexts: create, duplicate, destroy, load and decode a context,
   generate its keys, hand out its own PKI objects (DER, HTML view, database record), and list and
   check the rights (extended-key-usage purposes) of objects. Texts are code page 1251. Valid C.

   Every function that takes a handle gives 0xC080001D for 0 or a handle that names no live
   context (destroyed, altered, foreign). A variable-length result goes to a caller buffer with an
   in/out size: a null buffer asks for the size; a null size pointer gives 0xC0800005. */
#pragma once

#include <stdint.h>

#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_api.h>
#include <pkiapi/kvo_status.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The container type of every context (also accepted as 0 by Kvo_CreateCnt). */
#define KVO_CNT_TYPE 17u

/* Kinds of a context's own objects. */
#define KVO_OBJ_REQUEST           1  /* own request, PKCS#10 form */
#define KVO_OBJ_SIGNED_REQUEST    2  /* own request, signed-request form */
#define KVO_OBJ_CERT              3  /* own certificate of the active keys */
#define KVO_OBJ_NEW_CERT          4  /* own certificate of the new keys */
#define KVO_OBJ_ROOT_CERT         5  /* root certificate */
#define KVO_OBJ_ISSUER_CERT       6  /* issuer of the own certificate (active, else new) */
#define KVO_OBJ_KA_REQUEST        7  /* request of the new key-agreement key, PKCS#10 form */
#define KVO_OBJ_KA_SIGNED_REQUEST 8  /* request of the new key-agreement key, signed-request form */
#define KVO_OBJ_KA_CERT           9  /* certificate of the active key-agreement key */
#define KVO_OBJ_KA_NEW_CERT       10 /* certificate of the new key-agreement key */

/* Called per extended-key-usage purpose in order: its dotted identifier, its short and long names
   (null when the identifier is unknown) and the user value. Non-zero ends the enumeration. */
typedef int32_t (*TKvoEnumRightsCbk)(const char* oid, const char* shortName, const char* longName,
                                     void* user);

/* Called per extension visited by Kvo_EnumCertExts: the identifier searched, the extension's short
   and long names, its value bytes and the user value. Non-zero ends the visit of that identifier;
   negative ends the enumeration. */
typedef int32_t (*TKvoEnumExtsCbk)(const char* oid, const char* shortName, const char* longName,
                                   const unsigned char* data, int32_t size, void* user);

/* Makes the text shown for an extension the library cannot print: its short name, value bytes,
   the registered user value, and out (room size) for a NUL-ended text. 0 when a text was made. */
typedef int32_t (*TKvoPrintExtCbk)(const char* shortName, const unsigned char* data, int32_t size,
                                   int32_t user, char* out, int32_t outSize);

/* ---- Contexts --------------------------------------------------------------------------- */

/* A new empty context of type 0 or 17 into *handle (out): 0. 0xC0800011 for another type and
   0xC0800005 for a null handle pointer; nothing is written then. Give it back with
   Kvo_DestroyCtx. */
PKIAPI_API KvoStatus Kvo_CreateCnt(HKvoCnt* handle, uint32_t type);
/* Kvo_CreateCnt with type 0. */
PKIAPI_API KvoStatus Kvo_CreateCtx(HKvoCnt* handle);
/* A new context into *handle (out) holding a copy of source's container; the copy's status. The
   new handle is valid (and must be destroyed) also when the copy fails. */
PKIAPI_API KvoStatus Kvo_DuplicateCnt(HKvoCnt* handle, HKvoCnt source);
PKIAPI_API KvoStatus Kvo_DuplicateCtx(HKvoCnt* handle, HKvoCnt source);
/* Closes the context's database session when it has one, then destroys the context: 0. The
   handle is invalid afterwards. While a call on the context runs (a walk whose callback asks
   this, a call of another thread) the context is not destroyed: 0xC0800040, the handle stays
   valid. */
PKIAPI_API KvoStatus Kvo_DestroyCnt(HKvoCnt handle);
PKIAPI_API KvoStatus Kvo_DestroyCtx(HKvoCnt handle);
/* The container type (17), or 0xC080001D for a bad handle. */
PKIAPI_API uint32_t Kvo_GetCntType(HKvoCnt handle);
/* Loads a container file or token container into the context: the load's status. A failed load
   leaves the context empty and the handle valid. */
PKIAPI_API KvoStatus Kvo_LoadCnt(HKvoCnt handle, const char* name, const char* password);
/* Kvo_LoadCnt, then due next keys are put into force: 0, 0x40800005 when next keys came into
   force, or a failure. */
PKIAPI_API KvoStatus Kvo_LoadCtx(HKvoCnt handle, const char* name, const char* password);
/* Checks the password of the loaded container and deciphers its items: 0, or the check's code. A
   container deciphered already checks the password against the one it is kept under
   (0xC0800018 when it differs): a later save never takes another. */
PKIAPI_API KvoStatus Kvo_DecodeCnt(HKvoCnt handle, const char* password);
PKIAPI_API KvoStatus Kvo_DecodeCtx(HKvoCnt handle, const char* password);

/* ---- Key generation --------------------------------------------------------------------- */

/* Makes the context's container new from a crypto-parameter template (tmplSize bytes of an
   unprotected PKCS#12 file) for profile profileId with the parameter text params ("name=value"
   lines separated by ";" or line feeds, CR LF too): default parameters, a signature key and its
   request, saved under name with password. On failure the update is withdrawn (nothing saved) and
   the failure returned; else the save's status. Refused before anything is made: 0xC0800025 before
   Kvo_Initalize, 0xC0800005 for a null or empty name, 0xC0800042 for a file name with a null or
   empty password (the loader never opens such a file). */
PKIAPI_API KvoStatus Kvo_GenerateKeys(HKvoCnt handle, const void* tmpl, uint32_t tmplSize, int32_t profileId,
                                      const char* params, const char* name, const char* password);
/* The same with the template of a parameter checker (Kvo_PCHK_Create), after the checker accepted
   profileId and params (its failures returned; 0xC080001D for a bad checker handle), and the key
   kinds of flags (0x20000 signature, 0x10000 key agreement, 0x1000 key-agreement parameters in
   the signature request; a word asking for neither kind, 0 among them, asks for a signature key
   with its other bits). */
PKIAPI_API KvoStatus Kvo_GenerateKeysEx(HKvoCnt handle, uint32_t checker, int32_t profileId,
                                        const char* params, const char* name, const char* password,
                                        uint32_t flags);

/* ---- Own objects ------------------------------------------------------------------------ */

/* The DER of the own object of kind into buf (in/out *size): 0; 0xC0800019 when the context has
   no such object; 0xC080000F for an unknown kind; 0xC0800006 with *size set to the length when
   buf is too small; buf null: 0 and *size set to the length. */
PKIAPI_API KvoStatus Kvo_GetX509Object(HKvoCnt handle, void* buf, uint32_t* size, int32_t kind);
/* The HTML view of the own object of kind (fullPage non-zero: a whole page). With n the text's
   length: a size of at most n gives *size = n + 1 and 0xC0800006 (0 when buf is null); else the
   text and its NUL are copied (when buf is not null), *size = n + 1, 0. 0xC0800019 for an absent
   object or an unknown kind. */
PKIAPI_API KvoStatus Kvo_GetX509ObjectView(HKvoCnt handle, char* buf, uint32_t* size, int32_t kind,
                                           int32_t fullPage);
/* The database record of the own object of kind into record, whose size word must be at least
   2409 (else 0xC080004B); 2409 bytes written and the size word set to 2409. 0xC0800019 for an
   absent object or an unknown kind; 0xC0800005 for a null record. */
PKIAPI_API KvoStatus Kvo_GetX509ObjectDescriptor(HKvoCnt handle, TKvo509ObjInfo* record, int32_t kind);
/* The HTML view of an object of objectClass (2 certificate, 3 PKCS#10 request, 5 PKCS#7, 6 CRL,
   8 signed request, 9 revocation request, 11 request context) read from size bytes of DER, by the
   rule of Kvo_GetX509ObjectView. 0xC0800011 for another class, 0xC080000D for unreadable DER. */
PKIAPI_API KvoStatus Kvo_GetX509ObjectBufView(const void* der, uint32_t size, char* buf, uint32_t* bufSize,
                                              int32_t objectClass, int32_t fullPage);
/* The database record of such an object, as Kvo_GetX509ObjectDescriptor writes it. 0xC080004B
   for a short size word, 0xC0800011 for another class, 0xC080000D for unreadable DER. */
PKIAPI_API KvoStatus Kvo_GetX509ObjectBufDescriptor(const void* der, uint32_t size, TKvo509ObjInfo* record,
                                                    int32_t objectClass);

/* ---- Rights ----------------------------------------------------------------------------- */

/* Calls callback per purpose of the certificate (none without an extended key usage): 0.
   0xC080000D for unreadable DER; 0xC0800005 for a null callback. */
PKIAPI_API KvoStatus Kvo_EnumCertRights(const void* der, uint32_t size, TKvoEnumRightsCbk callback,
                                        void* user);
/* The same over the own object of kind 1 to 5: 0; 0xC0800019 without such an object. */
PKIAPI_API KvoStatus Kvo_EnumObjectRights(HKvoCnt handle, TKvoEnumRightsCbk callback, void* user,
                                          int32_t kind);
/* 0 when the own object of kind 1 to 5 holds the right (its dotted identifier exactly, or its short
   name in any letter case); 0xC0800005 when not; 0xC0800019 without such an object. */
PKIAPI_API KvoStatus Kvo_CheckObjectRight(HKvoCnt handle, const char* right, int32_t kind);
/* The same for a certificate's DER; 0xC080000D for unreadable DER. */
PKIAPI_API KvoStatus Kvo_CheckCertRight(const void* der, uint32_t size, const char* right);
/* Visits the certificate's extensions of each dotted identifier of oids (separated by ';' or line
   ends): the negative answer that ended the visit, else the number of identifiers whose last
   answer was positive. 0xC080000D for unreadable DER; 0xC0800005 for a null callback. */
PKIAPI_API KvoStatus Kvo_EnumCertExts(const void* der, uint32_t size, const char* oids,
                                      TKvoEnumExtsCbk callback, void* user);
/* Registers printFn (null: removes it) as the view of an extension named by its dotted identifier
   and short name (the object is registered when unknown), by the identifier alone or by the short
   name alone: 0; 0xC0800005 when no object results. */
PKIAPI_API KvoStatus Kvo_RegisterPrintExtFunc(const char* oid, const char* shortName, const char* longName,
                                              TKvoPrintExtCbk printFn, int32_t user);
/* Raises the size of the buffer extension views are made in; returns the previous size. */
PKIAPI_API int32_t Kvo_SetExtBufSize(int32_t size);

#ifdef __cplusplus
} /* extern "C" */
#endif
