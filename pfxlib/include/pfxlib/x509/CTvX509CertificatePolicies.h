// Certificate policies with their qualifiers, and qualified-certificate statements: lists of
// OID-labelled items whose contents stay the objects they were read as.
#pragma once

#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/x509/CTvX509Extension.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

class CTvDERSequence;

/// PolicyQualifierInfo ::= SEQUENCE { policyQualifierId OBJECT IDENTIFIER, qualifier ANY }.
class PFXLIB_API CTvPolicyQualifierInfo : public CASN1Object
{
public:
    CTvPolicyQualifierInfo(const CTvDERObjectIdentifier& id, TvASN1ObjectPtr qualifier)
        : id_(id), qualifier_(std::move(qualifier))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvDERObjectIdentifier& policyQualifierId() const { return id_; }
    const TvASN1ObjectPtr& qualifier() const { return qualifier_; }

    /// A qualifier (cloned) or a SEQUENCE of exactly two elements. Throws CASN1Exception.
    static std::shared_ptr<CTvPolicyQualifierInfo> getInstanceSPtr(const CTvObject* object);

private:
    CTvDERObjectIdentifier id_;
    TvASN1ObjectPtr qualifier_;
};

/// PolicyInformation ::= SEQUENCE { policyIdentifier OBJECT IDENTIFIER, policyQualifiers
/// SEQUENCE SIZE (1..MAX) OF PolicyQualifierInfo OPTIONAL }.
class PFXLIB_API CTvX509PolicyInformation : public CASN1Object
{
public:
    CTvX509PolicyInformation(const CTvDERObjectIdentifier& id,
                             std::vector<std::shared_ptr<CTvPolicyQualifierInfo>> qualifiers)
        : id_(id), qualifiers_(std::move(qualifiers))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvDERObjectIdentifier& policyIdentifier() const { return id_; }
    /// Empty when the policy has no qualifiers.
    const std::vector<std::shared_ptr<CTvPolicyQualifierInfo>>& policyQualifiers() const
    {
        return qualifiers_;
    }

    /// A policy (cloned) or a SEQUENCE of one or two elements. Throws CASN1Exception.
    static std::shared_ptr<CTvX509PolicyInformation> getInstanceSPtr(const CTvObject* object);

private:
    CTvDERObjectIdentifier id_;
    std::vector<std::shared_ptr<CTvPolicyQualifierInfo>> qualifiers_;
};

/// certificatePolicies (2.5.29.32): SEQUENCE SIZE (1..MAX) OF PolicyInformation.
class PFXLIB_API CTvX509CertificatePolicies : public CTvX509Extension
{
public:
    /// in policies: a non-empty SEQUENCE of policies. Throws CASN1Exception.
    CTvX509CertificatePolicies(const CTvDERSequence& policies, bool critical);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const std::vector<std::shared_ptr<CTvX509PolicyInformation>>& policies() const { return policies_; }

    /// in value: the decoded SEQUENCE, or a policies extension (cloned). Throws CASN1Exception.
    static std::shared_ptr<CTvX509CertificatePolicies> getInstanceSPtr(const CASN1Object* value,
                                                                       bool critical);

private:
    std::vector<std::shared_ptr<CTvX509PolicyInformation>> policies_;
};

/// QCStatement ::= SEQUENCE { statementId OBJECT IDENTIFIER, statementInfo ANY OPTIONAL }.
class PFXLIB_API CQCStatement : public CASN1Object
{
public:
    CQCStatement(const CTvDERObjectIdentifier& id, TvASN1ObjectPtr info) : id_(id), info_(std::move(info)) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvDERObjectIdentifier& statementId() const { return id_; }
    /// Null when absent.
    const TvASN1ObjectPtr& statementInfo() const { return info_; }

    /// A statement (cloned) or a SEQUENCE of one or two elements. Throws CASN1Exception.
    static std::shared_ptr<CQCStatement> getInstanceSPtr(const CTvObject* object);

private:
    CTvDERObjectIdentifier id_;
    TvASN1ObjectPtr info_;
};

/// qcStatements (1.3.6.1.5.5.7.1.3): SEQUENCE OF QCStatement, may be empty. Compares by identity.
class PFXLIB_API CQCStatements : public CTvX509Extension
{
public:
    CQCStatements(std::vector<std::shared_ptr<CQCStatement>> statements, bool critical)
        : CTvX509Extension(critical), statements_(std::move(statements))
    {
    }

    CASN1Object* clone() const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const std::vector<std::shared_ptr<CQCStatement>>& statements() const { return statements_; }

    /// in value: the extension's OCTET STRING, a byte array, a SEQUENCE or a statements extension
    /// (cloned). Throws CASN1Exception.
    static std::shared_ptr<CQCStatements> getInstanceSPtr(const CTvObject* value, bool critical);

private:
    std::vector<std::shared_ptr<CQCStatement>> statements_;
};

} // namespace tev::asn1
