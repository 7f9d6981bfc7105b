/* DSTU 4145 number, point and domain-parameter records: fixed-size, they cross library boundaries
   byte for byte. The provider's functions take them, and the forwarding library passes them on
   unchanged. Valid C. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif
