// The attribute-descriptor table, reached by the excluded-attribute unit.
#pragma once

#include <pkicore/objects/profiles/TCExcludedAttrList.h>

namespace kvo::keys {

/// The kAttrDescriptorRecords records, end marker last.
const TKvoAttrDescriptor* attrTable();

} // namespace kvo::keys
