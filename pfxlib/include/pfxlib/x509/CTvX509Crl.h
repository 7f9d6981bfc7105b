// X.509 CRLs: the CRL with its signature and the TBSCertList with its revoked entries and
// extensions.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/x509/CTvASN1Time.h>
#include <pfxlib/x509/CTvX509CRLEntry.h>
#include <pfxlib/x509/CTvX509Extension.h>
#include <pfxlib/x509/CTvX509Name.h>

#include <cstdint>
#include <memory>

namespace tev::asn1 {

class CTvX509TBSCertList;
class CTvX509Crl;

/// A TBSCertList (copied) or its SEQUENCE into the out value. Throws CASN1Exception.
PFXLIB_API void decodeTBSCertList(const CTvObject* object, std::unique_ptr<CTvX509TBSCertList>& into);
/// A CRL (cloned), a SEQUENCE of exactly three elements or a byte array holding one. Throws
/// CASN1Exception.
PFXLIB_API std::shared_ptr<CTvX509Crl> decodeCrl(const CTvObject* object);

/// TBSCertList. A list read from DER writes back the DER it was read from (its version as read,
/// none when it had none), so the bytes its issuer signed come back unchanged. A list made here
/// writes its fields with a computed version: 1 when the CRL or one of its entries has extensions,
/// else 0, and always written.
class PFXLIB_API CTvX509TBSCertList : public CASN1Object
{
public:
    /// Flag bit: the revoked list was given, and is written, as an empty SEQUENCE.
    static constexpr std::uint8_t kEmptyRevokedList = 1;

    /// in revoked: null gives an empty list that is not written; an empty list sets the flag bit.
    CTvX509TBSCertList(const CTvDERInteger& version, TvAlgorithmIdentifierPtr signature, TvX509NamePtr issuer,
                       const CTvASN1Time& thisUpdate, std::shared_ptr<CTvASN1Time> nextUpdate,
                       std::shared_ptr<CTvX509CRLEntryList> revoked, TvX509ExtensionsPtr extensions);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    std::uint8_t flags() const { return flags_; }
    /// The version as read (0 when the DER has none).
    const CTvDERInteger& version() const { return version_; }
    const TvAlgorithmIdentifierPtr& signature() const { return signature_; }
    const TvX509NamePtr& issuer() const { return issuer_; }
    const CTvASN1Time& thisUpdate() const { return thisUpdate_; }
    /// Null when absent.
    const std::shared_ptr<CTvASN1Time>& nextUpdate() const { return nextUpdate_; }
    /// Never null.
    const std::shared_ptr<CTvX509CRLEntryList>& revokedCertificates() const { return revoked_; }
    /// Null when absent.
    const TvX509ExtensionsPtr& crlExtensions() const { return extensions_; }

private:
    friend void decodeTBSCertList(const CTvObject* object, std::unique_ptr<CTvX509TBSCertList>& into);

    std::uint8_t flags_ = 0;
    CTvDERInteger version_;
    TvAlgorithmIdentifierPtr signature_;
    TvX509NamePtr issuer_;
    CTvASN1Time thisUpdate_;
    std::shared_ptr<CTvASN1Time> nextUpdate_;
    std::shared_ptr<CTvX509CRLEntryList> revoked_;
    TvX509ExtensionsPtr extensions_;
    std::shared_ptr<const CTvByteArray> asRead_; // the DER read; null when made here
};

/// CertificateList ::= SEQUENCE { tbsCertList, signatureAlgorithm, signatureValue BIT STRING }. One
/// read from DER writes back the DER it was read from; one made here writes its three members.
class PFXLIB_API CTvX509Crl : public CASN1Object
{
public:
    CTvX509Crl(const CTvX509TBSCertList& tbs, TvAlgorithmIdentifierPtr signatureAlgorithm,
               const CTvDERBitString& signatureValue)
        : tbs_(tbs), signatureAlgorithm_(std::move(signatureAlgorithm)), signatureValue_(signatureValue)
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvX509TBSCertList& tbsCertList() const { return tbs_; }
    const TvAlgorithmIdentifierPtr& signatureAlgorithm() const { return signatureAlgorithm_; }
    const CTvDERBitString& signatureValue() const { return signatureValue_; }

private:
    friend std::shared_ptr<CTvX509Crl> decodeCrl(const CTvObject* object);

    CTvX509TBSCertList tbs_;
    TvAlgorithmIdentifierPtr signatureAlgorithm_;
    CTvDERBitString signatureValue_;
    std::shared_ptr<const CTvByteArray> asRead_; // the DER read; null when made here
};

using TvX509CrlPtr = std::shared_ptr<CTvX509Crl>;

} // namespace tev::asn1
