/* Random generator: the process-wide generator (used by the DSTU 4145 contexts) and generator
   contexts behind handles. Both are GOST 28147 generators seeded from the entropy pool.
   Valid C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algprov/csp_types.h>
#include <algprov/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* (Re)seeds the process-wide generator: S-block (null: the default), key (32 bytes) and seed
   (8 bytes); null key or seed parts are read from the entropy pool. When a pool read fails its
   code (CSP_ERR_NOT_INITIALIZED) is returned and the generator stays as it was. Given S-block,
   key and seed make a replayable generator (but the seeding time still enters the output). */
ALGPROV_API CSPStatus DSTUInitializeRnd(const uint8_t* sblock, const uint8_t* key, const uint8_t* seed);

/* DSTUInitializeRnd with three nulls. */
ALGPROV_API CSPStatus DSTUInitialize(void);

/* `length` bytes from the process-wide generator; DSTU_ERR_RNG_NOT_SEEDED before seeding.
   Safe to call from several threads: the generator has its own lock. */
ALGPROV_API CSPStatus DSTUGenRandom(uint8_t* buffer, size_t length);

/* Makes a generator context seeded from the default S-block and the entropy pool (started
   when not yet running). CSP_ERR_NOT_INITIALIZED, CSP_ERR_BAD_ARG (null out), the pool's code,
   CSP_ERR_NO_MEMORY. Freed by CSPRandomDestroyCtx. One thread at a time per context. */
ALGPROV_API CSPStatus CSPRandomCreateCtx(CSPHandle* ctx);

/* `length` bytes from a generator context. CSP_ERR_ZERO_HANDLE, DSTU_ERR_RNG_NOT_SEEDED,
   CSP_ERR_BAD_ARG (null buffer). */
ALGPROV_API CSPStatus CSPRandomGenerateBuffer(CSPHandle ctx, uint8_t* buffer, size_t length);

/* Wipes and frees a generator context. */
ALGPROV_API CSPStatus CSPRandomDestroyCtx(CSPHandle ctx);

/* Not provided: always CSP_ERR_BAD_ARG, out set to 0 when given, nothing made. */
ALGPROV_API CSPStatus CSPRandomDuplicateCtx(CSPHandle* ctx, CSPHandle src);

/* Accepted and ignored: CSP_OK (CSP_ERR_ZERO_HANDLE for a handle that is not live). */
ALGPROV_API CSPStatus CSPRandomUpdateSeed(CSPHandle ctx, const uint8_t* data, size_t length);

#ifdef __cplusplus
}
#endif
