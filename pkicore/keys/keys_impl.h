// Helpers shared by the key-material sources.
#pragma once

#include <pkicore/export.h>
#include <pkicore/keys/TCSBaseBuff.h>

namespace kvo::keys {

/// The default key-derivation password (code page 1251 text, owned by the library) that stands for a
/// null password: a constant of the container format.
const char* defaultKeyPassword();

/// Reads exactly n bytes through read (none for n 0); false on a short read or no function.
inline bool readExact(KvoReadFn read, void* user, void* buf, unsigned n)
{
    return n == 0 || (read != nullptr && read(user, buf, n) == static_cast<int>(n));
}

/// Writes exactly n bytes through write (none for n 0); false on a short write or no function.
inline bool writeExact(KvoWriteFn write, void* user, const void* buf, unsigned n)
{
    return n == 0 || (write != nullptr && write(user, buf, n) == static_cast<int>(n));
}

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
