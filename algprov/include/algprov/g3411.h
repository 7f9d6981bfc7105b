/* GOST 34.311-95 hash contexts: 32-byte value, a GOST 28147 S-block and a 32-byte start vector
   (zero unless preset). Contexts have no locks: one thread uses a context at a time. Every
   function taking a handle returns CSP_ERR_ZERO_HANDLE for a zero or not-live handle. Valid C.

   A null S-block means the process-wide default S-block of the cipher (CSPGetDefaultSblock in
   g28147.h): the published Ukrainian S-block DKE No. 1 unless CSPSetDefaultSblock replaced it. The
   context copies the default's table when it is made, so a later replacement does not change it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algprov/csp_types.h>
#include <algprov/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Makes a hash context ready to hash; sblock null: the default table. out ctx: 0 on failure.
   CSP_ERR_NOT_INITIALIZED, CSP_ERR_BAD_ARG (null out), CSP_ERR_NO_MEMORY. Freed by
   CSPG3411DestroyCtx. */
ALGPROV_API CSPStatus CSPG3411CreateCtx(CSPHandle* ctx, const uint8_t* sblock);

/* Exact copy, buffered bytes included. out ctx: 0 on failure. */
ALGPROV_API CSPStatus CSPG3411DuplicateCtx(CSPHandle* ctx, CSPHandle src);

/* Wipes and frees. */
ALGPROV_API CSPStatus CSPG3411DestroyCtx(CSPHandle ctx);

/* Restarts: zero start vector, length and control sum 0, buffer empty. */
ALGPROV_API CSPStatus CSPG3411Begin(CSPHandle ctx);

/* Absorbs bytes (null data with a non-zero length: CSP_ERR_BAD_ARG). */
ALGPROV_API CSPStatus CSPG3411Update(CSPHandle ctx, const uint8_t* data, size_t length);

/* Finishes the message; with out given, then copies the hash as CSPG3411GetHesh. A message with
   no bytes keeps the start vector as its value. With out given, a length below 32 gives
   CSP_ERR_SHORT_BUFFER after the message was finished (length set to 32, nothing written); the
   hash is then read with CSPG3411GetHesh, or with Final again, which changes nothing. */
ALGPROV_API CSPStatus CSPG3411Final(CSPHandle ctx, uint8_t* out, uint32_t* length);

/* Absorbs a bit string of `bits` bits (its last 1..7 bits in the low bits of its last byte),
   then finishes as CSPG3411Final. */
ALGPROV_API CSPStatus CSPG3411FinalEx(CSPHandle ctx, const uint8_t* data, size_t bits, uint8_t* out,
                                      uint32_t* length);

/* Copies the running value (after Final, the hash). in/out length (may be null): set to 32; a
   given length below 32 gives CSP_ERR_SHORT_BUFFER with nothing written. out may be null. */
ALGPROV_API CSPStatus CSPG3411GetHesh(CSPHandle ctx, uint8_t* out, uint32_t* length);

/* Presets the running value: the given bytes followed by zeros up to 32. More than 32 bytes:
   CSP_ERR_HASH_START_TOO_LONG and nothing changes. */
ALGPROV_API CSPStatus CSPG3411SetHesh(CSPHandle ctx, const uint8_t* value, uint32_t length);

#ifdef __cplusplus
}
#endif
