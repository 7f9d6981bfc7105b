// The key layer's process-wide defaults and helpers of its items: the default container key object,
// the default S-block object, enciphered sizes and the MAC transfer function; the built-in key's
// bytes and the S-block byte forms come with it.
#pragma once

#include <cstdint>

#include <pkicore/export.h>
#include <pkicore/keys/key_types.h>
#include <pkicore/objects/default_key.h>
#include <pkicore/ossl/sblock_forms.h>

class TCSBaseKey;
class TCSBlock;

extern "C" {

/// n rounded up to a multiple of the 8-byte GOST 28147 block; -1 when that would pass INT_MAX.
PKICORE_API int calcEncodedSize(int n);
/// The default container key object; never null while the library is loaded.
PKICORE_API TCSBaseKey* getDefKeyPtr();
/// The default S-block object while it holds data, else null.
PKICORE_API TCSBlock* getDefSblockPtr();
/// Copies an unpacked 128-entry S-block into the default S-block object; null empties it.
PKICORE_API void setDefSblock(const void* sblock);
/// Write-transfer function feeding n bytes into a TCNSImitMaker (maker); n, or 0 on failure.
PKICORE_API int hashFunc_cbk(void* maker, const void* data, unsigned n);

} // extern "C"
