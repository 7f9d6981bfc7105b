// Integrity value of an XML element: a GOST 28147 MAC over its name, text, attributes and
// subtree under the library's own XML MAC key, stored as a hexadecimal attribute ("hash").
#pragma once

#include <cstdint>

#include <baselib/TCString.h>
#include <pkicore/export.h>

class TCXMLNode;

/// The MAC value of node (the first MAC byte least significant), with the attribute named
/// attribute (null: "hash") left out of node itself; 0 when any step fails. The MAC covers the
/// names, values and texts one after the other without separators (kept: stored MACs depend on
/// it), so bytes moved between a name and its value are not seen.
PKICORE_API uint64_t calcXMLNodeHesh(TCXMLNode* node, const char* attribute);
/// The stored form of that value: lower-case hexadecimal without leading zeros; empty for 0.
PKICORE_API TCString calcXMLNodeHeshStr(TCXMLNode* node, const char* attribute);
/// Sets the stored form as the attribute (null: "hash") of node->findNode(path) (null path: node);
/// true when a non-empty value was set, false when the element is not found.
PKICORE_API bool addXMLNodeHesh(TCXMLNode* node, const char* path, const char* attribute);
/// True when the element's stored value equals the computed one ignoring case; false when the
/// element is not found or either text is empty.
PKICORE_API bool verifyXMLNodeHesh(TCXMLNode* node, const char* path, const char* attribute);
