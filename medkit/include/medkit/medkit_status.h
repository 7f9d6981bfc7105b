/* Status codes of the token-access library. Bits 31-30 are the severity (both set: failure),
   bits 29-20 the facility, bits 19-0 the code. Valid C. */
#pragma once

#include <stdint.h>

/* Facilities: the library's own codes, PKCS#11 return values, and the NKI texts. */
#define MEDKIT_FACILITY_SCM    0x08000000u
#define MEDKIT_FACILITY_PKCS11 0x09000000u
#define MEDKIT_FACILITY_NKI    0x0A000000u

/* The library's own codes (facility "SCM"). */
#define MEDKIT_E_DLL_LOAD         0xC80003E8u /* text only */
#define MEDKIT_E_NO_MEMORY        0xC80003E9u
#define MEDKIT_E_MEDIA_TYPE       0xC80003EAu /* media type without a table row */
#define MEDKIT_E_BAD_CONTEXT      0xC80003EBu /* null, made-up or destroyed context handle */
#define MEDKIT_E_BAD_PARAMETER    0xC80003ECu /* a required pointer is null, or a value is out of range */
#define MEDKIT_E_NO_CONTAINER     0xC80003EDu /* no container object with the label and application */
#define MEDKIT_E_NOT_SUPPORTED    0xC80003EEu /* part read and part write */
#define MEDKIT_E_BUFFER_TOO_SMALL 0xC80003EFu /* the supported media type list */
#define MEDKIT_E_MEDIA_NOT_FOUND  0xC80003F0u /* raised by the device plug-in */

/* A PKCS#11 return value rv as a status: 0 stays 0, else 0xC9000000 | (rv & 0xFFFFF). */
#define MEDKIT_P11_STATUS(rv)                                                                                \
    ((rv) == 0 ? 0u : (MEDKIT_FACILITY_PKCS11 | 0xC0000000u | ((uint32_t)(rv)&0xFFFFFu)))

/* PKCS#11 return values the library itself answers with, as statuses. */
#define MEDKIT_E_MODULE_LOAD    0xC9000006u /* module missing, not loadable or not a PKCS#11 module */
#define MEDKIT_E_P11_GENERAL    0xC9000005u /* the module answered something impossible */
#define MEDKIT_E_P11_NOT_INIT   0xC9000091u /* the module is not initialised */
#define MEDKIT_E_P11_NO_SESSION 0xC90000B3u /* no open session */
#define MEDKIT_E_P11_BUFFER     0xC9000150u /* buffer smaller than the container */
