// CRL distribution points and freshest-CRL points: the extension, each point with its name,
// reason flags and CRL issuer.
#pragma once

#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/x509/CTvGeneralName.h>
#include <pfxlib/x509/CTvX509Extension.h>
#include <pfxlib/x509/CTvX509Name.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

class CTvDERSequence;

/// ReasonFlags ::= BIT STRING; no bit is named or tested.
class PFXLIB_API CTvX509ReasonFlag : public CTvDERBitString
{
public:
    explicit CTvX509ReasonFlag(const CTvDERBitString& bits) : CTvDERBitString(bits) {}
    CASN1Object* clone() const override;

    /// A reason flag (cloned) or a BIT STRING (copied); anything else is refused under "ReasonFlag".
    static std::shared_ptr<CTvX509ReasonFlag> getInstanceSPtr(const CTvObject* object);
};

/// DistributionPointName ::= CHOICE { fullName [0] GeneralNames, nameRelativeToCRLIssuer [1]
/// RelativeDistinguishedName }, both implicit.
class PFXLIB_API CTvX509DistributionPointName : public CASN1Object
{
public:
    /// Store clones of the given list or RDN.
    explicit CTvX509DistributionPointName(const CTvGeneralNames& fullName);
    explicit CTvX509DistributionPointName(const CTvRelativeDistinguishedName& relativeName);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    /// One of the two is set.
    const TvGeneralNamesPtr& fullName() const { return fullName_; }
    const std::shared_ptr<CTvRelativeDistinguishedName>& nameRelativeToCRLIssuer() const { return relative_; }

    /// A name (cloned) or a context-tagged value. Throws CASN1Exception.
    static std::shared_ptr<CTvX509DistributionPointName> getInstanceSPtr(const CTvObject* object);

private:
    TvGeneralNamesPtr fullName_;
    std::shared_ptr<CTvRelativeDistinguishedName> relative_;
};

/// DistributionPoint ::= SEQUENCE { distributionPoint [0] DistributionPointName OPTIONAL,
/// reasons [1] ReasonFlags OPTIONAL, cRLIssuer [2] GeneralNames OPTIONAL }. The reasons are read
/// under an explicit tag or under the implicit tag of the standard's module and written back under
/// the tag they came with; made points write the explicit tag.
class PFXLIB_API CTvX509DistributionPoint : public CASN1Object
{
public:
    CTvX509DistributionPoint(std::shared_ptr<CTvX509DistributionPointName> name,
                             std::shared_ptr<CTvX509ReasonFlag> reasons, TvGeneralNamesPtr crlIssuer)
        : name_(std::move(name)), reasons_(std::move(reasons)), crlIssuer_(std::move(crlIssuer))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// A point with no member throws CASN1Exception "Недопустимая структура DistributionPointName.".
    void encode(ITvOutputStream& out) const override;

    /// Each null when absent.
    const std::shared_ptr<CTvX509DistributionPointName>& distributionPoint() const { return name_; }
    const std::shared_ptr<CTvX509ReasonFlag>& reasons() const { return reasons_; }
    const TvGeneralNamesPtr& cRLIssuer() const { return crlIssuer_; }
    /// True when the reasons were read under an implicit tag.
    bool reasonsImplicit() const { return reasonsImplicit_; }

    /// A point (cloned) or a SEQUENCE of tagged members. Throws CASN1Exception.
    static std::shared_ptr<CTvX509DistributionPoint> getInstanceSPtr(const CTvObject* object);

private:
    std::shared_ptr<CTvX509DistributionPointName> name_;
    std::shared_ptr<CTvX509ReasonFlag> reasons_;
    TvGeneralNamesPtr crlIssuer_;
    bool reasonsImplicit_ = false;
};

/// cRLDistributionPoints (2.5.29.31) and freshestCRL (2.5.29.46): SEQUENCE SIZE (1..MAX) OF
/// DistributionPoint. Never critical; compares by identity.
class PFXLIB_API CCRLDistributionPointsExtension : public CTvX509Extension
{
public:
    CCRLDistributionPointsExtension(std::vector<std::shared_ptr<CTvX509DistributionPoint>> points,
                                    bool freshest)
        : CTvX509Extension(false), points_(std::move(points)), freshest_(freshest)
    {
    }

    CASN1Object* clone() const override;
    /// 2.5.29.46 for freshest-CRL points, else 2.5.29.31.
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const std::vector<std::shared_ptr<CTvX509DistributionPoint>>& points() const { return points_; }
    bool isFreshest() const { return freshest_; }

    /// in value: the decoded SEQUENCE; in id: the extension's identifier. Throws CASN1Exception.
    static std::shared_ptr<CCRLDistributionPointsExtension>
    getInstanceSPtr(const CASN1Object* value, const CTvDERObjectIdentifier& id, bool critical);

private:
    std::vector<std::shared_ptr<CTvX509DistributionPoint>> points_;
    bool freshest_;
};

} // namespace tev::asn1
