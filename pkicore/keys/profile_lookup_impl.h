// The seam through which the profile lookup finds registered profiles: the profile registry, or a
// test's own table.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>

class TCXProfileDescriptor;

namespace kvo::keys {

/// Finds a registered profile by its OID text; null when none.
using XProfileFinder = TCXProfileDescriptor* (*)(const TCString& id);

/// Installs the finder getXProfileStr asks (null: no profile is registered); returns the previous.
PKICORE_TEST_API XProfileFinder setXProfileFinder(XProfileFinder finder);

} // namespace kvo::keys
