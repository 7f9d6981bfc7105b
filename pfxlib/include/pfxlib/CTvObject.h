// Root class of the PKCS#12 library's objects.
#pragma once

#include <pfxlib/export.h>

#include <string>

namespace tev {

/// Root of the library's classes (values, streams, byte arrays).
class PFXLIB_API CTvObject
{
public:
    CTvObject() = default;
    CTvObject(const CTvObject&) = default;
    CTvObject& operator=(const CTvObject&) = default;
    virtual ~CTvObject();

    /// The class's own name without namespaces ("CTvDERInteger").
    virtual std::string className() const;
};

/// The full run-time type name of an object, namespaces included ("tev::asn1::CTvDERInteger");
/// "** неизвестный тип объекта **" for null.
PFXLIB_API std::string tevTypeName(const CTvObject* obj);

} // namespace tev
