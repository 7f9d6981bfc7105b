// Context-specific tagged values, and values of tags the model does not know.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CASN1Object.h>

#include <cstdint>

namespace tev::asn1 {

/// [n] around an inner object. Explicit: 0xA0 | n, the length and the inner DER. Implicit: the inner
/// DER with its first byte replaced by 0x80 | n | (its constructed bit).
class PFXLIB_API CTvDERTaggedObject : public CASN1Object
{
public:
    /// Highest tag number the model reads and writes.
    static constexpr std::uint32_t kMaxTagNumber = 30;

    /// Takes over inner (may be null: NULL content is written).
    CTvDERTaggedObject(bool isExplicit, std::uint32_t tagNumber, CASN1Object* inner);
    /// Clones the other's inner object.
    CTvDERTaggedObject(const CTvDERTaggedObject& other);
    CTvDERTaggedObject& operator=(const CTvDERTaggedObject& other);
    ~CTvDERTaggedObject() override;

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// A tag number above 30 throws CASN1Exception; an implicit tag whose inner DER is empty
    /// throws CTvEndOfFileException.
    void encode(ITvOutputStream& out) const override;
    virtual void assign(const CTvDERTaggedObject& other);
    CTvDERTaggedObject& assignAndReturn(const CTvDERTaggedObject& other);

    bool isExplicit() const { return explicit_ != 0; }
    std::uint32_t tagNumber() const { return tagNumber_; }
    /// The inner object (owned by the tag; may be null).
    const CASN1Object* getObject() const { return inner_; }

    /// A tagged value (copied); anything else is refused under the name "DERTaggedObject".
    static CTvDERTaggedObject getInstance(const CTvObject* object);
    static std::shared_ptr<CTvDERTaggedObject> getInstanceSPtr(const CTvObject* object);

private:
    std::uint8_t explicit_;
    std::uint32_t tagNumber_;
    CASN1Object* inner_;
    std::uint8_t ownsInner_ = 1;
};

/// A value of a universal or application tag the model has no class for: the tag byte and content.
class PFXLIB_API CTvDERUnknownTag : public CASN1Object
{
public:
    /// Shares the content.
    CTvDERUnknownTag(std::uint8_t tag, const CTvByteArray& content) : tag_(tag), content_(content) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    virtual void assign(const CTvDERUnknownTag& other);
    CTvDERUnknownTag& assignAndReturn(const CTvDERUnknownTag& other);

    std::uint8_t tag() const { return tag_; }
    const CTvByteArray& content() const { return content_; }

private:
    std::uint8_t tag_;
    CTvByteArray content_;
};

} // namespace tev::asn1
