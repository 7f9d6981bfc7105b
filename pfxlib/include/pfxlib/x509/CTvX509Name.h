// X.500 names: attribute type and value, relative distinguished name (a SET of them) and the name
// (a SEQUENCE of relative distinguished names), kept in the order read and written back so.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// AttributeTypeAndValue ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY }. The value keeps the
/// class the DER reader gave it.
class PFXLIB_API CTvAttributeTypeAndValue : public CASN1Object
{
public:
    /// in type; in value: taken over (may be null).
    CTvAttributeTypeAndValue(const CTvDERObjectIdentifier& type, CASN1Object* value);
    /// Clones the other's value.
    CTvAttributeTypeAndValue(const CTvAttributeTypeAndValue& other);
    CTvAttributeTypeAndValue& operator=(const CTvAttributeTypeAndValue& other);
    ~CTvAttributeTypeAndValue() override;

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvDERObjectIdentifier& type() const { return type_; }
    /// The value (owned by the attribute; may be null).
    const CASN1Object* value() const { return value_.get(); }

    /// An attribute (copied) or a SEQUENCE of exactly a type and a value. Throws CASN1Exception.
    static CTvAttributeTypeAndValue getInstance(const CTvObject* object);

private:
    CTvDERObjectIdentifier type_;
    std::unique_ptr<CASN1Object> value_;
};

/// RelativeDistinguishedName ::= SET OF AttributeTypeAndValue, written in list order.
class PFXLIB_API CTvRelativeDistinguishedName : public CASN1Object
{
public:
    CTvRelativeDistinguishedName() = default;
    explicit CTvRelativeDistinguishedName(std::vector<CTvAttributeTypeAndValue> attributes)
        : attributes_(std::move(attributes))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const std::vector<CTvAttributeTypeAndValue>& attributes() const { return attributes_; }

    /// An RDN (copied) or a SET of attributes. Throws CASN1Exception.
    static CTvRelativeDistinguishedName getInstance(const CTvObject* object);
    /// The RDN under a context tag: the inner SET of an explicit tag or the elements of an
    /// implicit one.
    static CTvRelativeDistinguishedName getInstance(const CTvDERTaggedObject& tagged);

private:
    std::vector<CTvAttributeTypeAndValue> attributes_;
};

/// Name ::= SEQUENCE OF RelativeDistinguishedName.
class PFXLIB_API CTvX509Name : public CASN1Object
{
public:
    CTvX509Name() = default;
    explicit CTvX509Name(std::vector<CTvRelativeDistinguishedName> names) : names_(std::move(names)) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const std::vector<CTvRelativeDistinguishedName>& names() const { return names_; }

private:
    std::vector<CTvRelativeDistinguishedName> names_;
};

/// A name held in shared ownership.
using TvX509NamePtr = std::shared_ptr<CTvX509Name>;

/// A name (cloned) or a SEQUENCE of RDNs; anything else is refused under "TvX509Name".
PFXLIB_API TvX509NamePtr decodeX509Name(const CTvObject* object);
/// The name inside a context tag.
PFXLIB_API TvX509NamePtr decodeX509Name(const CTvDERTaggedObject& tagged);

} // namespace tev::asn1
