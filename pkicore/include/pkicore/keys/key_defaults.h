// The key layer's process-wide defaults: the default container key object and the default S-block
// object; the built-in key's bytes, the S-block byte forms, enciphered sizes and the MAC transfer
// function come with it.
#pragma once

#include <cstdint>

#include <pkicore/export.h>
#include <pkicore/objects/TCSBaseBuff.h>
#include <pkicore/objects/default_key.h>
#include <pkicore/ossl/dstu/sblock_forms.h>

class TCSBaseKey;
class TCSBlock;

extern "C" {

/// The default container key object; never null while the library is loaded.
PKICORE_API TCSBaseKey* getDefKeyPtr();
/// The default S-block object while it holds data, else null.
PKICORE_API TCSBlock* getDefSblockPtr();
/// Copies an unpacked 128-entry S-block into the default S-block object; null empties it.
PKICORE_API void setDefSblock(const void* sblock);

} // extern "C"
