// Base of the DER object model: every value, container and structure of the library writes its
// own DER and compares by value.
#pragma once

#include <pfxlib/CTvException.h>
#include <pfxlib/CTvObject.h>
#include <pfxlib/ITvStreams.h>
#include <pfxlib/export.h>

#include <memory>

namespace tev::asn1 {

/// A DER value. Objects are created on the heap and held by owning containers or shared pointers.
class PFXLIB_API CASN1Object : public CTvObject
{
public:
    /// Reserved; does nothing in every class.
    virtual void reserved(CASN1Object* other);
    /// A new, independent object of the same class and value (owned by the caller).
    virtual CASN1Object* clone() const = 0;
    /// True when the other object has the same value; the default is identity.
    virtual bool equals(const CASN1Object* other) const;
    /// Writes tag, length and content as DER. Throws CTvIOException or CASN1Exception.
    virtual void encode(ITvOutputStream& out) const = 0;
};

/// A DER value held in shared ownership (atomic counts).
using TvASN1ObjectPtr = std::shared_ptr<CASN1Object>;

/// The refusal of a factory: "factory: message: class name", with "неподдерживаемый объект в
/// фабрике" when message is null and "** неизвестный тип объекта **" for a null object. The caller
/// throws the returned exception.
PFXLIB_API CASN1Exception* factoryError(const CTvObject* object, const char* factory,
                                        const char* message = nullptr);

} // namespace tev::asn1
