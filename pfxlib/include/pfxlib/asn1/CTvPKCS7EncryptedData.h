// PKCS#7 / CMS EncryptedData and its EncryptedContentInfo.
#pragma once

#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/x509/CTvX509Attribute.h>

#include <memory>

namespace tev::asn1 {

/// EncryptedContentInfo ::= SEQUENCE { contentType OBJECT IDENTIFIER, contentEncryptionAlgorithm
/// AlgorithmIdentifier, encryptedContent [0] IMPLICIT OCTET STRING OPTIONAL }.
class PFXLIB_API CTvPKCS7EncryptedContentInfo : public CASN1Object
{
public:
    /// in encryptedContent: may be null (absent).
    CTvPKCS7EncryptedContentInfo(const CTvDERObjectIdentifier& contentType,
                                 TvAlgorithmIdentifierPtr algorithm,
                                 std::shared_ptr<CTvDEROctetString> encryptedContent);
    CTvPKCS7EncryptedContentInfo(const CTvPKCS7EncryptedContentInfo&) = default;
    CTvPKCS7EncryptedContentInfo& operator=(const CTvPKCS7EncryptedContentInfo&) = delete;

    CASN1Object* clone() const override;
    /// SEQUENCE { contentType, algorithm, [0] IMPLICIT encryptedContent when present }.
    void encode(ITvOutputStream& out) const override;

    const CTvDERObjectIdentifier& contentType() const { return type_; }
    const TvAlgorithmIdentifierPtr& contentEncryptionAlgorithm() const { return algorithm_; }
    /// Null when absent.
    const std::shared_ptr<CTvDEROctetString>& encryptedContent() const { return content_; }

    /// Its SEQUENCE only. Throws CASN1Exception.
    static std::shared_ptr<CTvPKCS7EncryptedContentInfo> getInstanceSPtr(const CTvObject* object);

private:
    CTvDERObjectIdentifier type_;
    TvAlgorithmIdentifierPtr algorithm_;
    std::shared_ptr<CTvDEROctetString> content_;
};

/// EncryptedData ::= SEQUENCE { version INTEGER (0 or 2), encryptedContentInfo, unprotectedAttrs
/// [1] IMPLICIT SET OF Attribute OPTIONAL (version 2 only) }. Written as version 2 when the
/// attribute set is present, else 0.
class PFXLIB_API CTvPKCS7EncryptedData : public CASN1Object
{
public:
    /// in unprotectedAttrs: may be null (absent).
    CTvPKCS7EncryptedData(std::shared_ptr<CTvPKCS7EncryptedContentInfo> encryptedContentInfo,
                          std::shared_ptr<CTvX509AttributeSet> unprotectedAttrs);
    CTvPKCS7EncryptedData(const CTvPKCS7EncryptedData&) = default;
    CTvPKCS7EncryptedData& operator=(const CTvPKCS7EncryptedData&) = delete;

    CASN1Object* clone() const override;
    /// SEQUENCE { 2 or 0, encryptedContentInfo, [1] IMPLICIT attributes when the set holds one }.
    void encode(ITvOutputStream& out) const override;

    const std::shared_ptr<CTvPKCS7EncryptedContentInfo>& encryptedContentInfo() const { return info_; }
    /// Null when absent.
    const std::shared_ptr<CTvX509AttributeSet>& unprotectedAttrs() const { return attrs_; }

    /// An encrypted data (cloned) or its SEQUENCE. Throws CASN1Exception.
    static std::shared_ptr<CTvPKCS7EncryptedData> getInstanceSPtr(const CTvObject* object);

private:
    std::shared_ptr<CTvPKCS7EncryptedContentInfo> info_;
    std::shared_ptr<CTvX509AttributeSet> attrs_;
};

} // namespace tev::asn1
