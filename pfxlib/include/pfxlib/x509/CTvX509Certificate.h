// X.509 certificates: the certificate with its signature and the TBSCertificate with names,
// validity, public key, unique identifiers and extensions.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvSubjectPublicKeyInfo.h>
#include <pfxlib/x509/CTvASN1Time.h>
#include <pfxlib/x509/CTvGeneralName.h>
#include <pfxlib/x509/CTvX509Extension.h>
#include <pfxlib/x509/CTvX509Name.h>

#include <cstdint>
#include <memory>

namespace tev::asn1 {

class CTvTBSCertificate;
class CTvX509Certificate;

/// A TBSCertificate (copied) or its SEQUENCE into the out value. Throws CASN1Exception.
PFXLIB_API void decodeTBSCertificate(const CTvObject* object, std::unique_ptr<CTvTBSCertificate>& into);
/// A certificate (cloned), a SEQUENCE of at least three elements (more are ignored) or a byte
/// array holding one. Certificates read inside one another's extensions (certificate values in
/// subject directory attributes) deeper than kMaxEncapsulatedNesting are refused. Throws
/// CASN1Exception.
PFXLIB_API std::shared_ptr<CTvX509Certificate> decodeCertificate(const CTvObject* object);

/// TBSCertificate. One read from DER writes back the DER it was read from, so the issuer's
/// signature still covers it. One made here writes its fields, with a version computed from them: 2
/// with extensions, 1 with a unique identifier, else 0, always as [0] EXPLICIT INTEGER.
class PFXLIB_API CTvTBSCertificate : public CASN1Object
{
public:
    CTvTBSCertificate(std::int32_t version, std::shared_ptr<CTvDERInteger> serialNumber,
                      TvAlgorithmIdentifierPtr signature, TvX509NamePtr issuer,
                      const CTvX509Validity& validity, TvX509NamePtr subject,
                      TvSubjectPublicKeyInfoPtr publicKey, std::shared_ptr<CTvDERBitString> issuerUniqueID,
                      std::shared_ptr<CTvDERBitString> subjectUniqueID, TvX509ExtensionsPtr extensions);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    /// The version as read (0 for v1, 1 for v2, 2 for v3).
    std::int32_t version() const { return version_; }
    const std::shared_ptr<CTvDERInteger>& serialNumber() const { return serial_; }
    const TvAlgorithmIdentifierPtr& signature() const { return signature_; }
    /// Shares the issuer name.
    const TvX509NamePtr& issuer() const { return issuer_; }
    const CTvX509Validity& validity() const { return validity_; }
    const TvX509NamePtr& subject() const { return subject_; }
    const TvSubjectPublicKeyInfoPtr& subjectPublicKeyInfo() const { return publicKey_; }
    /// Each null when absent.
    const std::shared_ptr<CTvDERBitString>& issuerUniqueID() const { return issuerUniqueID_; }
    const std::shared_ptr<CTvDERBitString>& subjectUniqueID() const { return subjectUniqueID_; }
    const TvX509ExtensionsPtr& extensions() const { return extensions_; }

private:
    friend void decodeTBSCertificate(const CTvObject* object, std::unique_ptr<CTvTBSCertificate>& into);

    std::int32_t version_;
    std::shared_ptr<CTvDERInteger> serial_;
    TvAlgorithmIdentifierPtr signature_;
    TvX509NamePtr issuer_;
    CTvX509Validity validity_;
    TvX509NamePtr subject_;
    TvSubjectPublicKeyInfoPtr publicKey_;
    std::shared_ptr<CTvDERBitString> issuerUniqueID_;
    std::shared_ptr<CTvDERBitString> subjectUniqueID_;
    TvX509ExtensionsPtr extensions_;
    std::shared_ptr<const CTvByteArray> asRead_; // the DER read; null when made here
};

/// Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signatureValue BIT STRING }. One
/// read from DER writes back the DER it was read from (without elements after the third, which are
/// ignored); one made here writes its three members.
class PFXLIB_API CTvX509Certificate : public CASN1Object
{
public:
    CTvX509Certificate(const CTvTBSCertificate& tbs, TvAlgorithmIdentifierPtr signatureAlgorithm,
                       const CTvDERBitString& signatureValue)
        : tbs_(tbs), signatureAlgorithm_(std::move(signatureAlgorithm)), signatureValue_(signatureValue)
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvTBSCertificate& tbsCertificate() const { return tbs_; }
    const TvAlgorithmIdentifierPtr& signatureAlgorithm() const { return signatureAlgorithm_; }
    const CTvDERBitString& signatureValue() const { return signatureValue_; }

private:
    friend std::shared_ptr<CTvX509Certificate> decodeCertificate(const CTvObject* object);

    CTvTBSCertificate tbs_;
    TvAlgorithmIdentifierPtr signatureAlgorithm_;
    CTvDERBitString signatureValue_;
    std::shared_ptr<const CTvByteArray> asRead_; // the DER read; null when made here
};

using TvX509CertificatePtr = std::shared_ptr<CTvX509Certificate>;

/// The issuer name as one directory name and the serial number of the certificate.
PFXLIB_API std::shared_ptr<CTvX509IssuerSerial> makeIssuerSerial(const CTvTBSCertificate& tbs);

} // namespace tev::asn1
