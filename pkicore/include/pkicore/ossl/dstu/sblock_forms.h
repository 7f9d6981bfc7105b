// The byte forms of a GOST 28147 S-block: 128 one-nibble entries (0..15), the packed 64 bytes and
// the row-pair 64 bytes.
#pragma once

#include <pkicore/export.h>

extern "C" {

/// Packed 64 bytes (entry 2k high nibble, 2k+1 low nibble of byte k) to 128 entries.
PKICORE_API void unpackSblockData(const void* packed, void* out);
/// 128 entries (0..15) to the packed 64 bytes.
PKICORE_API void packSblockData(void* out, const void* unpacked);
/// Row-pair 64 bytes (byte 16i+j: row 2i entry j low, row 2i+1 entry j high) to 128 entries.
PKICORE_API void nki2vlm_sblock(const void* rowpair, void* out);
/// 128 entries to the row-pair 64 bytes.
PKICORE_API void vlm2nki_sblock(void* out, const void* unpacked);

} // extern "C"
