/* Types shared by the algorithm provider's C interface. Valid C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algprov/csp_status.h>

/* Opaque, pointer-sized handle of a provider context (cipher, MAC, hash, generator, DSTU 4145).
   0 is never a valid handle. A handle that is not live (destroyed, or made up) is refused with
   a status code; it is never dereferenced. */
typedef uintptr_t CSPHandle;

/* GOST 28147 S-block: eight rows of sixteen entries, one 4-bit value a byte (low four bits).
   Row k (bytes 16k..16k+15) substitutes bits 4k..4k+3 of a 32-bit word, row 0 the lowest. */
#define CSP_SBLOCK_SIZE 128
typedef uint8_t CSPSblock[CSP_SBLOCK_SIZE];

/* Expanded S-block: four tables of 256 32-bit words (4096 bytes). */
#define CSP_SBLOCK_TABLE_WORDS 1024

#define CSP_G28147_KEY_SIZE   32
#define CSP_G28147_BLOCK_SIZE 8
#define CSP_G3411_HASH_SIZE   32
