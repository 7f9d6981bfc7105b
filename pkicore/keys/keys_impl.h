// Helpers shared by the key-material sources.
#pragma once

#include <pkicore/export.h>
#include <pkicore/objects/TCSBaseBuff.h>

#include "../objects/items_impl.h"

namespace kvo::keys {

/// The default key-derivation password (code page 1251 text, owned by the library) that stands for a
/// null password: a constant of the container format.
const char* defaultKeyPassword();

/// GOST 28147 simple replacement of n bytes in place under the first 32 bytes of key. sblock null:
/// the default S-block object while it holds data, else the provider's default. Returns 0, or
/// 0xC0800008 / 0xC0800009 when enciphering / deciphering fails (also for a key item with less
/// than 32 bytes of storage).
KvoStatus gostSimpleReplace(const TCSBaseBuff& key, bool encrypt, void* data, int n, TCSBaseBuff* sblock);

} // namespace kvo::keys

namespace kvo::keys {

/// Little-endian 16-bit value through a transfer function; false on a short transfer.
bool readU16(KvoReadFn read, void* user, uint16_t& v);
bool writeU16(KvoWriteFn write, void* user, uint16_t v);

} // namespace kvo::keys
