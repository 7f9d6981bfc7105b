// Helpers shared by the key-material item sources: exact transfers, and the two services items take
// from the key layer above them (the default container key and GOST 28147 simple replacement),
// installed by the library's start-up.
#pragma once

#include <pkicore/export.h>
#include <pkicore/objects/TCSBaseBuff.h>

namespace kvo::keys {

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

} // namespace kvo::keys

namespace kvo::objects {

/// What items encipher and MAC with when no key is given.
struct ItemCipher
{
    /// The default container key; null when there is none.
    const TCSBaseBuff* (*defaultKey)() = nullptr;
    /// GOST 28147 simple replacement of n bytes in place under key (see kvo::keys::gostSimpleReplace).
    KvoStatus (*simpleReplace)(const TCSBaseBuff& key, bool encrypt, void* data, int n,
                               TCSBaseBuff* sblock) = nullptr;
};

/// Installs the services; called once while the library loads, before any item enciphers. Until
/// then an item has no default key and enciphering fails.
void setItemCipher(const ItemCipher& cipher);

} // namespace kvo::objects
