// Values of the CMS advanced-signature attributes: the other-hash value, the signature policy id
// with its qualifiers, the signature policy identifier, the ESS certificate id v2, the other
// certificate id and the signing certificate v2.
#pragma once

#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/x509/CTvGeneralName.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

/// OtherHashAlgAndValue ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, hashValue OCTET STRING }.
class PFXLIB_API CTvPKCS7OtherHashAlgAndValue : public CASN1Object
{
public:
    CTvPKCS7OtherHashAlgAndValue(TvAlgorithmIdentifierPtr algorithm, const CTvDEROctetString& value)
        : algorithm_(std::move(algorithm)), value_(value)
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const TvAlgorithmIdentifierPtr& hashAlgorithm() const { return algorithm_; }
    const CTvDEROctetString& hashValue() const { return value_; }

    /// A value (copied) or a SEQUENCE of exactly two elements. Throws CASN1Exception.
    static CTvPKCS7OtherHashAlgAndValue getInstance(const CTvObject* object);

private:
    TvAlgorithmIdentifierPtr algorithm_;
    CTvDEROctetString value_;
};

/// SigPolicyQualifierInfo ::= SEQUENCE { sigPolicyQualifierId OBJECT IDENTIFIER, sigQualifier ANY }.
class PFXLIB_API CTvPKCS7SigPolicyQualifierInfo : public CASN1Object
{
public:
    CTvPKCS7SigPolicyQualifierInfo(const CTvDERObjectIdentifier& id, TvASN1ObjectPtr qualifier)
        : id_(id), qualifier_(std::move(qualifier))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvDERObjectIdentifier& qualifierId() const { return id_; }
    const TvASN1ObjectPtr& qualifier() const { return qualifier_; }

private:
    CTvDERObjectIdentifier id_;
    TvASN1ObjectPtr qualifier_;
};

/// SEQUENCE OF SigPolicyQualifierInfo, in order.
class PFXLIB_API CTvPKCS7SigPolicyQualifiers : public CASN1Object
{
public:
    CTvPKCS7SigPolicyQualifiers() = default;
    explicit CTvPKCS7SigPolicyQualifiers(std::vector<std::shared_ptr<CTvPKCS7SigPolicyQualifierInfo>> items)
        : items_(std::move(items))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const std::vector<std::shared_ptr<CTvPKCS7SigPolicyQualifierInfo>>& items() const { return items_; }

private:
    std::vector<std::shared_ptr<CTvPKCS7SigPolicyQualifierInfo>> items_;
};

/// SignaturePolicyId ::= SEQUENCE { sigPolicyId OBJECT IDENTIFIER, sigPolicyHash OPTIONAL,
/// sigPolicyQualifiers OPTIONAL }. The qualifiers are written only after a policy hash.
class PFXLIB_API CTvPKCS7SignaturePolicyId : public CASN1Object
{
public:
    CTvPKCS7SignaturePolicyId(const CTvDERObjectIdentifier& id, TvASN1ObjectPtr hash,
                              const CTvPKCS7SigPolicyQualifiers& qualifiers)
        : id_(id), hash_(std::move(hash)), qualifiers_(qualifiers)
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvDERObjectIdentifier& sigPolicyId() const { return id_; }
    const TvASN1ObjectPtr& sigPolicyHash() const { return hash_; }
    const CTvPKCS7SigPolicyQualifiers& sigPolicyQualifiers() const { return qualifiers_; }

    /// A policy id (copied); every other object throws CASN1Exception.
    static CTvPKCS7SignaturePolicyId getInstance(const CTvObject* object);

private:
    CTvDERObjectIdentifier id_;
    TvASN1ObjectPtr hash_;
    CTvPKCS7SigPolicyQualifiers qualifiers_;
};

/// SignaturePolicyIdentifier ::= CHOICE { signaturePolicyId, signaturePolicyImplied NULL }.
class PFXLIB_API CTvPKCS7SignaturePolicyIdentifier : public CASN1Object
{
public:
    /// signaturePolicyImplied.
    CTvPKCS7SignaturePolicyIdentifier() = default;
    /// Stores a clone of the policy id.
    explicit CTvPKCS7SignaturePolicyIdentifier(const CTvPKCS7SignaturePolicyId& policyId);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// The policy id, or NULL when implied.
    void encode(ITvOutputStream& out) const override;

    /// Null when the policy is implied.
    const std::shared_ptr<CTvPKCS7SignaturePolicyId>& policyId() const { return policyId_; }

    /// An identifier (cloned), a NULL, or what the policy id factory takes. Throws CASN1Exception.
    static std::shared_ptr<CTvPKCS7SignaturePolicyIdentifier> getInstanceSPtr(const CTvObject* object);

private:
    std::shared_ptr<CTvPKCS7SignaturePolicyId> policyId_;
};

class CTvX509Certificate;

/// ESSCertIDv2 ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, certHash OCTET STRING,
/// issuerSerial IssuerSerial }, every element always written.
class PFXLIB_API CTvESSCertIDv2 : public CASN1Object
{
public:
    CTvESSCertIDv2(TvAlgorithmIdentifierPtr algorithm, std::shared_ptr<CTvX509IssuerSerial> issuerSerial,
                   const CTvDEROctetString& hash)
        : algorithm_(std::move(algorithm)), hash_(hash), issuerSerial_(std::move(issuerSerial))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const TvAlgorithmIdentifierPtr& hashAlgorithm() const { return algorithm_; }
    const CTvDEROctetString& certHash() const { return hash_; }
    const std::shared_ptr<CTvX509IssuerSerial>& issuerSerial() const { return issuerSerial_; }

    /// An id (cloned), a SEQUENCE of three elements, or a certificate (hashed with the hash of its
    /// signature algorithm). Throws CASN1Exception, or CTvCryptoException for a certificate
    /// signed with an algorithm without a supported hash.
    static std::shared_ptr<CTvESSCertIDv2> getInstanceSPtr(const CTvObject* object);

private:
    TvAlgorithmIdentifierPtr algorithm_;
    CTvDEROctetString hash_;
    std::shared_ptr<CTvX509IssuerSerial> issuerSerial_;
};

/// OtherCertID ::= SEQUENCE { otherCertHash OtherHashAlgAndValue, issuerSerial OPTIONAL }.
class PFXLIB_API CTvOtherCertID : public CASN1Object
{
public:
    CTvOtherCertID(const CTvPKCS7OtherHashAlgAndValue& hash,
                   std::shared_ptr<CTvX509IssuerSerial> issuerSerial)
        : hash_(hash), issuerSerial_(std::move(issuerSerial))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvPKCS7OtherHashAlgAndValue& otherCertHash() const { return hash_; }
    /// Null when absent.
    const std::shared_ptr<CTvX509IssuerSerial>& issuerSerial() const { return issuerSerial_; }

    /// A SEQUENCE of one or two elements. Throws CASN1Exception.
    static std::shared_ptr<CTvOtherCertID> getInstanceSPtr(const CTvObject* object);

private:
    CTvPKCS7OtherHashAlgAndValue hash_;
    std::shared_ptr<CTvX509IssuerSerial> issuerSerial_;
};

/// SigningCertificateV2 ::= SEQUENCE { certs SEQUENCE OF ESSCertIDv2, policies SEQUENCE OF
/// PolicyInformation OPTIONAL }; the policies are kept as the objects read.
class PFXLIB_API CTvPKCS7SigningCertificateV2 : public CASN1Object
{
public:
    CTvPKCS7SigningCertificateV2(std::vector<std::shared_ptr<CTvESSCertIDv2>> certs,
                                 std::vector<TvASN1ObjectPtr> policies)
        : certs_(std::move(certs)), policies_(std::move(policies))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// The policies only when there is at least one.
    void encode(ITvOutputStream& out) const override;

    const std::vector<std::shared_ptr<CTvESSCertIDv2>>& certs() const { return certs_; }
    const std::vector<TvASN1ObjectPtr>& policies() const { return policies_; }

    /// A SEQUENCE of one or two elements. Throws CASN1Exception.
    static std::shared_ptr<CTvPKCS7SigningCertificateV2> getInstanceSPtr(const CTvObject* object);

private:
    std::vector<std::shared_ptr<CTvESSCertIDv2>> certs_;
    std::vector<TvASN1ObjectPtr> policies_;
};

} // namespace tev::asn1
