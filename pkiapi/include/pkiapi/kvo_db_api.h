/* The certificate database as clients use it: the database handle, record setters that work in
   place on a client record (2409 bytes), and the reads, searches and writes on a session. Valid C. */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include <algbridge/algbridge_types.h>
#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A database session handle: an id of a live session, never its address; 0 is never one. */
typedef uint32_t HKvoDB;

/* Search callback: once per matching object, with the key ID as a number record. */
typedef void (*TKvoDBSearchCbk)(void* user, const __Kvo_CDSTUBigNum* keyId);

/* Enumeration callback: once per matching record, in the client form (size word 2409); the record
   lives until the callback returns. */
typedef void (*TKvoDBEnumCbk)(void* user, const TKvo509ObjInfo* record);

/* Date ranges of an enumeration, seconds since 1970 (UTC); a 0 bound is not applied. */
typedef struct TKvoDBDateRanges
{
    uint32_t Reserved;
    uint32_t RegistrationFrom;
    uint32_t RegistrationTo;
    uint32_t NotBeforeFrom;
    uint32_t NotBeforeTo;
    uint32_t NotAfterFrom;
    uint32_t NotAfterTo;
    uint32_t RevokationFrom;
    uint32_t RevokationTo;
} TKvoDBDateRanges;

#pragma pack(push, 1)
/* The revocation details given back for a revoked certificate. The first word is the caller's
   and is left as it is. */
typedef struct TKvoCrlStatusRec
{
    uint32_t size;
    int32_t reason;
    int32_t revocationDate; /* UTC seconds, as the database record's dates */
    int32_t invalidityDate; /* UTC seconds, 0 when the entry has none */
    int32_t holdCount;
} TKvoCrlStatusRec;
#pragma pack(pop)

/* Sessions. */

/* Opens a session on the database at path (in, not empty) as user/password (null: the default
   login, see kvo_db_login.h). *out (out) is 0 on failure. Codes: KVO_E_MISSING_PARAM for no path,
   KVO_E_NO_MODULE when the module does not load, KVO_E_NO_MODULE_ENTRY when it lacks an entry
   point, or the module's failure. Close the handle with KvoDB_Close. */
PKIAPI_API KvoStatus KvoDB_OpenEx(HKvoDB* out, const char* path, int32_t flags, const char* user,
                                  const char* password);
/* KvoDB_OpenEx with the default login. */
PKIAPI_API KvoStatus KvoDB_Open(HKvoDB* out, const char* path, int32_t flags);
/* Closes the session and destroys it; the module's close status, or KVO_E_BAD_HANDLE. */
PKIAPI_API KvoStatus KvoDB_Close(HKvoDB db);

/* Reads. Each refuses a bad handle with KVO_E_BAD_HANDLE; module failures come back unchanged. */

/* The stored record of the object of that class (0: certificate) and ID text, into record (out,
   2409 bytes, size word 2409, used-field mask recomputed from its non-empty fields). */
PKIAPI_API KvoStatus KvoDB_GetX509ObjDescriptor(HKvoDB db, int32_t objectClass, const char* idText,
                                                TKvo509ObjInfo* record);
/* The stored record of the certificate with that binary key ID; extra goes to the module. */
PKIAPI_API KvoStatus KvoDB_GetCertificateDescriptor(HKvoDB db, const __Kvo_CDSTUBigNum* keyId,
                                                    TKvo509ObjInfo* record, void* extra);
/* The DER of the object of that class (0: certificate) and ID text into buffer (out); *size
   (in/out) is the buffer's size, then the DER's. A short buffer gives KVO_E_BUFFER_TOO_SMALL with
   the needed size in *size. */
PKIAPI_API KvoStatus KvoDB_GetX509Object(HKvoDB db, int32_t objectClass, const char* idText, void* buffer,
                                         uint32_t* size, void* extra);
/* KvoDB_GetX509Object for the certificate with that binary key ID. */
PKIAPI_API KvoStatus KvoDB_GetCertificate(HKvoDB db, const __Kvo_CDSTUBigNum* keyId, void* buffer,
                                          uint32_t* size, void* extra);
/* Calls callback(user, keyId) for each object matching the filter's used fields (class 0: 2);
   wildcards '*' and '?' in its texts; case ignored when ignoreCase. */
PKIAPI_API KvoStatus KvoDB_SearchCertificates(HKvoDB db, const TKvo509ObjInfo* filter,
                                              TKvoDBSearchCbk callback, void* user, int32_t passThrough,
                                              bool ignoreCase);

/* Record setters: each stores its value (texts cut to the field's width less one) and sets the
   field's used bit when the value is not empty or 0, clearing it otherwise; only that bit changes.
   The result is the bit's value when set, its complement when cleared (0 for fields without a
   bit); 0xC0800005 for a null record. The record must hold 2409 bytes; its size word is not read. */
PKIAPI_API uint32_t KvoRec_setSubjectCommonName(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setSubjectOrganizationName(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setSubjectOrganizationalUnitName(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setSubjectUID(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setIssuerCommonName(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setIssuerOrganizationName(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setIssuerOrganizationalUnitName(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setIssuerSerialNumber(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setSubjectEMail(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setSerialNumber(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setIssuerUID(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setSubjectKeyID(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setIssuerKeyID(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setNotBeforeDate(TKvo509ObjInfo* record, int32_t value);
PKIAPI_API uint32_t KvoRec_setNotAfterDate(TKvo509ObjInfo* record, int32_t value);
PKIAPI_API uint32_t KvoRec_setRevokationDate(TKvo509ObjInfo* record, int32_t value);
/* Stores 0 as 0 (no current time). */
PKIAPI_API uint32_t KvoRec_setRegistrationDate(TKvo509ObjInfo* record, int32_t value);
PKIAPI_API uint32_t KvoRec_setStatus(TKvo509ObjInfo* record, int32_t value);
PKIAPI_API uint32_t KvoRec_setRevokeReason(TKvo509ObjInfo* record, int32_t value);
PKIAPI_API uint32_t KvoRec_setFlags(TKvo509ObjInfo* record, int32_t value);
/* AlgorithmID. */
PKIAPI_API uint32_t KvoRec_setObjectBasePolicy(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setExternalUserID(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setEDRPOUCode(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setObjectPofileID(TKvo509ObjInfo* record, int32_t value);
PKIAPI_API uint32_t KvoRec_setDRFOUCode(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setPSPNumber(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setTokenSerial(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setLockPassword(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setCardID(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setTitle(TKvo509ObjInfo* record, const char* text);
/* Unzr and TelephoneNumber have no bit of their own here: the mask is left as it is. */
PKIAPI_API uint32_t KvoRec_setUnzr(TKvo509ObjInfo* record, const char* text);
PKIAPI_API uint32_t KvoRec_setTelephoneNumber(TKvo509ObjInfo* record, const char* text);
/* The key ID's upper-case hexadecimal text through KvoRec_setSubjectKeyID / setIssuerKeyID; nothing
   for a null record. */
PKIAPI_API void KvoRec_setSubjectKeyIDBin(TKvo509ObjInfo* record, const __Kvo_CDSTUBigNum* keyId);
PKIAPI_API void KvoRec_setIssuerKeyIDBin(TKvo509ObjInfo* record, const __Kvo_CDSTUBigNum* keyId);
/* Recomputes the mask from the non-empty fields of bits 0-8, 10-25 and 27, and bits 32/33 from
   Unzr/TelephoneNumber; returns the low mask word (0xC0800005 for a null record). */
PKIAPI_API uint32_t KvoRec_setUsedFieldsDef(TKvo509ObjInfo* record);
/* Zeroes the 2409 bytes and writes 2409 into the size word; returns record (null for null). */
PKIAPI_API TKvo509ObjInfo* KvoRec_Clear(TKvo509ObjInfo* record);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(TKvoCrlStatusRec) == 20, "the status record is five 32-bit words");
#endif
