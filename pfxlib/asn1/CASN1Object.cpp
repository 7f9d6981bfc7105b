// Base of the DER object model and the factories' common refusal.
#include <pfxlib/asn1/CASN1Object.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/tev_text.h>

#include <cstdarg>
#include <cstdio>

namespace tev::asn1 {

void CASN1Object::reserved(CASN1Object*) {}

// Identity is the default; a type that compares by value, such as CTvAlgorithmIdentifierGeneric,
// overrides it.
bool CASN1Object::equals(const CASN1Object* other) const
{
    return other == this;
}

// Builds the exception but leaves the throw to the caller. It is allocated on the heap because
// handlers here catch by pointer. A null message selects the default text, and a text longer than
// the buffer is cut.
CASN1Exception* factoryError(const CTvObject* object, const char* factory, const char* message)
{
    const std::string name = classNameOf(object);
    char text[1024];
    std::snprintf(text, sizeof text, "%s: %s: %s", factory != nullptr ? factory : "",
                  message != nullptr ? message : "неподдерживаемый объект в фабрике", name.c_str());
    return new CASN1Exception(text);
}

std::string classNameOf(const CTvObject* object)
{
    return object != nullptr ? object->className() : "** неизвестный тип объекта **";
}

CASN1Exception* asn1Error(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return new CASN1Exception(text);
}

void throwTooDeep()
{
    throw asn1Error("DER: глубина вложенности объектов больше %u.", kMaxDERDepth);
}

// The test comes before the increment, so a refused level leaves the counter unchanged: with a
// limit of 3, entries at 0, 1 and 2 pass and one at 3 throws.
NestedReading::NestedReading(unsigned& depth, unsigned limit, const char* what) : depth_(depth)
{
    if (depth_ >= limit) {
        throw asn1Error("%s больше %u.", what, limit);
    }
    ++depth_;
}

// The result points at bytes held by the object, not at a copy, so it must not outlive the object.
// Null, or an object of another type, gives null.
const CTvByteArray* octetsOf(const CTvObject* object)
{
    if (const auto* os = dynamic_cast<const CTvDEROctetString*>(object)) {
        return &os->bytes();
    }
    return dynamic_cast<const CTvByteArray*>(object);
}

} // namespace tev::asn1
