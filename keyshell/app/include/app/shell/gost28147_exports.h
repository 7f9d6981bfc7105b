/* GOST 28147-89 functions the program exports to outside code under plain names: encryption in
   simple replacement, gamma and gamma with feedback over one shared context, the MAC, random keys
   and values, and the default S-block, all through the forwarding library. generateKey,
   getRandomValue and coderDS are the same functions as velmarGenerateKey, velmarGetRandomValue
   and velmarCoderSS_Slow (one address each). No call writes to the journal. Valid C. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The program exports exactly these names (see keyshell/app/exports/). */
#define KEYSHELL_GOST_API __attribute__((visibility("default")))

/* Sizes: key 32 bytes, S-block 128 bytes (one 4-bit value per byte), synchronisation value and
   MAC 8 bytes; data lengths are counted in 8-byte blocks and processed in place. direction 0
   encrypts, any other value decrypts. The encryption functions answer 0 or the forwarding
   library's negative code; -10005 when the shared context's lock cannot be entered; -10002 for a
   null key, a null synchronisation value (gamma modes) or null data with blocks above 0, and
   nothing is touched. */

/* The forwarding library's own default S-block (128 bytes, owned by it). */
KEYSHELL_GOST_API uint8_t* getDefaultSBlock(void);
/* Gives the shared context the S-block (null: the default), making the context when missing.
   Always 0. */
KEYSHELL_GOST_API int32_t velmarInitialize(const uint8_t* sblock);
/* Fills key32 with 32 random bytes from a generator context of its own: 0, or failValue when no
   generator context can be made or it cannot deliver. */
KEYSHELL_GOST_API int32_t velmarGenerateKey(uint8_t* key32, int32_t failValue);
KEYSHELL_GOST_API int32_t generateKey(uint8_t* key32, int32_t failValue);
/* A random 32-bit value; 0 when no generator context can be made or it cannot deliver. */
KEYSHELL_GOST_API uint32_t velmarGetRandomValue(void);
KEYSHELL_GOST_API uint32_t getRandomValue(void);
/* Simple replacement under key32. */
KEYSHELL_GOST_API int32_t velmarCoderSS_Slow(int32_t direction, uint8_t* data, uint32_t blocks,
                                             const uint8_t* key32);
KEYSHELL_GOST_API int32_t coderDS(int32_t direction, uint8_t* data, uint32_t blocks, const uint8_t* key32);
/* Gamma under key32 from the synchronisation value sync8. */
KEYSHELL_GOST_API int32_t velmarCoderGamma_Slow(int32_t direction, uint8_t* data, uint32_t blocks,
                                                const uint8_t* key32, const uint8_t* sync8);
/* Gamma with feedback under key32 from the synchronisation value sync8. */
KEYSHELL_GOST_API int32_t velmarCoderGammaOS_Slow(int32_t direction, uint8_t* data, uint32_t blocks,
                                                  const uint8_t* key32, const uint8_t* sync8);
/* Folds blocks whole 8-byte blocks of data into the MAC mac8 (in/out) under key32 with the
   forwarding library's default S-block; outside the shared context and its lock. Kvo_makeImit's
   answer: -10002 for null data, key or MAC (even with no blocks), and the MAC is not touched. */
KEYSHELL_GOST_API int32_t velmarMakeImit_Slow(const uint8_t* data, uint32_t blocks, uint8_t* mac8,
                                              const uint8_t* key32);

#ifdef __cplusplus
}
#endif
