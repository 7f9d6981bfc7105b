/* GOST 28147 cipher and MAC contexts: modes, keys, synchronisation values, S-blocks, and the
   process-wide default S-block. Contexts have no locks: one thread uses a context at a time.
   Every function taking a handle returns CSP_ERR_ZERO_HANDLE for a zero or not-live handle.
   Valid C.

   S-blocks: 128 bytes, eight rows of sixteen 4-bit values (row k substitutes bits 4k..4k+3 of the
   round's sum). A null S-block means the process-wide default S-block of CSPGetDefaultSblock: the
   published Ukrainian S-block DKE No. 1 unless CSPSetDefaultSblock replaced it. A context takes a
   copy of the default's table when it is made or given its S-block, so a later replacement of the
   default does not change it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algprov/csp_types.h>
#include <algprov/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mode flags of a cipher context. */
#define CSP_G28147_ENCRYPT  0x0001u
#define CSP_G28147_DECRYPT  0x0002u
#define CSP_G28147_IMIT     0x0004u /* compute the MAC of the plaintext alongside */
#define CSP_G28147_SS       0x0100u /* simple replacement */
#define CSP_G28147_GAMMA    0x0200u /* gamma */
#define CSP_G28147_GAMMA_FB 0x0400u /* gamma with feedback */

/* ---- cipher context ---- */

/* Makes a cipher context with its own generator: mode, S-block (null: the default), a random
   synchronisation value and the key (null: a random key). out handle: 0 on failure.
   CSP_ERR_NOT_INITIALIZED, CSP_ERR_BAD_ARG (null out, bad mode), CSP_ERR_NO_MEMORY, or the
   generator's code. The caller frees it with CSPG28147DestroyCtx. */
ALGPROV_API CSPStatus CSPG28147CreateCtx(CSPHandle* ctx, uint32_t mode, const uint8_t* sblock,
                                         const uint8_t* key);

/* Copy of a context with its own generator. out ctx: 0 on failure. */
ALGPROV_API CSPStatus CSPG28147DuplicateCtx(CSPHandle* ctx, CSPHandle src);

/* Wipes and frees the context and its generator. */
ALGPROV_API CSPStatus CSPG28147DestroyCtx(CSPHandle ctx);

/* Checks and stores the mode flags, then begins a message. At most one of SS, GAMMA, GAMMA_FB;
   a direction flag needs a mode (CSP_ERR_BAD_ARG, context unchanged). */
ALGPROV_API CSPStatus CSPG28147SetMode(CSPHandle ctx, uint32_t mode);

/* Expands the S-block into the context (null: the default table). */
ALGPROV_API CSPStatus CSPG28147SetSblock(CSPHandle ctx, const uint8_t* sblock);

/* Sets the 32-byte key; null draws one from the context's generator (CSP_ERR_KEY_GENERATION). */
ALGPROV_API CSPStatus CSPG28147SetKey(CSPHandle ctx, const uint8_t* key);

/* Draws a new 32-byte key from the context's generator. */
ALGPROV_API CSPStatus CSPG28147GenerateKey(CSPHandle ctx);

/* Sets the 8-byte synchronisation value (null: drawn from the generator) and the running gamma
   state to it; a new message starts with the next CSPG28147Begin. */
ALGPROV_API CSPStatus CSPG28147SetSync(CSPHandle ctx, const uint8_t* sync);

/* Starts a message: running state = synchronisation value, MAC value = 0. */
ALGPROV_API CSPStatus CSPG28147Begin(CSPHandle ctx);

/* Processes the whole 8-byte blocks of `data` in place. Trailing 1..7 bytes are left as they
   are and give CSP_ERR_DATA_LENGTH after the whole blocks were processed. Encryption needs a
   mode (CSP_ERR_BAD_ARG, nothing changed). */
ALGPROV_API CSPStatus CSPG28147ProcessData(CSPHandle ctx, uint8_t* data, size_t length);

/* Copies the 32-byte key. in/out length (may be null): below 32 → set to 32 and
   CSP_ERR_SHORT_BUFFER with nothing written; otherwise set to 32. out may be null. */
ALGPROV_API CSPStatus CSPG28147GetKey(CSPHandle ctx, uint8_t* out, uint32_t* length);

/* Copies the 8-byte MAC value with the same out/length rules. */
ALGPROV_API CSPStatus CSPG28147GetImit(CSPHandle ctx, uint8_t* out, uint32_t* length);

/* Presets the 8-byte MAC value. */
ALGPROV_API CSPStatus CSPG28147SetImit(CSPHandle ctx, const uint8_t* imit);

/* Copies the 8-byte synchronisation value. */
ALGPROV_API CSPStatus CSPG28147GetSync(CSPHandle ctx, uint8_t* out);

/* Copies the 8-byte running gamma state or feedback register. */
ALGPROV_API CSPStatus CSPG28147GetGamma(CSPHandle ctx, uint8_t* out);

/* ---- MAC context ---- */

/* Makes a MAC context (MAC value 0, empty partial block). sblock null: the default table. */
ALGPROV_API CSPStatus CSPImitCreateCtx(CSPHandle* ctx, const uint8_t* sblock, const uint8_t* key);
ALGPROV_API CSPStatus CSPImitDuplicateCtx(CSPHandle* ctx, CSPHandle src);
ALGPROV_API CSPStatus CSPImitDestroyCtx(CSPHandle ctx);
/* MAC value 0, partial block empty. */
ALGPROV_API CSPStatus CSPImitBegin(CSPHandle ctx);
/* Adds bytes; up to 8 of them wait in the partial block. */
ALGPROV_API CSPStatus CSPImitUpdate(CSPHandle ctx, const uint8_t* data, size_t length);
/* Folds in the partial block padded with zeros, then copies the MAC value as CSPImitGet when
   out is given. */
ALGPROV_API CSPStatus CSPImitFinal(CSPHandle ctx, uint8_t* out, uint32_t* length);
/* Copies the 8-byte MAC value (out/length rules of CSPG28147GetKey). */
ALGPROV_API CSPStatus CSPImitGet(CSPHandle ctx, uint8_t* out, uint32_t* length);
ALGPROV_API CSPStatus CSPImitSetImit(CSPHandle ctx, const uint8_t* imit);
/* New 32-byte key, then CSPImitBegin. */
ALGPROV_API CSPStatus CSPImitSetKey(CSPHandle ctx, const uint8_t* key);
/* New S-block (null: the default table), then CSPImitBegin. */
ALGPROV_API CSPStatus CSPImitSetSblock(CSPHandle ctx, const uint8_t* sblock);

/* ---- default S-block ---- */

/* Copies 128 bytes over the process-wide default S-block and rebuilds its table. Meant for
   start-up: not synchronised with contexts being made on other threads. */
ALGPROV_API void CSPSetDefaultSblock(const uint8_t* sblock);

/* The process-wide default S-block (128 bytes, owned by the provider). */
ALGPROV_API const uint8_t* CSPGetDefaultSblock(void);

#ifdef __cplusplus
}
#endif
