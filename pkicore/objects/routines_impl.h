// Decoders of the system's own extension values that the object routines read, shared by the
// object base and the routines.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>

class x509v3ext;

namespace kvo_objects {

/// The profile extension's value, a SEQUENCE of one OBJECT IDENTIFIER, as dotted digits (at most
/// 255 characters); false when the value is not exactly that.
PKICORE_TEST_API bool decodeProfileOid(const x509v3ext& ext, TCString& oid);
/// The media-identifier extension's value, a SEQUENCE of an INTEGER (the media type) and two
/// entries each an IA5String or NULL (maker, serial); false when the value is not exactly that.
PKICORE_TEST_API bool decodeTokenInfo(const x509v3ext& ext, long& type, TCString& serial, bool& hasSerial);

} // namespace kvo_objects
