// Decoders of the system's own extension values that the object routines read, shared by the
// object base and the routines.
#pragma once

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <pkicore/export.h>
#include <pkicore/objects/object_routines.h>

class x509v3ext;

namespace kvo_objects {

/// The profile extension's value, a SEQUENCE of one OBJECT IDENTIFIER, as dotted digits (at most
/// 255 characters); false when the value is not exactly that.
PKICORE_TEST_API bool decodeProfileOid(const x509v3ext& ext, TCString& oid);
/// The media-identifier extension's value, a SEQUENCE of an INTEGER (the media type) and two
/// entries each an IA5String or NULL (maker, serial); false when the value is not exactly that.
PKICORE_TEST_API bool decodeTokenInfo(const x509v3ext& ext, long& type, TCString& serial, bool& hasSerial);

/// A time's text as it is stored, in the directory time form: with the directory mode on, a final
/// "Z" becomes ".0Z". Empty for null.
PKICORE_TEST_API TCString adTimeText(const ASN1_STRING* v);

/// One built-in attribute getter; fn is null for a name registered without one.
struct XAttrGetterRow
{
    const char* name;
    XAttrGetter fn;
};
/// The built-in getters in registration order, closed by a row with a null name.
extern PKICORE_TEST_API const XAttrGetterRow kDefaultXAttrGetters[];

} // namespace kvo_objects
