/* The client functions on the container behind a context handle: its password, private keys and
   parameters as key records, key agreement, stored certificates, requests and S-blocks (also
   certificates by hexadecimal key ID), the planned key change, the journal and debug outputs,
   status texts, checks of OpenSSL objects with the context, and certificate searches in the
   container. Texts are code page 1251. Valid C. */
#pragma once

#include <stdint.h>

#include <openssl/types.h>

#include <algbridge/algbridge_types.h>
#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_api.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_status.h>

#include <pkicore/keys/dstu_records.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The signed envelope of the system's own PKCS#7 variant (pkicore's NSKZ_PKCS7). */
struct r_pkcs7_st;

/* The parameter record the key functions exchange. */
typedef struct __Kvo_CDSTUDomainParamsSB __Kvo_CDSTUDomainParamsEx;

/* Once per stored item: its DER (for S-blocks the packed S-block), size and identifier; a
   non-zero result stops the walk. */
typedef int32_t (*TKvoEnumItemsCbk)(void* user, const void* data, int32_t size, const __Kvo_CDSTUBigNum* id);
/* Once per private key with its key record (valid during the call); non-zero stops. */
typedef int32_t (*TKvoEnumKeysCbk)(void* user, __Kvo_CDSTUDomainKey* record);
/* Once per stored certificate: DER, size and the identifier as upper-case hexadecimal text (the
   text Kvo_GetCtxCertificate takes); non-zero stops. */
typedef int32_t (*TKvoEnumCtxCertsCbk)(void* user, const void* der, int32_t size, const char* idText);
/* Journal lines: status and text. */
typedef void (*TKvoOnLogCbk)(void* user, int32_t status, const char* text);
/* Debug lines. */
typedef void (*TKvoOnDebugCbk)(void* user, const char* text);

/* Every function taking an HKvoCnt gives KVO_E_BAD_HANDLE for 0 or a handle naming no live
   context. Sizes are in/out: the buffer's room in, the object's size out; a null buffer asks the
   size (0), a short one gives KVO_E_BUFFER_TOO_SMALL, a null size pointer KVO_E_MISSING_PARAM.

   The functions that change the container (password change, stored certificates, requests and
   S-blocks added or deleted, key changes and activation) save it once, when the change is made
   (not while an update of the context is held open). When the change or that save fails, the
   container is left as it was before the call, as its file still holds it, and the same call
   does the work again. */

/* ---- Container password. */

/* The container's password change; saved only when the container was already marked changed.
   The old password must be the one the container is kept under, for every kind of file container
   (KVO_E_WRONG_KEY otherwise); a file container refuses a null or empty new password with
   KVO_E_EMPTY_PASSWORD, as the loader refuses to open with one. */
PKIAPI_API KvoStatus Kvo_ChangeCntPassword(HKvoCnt handle, const char* oldPassword, const char* newPassword);
/* Saves the file container under its name with the new password. KVO_E_NOT_INITIALIZED for an
   empty container, KVO_E_NOT_SUPPORTED for a token container, KVO_E_EMPTY_PASSWORD for a null or
   empty password. */
PKIAPI_API KvoStatus Kvo_SetNewPassword(HKvoCnt handle, const char* newPassword);

/* ---- Private keys and parameters. */

/* The active (next 0) or new signing key as a key record (out), numbers most significant byte
   first. The record holds the private key: wipe it after use. */
PKIAPI_API KvoStatus Kvo_GetDefSignPrivateKey(HKvoCnt handle, __Kvo_CDSTUDomainKey* record, int32_t next);
/* The active or new key-agreement key as a key record (out). */
PKIAPI_API KvoStatus Kvo_GetDefEncodePrivateKey(HKvoCnt handle, __Kvo_CDSTUDomainKey* record, int32_t next);
/* The default signature parameters (out); KVO_E_MISSING_PARAM when there are none. */
PKIAPI_API KvoStatus Kvo_GetDefSignParams(HKvoCnt handle, __Kvo_CDSTUDomainParamsEx* params);
/* The default key-agreement parameters, else the default signature parameters (out);
   KVO_E_MISSING_PARAM when there are neither. */
PKIAPI_API KvoStatus Kvo_GetDefEncodeParams(HKvoCnt handle, __Kvo_CDSTUDomainParamsEx* params);
/* *count (out): keys of the active (newKeys 0) or new keys. */
PKIAPI_API KvoStatus Kvo_GetPrivateKeysCount(HKvoCnt handle, int32_t* count, int32_t newKeys);
/* callback(user, record) per active (newKeys 0) or new key. */
PKIAPI_API KvoStatus Kvo_EnumStoragePrivateKeys(HKvoCnt handle, TKvoEnumKeysCbk callback, void* user,
                                                int32_t newKeys);

/* ---- Key agreement. */

/* The shared key (32 bytes, out) with the peer's public key; the key-agreement S-block (128 bytes,
   out) when sblockOut is given; keyId (may be null) chooses the own key. */
PKIAPI_API KvoStatus Kvo_GetDHEncodeKey(HKvoCnt handle, const __Kvo_CDSTUBigNum* peerPublic, void* keyOut,
                                        void* sblockOut, const __Kvo_CDSTUBigNum* keyId);
/* The same with the peer's certificate (DER). */
PKIAPI_API KvoStatus Kvo_GetDHEncodeKeyCrt(HKvoCnt handle, const void* der, uint32_t size, void* keyOut,
                                           void* sblockOut, const __Kvo_CDSTUBigNum* keyId);

/* ---- Stored items; a null identifier names the own item. */

PKIAPI_API KvoStatus Kvo_GetDefRootCertificate(HKvoCnt handle, void* buffer, uint32_t* size);
/* KVO_E_NO_CERTIFICATE when absent. */
PKIAPI_API KvoStatus Kvo_GetStorageCertificate(HKvoCnt handle, void* buffer, uint32_t* size,
                                               const __Kvo_CDSTUBigNum* id);
PKIAPI_API KvoStatus Kvo_PutStorageCertificate(HKvoCnt handle, const void* der, uint32_t size);
PKIAPI_API KvoStatus Kvo_DeleteStorageCertificate(HKvoCnt handle, const __Kvo_CDSTUBigNum* id);
/* The index where the callback stopped the walk, or -1; KVO_E_BAD_HANDLE as a number. */
PKIAPI_API int32_t Kvo_EnumStorageCerts(HKvoCnt handle, TKvoEnumItemsCbk callback, void* user);
PKIAPI_API KvoStatus Kvo_GetStorageCertsCount(HKvoCnt handle, int32_t* count);
/* KVO_E_KEY_MISSING when absent. */
PKIAPI_API KvoStatus Kvo_GetStorageRequest(HKvoCnt handle, void* buffer, uint32_t* size,
                                           const __Kvo_CDSTUBigNum* id);
/* Stores a PKCS#10 request; other bytes (also a request followed by more bytes) are refused with
   KVO_E_DECODE_ASN1, nothing stored. */
PKIAPI_API KvoStatus Kvo_GetPutStorageRequest(HKvoCnt handle, const void* der, uint32_t size);
PKIAPI_API KvoStatus Kvo_DeleteStorageRequest(HKvoCnt handle, const __Kvo_CDSTUBigNum* id);
PKIAPI_API int32_t Kvo_EnumStorageRequests(HKvoCnt handle, TKvoEnumItemsCbk callback, void* user);
PKIAPI_API KvoStatus Kvo_GetStorageRequestsCount(HKvoCnt handle, int32_t* count);
/* A 128-byte S-block: the default (null id) or a stored one, kept once per identifier; an id
   record of length 0 receives the computed identifier (in/out). 0xC0800005 for a null S-block or
   an entry above 15: nothing is stored then. */
PKIAPI_API KvoStatus Kvo_AddStorageSblock(HKvoCnt handle, const void* sblock, __Kvo_CDSTUBigNum* id);
/* The S-block unpacked to 128 bytes (out); KVO_E_KEY_MISSING when absent. */
PKIAPI_API KvoStatus Kvo_GetStorageSblock(HKvoCnt handle, void* sblockOut, const __Kvo_CDSTUBigNum* id);
PKIAPI_API KvoStatus Kvo_DeleteStorageSblock(HKvoCnt handle, const __Kvo_CDSTUBigNum* id);
PKIAPI_API int32_t Kvo_EnumStorageSblocks(HKvoCnt handle, TKvoEnumItemsCbk callback, void* user);
PKIAPI_API KvoStatus Kvo_GetStorageSblocksCount(HKvoCnt handle, int32_t* count);

/* ---- Stored certificates by the upper-case or lower-case hexadecimal text of their key ID; a
   text of fewer than 8 bytes (16 characters) gives KVO_E_PARSE. */

PKIAPI_API KvoStatus Kvo_GetCtxCertificate(HKvoCnt handle, void* buffer, uint32_t* size,
                                           const char* keyIdText);
PKIAPI_API KvoStatus Kvo_DeleteCtxCertificate(HKvoCnt handle, const char* keyIdText);
PKIAPI_API KvoStatus Kvo_PutCtxCertificate(HKvoCnt handle, const void* der, uint32_t size);
/* callback(user, DER, size, ID text) per stored certificate; non-zero stops. The index where it
   stopped, or -1; KVO_E_BAD_HANDLE as a number. */
PKIAPI_API int32_t Kvo_EnumCtxCertificates(HKvoCnt handle, TKvoEnumCtxCertsCbk callback, void* user);

/* ---- Planned key change. */

/* Whether the keys must change within days: the check's status. */
PKIAPI_API KvoStatus Kvo_NeedChangeDefaultKeys(HKvoCnt handle, int32_t days);
PKIAPI_API KvoStatus Kvo_NeedChangeCtxKeys(HKvoCnt handle, int32_t days);
/* The same; *flags (out, set to 0 first): 0x20000 the signing key, 0x10000 the key-agreement key. */
PKIAPI_API KvoStatus Kvo_NeedChangeCtxKeysEx(HKvoCnt handle, int32_t days, uint32_t* flags);
/* New keys and their signed request into buffer. Here and in the two functions after, and in
   Kvo_AddDSTU4145EncodeKeys, a null buffer makes the request in a room of the library's own (the
   keys still change, the request stays in the container); only a buffer given without its size is
   refused (KVO_E_MISSING_PARAM). */
PKIAPI_API KvoStatus Kvo_ChangeDefaultKeys(HKvoCnt handle, void* buffer, uint32_t* size);
/* The same with signing flags 1, 2, 4. */
PKIAPI_API KvoStatus Kvo_ChangeDefaultKeysEx(HKvoCnt handle, void* buffer, uint32_t* size, uint32_t flags);
/* Kvo_ChangeDefaultKeys; with a null buffer the keys still change and the request is dropped. */
PKIAPI_API KvoStatus Kvo_ChangeCtxKeys(HKvoCnt handle, void* buffer, uint32_t* size);
PKIAPI_API KvoStatus Kvo_GetDefKeysRequest(HKvoCnt handle, void* buffer, uint32_t* size);
PKIAPI_API KvoStatus Kvo_GetDefKeysRequestEx(HKvoCnt handle, void* buffer, uint32_t* size, uint32_t flags);
/* The identifier (out) of new keys still waiting for their certificate. */
PKIAPI_API KvoStatus Kvo_NeedSearchNewKeysCertificate(HKvoCnt handle, __Kvo_CDSTUBigNum* id);
/* KVO_I_KEYS_ACTIVATED when due keys were put into force. */
PKIAPI_API KvoStatus Kvo_ActivateDefaultNewKeys(HKvoCnt handle);
/* A new key-agreement key and its signed request into buffer. */
PKIAPI_API KvoStatus Kvo_AddDSTU4145EncodeKeys(HKvoCnt handle, void* buffer, uint32_t* size);

/* ---- Journal and debug outputs, texts. The slots are process-wide, without a lock: install them
   before working from several threads. */

/* callback(user, status, text) per journal line, then the output installed before; null restores
   that output and clears the slot. 0. */
PKIAPI_API KvoStatus Kvo_SetOnLog(TKvoOnLogCbk callback, void* user);
/* The journal callback (null when none); *user (out, may be null) its user value. */
PKIAPI_API TKvoOnLogCbk KVO_GetOnLog(void** user);
/* callback(user, text) per debug line in place of the debug display; null restores it. 0. */
PKIAPI_API KvoStatus Kvo_SetOnDebug(TKvoOnDebugCbk callback, void* user);
PKIAPI_API TKvoOnDebugCbk KVO_GetOnDebug(void** user);
/* The text of a status (static, never null). */
PKIAPI_API const char* Kvo_GetTextByCode(int32_t status);
/* The text of a revocation reason code (static). */
PKIAPI_API const char* Kvo_GetRevokeText(int32_t reason);

/* ---- Checks of OpenSSL objects; the caller keeps what it passes (the context copies). */

/* The certificate's signature checked with the issuer's key. */
PKIAPI_API KvoStatus Kvo_VerifyOSSL_X509(HKvoCnt handle, X509* certificate, X509* issuer);
/* The signed envelope checked with the signer certificate. Envelopes are read and written with
   d2i_NSKZ_PKCS7 and i2d_NSKZ_PKCS7 of <pkicore/ossl/pkcs/nskz_pk7.h> (valid C). */
PKIAPI_API KvoStatus Kvo_VerifyOSSL_P7(HKvoCnt handle, struct r_pkcs7_st* envelope, X509* signer);
PKIAPI_API KvoStatus Kvo_VerifyMemCRL(HKvoCnt handle, X509_CRL* crl, X509* issuer);
/* The CRL file (DER or PEM); KVO_E_READ when it cannot be read. */
PKIAPI_API KvoStatus Kvo_VerifyFileCRL(HKvoCnt handle, const char* path, X509* issuer);
/* Not supported: KVO_E_NOT_SUPPORTED whatever is given. */
PKIAPI_API KvoStatus Kvo_VerifyOSSL_TSR(HKvoCnt handle, const void* response, uint32_t size, X509* signer);
PKIAPI_API KvoStatus Kvo_CreateNSKZTimeStampReq(HKvoCnt handle, const void* data, uint32_t size, void* buffer,
                                                uint32_t* bufferSize);

/* ---- Certificate searches in the container. */

/* callback(user, keyId) per certificate whose record matches the filter's used fields
   (wildcards '*' and '?', case ignored); *count (out, may be null) the matches. */
PKIAPI_API KvoStatus Kvo_SearchCertificatesInCtx(HKvoCnt handle, const TKvo509ObjInfo* filter,
                                                 TKvoDBSearchCbk callback, void* user, int32_t* count);
/* The record (out, 2409 bytes, size word 2409) of the certificate with that identifier;
   KVO_E_NO_CERTIFICATE when the container has none. */
PKIAPI_API KvoStatus Kvo_CtxGetCertificateDescriptor(HKvoCnt handle, TKvo509ObjInfo* record,
                                                     const __Kvo_CDSTUBigNum* keyId);

#ifdef __cplusplus
} /* extern "C" */

class TCBaseUserKeysContext;
/// Kvo_SearchCertificatesInCtx on a container: 0 always (a null container or filter matches
/// nothing).
PKIAPI_API KvoStatus searchCertificatesInCtx(TCBaseUserKeysContext* container, const TKvo509ObjInfo* filter,
                                             TKvoDBSearchCbk callback, void* user, int32_t* count);
#endif
