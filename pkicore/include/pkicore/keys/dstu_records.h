/* DSTU 4145 records the key layer hands to the provider's users and to clients: domain parameters
   with their S-block and curve word, and the whole key record (parameters, public and private key,
   identifier). One definition for C and C++ clients; C++ adds the parameter record's helpers.
   Valid C. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h> /* static_assert in C */
#endif

#include <algbridge/algbridge.h>
#include <pkicore/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Domain parameters (1052 bytes), the unpacked hash S-block (present when its first byte is not
   0) and the little-endian standard-curve word: 1184 bytes. */
typedef struct __Kvo_CDSTUDomainParamsSB
{
    __Kvo_CDSTUDomainParams params;
    uint8_t sblock[128];
    uint8_t curveFlags[4];

#ifdef __cplusplus
    /// Zeroes all 1184 bytes.
    PKICORE_API void clear();
    /// True when the field degree (the first word) is not 0.
    PKICORE_API bool haseParams() const;
    /// True when the S-block's first byte is not 0.
    PKICORE_API bool haseSBlock() const;
    PKICORE_API uint32_t getCurveFlags() const;
    PKICORE_API void setCurveFlags(uint32_t v);
    /// Copies a 1052-byte parameter record; S-block and curve word stay as they are.
    PKICORE_API __Kvo_CDSTUDomainParamsSB& operator=(const __Kvo_CDSTUDomainParams& other);
#endif
} __Kvo_CDSTUDomainParamsSB;
static_assert(sizeof(__Kvo_CDSTUDomainParamsSB) == 1184, "parameter record with S-block is 1184 bytes");

/* Flag bits of the key record. */
#define KVO_APIKEY_KEY_AGREEMENT 0x08u
#define KVO_APIKEY_PRIMARY       0x10u

/* A private key as the client interface hands it out: 2473 bytes, little-endian fields. The key
   numbers (private key, public point) are copied as the key keeps them: for little-endian
   parameter sets (algorithm word 0x2000) least significant byte first, while the provider takes
   numbers most significant byte first; the client context turns them when asked to convert. */
typedef struct __Kvo_CDSTUDomainKey
{
    __Kvo_CDSTUDomainParamsSB params; /* offset 0 */
    __Kvo_CDSTUPoint publicKey;       /* offset 1184, compressed (all bytes in x) */
    __Kvo_CDSTUBigNum privateKey;     /* offset 1698 */
    __Kvo_CDSTUBigNum containerUid;   /* offset 1955: the container's 64-bit UID, or zero */
    __Kvo_CDSTUBigNum id;             /* offset 2212 */
    uint8_t flags[4];                 /* offset 2469: KVO_APIKEY_* */
} __Kvo_CDSTUDomainKey;
static_assert(sizeof(__Kvo_CDSTUDomainKey) == 2473, "key record is 2473 bytes");
static_assert(offsetof(__Kvo_CDSTUDomainKey, params) == 0, "parameters at 0");
static_assert(offsetof(__Kvo_CDSTUDomainKey, publicKey) == 1184, "public key at 1184");
static_assert(offsetof(__Kvo_CDSTUDomainKey, privateKey) == 1698, "private key at 1698");
static_assert(offsetof(__Kvo_CDSTUDomainKey, containerUid) == 1955, "container UID at 1955");
static_assert(offsetof(__Kvo_CDSTUDomainKey, id) == 2212, "identifier at 2212");
static_assert(offsetof(__Kvo_CDSTUDomainKey, flags) == 2469, "flags at 2469");

#ifdef __cplusplus
}
#endif
