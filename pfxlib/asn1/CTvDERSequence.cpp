// DER SEQUENCE and SET: ordered element vectors, their encoding and the container factories.
#include <pfxlib/asn1/CTvDERSequence.h>

#include "der_impl.h"

#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace tev::asn1 {

// Keeps the ordered elements of SEQUENCE and SET in a shared base vector, which either owns its
// element pointers or merely borrows them, as owns_ says. Copying goes through assign, which
// clones the elements and leaves the target owning them, whatever the source did. Encoding gathers
// the elements in memory and then writes them under the container's tag. The factories also return
// deep copies, so their results do not depend on the lifetime of the object passed in.
CTvDEREncodableVector::CTvDEREncodableVector(const CTvDEREncodableVector& other) : owns_(true)
{
    assign(other);
}

CTvDEREncodableVector& CTvDEREncodableVector::operator=(const CTvDEREncodableVector& other)
{
    if (this != &other) {
        assign(other);
    }
    return *this;
}

CTvDEREncodableVector::~CTvDEREncodableVector()
{
    // Borrowed elements belong to someone else and must survive the vector. Null entries are
    // harmless here, as deleting null does nothing.
    if (owns_) {
        for (CASN1Object* e : items_) {
            delete e;
        }
    }
}

// Leaves owns_ as it is, so elements added later are treated like the earlier ones.
void CTvDEREncodableVector::clear()
{
    if (owns_) {
        for (CASN1Object* e : items_) {
            delete e;
        }
    }
    items_.clear();
}

void CTvDEREncodableVector::assign(const CTvDEREncodableVector& other)
{
    // Clones are made aside first, so a failure leaves the target as it was.
    CTvDEREncodableVector copies(true);
    // copies owns its elements, so if a later clone throws, those already made are deleted with
    // it.
    copies.items_.reserve(other.items_.size());
    for (const CASN1Object* e : other.items_) {
        copies.add(e != nullptr ? e->clone() : nullptr);
    }
    // Has to run before owns_ is set: with the old flag, a vector that borrowed its elements drops
    // them without deleting them.
    clear();
    items_.swap(copies.items_);
    owns_ = true;
}

// An owning vector takes over element as soon as it is called: if push_back throws, the element is
// deleted here, and the caller must not delete it again.
void CTvDEREncodableVector::add(CASN1Object* element)
{
    try {
        items_.push_back(element);
    } catch (...) {
        if (owns_) {
            delete element;
        }
        throw;
    }
}

// The pointer returned still belongs to the vector or its lender, and in an owning vector it dies
// with clear or assign. A bad index throws std::out_of_range by value, not a CASN1Exception
// pointer.
CASN1Object* CTvDEREncodableVector::elementAt(std::uint32_t i) const
{
    if (i >= items_.size()) {
        throw std::out_of_range("invalid vector<T> subscript");
    }
    return items_[i];
}

bool CTvDEREncodableVector::elementsEqual(const CTvDEREncodableVector& other) const
{
    if (items_.size() != other.items_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const CASN1Object* a = items_[i];
        const CASN1Object* b = other.items_[i];
        // Two nulls count as equal and one null as different; equals is called only when both
        // elements exist.
        if (a == nullptr || b == nullptr ? a != b : !a->equals(b)) {
            return false;
        }
    }
    return true;
}

void CTvDEREncodableVector::encodeElements(std::uint8_t tag, ITvOutputStream& out) const
{
    // The length stands before the content in DER, so the body must be complete before the header
    // can be written. Null elements add nothing to it.
    CTvByteArrayOutputStream body;
    for (const CASN1Object* e : items_) {
        if (e != nullptr) {
            CTvDEROutputStream der(&body);
            e->encode(der);
        }
    }
    CTvDEROutputStream der(&out);
    der.writeObject(tag, body.bytes());
}

CASN1Object* CTvDERSequence::clone() const
{
    return new CTvDERSequence(*this);
}

bool CTvDERSequence::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERSequence*>(other);
    // Exact types must match, so a class derived from the sequence does not equal a plain one with
    // the same elements.
    return o != nullptr && typeid(*o) == typeid(*this) && elementsEqual(*o);
}

void CTvDERSequence::encode(ITvOutputStream& out) const
{
    encodeElements(0x30, out);
}

void CTvDERSequence::assign(const CTvDERSequence& other)
{
    // The qualified name is needed, as a bare assign would find this method and call itself
    // without end.
    CTvDEREncodableVector::assign(other);
}

// Copies a sequence directly; octets are decoded first and must themselves contain a sequence.
CTvDERSequence CTvDERSequence::getInstance(const CTvObject* object)
{
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        return *seq;
    }
    if (const CTvByteArray* octets = octetsOf(object)) {
        const TvASN1ObjectPtr decoded = decodeDER(*octets);
        if (const auto* seq = dynamic_cast<const CTvDERSequence*>(decoded.get())) {
            return *seq;
        }
        // decoded may be null, in which case a fixed text stands in for the class name.
        throw asn1Error("DERSequence: недопустимый объект, инкапсулированный в OCTET_STRING: %s",
                        decoded ? decoded->className().c_str() : "** неизвестный тип объекта **");
    }
    throw factoryError(object, "DERSequence");
}

std::shared_ptr<CTvDERSequence> CTvDERSequence::getInstanceSPtr(const CTvObject* object)
{
    return std::make_shared<CTvDERSequence>(getInstance(object));
}

CTvDERSequence CTvDERSequence::fromTagged(const CTvDERTaggedObject& tagged)
{
    const CASN1Object* inner = tagged.getObject();
    // An explicit tag wraps one complete object, so the result is a new sequence with that object
    // as its single element. Without it, the inner object must itself be the sequence.
    if (tagged.isExplicit()) {
        CTvDERSequence seq;
        // Cloned because seq deletes its elements, while inner still belongs to tagged.
        seq.add(inner != nullptr ? inner->clone() : nullptr);
        return seq;
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(inner)) {
        return *seq;
    }
    throw factoryError(inner, "DERSequence", "неподдерживаемый объект с тэгом в фабрике");
}

CASN1Object* CTvDERSet::clone() const
{
    return new CTvDERSet(*this);
}

bool CTvDERSet::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERSet*>(other);
    return o != nullptr && typeid(*o) == typeid(*this) && elementsEqual(*o);
}

void CTvDERSet::encode(ITvOutputStream& out) const
{
    encodeElements(0x31, out);
}

void CTvDERSet::assign(const CTvDERSet& other)
{
    CTvDEREncodableVector::assign(other);
}

CTvDERSet& CTvDERSet::assignAndReturn(const CTvDERSet& other)
{
    assign(other);
    return *this;
}

CTvDERSet CTvDERSet::fromTagged(const CTvDERTaggedObject& tagged)
{
    const CASN1Object* inner = tagged.getObject();
    CTvDERSet set;
    if (tagged.isExplicit()) {
        set.add(inner != nullptr ? inner->clone() : nullptr);
        return set;
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(inner)) {
        // Calls the base version, since the set's own assign accepts only a set; the sequence's
        // elements are cloned into it.
        set.CTvDEREncodableVector::assign(*seq);
        return set;
    }
    throw factoryError(inner, "DERSet", "неподдерживаемый объект с тэгом в фабрике");
}

} // namespace tev::asn1
