// Helpers of the key container's key life cycle shared by its certificate and key sources.
#pragma once

#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/objects/TCIdentifier.h>

namespace kvo::keys {

/// True when key exists and its identifier equals id. Empty identifiers match nothing: a key or
/// object without one belongs to no other.
inline bool sameId(const TCPrivateKey* key, const TCIdentifier& id)
{
    if (key == nullptr || id.getSize() <= 0) {
        return false;
    }
    const TCIdentifier* own = const_cast<TCPrivateKey*>(key)->getID();
    return own->getSize() > 0 && own->compare(id) == 0;
}

} // namespace kvo::keys
