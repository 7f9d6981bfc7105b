// Helpers shared by the extension-template units: the checks and escapes of values that enter the
// crypto library's configuration text, and the text view of an extension by value type.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>

class x509v3ext;

namespace kvo::keys {

/// True when the text holds a byte below 0x20 or 0x7F (line breaks among them).
PKICORE_TEST_API bool hasControlChar(const char* text);
/// The text with \ $ " ' # escaped by a backslash, so that as a configuration value it reads back
/// as itself: no variable expansion, quoting or comment.
PKICORE_TEST_API TCString confValue(const char* text);
/// The text view of an extension by value type (str, bin, bool, int, date, datetime, time); false
/// for another type, an empty extension or a value not of the type's encoding.
PKICORE_TEST_API bool extTextView(const x509v3ext* ext, int type, TCString& out);

} // namespace kvo::keys
