// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320) used by streams, vector files and file checks.
#pragma once

#include <baselib/export.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// CRC-32 of `len` bytes at `buf` (initial value all ones, final complement).
/// in buf: the bytes (may be null when len is 0); in len: their count, a negative count gives 0.
/// Not constant time in the data's length only; table-driven over public and secret bytes alike.
BASELIB_API uint32_t zCrc32(const void* buf, int len);

/// The same CRC continued from a previous result `crc`: zCrc32c(b, n, zCrc32(a, m)) is the CRC of a then b,
/// and zCrc32c(buf, n, 0) equals zCrc32(buf, n). Any other start value gives the same function from it.
/// in buf, len: the bytes; in crc: the value to continue from.
BASELIB_API uint32_t zCrc32c(const void* buf, unsigned len, uint32_t crc);

#ifdef __cplusplus
}
#endif
