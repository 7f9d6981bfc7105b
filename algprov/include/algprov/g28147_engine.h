/* GOST 28147-89 engine: S-block expansion and the four block functions (simple replacement,
   gamma, gamma with feedback, MAC) over whole 8-byte blocks, in place. The engine keeps no
   state; the caller owns the key, the expanded table and the running gamma or MAC value.
   Table-driven: lookups depend on the data and key, so it is not constant time on a shared
   cache. Valid C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algprov/csp_types.h>
#include <algprov/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Control word bits of the coders. */
#define CSP_CODER_DECRYPT     0x0001u /* simple replacement and gamma with feedback: decrypt */
#define CSP_CODER_GAMMA_READY 0x8000u /* gamma: the gamma state is already initialised */

/* Builds the expanded table of an S-block.
   in sblock: 128 bytes; out table: CSP_SBLOCK_TABLE_WORDS words. */
ALGPROV_API void tevCipherExpandSblock(const uint8_t* sblock, uint32_t* table);

/* Simple replacement of `count` 8-byte blocks in place; decrypts when bit 0 of `control` is set.
   in/out blocks; in key: 32 bytes; in table: expanded S-block. */
ALGPROV_API void tevCipherCoderSS(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                  const uint32_t* table);

/* Gamma (counter) mode in place; encryption and decryption are the same. Unless bit 15 of
   `control` is set, the gamma state (holding the synchronisation value) is first replaced by its
   encryption, even when `count` is 0. in/out gamma: 8 bytes, updated. */
ALGPROV_API void tevCipherCoderGamma(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                     const uint32_t* table, uint8_t* gamma);

/* Gamma with feedback in place; decrypts when bit 0 of `control` is set.
   in/out feedback: 8 bytes, starts as the synchronisation value, updated. */
ALGPROV_API void tevCipherCoderGammaFB(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                       const uint32_t* table, uint8_t* feedback);

/* Folds `count` blocks into the MAC value (XOR, then 16 rounds).
   in blocks; in/out mac: 8 bytes. */
ALGPROV_API void tevCipherMakeImit(const uint8_t* blocks, size_t count, const uint8_t* key,
                                   const uint32_t* table, uint8_t* mac);

/* The processor's 64-bit time-stamp counter (an entropy source). */
ALGPROV_API uint64_t tevCipherGetCPUTimeStamp(void);

/* The same six functions under their second exported names. */
ALGPROV_API void _tevCipherExpandSblock(const uint8_t* sblock, uint32_t* table);
ALGPROV_API void _tevCipherCoderSS(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                   const uint32_t* table);
ALGPROV_API void _tevCipherCoderGamma(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                      const uint32_t* table, uint8_t* gamma);
ALGPROV_API void _tevCipherCoderGammaFB(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                        const uint32_t* table, uint8_t* feedback);
ALGPROV_API void _tevCipherMakeImit(const uint8_t* blocks, size_t count, const uint8_t* key,
                                    const uint32_t* table, uint8_t* mac);
ALGPROV_API uint64_t _tevCipherGetCPUTimeStamp(void);

#ifdef __cplusplus
}
#endif
