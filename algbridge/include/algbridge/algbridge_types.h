/* The algorithm provider's types as the forwarders take them: status, context handle and the DSTU
   4145 number, point and parameter records, so that a user of the forwarding library needs no
   header of the provider. They are the provider's own definitions, byte for byte; whichever of
   this header and the provider's comes first defines them, under the same guards. Valid C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef KVO_CSP_STATUS_DEFINED
#define KVO_CSP_STATUS_DEFINED
/* Result of every provider function that reports a status: 0 is success, every failure is a
   negative provider code. */
typedef int32_t CSPStatus;
#endif

#ifndef KVO_CSP_HANDLE_DEFINED
#define KVO_CSP_HANDLE_DEFINED
/* Opaque, pointer-sized handle of a provider context; 0 is never a valid handle. */
typedef uintptr_t CSPHandle;
#endif

#ifndef KVO_DSTU_RECORDS_DEFINED
#define KVO_DSTU_RECORDS_DEFINED
#define DSTU_BIGNUM_MAX 256

/* Number record, 257 bytes: the value most significant byte first in the first `length` bytes
   (0 = absent), the rest zero. */
typedef struct __Kvo_CDSTUBigNum
{
    uint8_t length;
    uint8_t value[DSTU_BIGNUM_MAX];
} __Kvo_CDSTUBigNum;

/* Point record, 514 bytes: y has length 0 in compressed and octet forms. */
typedef struct __Kvo_CDSTUPoint
{
    __Kvo_CDSTUBigNum x;
    __Kvo_CDSTUBigNum y;
} __Kvo_CDSTUPoint;

/* Domain parameters, 1052 bytes. The u32 fields are little-endian bytes. */
typedef struct __Kvo_CDSTUDomainParams
{
    uint8_t m[4];
    uint8_t k1[4];
    uint8_t k2[4]; /* k2 = k3 = 0: trinomial */
    uint8_t k3[4];
    uint8_t a[4]; /* 0 or 1 */
    __Kvo_CDSTUBigNum b;
    __Kvo_CDSTUBigNum n;
    __Kvo_CDSTUPoint p; /* x length 0: no base point */
    uint8_t sigBits[4]; /* signature length in bits, 0 = default */
} __Kvo_CDSTUDomainParams;
#endif

#ifdef __cplusplus
}
#endif
