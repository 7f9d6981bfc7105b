// The key layer's process-wide defaults and helpers of its items: the default container key,
// the default S-block object, enciphered sizes, S-block byte forms and the MAC transfer function.
#pragma once

#include <cstdint>

#include <pkicore/export.h>
#include <pkicore/keys/key_types.h>

class TCSBaseKey;
class TCSBlock;

extern "C" {

/// n rounded up to a multiple of the 8-byte GOST 28147 block; -1 when that would pass INT_MAX.
PKICORE_API int calcEncodedSize(int n);
/// The 32 bytes of the built-in default container key (owned by the library), a constant of the
/// container format.
PKICORE_API const uint8_t* dmmKey();
/// The default container key object; never null while the library is loaded.
PKICORE_API TCSBaseKey* getDefKeyPtr();
/// The default S-block object while it holds data, else null.
PKICORE_API TCSBlock* getDefSblockPtr();
/// Copies an unpacked 128-entry S-block into the default S-block object; null empties it.
PKICORE_API void setDefSblock(const void* sblock);
/// Write-transfer function feeding n bytes into a TCNSImitMaker (maker); n, or 0 on failure.
PKICORE_API int hashFunc_cbk(void* maker, const void* data, unsigned n);
/// Packed 64 bytes (entry 2k high nibble, 2k+1 low nibble of byte k) to 128 entries.
PKICORE_API void unpackSblockData(const void* packed, void* out);
/// 128 entries (0..15) to the packed 64 bytes.
PKICORE_API void packSblockData(void* out, const void* unpacked);
/// Row-pair 64 bytes (byte 16i+j: row 2i entry j low, row 2i+1 entry j high) to 128 entries.
PKICORE_API void nki2vlm_sblock(const void* rowpair, void* out);
/// 128 entries to the row-pair 64 bytes.
PKICORE_API void vlm2nki_sblock(void* out, const void* unpacked);

} // extern "C"
