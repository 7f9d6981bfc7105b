/* Status codes of the container core and the providers' facilities: mapping of the algorithm
   provider's negative codes into status codes, the facilities' texts and their registration.
   Valid C. */
#pragma once

#include <stdint.h>

#include <pkiapi/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A status code of the system: 0 success, at or above 0xC0000000 a failure. */
typedef uint32_t KvoStatus;

/* True for a failure status: at or above 0xC0000000 read as unsigned (information and warning
   codes are not failures). C clients test statuses with it; C++ code may use bxl::isFailure. */
#define KVO_FAILED(st) ((KvoStatus)(st) >= 0xC0000000u)

/* Facility keys (code & 0x1FF00000) registered by this library. */
#define KVO_FACILITY_DSTU   0x00700000u
#define KVO_FACILITY_CORE   0x00800000u
#define KVO_FACILITY_DB     0x00B00000u
#define KVO_FACILITY_V32CSP 0x01000000u

/* Container-core codes used by the wrappers and the key-material buffers. */
#define KVO_W_START_KEYS       0x80800001u
#define KVO_W_SKIPPED          0x80800003u
#define KVO_E_NO_MEMORY        0xC0800001u
#define KVO_E_READ             0xC0800002u
#define KVO_E_WRITE            0xC0800003u
#define KVO_E_BAD_NAMED_CURVE  0xC0800004u
#define KVO_E_MISSING_PARAM    0xC0800005u
#define KVO_E_BUFFER_TOO_SMALL 0xC0800006u
#define KVO_E_NO_DATA          0xC0800007u
#define KVO_E_ENCRYPT          0xC0800008u
#define KVO_E_DECRYPT          0xC0800009u
#define KVO_E_DECODE_ASN1      0xC080000Du
#define KVO_E_INTEGRITY        0xC080000Eu
#define KVO_E_NOT_SUPPORTED    0xC080000Fu
#define KVO_E_KEY_GENERATION   0xC0800010u
#define KVO_E_NO_ITEM_CLASS    0xC0800011u
#define KVO_E_FILE_OPEN        0xC0800013u
#define KVO_E_ACCESS_DENIED    0xC0800040u
#define KVO_E_BAD_ALGORITHM    0xC0800017u
#define KVO_E_CRYPTO_INIT      0xC080001Bu
#define KVO_E_CANCELLED        0xC0800024u
#define KVO_E_OPERATION        0xC0800026u
#define KVO_E_LOAD_OBJECT      0xC0800032u
#define KVO_E_SAVE_OBJECT      0xC0800033u
#define KVO_E_PARSE            0xC0800049u
/* Certificates: signing, checking, authority, validity. */
#define KVO_I_VALIDITY_CLAMPED 0x40800020u
#define KVO_W_CERT_EXPIRING    0x80800002u
#define KVO_E_DER_ENCODE       0xC080000Cu
#define KVO_E_CERT_EXPIRED     0xC080001Fu
#define KVO_E_SIGN             0xC0800020u
#define KVO_E_VERIFY           0xC0800021u
#define KVO_E_NO_AUTHORITY     0xC0800023u
#define KVO_E_NO_CERTIFICATE   0xC080002Au
#define KVO_E_CHAIN_BROKEN     0xC0800031u
/* PKCS#12 files and crypto-parameter templates. */
#define KVO_W_NO_PASSWORD    0x80800015u
#define KVO_E_BAD_STRUCTURE  0xC0800014u
#define KVO_E_WRONG_PASSWORD 0xC080001Au
#define KVO_E_BAD_HANDLE     0xC080001Du
#define KVO_E_BAD_PROFILE    0xC0800046u
#define KVO_E_BAD_TEMPLATE   0xC0800050u
/* XML directive without its reference (facility 0x00D). */
#define KVO_E_XML_NO_HREF 0xC0D00001u

/* Device codes. */
#define KVO_E_KEY_MISSING         0xC0800019u
#define KVO_E_BAD_PIN             0xC080003Fu
#define KVO_E_UNSUPPORTED_DEVICE  0xC0800041u
#define KVO_E_UNKNOWN_DEVICE_TYPE 0xC080004Au

/* Key container: file, passwords, key life cycle and journal entries. */
#define KVO_E_WRONG_KEY      0xC080000Au
#define KVO_E_MAC_FAILED     0xC0800012u
#define KVO_E_NO_SBLOCK      0xC0800014u
#define KVO_E_KEY_EXISTS     0xC0800016u
#define KVO_E_DATA_PASSWORD  0xC0800018u
#define KVO_E_EMPTY_PASSWORD 0xC0800042u
#define KVO_E_NO_BAG         0xC0800048u
/* Keys for encryption: no private key-agreement key, no cipher substitution block in the
   container, no encryption parameters in the peer's certificate; an object of the wrong size. */
#define KVO_E_NO_AGREEMENT_KEY 0xC0800027u
#define KVO_E_NO_CIPHER_SBLOCK 0xC0800028u
#define KVO_E_NO_CIPHER_PARAMS 0xC0800029u
#define KVO_E_BAD_SIZE         0xC0800043u
#define KVO_I_CERT_DELETED     0x40800002u
#define KVO_I_REQUEST_SAVED    0x40800003u
#define KVO_I_REQUEST_DELETED  0x40800004u

/* Certificate database: the module binding, and the module's "buffer too small" answer. */
#define KVO_E_NO_ISSUER_CERT  0xC080002Bu
#define KVO_E_NO_MODULE       0xC0800044u
#define KVO_E_NO_MODULE_ENTRY 0xC0800045u
#define KVO_E_DB_NO_ROOM      0xC0B0100Bu

/* Key life cycle of the container context. */
#define KVO_E_CTX_ENCODED    0xC080001Eu
#define KVO_I_KEYS_ACTIVATED 0x40800005u

/* CRL map and CRL cache-buffer codes (the CRL's own sit beside the CRL object). */
#define KVO_E_CRL_REFERENCE     0xC0800047u
#define KVO_E_CRL_CACHE_TIMEOUT 0xC090001Au
/* CRL cache of the certificate database: a CRL read anew, a revoked (or held) certificate, an
   issuer the cache does not know; the database module's answer that nothing is stored. */
#define KVO_I_CRL_CHANGED    0x40800002u
#define KVO_E_DB_NO_DATA     0xC0B01004u
#define KVO_E_CERT_REVOKED   0xC080002Cu
#define KVO_E_UNKNOWN_ISSUER 0xC080002Eu
/* A failed file write r (negative) is reported as KVO_E_FILE_WRITE_BASE | (-r & 0xFFFFF). */
#define KVO_E_FILE_WRITE_BASE 0xC0400000u
/* Another writer changed the data first: a container file saved by another program since this
   container read or saved it (nothing is written: reload and make the change again). */
#define KVO_E_UPDATE_CONFLICT 0xC0B00FF2u

/* Client functions on contexts and their certification and database work: parameters that do not
   fit together (a record too small, or not in a state the operation allows); the object exists
   already; no root certificate; a request's issuer not in force; issued certificates stored into
   a container; none found; a next-key request stored. */
#define KVO_E_INCOMPATIBLE     0xC080004Bu
#define KVO_E_OBJECT_EXISTS    0xC080004Cu
#define KVO_E_NO_ROOT          0xC0800030u
#define KVO_E_ISSUER_STATUS    0xC080002Du
#define KVO_I_CERTS_REGISTERED 0x40800001u
#define KVO_W_NO_NEW_CERTS     0x80800004u
#define KVO_I_NEXT_REQ_SAVED   0x4080001Cu

/* Parameter checker: a description not loaded yet, and the built-in description used in place of
   a profile's own. */
#define KVO_E_NOT_INITIALIZED 0xC0800025u
#define KVO_W_DEFAULT_DESCR   0x80800005u

/* Provider code n (0 or negative) -> 0, or 0xC0700000 | (-n & 0xFFFFF) (DSTU 4145 facility). */
PKIAPI_API KvoStatus dstuCSPMapError(int32_t n);
/* Provider code n -> 0, or 0xC1000000 | (-n & 0xFFFFF) (cipher, MAC, hash, generator). */
PKIAPI_API KvoStatus v32CSPMapError(int32_t n);
/* Status code c -> 0, or -(c & 0xFFFFF): the provider code a mapped status came from. */
PKIAPI_API int32_t dstuCSPUnmapError(KvoStatus c);
PKIAPI_API int32_t v32CSPUnmapError(KvoStatus c);

/* Texts of the facilities, looked up in constant tables; "Неопределенный код ошибки" for a code
   a table does not hold. The texts are static, code page 1251, never null. */
PKIAPI_API const char* getNCTXErrorText(int32_t code);
PKIAPI_API const char* gerV32CSPErrorText(int32_t code);
PKIAPI_API const char* getDSTUCSPErrorText(int32_t code);
PKIAPI_API const char* getKvoDBErrorText(int32_t code);

/* The registered text of any status code, through the service library's message registry. */
PKIAPI_API const char* KvoGetErrorText(int32_t code);

/* Registers the four facilities' texts with the message registry, in the order container core,
   cipher provider, DSTU provider, database. The registry keeps the first registration of a
   facility, so a second call changes nothing. Called from the library's start-up. */
PKIAPI_API void registerKvoFacilities(void);

#ifdef __cplusplus
}
#endif
