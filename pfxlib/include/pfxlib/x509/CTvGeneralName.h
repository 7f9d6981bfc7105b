// General names (the X.509 GeneralName choice and lists of them) and the issuer-serial of the ESS
// and CAdES attributes.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERString.h>
#include <pfxlib/x509/CTvX509Name.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// GeneralName: one choice by its tag number (0 otherName, 1 rfc822Name, 2 dNSName, 3 x400Address,
/// 4 directoryName, 5 ediPartyName, 6 uniformResourceIdentifier, 7 iPAddress, 8 registeredID).
/// directoryName is written under an explicit tag, every other choice under an implicit one.
class PFXLIB_API CTvGeneralName : public CASN1Object
{
public:
    /// Tags 1, 2 and 6; another tag throws CASN1Exception.
    CTvGeneralName(std::uint32_t tag, std::shared_ptr<CTvDERIA5String> text);
    /// Tags 0, 3 and 5; another tag throws CASN1Exception.
    CTvGeneralName(std::uint32_t tag, TvASN1ObjectPtr object);
    /// directoryName.
    explicit CTvGeneralName(TvX509NamePtr name);
    /// iPAddress.
    explicit CTvGeneralName(std::shared_ptr<CTvDEROctetString> address);
    /// registeredID.
    explicit CTvGeneralName(std::shared_ptr<CTvDERObjectIdentifier> id);

    /// Copies the tag and shares the member.
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    std::uint32_t tagNo() const { return tag_; }
    /// The member of the choice (a SEQUENCE, IA5String, Name, OCTET STRING or OID).
    const TvASN1ObjectPtr& getObject() const { return member_; }
    /// The member as text for the IA5String choices, else null.
    std::shared_ptr<CTvDERIA5String> getIA5String() const;
    /// The name of a directoryName, else null.
    TvX509NamePtr getDirectoryName() const;

    /// A general name (cloned) or a context-tagged value. Throws CASN1Exception.
    static std::shared_ptr<CTvGeneralName> getInstanceSPtr(const CTvObject* object);

private:
    CTvGeneralName() = default;

    std::uint32_t tag_ = 0;
    TvASN1ObjectPtr member_;
};

using TvGeneralNamePtr = std::shared_ptr<CTvGeneralName>;

/// GeneralNames ::= SEQUENCE OF GeneralName, in the order read.
class PFXLIB_API CTvGeneralNames : public CASN1Object
{
public:
    CTvGeneralNames() = default;
    explicit CTvGeneralNames(TvGeneralNamePtr name) : names_{std::move(name)} {}
    explicit CTvGeneralNames(std::vector<TvGeneralNamePtr> names) : names_(std::move(names)) {}

    /// Copies the list; the names are shared.
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const std::vector<TvGeneralNamePtr>& names() const { return names_; }

private:
    std::vector<TvGeneralNamePtr> names_;
};

using TvGeneralNamesPtr = std::shared_ptr<CTvGeneralNames>;

/// A list (cloned), a SEQUENCE of general names, or an OCTET STRING holding one; anything else is
/// refused under "CTvGeneralNames".
PFXLIB_API TvGeneralNamesPtr decodeGeneralNames(const CTvObject* object);
/// A list (copied, names shared) or a SEQUENCE into the out value.
PFXLIB_API void decodeGeneralNamesValue(const CTvObject* object, CTvGeneralNames& into);
/// The list under a context tag: the one inner name of an explicit tag, or the elements of an
/// implicit one.
PFXLIB_API TvGeneralNamesPtr decodeGeneralNames(const CTvDERTaggedObject& tagged);
PFXLIB_API void decodeGeneralNamesValue(const CTvDERTaggedObject& tagged, CTvGeneralNames& into);

/// IssuerSerial ::= SEQUENCE { issuer GeneralNames, serialNumber CertificateSerialNumber }.
class PFXLIB_API CTvX509IssuerSerial : public CASN1Object
{
public:
    CTvX509IssuerSerial(std::shared_ptr<CTvDERInteger> serial, TvGeneralNamesPtr issuer)
        : issuer_(std::move(issuer)), serial_(std::move(serial))
    {
    }

    /// Shares both members.
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const TvGeneralNamesPtr& issuer() const { return issuer_; }
    const std::shared_ptr<CTvDERInteger>& serialNumber() const { return serial_; }

    /// An issuer-serial (copied), a certificate (its issuer and serial) or a SEQUENCE of two.
    /// Throws CASN1Exception.
    static CTvX509IssuerSerial getInstance(const CTvObject* object);
    /// An issuer-serial (cloned) or a SEQUENCE of two.
    static std::shared_ptr<CTvX509IssuerSerial> getInstanceSPtr(const CTvObject* object);

private:
    TvGeneralNamesPtr issuer_;
    std::shared_ptr<CTvDERInteger> serial_;
};

} // namespace tev::asn1
