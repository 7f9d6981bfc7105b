// Revoked-certificate entries of a CRL, their list, and the two entry extensions taken out for
// direct use: the revocation reason and the invalidity date.
#pragma once

#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/x509/CTvASN1Time.h>
#include <pfxlib/x509/CTvX509Extension.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tev::asn1 {

/// cRLReason (2.5.29.21): CRLReason ::= ENUMERATED, any value. Never critical.
class PFXLIB_API CTvX509CrlReasonCode : public CTvX509Extension
{
public:
    explicit CTvX509CrlReasonCode(std::int32_t reason) : CTvX509Extension(false), reason_(reason) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    std::int32_t reason() const { return reason_; }

    /// in value: the extension's OCTET STRING, or a reason code (cloned). Throws CASN1Exception.
    static std::shared_ptr<CTvX509CrlReasonCode> getInstanceSPtr(const CTvObject* value, bool critical);

private:
    std::int32_t reason_;
};

/// invalidityDate (2.5.29.24): InvalidityDate ::= GeneralizedTime, kept as seconds since
/// 1970-01-01 UTC. Never critical.
class PFXLIB_API CTvX509CrlInvalidityDate : public CTvX509Extension
{
public:
    explicit CTvX509CrlInvalidityDate(std::int64_t time) : CTvX509Extension(false), time_(time) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    /// Throws CASN1Exception "Неверное значение времени" for a time that has no calendar form.
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    std::int64_t time() const { return time_; }

    /// in value: the extension's OCTET STRING, or an invalidity date (cloned). Throws CASN1Exception.
    static std::shared_ptr<CTvX509CrlInvalidityDate> getInstanceSPtr(const CTvObject* value, bool critical);

private:
    std::int64_t time_;
};

/// One revoked certificate: SEQUENCE { userCertificate INTEGER, revocationDate Time,
/// crlEntryExtensions Extensions OPTIONAL }.
class PFXLIB_API CTvX509CRLEntry : public CASN1Object
{
public:
    /// Copies the extension list and takes the reason code and invalidity date out of it.
    CTvX509CRLEntry(std::shared_ptr<CTvDERInteger> userCertificate, const CTvASN1Time& revocationDate,
                    const CTvX509Extensions& extensions);

    /// Shares the members.
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// Writes the extensions only when there is at least one.
    void encode(ITvOutputStream& out) const override;

    const std::shared_ptr<CTvDERInteger>& userCertificate() const { return userCertificate_; }
    const CTvASN1Time& revocationDate() const { return revocationDate_; }
    const CTvX509Extensions& crlEntryExtensions() const { return extensions_; }
    /// The reason code, or -1 without one.
    std::int32_t reasonCode() const { return reasonCode_; }
    /// The invalidity date in seconds since 1970-01-01 UTC, or -1 without one.
    std::int64_t invalidityDate() const { return invalidityDate_; }

    /// An entry (cloned) or a SEQUENCE of two or three elements. Throws CASN1Exception.
    static std::shared_ptr<CTvX509CRLEntry> getInstanceSPtr(const CTvObject* object);

private:
    std::shared_ptr<CTvDERInteger> userCertificate_;
    CTvASN1Time revocationDate_;
    CTvX509Extensions extensions_;
    std::int32_t reasonCode_ = -1;
    std::int64_t invalidityDate_ = -1;
};

using TvX509CRLEntryPtr = std::shared_ptr<CTvX509CRLEntry>;

/// revokedCertificates ::= SEQUENCE OF entry, in the order read.
class PFXLIB_API CTvX509CRLEntryList : public CASN1Object
{
public:
    CTvX509CRLEntryList() = default;
    explicit CTvX509CRLEntryList(std::vector<TvX509CRLEntryPtr> entries) : entries_(std::move(entries)) {}

    /// Copies the list; the entries are shared.
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const std::vector<TvX509CRLEntryPtr>& entries() const { return entries_; }

    /// A list (cloned) or a SEQUENCE of entries. Throws CASN1Exception.
    static std::shared_ptr<CTvX509CRLEntryList> getInstanceSPtr(const CTvObject* object);

private:
    std::vector<TvX509CRLEntryPtr> entries_;
};

} // namespace tev::asn1
