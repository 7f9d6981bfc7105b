// Attributes (SEQUENCE { type, SET OF values }) of PKCS#12 bags, PKCS#8 keys and the subject
// directory attributes extension: the PKCS#9 and CMS attributes with classes of their own, the
// generic attribute, the attribute factory and the attribute set.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/x509/CTvASN1Time.h>
#include <pfxlib/x509/CTvCmsSignatureValues.h>
#include <pfxlib/x509/CTvX509Certificate.h>
#include <pfxlib/x509/CTvX509Extension.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

/// A key identifier: its bytes, written as an OCTET STRING.
class PFXLIB_API CTvKeyIdentifier : public CASN1Object
{
public:
    explicit CTvKeyIdentifier(const CTvByteArray& bytes) : bytes_(bytes) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvByteArray& bytes() const { return bytes_; }

private:
    CTvByteArray bytes_;
};

/// Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, values SET OF ANY }.
class PFXLIB_API CTvX509Attribute : public CASN1Object
{
public:
    /// SEQUENCE { attrType, SET { the values } }.
    void encode(ITvOutputStream& out) const override;
    virtual const CTvDERObjectIdentifier& attrType() const = 0;

protected:
    /// Writes the values of the SET.
    virtual void encodeValues(ITvOutputStream& out) const = 0;
};

using TvX509AttributePtr = std::shared_ptr<CTvX509Attribute>;

/// localKeyId (1.2.840.113549.1.9.21).
class PFXLIB_API CTvPKCS9LocalKeyId : public CTvX509Attribute
{
public:
    explicit CTvPKCS9LocalKeyId(const CTvByteArray& id) : id_(id) {}
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override;
    const CTvKeyIdentifier& id() const { return id_; }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    CTvKeyIdentifier id_;
};

/// messageDigest (1.2.840.113549.1.9.4).
class PFXLIB_API CTvMessageDigestAttr : public CTvX509Attribute
{
public:
    /// in values: the SET of exactly one digest. Throws CASN1Exception.
    explicit CTvMessageDigestAttr(const CTvDERSet& values);
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override;
    const CTvDEROctetString& digest() const { return digest_; }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    CTvDEROctetString digest_;
};

/// contentType (1.2.840.113549.1.9.3).
class PFXLIB_API CTvContentTypeAttr : public CTvX509Attribute
{
public:
    explicit CTvContentTypeAttr(const CTvDERObjectIdentifier& type) : type_(type) {}
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override;
    const CTvDERObjectIdentifier& contentType() const { return type_; }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    CTvDERObjectIdentifier type_;
};

/// signingTime (1.2.840.113549.1.9.5).
class PFXLIB_API CTvSigningTimeAttr : public CTvX509Attribute
{
public:
    /// in values: the SET of exactly one time. Throws CASN1Exception.
    explicit CTvSigningTimeAttr(const CTvDERSet& values);
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override;
    const CTvASN1Time& time() const { return time_; }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    CTvASN1Time time_;
};

/// Signature policy identifier (1.2.840.113549.1.9.16.2.15): every value in order.
class PFXLIB_API CTvPKCS7SignaturePolicyIdentifierAttr : public CTvX509Attribute
{
public:
    explicit CTvPKCS7SignaturePolicyIdentifierAttr(const CTvDERSet& values);
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override;
    const std::vector<std::shared_ptr<CTvPKCS7SignaturePolicyIdentifier>>& policies() const
    {
        return policies_;
    }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    std::vector<std::shared_ptr<CTvPKCS7SignaturePolicyIdentifier>> policies_;
};

/// Complete certificate references (1.2.840.113549.1.9.16.2.21): one SEQUENCE of OtherCertIDs.
class PFXLIB_API CTvPKCS7CompleteCertificateRefsAttr : public CTvX509Attribute
{
public:
    explicit CTvPKCS7CompleteCertificateRefsAttr(const CTvDERSet& values);
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override;
    const std::vector<std::shared_ptr<CTvOtherCertID>>& refs() const { return refs_; }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    std::vector<std::shared_ptr<CTvOtherCertID>> refs_;
};

/// Certificate values (1.2.840.113549.1.9.16.2.23): one SEQUENCE of certificates.
class PFXLIB_API CTvPKCS7CertificateValuesAttr : public CTvX509Attribute
{
public:
    explicit CTvPKCS7CertificateValuesAttr(const CTvDERSet& values);
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override;
    const std::vector<TvX509CertificatePtr>& certificates() const { return certificates_; }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    std::vector<TvX509CertificatePtr> certificates_;
};

/// Signing certificate v2 (1.2.840.113549.1.9.16.2.47): every value in order.
class PFXLIB_API CTvESSSigningCertificateV2Attr : public CTvX509Attribute
{
public:
    explicit CTvESSSigningCertificateV2Attr(std::vector<std::shared_ptr<CTvPKCS7SigningCertificateV2>> values)
        : values_(std::move(values))
    {
    }
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override;
    const std::vector<std::shared_ptr<CTvPKCS7SigningCertificateV2>>& values() const { return values_; }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    std::vector<std::shared_ptr<CTvPKCS7SigningCertificateV2>> values_;
};

/// Any other type: the identifier and a deep copy of the SET.
class PFXLIB_API CTvX509AttributeGeneric : public CTvX509Attribute
{
public:
    CTvX509AttributeGeneric(const CTvDERObjectIdentifier& type, const CTvDERSet& values)
        : type_(type), values_(values)
    {
    }
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& attrType() const override { return type_; }
    const CTvDERSet& values() const { return values_; }

protected:
    void encodeValues(ITvOutputStream& out) const override;

private:
    CTvDERObjectIdentifier type_;
    CTvDERSet values_;
};

/// One Attribute SEQUENCE to the class its type chooses. Throws CASN1Exception.
PFXLIB_API TvX509AttributePtr AttributeFactory(const CTvObject* object);
/// The attribute classes with a decoder of their own: from the SET (or a copy of an attribute).
PFXLIB_API std::shared_ptr<CTvPKCS9LocalKeyId> decodeLocalKeyId(const CTvObject* object);
PFXLIB_API std::shared_ptr<CTvContentTypeAttr> decodeContentType(const CTvObject* object);
PFXLIB_API std::shared_ptr<CTvESSSigningCertificateV2Attr>
decodeSigningCertificateV2(const CTvObject* object);

/// A SET of attributes, in the order added.
class PFXLIB_API CTvX509AttributeSet : public CASN1Object
{
public:
    CTvX509AttributeSet() = default;
    /// Each element of the SET through the attribute factory.
    explicit CTvX509AttributeSet(const CTvDERSet& set);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const std::vector<TvX509AttributePtr>& attributes() const { return attributes_; }
    void add(TvX509AttributePtr attribute) { attributes_.push_back(std::move(attribute)); }
    /// The first local key id, or null.
    std::shared_ptr<CTvPKCS9LocalKeyId> findLocalKeyId() const;

    /// A set (cloned) or a SET; anything else is refused under "X509AttributeSet".
    static CTvX509AttributeSet getInstance(const CTvObject* object);
    /// The set under a context tag.
    static CTvX509AttributeSet getInstance(const CTvDERTaggedObject& tagged);

private:
    std::vector<TvX509AttributePtr> attributes_;
};

/// subjectDirectoryAttributes (2.5.29.9): a non-empty SEQUENCE OF Attribute. Never critical.
class PFXLIB_API CTvX509SubjectDirectoryAttributes : public CTvX509Extension
{
public:
    explicit CTvX509SubjectDirectoryAttributes(std::vector<TvX509AttributePtr> attributes)
        : CTvX509Extension(false), attributes_(std::move(attributes))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const std::vector<TvX509AttributePtr>& attributes() const { return attributes_; }

    /// in value: the decoded SEQUENCE. Throws CASN1Exception.
    static std::shared_ptr<CTvX509SubjectDirectoryAttributes> decode(bool critical, const CASN1Object* value);

private:
    std::vector<TvX509AttributePtr> attributes_;
};

} // namespace tev::asn1
