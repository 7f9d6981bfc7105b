// Removing every entry of an attribute from a name wherever it is held: in a name object or as a
// directory name of an alternative name.
#pragma once

#include <openssl/types.h>

namespace kvo_names {

/// Removes every entry with the number from the name (in/out, may be null): a name may hold one
/// attribute several times (two OU, two CN). The number of entries removed; 0 for a null name or
/// number 0.
int deleteEntriesByNid(X509_NAME* name, int nid);

} // namespace kvo_names
