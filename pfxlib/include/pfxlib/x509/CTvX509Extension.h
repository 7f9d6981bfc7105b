// X.509 v3 extensions: the common extension pattern, the generic extension kept as read, the
// extension list of certificates, CRLs and CRL entries, and the factory that picks each
// extension's class by its identifier.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// Extension ::= SEQUENCE { extnID OBJECT IDENTIFIER, critical BOOLEAN DEFAULT FALSE,
/// extnValue OCTET STRING }. critical is written only when true.
class PFXLIB_API CTvX509Extension : public CASN1Object
{
public:
    void encode(ITvOutputStream& out) const override;
    /// The extension's identifier.
    virtual const CTvDERObjectIdentifier& getExtnId() const = 0;
    /// A new OCTET STRING holding the DER of the extension's value.
    virtual std::shared_ptr<CTvDEROctetString> getExtnValue() const = 0;

    bool isCritical() const { return critical_; }

protected:
    explicit CTvX509Extension(bool critical) : critical_(critical) {}

    bool critical_;
};

using TvX509ExtensionPtr = std::shared_ptr<CTvX509Extension>;

/// An extension of an identifier without a class of its own: the identifier and the value exactly
/// as read.
class PFXLIB_API CTvX509ExtensionGeneric : public CTvX509Extension
{
public:
    CTvX509ExtensionGeneric(const CTvDERObjectIdentifier& id, std::shared_ptr<CTvDEROctetString> value,
                            bool critical)
        : CTvX509Extension(critical), id_(id), value_(std::move(value))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override { return id_; }
    /// The stored value itself (shared).
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override { return value_; }

private:
    CTvDERObjectIdentifier id_;
    std::shared_ptr<CTvDEROctetString> value_;
};

/// One Extension SEQUENCE (or an extension, cloned) to an object of the class its identifier
/// chooses. Throws CASN1Exception.
PFXLIB_API TvX509ExtensionPtr X509ExtensionFactory(const CTvObject* object);

/// Extensions ::= SEQUENCE OF Extension, in the order read. Compares by identity.
class PFXLIB_API CTvX509Extensions : public CASN1Object
{
public:
    CTvX509Extensions() = default;
    explicit CTvX509Extensions(std::vector<TvX509ExtensionPtr> extensions) : items_(std::move(extensions)) {}

    /// Copies the list; the extensions are shared.
    CASN1Object* clone() const override;
    /// Writes nothing at all for an empty list.
    void encode(ITvOutputStream& out) const override;

    const std::vector<TvX509ExtensionPtr>& extensions() const { return items_; }
    std::size_t count() const { return items_.size(); }
    /// The first extension of the identifier, or null.
    TvX509ExtensionPtr findExtension(const CTvDERObjectIdentifier& id) const;

private:
    std::vector<TvX509ExtensionPtr> items_;
};

using TvX509ExtensionsPtr = std::shared_ptr<CTvX509Extensions>;

/// A list (cloned) or a SEQUENCE of extensions; anything else is refused under "X509Extensions".
PFXLIB_API TvX509ExtensionsPtr decodeExtensions(const CTvObject* object);
PFXLIB_API void decodeExtensionsValue(const CTvObject* object, CTvX509Extensions& into);
/// The list inside a context tag.
PFXLIB_API TvX509ExtensionsPtr decodeTaggedExtensions(const CTvDERTaggedObject& tagged);

} // namespace tev::asn1
