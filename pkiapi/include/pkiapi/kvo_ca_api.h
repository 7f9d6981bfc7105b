/* Certification and database work on container contexts: the context's database session, the
   administrator tests, confirming and issuing users' requests, revocation and lock requests,
   reads and revocation answers from the database, next-key requests and fetching issued
   certificates. Valid C. */
#pragma once

#include <stdint.h>

#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_api.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_status.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every function refuses a zero or dead context handle with KVO_E_BAD_HANDLE (0xC080001D). A
   function that needs the context's database session gives KVO_E_NOT_INITIALIZED (0xC0800025)
   without one; a record whose size word is below 2409 gives KVO_E_INCOMPATIBLE (0xC080004B). */

/* Rights of an administrator context (Kvo_CheckAdminCtxInt): each asks one flag of the own
   certificate. */
#define KVO_ADMIN_CONFIRM 0x1u /* certificate flag 0x2 */
#define KVO_ADMIN_ISSUE   0x2u /* certificate flag 0x2000 */
#define KVO_ADMIN_REVOKE  0x4u /* certificate flag 0x80 */

/* Flags of Kvo_ConfirmUserRequestInt: the operation in the low three bits, and the database left
   out. */
#define KVO_CONFIRM_REQUEST 0x1u
#define KVO_CONFIRM_ISSUE   0x2u
#define KVO_CONFIRM_NO_DB   0x100u

/* ---- The context's database session. */

/* Closes a session the context has, then opens one on path (flags, user and password as
   KvoDB_OpenEx takes them) and keeps it in the context. The open status. */
PKIAPI_API KvoStatus Kvo_OpenDataBaseInt(HKvoCnt handle, const char* path, int32_t flags, const char* user,
                                         const char* password);
/* The same function. */
PKIAPI_API KvoStatus Kvo_OpenDataBase(HKvoCnt handle, const char* path, int32_t flags, const char* user,
                                      const char* password);
/* Closes the context's session when it has one; 0. */
PKIAPI_API KvoStatus Kvo_CloseDataBase(HKvoCnt handle);

/* ---- Administrator tests and CA mode. */

/* 0 when the own certificate carries the flag of every right asked (KVO_ADMIN_...); 0xC0800025
   for an empty container or none; 0xC0800023 for a missing right. */
PKIAPI_API KvoStatus Kvo_CheckAdminCtxInt(HKvoCnt handle, uint32_t rights);
/* The same function. */
PKIAPI_API KvoStatus Kvo_CheckAdminCtx(HKvoCnt handle, uint32_t rights);
/* Sets the process-wide CA mode (false at load; it decides the status of requests an
   administrator signs); returns it. */
PKIAPI_API int32_t Kvo_SetCAMode(int32_t on);

/* ---- Users' requests. */

/* Confirms (KVO_CONFIRM_REQUEST) or issues certificates for (KVO_CONFIRM_ISSUE) the pending
   requests of the user's container with the administrator's context: a confirmed request is
   stored in the database with status 4097, an issued certificate (valid from now to the local
   midnight of today plus days * 86400 seconds) with status 0 and stored in the user's container
   with its chain. lockPassword (may be null: a request's challenge password is used) protects
   the stored objects. On any failure the user's container and file are left as they were.
   0xC0800005 for days of 0 or less when issuing; 0xC080000F for another operation; 0xC0800016
   when the user has an own certificate but no request for a new key-agreement key, or a request
   is not a plain PKCS#10 request; 0xC0800019 without requests; the administrator tests' codes. */
PKIAPI_API KvoStatus Kvo_ConfirmUserRequestInt(HKvoCnt admin, HKvoCnt user, uint32_t flags, int32_t days,
                                               const char* lockPassword);
/* The same function. */
PKIAPI_API KvoStatus Kvo_ConfirmUserRequest(HKvoCnt admin, HKvoCnt user, uint32_t flags, int32_t days,
                                            const char* lockPassword);
/* Wraps each pending request of the user in a signed request of the administrator (stored in the
   database, when the administrator has a session, with status 4099 in CA mode, else 4100) and
   gives the user the administrator's CA chain. On failure the user's container is left as it
   was. */
PKIAPI_API KvoStatus Kvo_ConfirmUserRequestA(HKvoCnt admin, HKvoCnt user);

/* ---- Revocation and lock requests. */

/* A revocation request for the certificate of record (a database record of an issued certificate
   in force), signed by the administrator and stored in the database; reason 6 and 8 are the lock
   and unlock requests of Kvo_ProduseLockRequest. Times 0 mean now. The stored status (4099 in CA
   mode, else 4100); 0xC080004B for a record not revocable in its state; 0xC080004C when the
   request exists already; 0xC080002E when the certificate was not issued by the administrator's
   CA. */
PKIAPI_API KvoStatus Kvo_ProduseRevokeRequest(HKvoCnt admin, int32_t reason, int32_t revocationTime,
                                              int32_t invalidityTime, TKvo509ObjInfo* record);
/* op 1 locks, 2 unlocks the certificate of record: a start certificate in the record alone (bit
   0x100 of Status, written back to record and the database), any other through a revocation
   request with reason 6 or 8. 0xC080004B for another op or a certificate not in that state. */
PKIAPI_API KvoStatus Kvo_ProduseLockRequest(HKvoCnt admin, int32_t op, TKvo509ObjInfo* record);
/* Kvo_ProduseRevokeRequest with the stored record of the certificate (DER, size). 0xC080000D for
   unreadable DER. */
PKIAPI_API KvoStatus Kvo_ProduseRevokeRequestCert(HKvoCnt admin, int32_t reason, int32_t revocationTime,
                                                  int32_t invalidityTime, const void* der, uint32_t size);
/* Kvo_ProduseLockRequest with the stored record of the certificate (DER, size). */
PKIAPI_API KvoStatus Kvo_ProduseLockRequestCert(HKvoCnt admin, int32_t op, const void* der, uint32_t size);
/* The signed revocation request for the certificate (DER, size) into buffer, without the
   database. *bufferSize (in/out, required: 0xC0800005 when null): the room, then the request's
   size; a null buffer only asks the size (0); a short one gives 0xC0800006. */
PKIAPI_API KvoStatus Kvo_ProduseRevokeRequestCertNoDB(HKvoCnt admin, int32_t reason, int32_t revocationTime,
                                                      int32_t invalidityTime, const void* der, uint32_t size,
                                                      void* buffer, uint32_t* bufferSize);

/* ---- Database reads and writes. */

/* Deletes the stored object of the record's class and SubjectKeyID when the administrator's own
   certificate issued it (else 0xC080002E). */
PKIAPI_API KvoStatus Kvo_DeleteIssuedObject(HKvoCnt admin, const TKvo509ObjInfo* record);
/* The records matching filter and ranges (may be null), one callback each; mode and flags as the
   database enumeration takes them. */
PKIAPI_API KvoStatus Kvo_EnumDBX509ObjectsEx(HKvoCnt handle, const TKvo509ObjInfo* filter, void* user,
                                             TKvoDBEnumCbk callback, int32_t mode, int32_t flags,
                                             const TKvoDBDateRanges* ranges);
/* Kvo_EnumDBX509ObjectsEx with mode 3, flags 0 and no ranges. */
PKIAPI_API KvoStatus Kvo_EnumDBX509Objects(HKvoCnt handle, const TKvo509ObjInfo* filter, void* user,
                                           TKvoDBEnumCbk callback);
/* The DER of the stored object of that class and key-ID text, as KvoDB_GetX509Object gives it. */
PKIAPI_API KvoStatus Kvo_GetDBX509Object(HKvoCnt handle, int32_t objectClass, void* buffer, uint32_t* size,
                                         const char* idText);
/* The stored record of the object of that class and key-ID text. */
PKIAPI_API KvoStatus Kvo_GetDBX509Record(HKvoCnt handle, int32_t objectClass, const char* idText,
                                         TKvo509ObjInfo* record);

/* ---- Revocation answers from the CRLs stored in the database. */

/* 0 for a certificate not revoked; 0xC080002C for a revoked or held one, with reason, revocation
   date and invalidity date (UTC seconds, as the database record's dates) in out (three words, may
   be null); the cache's other codes. */
PKIAPI_API KvoStatus Kvo_CheckCertCRLStatus(HKvoCnt handle, const char* idText, uint32_t* out);
/* The same with the whole status record (may be null). */
PKIAPI_API KvoStatus Kvo_CheckCertCRLStatusEx(HKvoCnt handle, const char* idText, TKvoCrlStatusRec* out);
/* The same for the certificate of a database record. */
PKIAPI_API KvoStatus Kvo_CheckRecCRLStatus(HKvoCnt handle, const TKvo509ObjInfo* record,
                                           TKvoCrlStatusRec* out);

/* ---- Next keys and issued certificates. */

/* The context's key change (flags 0x20000 sign, 0x10000 key agreement); with a database session
   the new keys' requests are stored in the database (status 4100 for an owner of profile 110 or
   111, else 4101). */
PKIAPI_API KvoStatus Kvo_ChangeCtxKeysEx(HKvoCnt handle, uint32_t flags);
/* The key change of an owner whose certificate is in force and not revoked, its request stored in
   the database. 0xC0800019 without own certificate; 0xC080002C for one out of its validity. */
PKIAPI_API KvoStatus Kvo_ChangeCtxKeysDB(HKvoCnt handle);
/* Stores into the container the certificates the database holds for its pending requests:
   0x40800001 when one or more were stored, 0x80800004 when none was found, 0 without pending
   requests. */
PKIAPI_API KvoStatus Kvo_CheckRegisterNewCert(HKvoCnt handle);
/* Stores a signed request (DER, size) in the database once it verifies with its issuer's
   certificate from the database: 0xC080000D unreadable; 0xC080002B unknown issuer; 0xC080002D
   issuer not in force or revoked. */
PKIAPI_API KvoStatus Kvo_SaveRequestInDB(HKvoCnt handle, const void* der, uint32_t size);

#ifdef __cplusplus
} /* extern "C" */
#endif
