// Context-specific tagged values and values of unknown tags.
#include <pfxlib/asn1/CTvDERTaggedObject.h>

#include "der_impl.h"

#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>

namespace tev::asn1 {

// Wraps one inner ASN.1 value in a context-specific tag, and separately carries a bare tag byte
// with raw content bytes, so that both kinds can be compared, copied and written back. Copying a
// tagged object clones its inner value, and the destructor deletes that value while ownsInner_ is
// set. Encoding writes the inner value to a buffer first, then either wraps the whole buffer or
// replaces its first byte. The factory goes by dynamic type and hands out copies.
CTvDERTaggedObject::CTvDERTaggedObject(bool isExplicit, std::uint32_t tagNumber, CASN1Object* inner)
    : explicit_(isExplicit ? 1 : 0), tagNumber_(tagNumber), inner_(inner)
{
}

CTvDERTaggedObject::CTvDERTaggedObject(const CTvDERTaggedObject& other)
    : CASN1Object(other), explicit_(other.explicit_), tagNumber_(other.tagNumber_),
      inner_(other.inner_ != nullptr ? other.inner_->clone() : nullptr)
{
}

CTvDERTaggedObject& CTvDERTaggedObject::operator=(const CTvDERTaggedObject& other)
{
    assign(other);
    return *this;
}

CTvDERTaggedObject::~CTvDERTaggedObject()
{
    if (ownsInner_ != 0) {
        delete inner_;
    }
}

CASN1Object* CTvDERTaggedObject::clone() const
{
    return new CTvDERTaggedObject(*this);
}

bool CTvDERTaggedObject::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERTaggedObject*>(other);
    if (o == nullptr || o->tagNumber_ != tagNumber_ || o->explicit_ != explicit_) {
        return false;
    }
    // The pointers can only match here when both values are missing.
    if (inner_ == nullptr || o->inner_ == nullptr) {
        return inner_ == o->inner_;
    }
    return inner_->equals(o->inner_);
}

void CTvDERTaggedObject::encode(ITvOutputStream& out) const
{
    // The number is OR-ed into a single identifier byte below, so one needing more than the low
    // five bits would overwrite the class and constructed bits.
    if (tagNumber_ > kMaxTagNumber) {
        throw asn1Error("DERTaggedObject: неподдерживаемый номер тэга %u.", tagNumber_);
    }
    CTvByteArrayOutputStream body;
    {
        CTvDEROutputStream der(&body);
        if (inner_ != nullptr) {
            inner_->encode(der);
        } else {
            // A missing value is written as NULL, so an explicit [0] without one becomes A0 02 05
            // 00.
            CTvDERNull().encode(der);
        }
    }
    CTvDEROutputStream der(&out);
    const CTvByteArray& inner = body.bytes();
    if (explicit_ != 0) {
        // 0xA0 is context class plus the constructed bit: [0] around INTEGER 0 (02 01 00) gives A0
        // 03 02 01 00.
        der.writeObject(static_cast<std::uint8_t>(0xA0 | tagNumber_), inner);
        return;
    }
    // Implicit: the inner value's own tag byte gives way to ours; its length and content stay, and
    // a constructed inner value stays constructed.
    const std::uint8_t first = inner.byteAt(0);
    // With tag number 1, an OCTET STRING's 04 becomes 81 and a SEQUENCE's 30 becomes A1.
    der.writeByte(static_cast<std::uint8_t>((first & 0x20) | tagNumber_ | 0x80));
    der.write(inner.data() + 1, inner.length() - 1);
}

void CTvDERTaggedObject::assign(const CTvDERTaggedObject& other)
{
    if (this == &other) {
        return;
    }
    // Cloning before the delete leaves this object unchanged if the clone throws.
    CASN1Object* copy = other.inner_ != nullptr ? other.inner_->clone() : nullptr;
    if (ownsInner_ != 0) {
        delete inner_;
    }
    inner_ = copy;
    ownsInner_ = 1;
    explicit_ = other.explicit_;
    tagNumber_ = other.tagNumber_;
}

CTvDERTaggedObject& CTvDERTaggedObject::assignAndReturn(const CTvDERTaggedObject& other)
{
    assign(other);
    return *this;
}

CTvDERTaggedObject CTvDERTaggedObject::getInstance(const CTvObject* object)
{
    if (const auto* t = dynamic_cast<const CTvDERTaggedObject*>(object)) {
        return *t;
    }
    // A null object ends up here too, because dynamic_cast passes null through.
    throw factoryError(object, "DERTaggedObject");
}

std::shared_ptr<CTvDERTaggedObject> CTvDERTaggedObject::getInstanceSPtr(const CTvObject* object)
{
    return std::make_shared<CTvDERTaggedObject>(getInstance(object));
}

CASN1Object* CTvDERUnknownTag::clone() const
{
    return new CTvDERUnknownTag(*this);
}

bool CTvDERUnknownTag::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERUnknownTag*>(other);
    return o != nullptr && o->tag_ == tag_ && content_.compare(o->content_) == 0;
}

void CTvDERUnknownTag::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    der.writeObject(tag_, content_);
}

void CTvDERUnknownTag::assign(const CTvDERUnknownTag& other)
{
    tag_ = other.tag_;
    content_ = other.content_;
}

CTvDERUnknownTag& CTvDERUnknownTag::assignAndReturn(const CTvDERUnknownTag& other)
{
    assign(other);
    return *this;
}

} // namespace tev::asn1
