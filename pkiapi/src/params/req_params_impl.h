// Helpers of the request parameter maker: the short name of an object identifier text and the
// splitting of a parameter text into lines.
#pragma once

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkiapi/export.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>

namespace kvo::pkiapi {

/// The short name of text: the object table's when it knows the text, else "sn" followed by the
/// text without its dots, registered with the text as identifier and long name. False when text
/// is empty or the registration fails.
PKIAPI_TEST_API bool oidShortName(const char* text, TCString& shortName);
/// True when the template builds its extension as it stands.
bool buildsExtension(TCX509ExtEntry& entry);
/// Appends the runs of text between ";" and line feeds (empty ones too; one for an empty text); a
/// carriage return just before a line feed ends the line with it. The maker and the parameter
/// checker read a parameter text through it alike.
void splitParamLines(const char* text, TCStringList& lines);

} // namespace kvo::pkiapi
