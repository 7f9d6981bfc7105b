// Helpers shared by the X.509 and CMS structures: writing constructed and tagged values, comparing
// optional members and lists of shared members.
#pragma once

#include "der_impl.h"

#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tev::asn1 {

/// Writes tag, length and the DER that body writes into the stream it is given.
template <class F> void writeConstructed(ITvOutputStream& out, std::uint8_t tag, F&& body)
{
    CTvByteArrayOutputStream content;
    {
        CTvDEROutputStream der(&content);
        body(static_cast<ITvOutputStream&>(der));
    }
    CTvDEROutputStream der(&out);
    der.writeObject(tag, content.bytes());
}

/// [n] EXPLICIT around the object's DER.
void writeExplicit(ITvOutputStream& out, std::uint32_t tagNumber, const CASN1Object& object);

/// [n] IMPLICIT: the object's DER with its identifier octet replaced by the context tag (the
/// constructed bit kept).
void writeImplicit(ITvOutputStream& out, std::uint32_t tagNumber, const CASN1Object& object);

/// A new OCTET STRING holding the object's DER (the value of an extension).
std::shared_ptr<CTvDEROctetString> wrapInOctets(const CASN1Object& object);

/// The one DER object in bytes, or null when there are none.
TvASN1ObjectPtr decodeOptional(const CTvByteArray& bytes);

class CTvDERSequence;

/// The DER a signed structure (a certificate, a CRL, or the part of either that its issuer signed)
/// was read from: the SEQUENCE read, or one of only its first count elements when the structure
/// ignores those after them. Such a structure writes these bytes back in place of what its fields
/// would write, so the issuer's signature still covers what is written; copies share them.
std::shared_ptr<const CTvByteArray> derAsRead(const CTvDERSequence& read, std::uint32_t count);

/// Writes the DER a structure was read from and answers true; answers false, writing nothing, for a
/// structure built in code, which writes its fields.
bool writeAsRead(ITvOutputStream& out, const std::shared_ptr<const CTvByteArray>& der);

/// One DER object read from the start of the bytes; whole tells whether it took all of them.
TvASN1ObjectPtr decodeWhole(const CTvByteArray& bytes, bool& whole);

/// Refuses under the factory's name an OCTET STRING found inside an extension's OCTET STRING: the
/// factories that decode their value and start again would otherwise recurse once per nesting.
void refuseNestedOctets(const CASN1Object* decoded, const char* factory);

class CTvDERTaggedObject;

/// The content of a primitive context tag: the DER reader hands an implicit tag's content over as
/// an OCTET STRING and an empty one as NULL; the latter becomes an empty OCTET STRING here so that
/// empty strings written under implicit tags read back.
TvASN1ObjectPtr implicitContent(const CTvDERTaggedObject& tagged);

/// The part a structure must hold to be written; one built in code without it is refused with
/// "<structure>: отсутствует '<name>'." rather than followed through a null pointer.
template <class P>
auto requiredPart(const P& part, const char* structure, const char* name) -> decltype(*part)
{
    if (!part) {
        throw asn1Error("%s: отсутствует '%s'.", structure, name);
    }
    return *part;
}

/// Both absent, or both present and equal.
template <class A, class B> bool optionalEqual(const A& a, const B& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    return a->equals(b.get());
}

/// Same length and pairwise equal in order.
template <class T>
bool listsEqual(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!optionalEqual(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

/// Writes each element's DER in order. A list built in code with a null element is refused with
/// "<structure>: отсутствует элемент N." rather than followed through a null pointer.
template <class T>
void encodeAll(ITvOutputStream& out, const std::vector<std::shared_ptr<T>>& items,
               const char* structure = "SEQUENCE OF")
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) {
            throw asn1Error("%s: отсутствует элемент %zu.", structure, i + 1);
        }
        items[i]->encode(out);
    }
}

/// Takes over a raw object a reader or clone produced.
inline TvASN1ObjectPtr adopt(CASN1Object* object)
{
    return TvASN1ObjectPtr(object);
}

/// A shared clone of the object, or null for null.
inline TvASN1ObjectPtr sharedClone(const CASN1Object* object)
{
    return object != nullptr ? TvASN1ObjectPtr(object->clone()) : nullptr;
}

/// The clone of an object of class T held in a shared pointer of that class.
template <class T> std::shared_ptr<T> cloneAs(const T& object)
{
    return std::shared_ptr<T>(static_cast<T*>(object.clone()));
}

} // namespace tev::asn1
