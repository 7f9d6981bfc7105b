/* DSTU 4145-2002 signatures and elliptic-curve key agreement over GF(2^m): caller-owned signature
   and key-agreement contexts, the fixed-size number, point and parameter records that cross
   library boundaries byte for byte, and the ten standard curves. Valid C.

   Records: multi-byte integers inside are little-endian 32-bit words held as bytes (read and
   written with explicit byte-order helpers). A number record holds its value most significant
   byte first in the first `length` bytes (0 = absent, at most 255), the rest zero.

   Status codes (csp_status.h): DSTU_ERR_BAD_ARG, DSTU_ERR_NO_PARAMS, DSTU_ERR_NO_BASE_POINT,
   DSTU_ERR_NO_PUBLIC_KEY, DSTU_ERR_NO_PRIVATE_KEY, DSTU_ERR_BAD_SIGNATURE, DSTU_ERR_BAD_BASE_POINT,
   DSTU_ERR_BAD_ORDER, DSTU_ERR_BAD_POINT, DSTU_ERR_BAD_HANDLE, DSTU_ERR_RNG_NOT_SEEDED,
   DSTU_ERR_NO_MEMORY, DSTU_ERR_INTERNAL. Contexts have no locks: one thread per context.
   Operations on private keys and per-signature numbers are constant time in those secrets. */
#pragma once

#include <stdint.h>

#include <algprov/csp_types.h>
#include <algprov/dstu4145_records.h>
#include <algprov/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Signature contexts (points in DSTU form, public key Q = -d P) ---- */

/* New context; sblock: the hash S-block (128 bytes) or null for the process-wide default S-block
   (CSPGetDefaultSblock: DKE No. 1 unless replaced), copied when the context is made. out ctx: 0 on
   failure. DSTU_ERR_BAD_ARG (null out), DSTU_ERR_NO_MEMORY, or the hash's code. Freed (and its
   secrets wiped) by DSTUDestroyCtx. */
ALGPROV_API CSPStatus DSTUCreateCtx(CSPHandle* ctx, const uint8_t* sblock);
ALGPROV_API CSPStatus DSTUDestroyCtx(CSPHandle ctx);
/* Sets the curve (cofactor 1). check non-zero: tests the field polynomial, the order n and the
   base point's order. Forgets keys and base point first. */
ALGPROV_API CSPStatus DSTUSetParams(CSPHandle ctx, const __Kvo_CDSTUDomainParams* params, int32_t check);
/* out params: the curve, B padded to ceil(m/8) bytes, the base point compressed when asked. */
ALGPROV_API CSPStatus DSTUGetParams(CSPHandle ctx, __Kvo_CDSTUDomainParams* params, int32_t compressed);
/* Random base point of order n; forgets the keys. */
ALGPROV_API CSPStatus DSTUGenerateBasePoint(CSPHandle ctx);
/* Random key pair. */
ALGPROV_API CSPStatus DSTUGenerateKeys(CSPHandle ctx);
/* Key pair from the given private key (null: random). */
ALGPROV_API CSPStatus DSTUGenerateKeysDebug(CSPHandle ctx, const __Kvo_CDSTUBigNum* d);
/* Sets the public key (forgets the private key); check: n Q must be the point at infinity. */
ALGPROV_API CSPStatus DSTUSetPublicKey(CSPHandle ctx, const __Kvo_CDSTUPoint* q, int32_t check);
/* Sets the private key; check: it must match the public key set before. */
ALGPROV_API CSPStatus DSTUSetPrivateKey(CSPHandle ctx, const __Kvo_CDSTUBigNum* d, int32_t check);
ALGPROV_API CSPStatus DSTUGetPublicKey(CSPHandle ctx, __Kvo_CDSTUPoint* q, int32_t compressed);
ALGPROV_API CSPStatus DSTUGetPrivateKey(CSPHandle ctx, __Kvo_CDSTUBigNum* d);
/* Signs a hash number: out sig = s then r, each in half the signature length. The number is read
   most significant byte first; a 32-byte GOST 34.311 hash becomes it with its bytes reversed (hash
   byte 31 first), length 32, as DSTUSignData does: value[i] = hash[31 - i]. Only the low m bits of
   the number count (a zero value counts as 1). */
ALGPROV_API CSPStatus DSTUSignHash(CSPHandle ctx, const __Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sig);
/* Signs with the given per-signature number e. */
ALGPROV_API CSPStatus DSTUSignHashDebug(CSPHandle ctx, const __Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sig,
                                        const __Kvo_CDSTUBigNum* e);
/* CSP_OK when valid, DSTU_ERR_BAD_SIGNATURE when not. hash: the number DSTUSignHash was given. */
ALGPROV_API CSPStatus DSTUVerifyHashSign(CSPHandle ctx, const __Kvo_CDSTUBigNum* hash,
                                         const __Kvo_CDSTUBigNum* sig);
/* Hashes the data with GOST 34.311 under the context's S-block (start: null or a 32-byte start
   value) and signs the hash, its bytes reversed into a number as DSTUSignHash describes. */
ALGPROV_API CSPStatus DSTUSignData(CSPHandle ctx, const uint8_t* data, uint32_t length,
                                   const __Kvo_CDSTUBigNum* start, __Kvo_CDSTUBigNum* sig);
ALGPROV_API CSPStatus DSTUVerifyDataSign(CSPHandle ctx, const uint8_t* data, uint32_t length,
                                         const __Kvo_CDSTUBigNum* start, const __Kvo_CDSTUBigNum* sig);

/* ---- Key-agreement contexts (points in octet form, public key Q = d P) ---- */

ALGPROV_API CSPStatus DSTUDHCreateCtx(CSPHandle* ctx, const uint8_t* sblock);
ALGPROV_API CSPStatus DSTUDHDestroyCtx(CSPHandle ctx);
ALGPROV_API CSPStatus DSTUDHSetParams(CSPHandle ctx, const __Kvo_CDSTUDomainParams* params, int32_t check);
/* cofactor: 1, 2 or 4. */
ALGPROV_API CSPStatus DSTUDHSetParamsEx(CSPHandle ctx, const __Kvo_CDSTUDomainParams* params,
                                        uint32_t cofactor, int32_t check);
ALGPROV_API CSPStatus DSTUDHGetParams(CSPHandle ctx, __Kvo_CDSTUDomainParams* params, int32_t compressed);
/* out cofactor may be null. */
ALGPROV_API CSPStatus DSTUDHGetParamsEx(CSPHandle ctx, __Kvo_CDSTUDomainParams* params, uint32_t* cofactor,
                                        int32_t compressed);
ALGPROV_API CSPStatus DSTUDHGenerateBasePoint(CSPHandle ctx);
ALGPROV_API CSPStatus DSTUDHGenerateKeys(CSPHandle ctx);
ALGPROV_API CSPStatus DSTUDHGenerateKeysDebug(CSPHandle ctx, const __Kvo_CDSTUBigNum* d);
ALGPROV_API CSPStatus DSTUDHSetPublicKey(CSPHandle ctx, const __Kvo_CDSTUPoint* q, int32_t check);
ALGPROV_API CSPStatus DSTUDHSetPrivateKey(CSPHandle ctx, const __Kvo_CDSTUBigNum* d, int32_t check);
ALGPROV_API CSPStatus DSTUDHGetPublicKey(CSPHandle ctx, __Kvo_CDSTUPoint* q, int32_t compressed);
ALGPROV_API CSPStatus DSTUDHGetPrivateKey(CSPHandle ctx, __Kvo_CDSTUBigNum* d);
/* Shared point (d x cofactor) peer; peer in octet form; out in DSTU form when dstuForm is set. */
ALGPROV_API CSPStatus DSTUDHGetSharedPoint(CSPHandle ctx, const __Kvo_CDSTUPoint* peer, int32_t check,
                                           __Kvo_CDSTUPoint* out, int32_t compressed, int32_t dstuForm);
/* The shared x in compressed octet form (ceil(m/8) + 1 bytes). */
ALGPROV_API CSPStatus DSTUDHGetSharedParam(CSPHandle ctx, const __Kvo_CDSTUPoint* peer, int32_t check,
                                           __Kvo_CDSTUBigNum* out);
/* GOST 34.311 hash of the shared x in compressed octet form: out 32 bytes. */
ALGPROV_API CSPStatus DSTUDHGetSharedKey(CSPHandle ctx, const __Kvo_CDSTUPoint* peer, int32_t check,
                                         uint8_t* out);

/* ---- Free functions ---- */

/* Standard curve number 1..10 into out params (numbers at minimal length, default signature
   length); any other number: DSTU_ERR_BAD_ARG. */
ALGPROV_API CSPStatus DSTUGetStdCurve(uint32_t number, __Kvo_CDSTUDomainParams* params);
/* Hexadecimal text (either case, leading zeros allowed, NUL-terminated) to a number record at
   minimal length (zero: length 1, value 0). */
ALGPROV_API CSPStatus DSTUTextToBigNum(const char* text, __Kvo_CDSTUBigNum* out);
/* Reverses the bytes of the buffer in place. */
ALGPROV_API void DSTUReverseByteOrder(uint8_t* buffer, uint32_t length);

#ifdef __cplusplus
}
#endif
