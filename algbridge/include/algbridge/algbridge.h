/* Forwarding library: the algorithm provider's functions under their Kvo_ names, the table of the
   ten standard DSTU 4145 domain parameter sets, a GOST 28147 MAC over whole blocks and the
   library's own default S-block. The class libraries reach the provider only through here.
   Every forwarder takes exactly the provider function's arguments and returns its result
   unchanged (0 or a negative provider code); each is also exported as _Kvo_<name> and
   API_<name> at the same address. Valid C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algbridge/algbridge_types.h>
#include <algbridge/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up. */
ALGBRIDGE_API CSPStatus Kvo_CSPInitialize(void);
ALGBRIDGE_API CSPStatus Kvo_DSTUCSPInitialize(void); /* forwards to DSTUInitialize */
ALGBRIDGE_API void Kvo_CSPSetDefaultSblock(const uint8_t* sblock);

/* DSTU 4145 signature contexts. */
ALGBRIDGE_API CSPStatus Kvo_DSTUGetStdCurve(uint32_t number, __Kvo_CDSTUDomainParams* params);
ALGBRIDGE_API CSPStatus Kvo_DSTUCreateCtx(CSPHandle* ctx, const uint8_t* sblock);
ALGBRIDGE_API CSPStatus Kvo_DSTUDestroyCtx(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_DSTUSetParams(CSPHandle ctx, const __Kvo_CDSTUDomainParams* params,
                                          int32_t check);
ALGBRIDGE_API CSPStatus Kvo_DSTUGenerateKeys(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_DSTUGenerateBasePoint(CSPHandle ctx);
/* The point's coordinates are numbers most significant byte first, as in every record of the
   algorithm library. A DSTU 4145 public key taken from a certificate or request whose key
   algorithm is 1.2.804.2.1.1.1.1.3.1.1 (the little-endian form) holds its bytes least significant
   first: reverse them before setting the point (under 1.2.804.2.1.1.1.1.3.1.1.1.1 they are
   already in order). */
ALGBRIDGE_API CSPStatus Kvo_DSTUSetPublicKey(CSPHandle ctx, const __Kvo_CDSTUPoint* key, int32_t check);
ALGBRIDGE_API CSPStatus Kvo_DSTUSetPrivateKey(CSPHandle ctx, const __Kvo_CDSTUBigNum* key, int32_t check);
ALGBRIDGE_API CSPStatus Kvo_DSTUGetPublicKey(CSPHandle ctx, __Kvo_CDSTUPoint* key, int32_t compressed);
ALGBRIDGE_API CSPStatus Kvo_DSTUGetPrivateKey(CSPHandle ctx, __Kvo_CDSTUBigNum* key);
ALGBRIDGE_API CSPStatus Kvo_DSTUGetParams(CSPHandle ctx, __Kvo_CDSTUDomainParams* params, int32_t compressed);
ALGBRIDGE_API CSPStatus Kvo_DSTUSignHash(CSPHandle ctx, const __Kvo_CDSTUBigNum* hash,
                                         __Kvo_CDSTUBigNum* sign);
ALGBRIDGE_API CSPStatus Kvo_DSTUVerifyHashSign(CSPHandle ctx, const __Kvo_CDSTUBigNum* hash,
                                               const __Kvo_CDSTUBigNum* sign);
ALGBRIDGE_API CSPStatus Kvo_DSTUSignData(CSPHandle ctx, const uint8_t* data, uint32_t length,
                                         const __Kvo_CDSTUBigNum* start, __Kvo_CDSTUBigNum* sign);
ALGBRIDGE_API CSPStatus Kvo_DSTUVerifyDataSign(CSPHandle ctx, const uint8_t* data, uint32_t length,
                                               const __Kvo_CDSTUBigNum* start, const __Kvo_CDSTUBigNum* sign);
ALGBRIDGE_API void Kvo_DSTUReverseByteOrder(uint8_t* buffer, uint32_t length);

/* DSTU 4145 key-agreement contexts. */
ALGBRIDGE_API CSPStatus Kvo_DSTUDHCreateCtx(CSPHandle* ctx, const uint8_t* sblock);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHDestroyCtx(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHSetParams(CSPHandle ctx, const __Kvo_CDSTUDomainParams* params,
                                            int32_t check);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHGenerateKeys(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHGenerateKeysDebug(CSPHandle ctx, const __Kvo_CDSTUBigNum* key);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHGenerateBasePoint(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHSetPublicKey(CSPHandle ctx, const __Kvo_CDSTUPoint* key, int32_t check);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHSetPrivateKey(CSPHandle ctx, const __Kvo_CDSTUBigNum* key, int32_t check);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHGetPublicKey(CSPHandle ctx, __Kvo_CDSTUPoint* key, int32_t compressed);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHGetPrivateKey(CSPHandle ctx, __Kvo_CDSTUBigNum* key);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHGetParams(CSPHandle ctx, __Kvo_CDSTUDomainParams* params,
                                            int32_t compressed);
ALGBRIDGE_API CSPStatus Kvo_DSTUDHGetSharedKey(CSPHandle ctx, const __Kvo_CDSTUPoint* peer, int32_t check,
                                               uint8_t* key32);

/* GOST 28147 cipher contexts. */
ALGBRIDGE_API CSPStatus Kvo_CSPG28147CreateCtx(CSPHandle* ctx, uint32_t mode, const uint8_t* sblock,
                                               const uint8_t* key);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147DuplicateCtx(CSPHandle* copy, CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147DestroyCtx(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147SetMode(CSPHandle ctx, uint32_t mode);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147SetSync(CSPHandle ctx, const uint8_t* sync8);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147SetKey(CSPHandle ctx, const uint8_t* key32);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147SetSblock(CSPHandle ctx, const uint8_t* sblock);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147GenerateKey(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147ProcessData(CSPHandle ctx, uint8_t* data, size_t length);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147Begin(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147GetImit(CSPHandle ctx, uint8_t* out, uint32_t* length);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147SetImit(CSPHandle ctx, const uint8_t* imit8);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147GetKey(CSPHandle ctx, uint8_t* out, uint32_t* length);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147GetSync(CSPHandle ctx, uint8_t* out8);
ALGBRIDGE_API CSPStatus Kvo_CSPG28147GetGamma(CSPHandle ctx, uint8_t* out8);

/* Random generator contexts. */
ALGBRIDGE_API CSPStatus Kvo_CSPRandomCreateCtx(CSPHandle* ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPRandomDuplicateCtx(CSPHandle* copy, CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPRandomDestroyCtx(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPRandomGenerateBuffer(CSPHandle ctx, uint8_t* buffer, size_t length);
ALGBRIDGE_API CSPStatus Kvo_CSPRandomUpdateSeed(CSPHandle ctx, const uint8_t* data, size_t length);

/* GOST 28147 MAC contexts. */
ALGBRIDGE_API CSPStatus Kvo_CSPImitCreateCtx(CSPHandle* ctx, const uint8_t* sblock, const uint8_t* key32);
ALGBRIDGE_API CSPStatus Kvo_CSPImitDuplicateCtx(CSPHandle* copy, CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPImitDestroyCtx(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPImitBegin(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPImitUpdate(CSPHandle ctx, const uint8_t* data, size_t length);
ALGBRIDGE_API CSPStatus Kvo_CSPImitFinal(CSPHandle ctx, uint8_t* out, uint32_t* length);
ALGBRIDGE_API CSPStatus Kvo_CSPImitGet(CSPHandle ctx, uint8_t* out, uint32_t* length);
ALGBRIDGE_API CSPStatus Kvo_CSPImitSetImit(CSPHandle ctx, const uint8_t* imit8);
ALGBRIDGE_API CSPStatus Kvo_CSPImitSetKey(CSPHandle ctx, const uint8_t* key32);

/* GOST 34.311 hash contexts. */
ALGBRIDGE_API CSPStatus Kvo_CSPG3411CreateCtx(CSPHandle* ctx, const uint8_t* sblock);
ALGBRIDGE_API CSPStatus Kvo_CSPG3411DuplicateCtx(CSPHandle* copy, CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPG3411DestroyCtx(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPG3411Begin(CSPHandle ctx);
ALGBRIDGE_API CSPStatus Kvo_CSPG3411Update(CSPHandle ctx, const uint8_t* data, size_t length);
ALGBRIDGE_API CSPStatus Kvo_CSPG3411Final(CSPHandle ctx, uint8_t* out, uint32_t* length);
ALGBRIDGE_API CSPStatus Kvo_CSPG3411GetHesh(CSPHandle ctx, uint8_t* out, uint32_t* length);
ALGBRIDGE_API CSPStatus Kvo_CSPG3411SetHesh(CSPHandle ctx, const uint8_t* value, uint32_t length);

/* The standard domain parameter set of curve index + 1 (index 0..9), with the signature length
   filled in with the provider's default for the curve; null for any other index. The record is
   constant and owned by this library. */
ALGBRIDGE_API const __Kvo_CDSTUDomainParams* Kvo_getStdDomainParams(int index);

/* Folds blockCount whole 8-byte blocks of data into the 8-byte MAC value imit (in/out) under the
   32-byte key, with this library's own default S-block: the GOST 28147 MAC step, no filler or
   length. The whole count is honoured. Returns 0, or CSP_ERR_BAD_ARG (nothing changed) when
   data, key32 or imit8 is null, even for a count of 0. Not constant time in the data: the S-block
   lookups are indexed by key-dependent values, as in every table-driven GOST 28147. */
ALGBRIDGE_API CSPStatus Kvo_makeImit(const uint8_t* data, size_t blockCount, const uint8_t* key32,
                                     uint8_t* imit8);

/* Copies 128 bytes over this library's own default S-block (start-up only: no lock); returns its
   address. */
ALGBRIDGE_API uint8_t* Kvo_SetDefSBlock(const uint8_t* sblock);
/* Address of this library's own default S-block (128 bytes, owned by this library). */
ALGBRIDGE_API uint8_t* Kvo_GetDefSBlock(void);

#ifdef __cplusplus
}
#endif
