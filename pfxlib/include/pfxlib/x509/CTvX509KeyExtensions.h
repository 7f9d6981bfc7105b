// Extensions about the key and its holder: key usage, private-key usage period, basic
// constraints, extended key usage, subject and issuer alternative names, subject and authority
// key identifiers.
#pragma once

#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDERTime.h>
#include <pfxlib/x509/CTvGeneralName.h>
#include <pfxlib/x509/CTvX509Extension.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

/// keyUsage (2.5.29.15): the bit string as read; no bit is named or tested.
class PFXLIB_API CTvKeyUsage : public CTvX509Extension
{
public:
    CTvKeyUsage(const CTvDERBitString& bits, bool critical) : CTvX509Extension(critical), bits_(bits) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const CTvDERBitString& bits() const { return bits_; }

    /// in value: the decoded BIT STRING.
    static std::shared_ptr<CTvKeyUsage> getInstanceSPtr(const CTvDERBitString& value, bool critical);

private:
    CTvDERBitString bits_;
};

/// privateKeyUsagePeriod (2.5.29.16): SEQUENCE { notBefore [0] GeneralizedTime OPTIONAL,
/// notAfter [1] GeneralizedTime OPTIONAL }. Each time is read under an explicit tag or under the
/// implicit tag that the standard's module gives it, and written back under the tag it came with;
/// made objects write explicit tags.
class PFXLIB_API CTvPrivateKeyUsagePeriod : public CTvX509Extension
{
public:
    CTvPrivateKeyUsagePeriod(std::shared_ptr<CTvDERGeneralizedTime> notBefore,
                             std::shared_ptr<CTvDERGeneralizedTime> notAfter, bool critical)
        : CTvX509Extension(critical), notBefore_(std::move(notBefore)), notAfter_(std::move(notAfter))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    /// Each null when absent.
    const std::shared_ptr<CTvDERGeneralizedTime>& notBefore() const { return notBefore_; }
    const std::shared_ptr<CTvDERGeneralizedTime>& notAfter() const { return notAfter_; }
    /// True when the time of tag 0 or 1 was read under an implicit tag.
    bool isImplicit(std::uint32_t tag) const { return (implicitTags_ & (1u << tag)) != 0; }

    /// in value: the decoded SEQUENCE. Throws CASN1Exception.
    static std::shared_ptr<CTvPrivateKeyUsagePeriod> getInstanceSPtr(const CASN1Object* value, bool critical);

private:
    std::shared_ptr<CTvDERGeneralizedTime> notBefore_;
    std::shared_ptr<CTvDERGeneralizedTime> notAfter_;
    std::uint8_t implicitTags_ = 0;
};

/// basicConstraints (2.5.29.19): SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER
/// OPTIONAL }. The path length is written only for a CA.
class PFXLIB_API CTvBasicConstraints : public CTvX509Extension
{
public:
    /// A made object is critical.
    CTvBasicConstraints(bool cA, std::shared_ptr<CTvDERInteger> pathLen)
        : CTvX509Extension(true), cA_(cA), pathLen_(std::move(pathLen))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    bool isCA() const { return cA_; }
    /// Null when absent.
    const std::shared_ptr<CTvDERInteger>& pathLenConstraint() const { return pathLen_; }

    /// in value: the extension's OCTET STRING, a byte array, a SEQUENCE or a basic constraints
    /// object. Throws CASN1Exception.
    static std::shared_ptr<CTvBasicConstraints> getInstanceSPtr(const CTvObject* value, bool critical);

private:
    bool cA_;
    std::shared_ptr<CTvDERInteger> pathLen_;
};

/// KeyPurposeId ::= OBJECT IDENTIFIER.
class PFXLIB_API CTvKeyPurposeId : public CTvDERObjectIdentifier
{
public:
    explicit CTvKeyPurposeId(const CTvDERObjectIdentifier& id) { CTvDERObjectIdentifier::assign(id); }
    CASN1Object* clone() const override;

    /// A key purpose or an OID (copied); anything else throws CASN1Exception.
    static CTvKeyPurposeId getInstance(const CTvObject* object);
};

/// extKeyUsage (2.5.29.37): SEQUENCE OF KeyPurposeId, in the order read. Two lists are equal when
/// they hold the same purposes in any order.
class PFXLIB_API CTvExtendedKeyUsage : public CTvX509Extension
{
public:
    CTvExtendedKeyUsage(std::vector<CTvKeyPurposeId> purposes, bool critical)
        : CTvX509Extension(critical), purposes_(std::move(purposes))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const std::vector<CTvKeyPurposeId>& purposes() const { return purposes_; }
    /// Position of the first equal purpose, or -1.
    int indexOf(const CTvDERObjectIdentifier& purpose) const;

    /// in value: the extension's OCTET STRING, a byte array, a SEQUENCE or an extended key usage.
    static std::shared_ptr<CTvExtendedKeyUsage> getInstanceSPtr(const CTvObject* value, bool critical);

private:
    std::vector<CTvKeyPurposeId> purposes_;
};

/// subjectAltName (2.5.29.17): GeneralNames, never empty when read.
class PFXLIB_API CTvX509SubjectAltName : public CTvX509Extension
{
public:
    CTvX509SubjectAltName(TvGeneralNamesPtr names, bool critical)
        : CTvX509Extension(critical), names_(std::move(names))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const TvGeneralNamesPtr& names() const { return names_; }

    /// in value: the decoded SEQUENCE. Throws CASN1Exception.
    static std::shared_ptr<CTvX509SubjectAltName> getInstanceSPtr(const CASN1Object* value, bool critical);

private:
    TvGeneralNamesPtr names_;
};

/// issuerAltName (2.5.29.18): GeneralNames, may be empty.
class PFXLIB_API CTvX509IssuerAltName : public CTvX509Extension
{
public:
    CTvX509IssuerAltName(const CTvGeneralNames& names, bool critical)
        : CTvX509Extension(critical), names_(names)
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const CTvGeneralNames& names() const { return names_; }

    /// in value: the decoded SEQUENCE. Throws CASN1Exception.
    static std::shared_ptr<CTvX509IssuerAltName> getInstanceSPtr(const CASN1Object* value, bool critical);

private:
    CTvGeneralNames names_;
};

/// subjectKeyIdentifier (2.5.29.14): an OCTET STRING inside the extension's OCTET STRING. A made
/// object is non-critical; one read keeps the critical flag it was read with, so a certificate that
/// marks it critical writes back the bytes that were signed.
class PFXLIB_API CTvX509SubjectKeyIdentifier : public CTvX509Extension
{
public:
    explicit CTvX509SubjectKeyIdentifier(std::shared_ptr<CTvDEROctetString> keyId)
        : CTvX509Extension(false), keyId_(std::move(keyId))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    const std::shared_ptr<CTvDEROctetString>& keyIdentifier() const { return keyId_; }

    /// in value: the extension's OCTET STRING (or an identifier, cloned with its own flag); in
    /// critical: the extension's flag. Throws CASN1Exception.
    static std::shared_ptr<CTvX509SubjectKeyIdentifier> getInstanceSPtr(const CTvObject* value,
                                                                        bool critical);

private:
    std::shared_ptr<CTvDEROctetString> keyId_;
};

/// authorityKeyIdentifier (2.5.29.35): SEQUENCE { keyIdentifier [0], authorityCertIssuer [1]
/// GeneralNames, authorityCertSerialNumber [2] INTEGER }, all implicit and optional. A made object is
/// non-critical; one read keeps the critical flag it was read with.
class PFXLIB_API CTvX509AuthorityKeyIdentifier : public CTvX509Extension
{
public:
    CTvX509AuthorityKeyIdentifier(std::shared_ptr<CTvDEROctetString> keyId, TvGeneralNamesPtr issuer,
                                  std::shared_ptr<CTvDERInteger> serial)
        : CTvX509Extension(false), keyId_(std::move(keyId)), issuer_(std::move(issuer)),
          serial_(std::move(serial))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CTvDERObjectIdentifier& getExtnId() const override;
    std::shared_ptr<CTvDEROctetString> getExtnValue() const override;

    /// Each null when absent.
    const std::shared_ptr<CTvDEROctetString>& keyIdentifier() const { return keyId_; }
    const TvGeneralNamesPtr& authorityCertIssuer() const { return issuer_; }
    const std::shared_ptr<CTvDERInteger>& authorityCertSerialNumber() const { return serial_; }
    /// True when the value was the key identifier alone, a bare OCTET STRING in place of the
    /// SEQUENCE (as some writers put it); it is written back in that form, so a certificate keeps
    /// its signed bytes.
    bool bareKeyIdentifier() const { return bare_; }

    /// in value: the decoded SEQUENCE, or the bare OCTET STRING of a key identifier (or an
    /// identifier, cloned with its own flag); in critical: the extension's flag. Throws
    /// CASN1Exception.
    static std::shared_ptr<CTvX509AuthorityKeyIdentifier> getInstanceSPtr(const CASN1Object* value,
                                                                          bool critical);

private:
    std::shared_ptr<CTvDEROctetString> keyId_;
    TvGeneralNamesPtr issuer_;
    std::shared_ptr<CTvDERInteger> serial_;
    bool bare_ = false;
};

} // namespace tev::asn1
