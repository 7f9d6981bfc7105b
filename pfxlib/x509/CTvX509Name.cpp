// X.500 names: attribute type and value, relative distinguished name and name.
#include <pfxlib/x509/CTvX509Name.h>

#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

namespace tev::asn1 {

// Takes ownership of value, which may be null; the caller must not delete it or keep it in another
// owner. The type is copied.
CTvAttributeTypeAndValue::CTvAttributeTypeAndValue(const CTvDERObjectIdentifier& type, CASN1Object* value)
    : type_(type), value_(value)
{
}

// Copies deeply, so the two objects never share a value and a null value stays null.
CTvAttributeTypeAndValue::CTvAttributeTypeAndValue(const CTvAttributeTypeAndValue& other)
    : CASN1Object(other), type_(other.type_), value_(other.value_ ? other.value_->clone() : nullptr)
{
}

CTvAttributeTypeAndValue& CTvAttributeTypeAndValue::operator=(const CTvAttributeTypeAndValue& other)
{
    if (this != &other) {
        // The clone is made before any member changes: if cloning throws, this object still has
        // its old type and value.
        std::unique_ptr<CASN1Object> copy(other.value_ ? other.value_->clone() : nullptr);
        type_.assign(other.type_);
        value_ = std::move(copy);
    }
    return *this;
}

CTvAttributeTypeAndValue::~CTvAttributeTypeAndValue() = default;

CASN1Object* CTvAttributeTypeAndValue::clone() const
{
    return new CTvAttributeTypeAndValue(*this);
}

bool CTvAttributeTypeAndValue::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvAttributeTypeAndValue*>(other);
    if (o == nullptr || !type_.equals(&o->type_)) {
        return false;
    }
    // Two absent values match, while an absent value never matches a present one. The test also
    // protects the dereference below.
    if (!value_ || !o->value_) {
        return !value_ && !o->value_;
    }
    return value_->equals(o->value_.get());
}

// Writes a SEQUENCE of the type and then the value. An absent value is skipped, leaving a SEQUENCE
// of one element, which getInstance would refuse because it wants exactly two.
void CTvAttributeTypeAndValue::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        type_.encode(body);
        if (value_) {
            value_->encode(body);
        }
    });
}

CTvAttributeTypeAndValue CTvAttributeTypeAndValue::getInstance(const CTvObject* object)
{
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        if (seq->count() != 2) {
            throw new CASN1Exception("AttributeTypeAndValue: неверное кол-во объектов в SEQUENCE");
        }
        const CTvDERObjectIdentifier type = CTvDERObjectIdentifier::getInstance(seq->elementAt(0));
        const CASN1Object* value = seq->elementAt(1);
        // The value is cloned since the sequence keeps its own elements and the new object needs
        // one it can own. Any ASN.1 type is accepted as the value.
        return CTvAttributeTypeAndValue(type, value != nullptr ? value->clone() : nullptr);
    }
    if (const auto* atv = dynamic_cast<const CTvAttributeTypeAndValue*>(object)) {
        return *atv;
    }
    throw new CASN1Exception("AttributeTypeAndValue: недопустимый объект в фабрике:" + tevTypeName(object));
}

CASN1Object* CTvRelativeDistinguishedName::clone() const
{
    return new CTvRelativeDistinguishedName(*this);
}

// Attributes are compared by position, although the encoding is a SET: the same two attributes
// stored in opposite order make unequal names.
bool CTvRelativeDistinguishedName::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvRelativeDistinguishedName*>(other);
    if (o == nullptr || o->attributes_.size() != attributes_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (!attributes_[i].equals(&o->attributes_[i])) {
            return false;
        }
    }
    return true;
}

// Writes the SET elements in stored order without sorting them, so a name that was read keeps the
// order of its attributes.
void CTvRelativeDistinguishedName::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x31, [this](ITvOutputStream& body) {
        for (const auto& a : attributes_) {
            a.encode(body);
        }
    });
}

// Builds the name from a SET or copies an existing one. A single malformed attribute throws and no
// partial name is returned.
CTvRelativeDistinguishedName CTvRelativeDistinguishedName::getInstance(const CTvObject* object)
{
    if (const auto* set = dynamic_cast<const CTvDERSet*>(object)) {
        std::vector<CTvAttributeTypeAndValue> attributes;
        attributes.reserve(set->count());
        for (std::uint32_t i = 0; i < set->count(); ++i) {
            attributes.push_back(CTvAttributeTypeAndValue::getInstance(set->elementAt(i)));
        }
        return CTvRelativeDistinguishedName(std::move(attributes));
    }
    if (const auto* rdn = dynamic_cast<const CTvRelativeDistinguishedName*>(object)) {
        return *rdn;
    }
    throw factoryError(object, "RelativeDistinguishedName");
}

// The set is a local object, which is enough because the other overload returns its attributes by
// value.
CTvRelativeDistinguishedName CTvRelativeDistinguishedName::getInstance(const CTvDERTaggedObject& tagged)
{
    const CTvDERSet set = CTvDERSet::fromTagged(tagged);
    return getInstance(&set);
}

CASN1Object* CTvX509Name::clone() const
{
    return new CTvX509Name(*this);
}

// The order of the relative names matters, as it does in a distinguished name: the same parts in
// reverse order are a different name. Values are compared through their own equals.
bool CTvX509Name::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509Name*>(other);
    if (o == nullptr || o->names_.size() != names_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (!names_[i].equals(&o->names_[i])) {
            return false;
        }
    }
    return true;
}

// Produces nested encodings: the outer SEQUENCE holds one SET per relative name, and each SET
// holds the type and value SEQUENCEs. A name without parts is written as 30 00.
void CTvX509Name::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        for (const auto& rdn : names_) {
            rdn.encode(body);
        }
    });
}

// Returns a new object in both accepted cases, so the result does not depend on the lifetime of
// the argument. A null pointer fails both casts and ends at the throw.
TvX509NamePtr decodeX509Name(const CTvObject* object)
{
    if (const auto* name = dynamic_cast<const CTvX509Name*>(object)) {
        return cloneAs(*name);
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        std::vector<CTvRelativeDistinguishedName> names;
        names.reserve(seq->count());
        for (std::uint32_t i = 0; i < seq->count(); ++i) {
            names.push_back(CTvRelativeDistinguishedName::getInstance(seq->elementAt(i)));
        }
        return std::make_shared<CTvX509Name>(std::move(names));
    }
    throw factoryError(object, "TvX509Name");
}

TvX509NamePtr decodeX509Name(const CTvDERTaggedObject& tagged)
{
    // The inner object is used as it stands, without implicitContent, so it must already be a
    // SEQUENCE or a name. That suits explicit tagging, where the inner SEQUENCE keeps its own tag.
    return decodeX509Name(tagged.getObject());
}

} // namespace tev::asn1
