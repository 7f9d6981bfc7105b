// PKCS#12 safe bags: the base, one class per bag kind the library knows, the generic bag for the
// others, and the factory with its registry of bag kinds.
#pragma once

#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/asn1/CTvEncryptedPrivateKeyInfo.h>
#include <pfxlib/crypto/CTvPrivateKeyInfo.h>
#include <pfxlib/x509/CTvX509Attribute.h>
#include <pfxlib/x509/CTvX509Certificate.h>
#include <pfxlib/x509/CTvX509Crl.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tev::asn1 {

class CTvPKCS12SafeContents;

/// Bag attributes in shared ownership (may be null).
using TvX509AttributeSetPtr = std::shared_ptr<CTvX509AttributeSet>;

/// SafeBag ::= SEQUENCE { bagId OBJECT IDENTIFIER, bagValue [0] EXPLICIT ANY, bagAttributes SET OF
/// Attribute OPTIONAL }. Bags are immutable once built; clones share value and attributes.
class PFXLIB_API CTvPKCS12SafeBag : public CASN1Object
{
public:
    explicit CTvPKCS12SafeBag(TvX509AttributeSetPtr attributes) : attributes_(std::move(attributes)) {}
    CTvPKCS12SafeBag(const CTvPKCS12SafeBag&) = default;
    CTvPKCS12SafeBag& operator=(const CTvPKCS12SafeBag&) = delete;

    /// The other is a safe bag and the attribute sets are both absent or both present and equal.
    /// Each kind adds its own test.
    bool equals(const CASN1Object* other) const override;
    /// SEQUENCE { bagId, [0] EXPLICIT bagValue, the attribute SET when it holds an attribute }.
    void encode(ITvOutputStream& out) const override;

    /// The value the common encoding writes; null in kinds that write their own encoding.
    virtual const CASN1Object* bagValue() const = 0;
    virtual const CTvDERObjectIdentifier& bagId() const = 0;
    /// The last arc of bagId: 1 key, 2 shrouded key, 3 certificate, 4 CRL, 5 secret, 6 safe contents.
    virtual std::uint32_t bagType() const;

    const TvX509AttributeSetPtr& attributes() const { return attributes_; }

protected:
    /// Writes SEQUENCE { bagId, [0] EXPLICIT value, attributes } for the given value.
    void encodeWith(ITvOutputStream& out, const CASN1Object& value) const;

    TvX509AttributeSetPtr attributes_;
};

using TvPKCS12SafeBagPtr = std::shared_ptr<CTvPKCS12SafeBag>;

/// keyBag: a plain private-key information.
class PFXLIB_API CTvPKCS12KeyBag : public CTvPKCS12SafeBag
{
public:
    CTvPKCS12KeyBag(crypto::TvPrivateKeyInfoPtr keyInfo, TvX509AttributeSetPtr attributes)
        : CTvPKCS12SafeBag(std::move(attributes)), keyInfo_(std::move(keyInfo))
    {
    }
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CASN1Object* bagValue() const override { return keyInfo_.get(); }
    const CTvDERObjectIdentifier& bagId() const override;
    const crypto::TvPrivateKeyInfoPtr& privateKeyInfo() const { return keyInfo_; }

private:
    crypto::TvPrivateKeyInfoPtr keyInfo_;
};

/// pkcs8ShroudedKeyBag: an encrypted private-key information.
class PFXLIB_API CTvPKCS8ShroudedKeyBag : public CTvPKCS12SafeBag
{
public:
    CTvPKCS8ShroudedKeyBag(TvEncryptedPrivateKeyInfoPtr encryptedKey, TvX509AttributeSetPtr attributes)
        : CTvPKCS12SafeBag(std::move(attributes)), key_(std::move(encryptedKey))
    {
    }
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CASN1Object* bagValue() const override { return key_.get(); }
    const CTvDERObjectIdentifier& bagId() const override;
    const TvEncryptedPrivateKeyInfoPtr& encryptedPrivateKeyInfo() const { return key_; }

private:
    TvEncryptedPrivateKeyInfoPtr key_;
};

/// certBag: an X.509 certificate (certType x509Certificate) or another certificate value
/// (certType sdsiCertificate).
class PFXLIB_API CTvPKCS12CertBag : public CTvPKCS12SafeBag
{
public:
    CTvPKCS12CertBag(TvX509CertificatePtr certificate, TvX509AttributeSetPtr attributes)
        : CTvPKCS12SafeBag(std::move(attributes)), certificate_(std::move(certificate))
    {
    }
    /// Another certificate value (any object), written back as it is.
    CTvPKCS12CertBag(TvASN1ObjectPtr otherValue, TvX509AttributeSetPtr attributes)
        : CTvPKCS12SafeBag(std::move(attributes)), other_(std::move(otherValue))
    {
    }
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// SEQUENCE { certBag, [0] { x509Certificate, [0] OCTET STRING of the certificate's DER } } or,
    /// for another value, SEQUENCE { certBag, [0] { sdsiCertificate, [0] the value } }; then the
    /// attributes.
    void encode(ITvOutputStream& out) const override;
    const CASN1Object* bagValue() const override { return nullptr; }
    const CTvDERObjectIdentifier& bagId() const override;

    /// The certificate, or null when the bag holds another value.
    const TvX509CertificatePtr& certificate() const { return certificate_; }
    /// The other value, or null when the bag holds a certificate.
    const TvASN1ObjectPtr& otherValue() const { return other_; }

private:
    TvX509CertificatePtr certificate_;
    TvASN1ObjectPtr other_;
};

/// crlBag: an X.509 CRL.
class PFXLIB_API CTvPKCS12CrlBag : public CTvPKCS12SafeBag
{
public:
    CTvPKCS12CrlBag(TvX509CrlPtr crl, TvX509AttributeSetPtr attributes)
        : CTvPKCS12SafeBag(std::move(attributes)), crl_(std::move(crl))
    {
    }
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// SEQUENCE { crlBag, [0] { x509Certificate, [0] OCTET STRING of the CRL's DER } }, attributes.
    void encode(ITvOutputStream& out) const override;
    const CASN1Object* bagValue() const override { return nullptr; }
    const CTvDERObjectIdentifier& bagId() const override;
    const TvX509CrlPtr& crl() const { return crl_; }

private:
    TvX509CrlPtr crl_;
};

/// secretBag: a secret type identifier and a secret value (any object).
class PFXLIB_API CTvPKCS12SecretBag : public CTvPKCS12SafeBag
{
public:
    CTvPKCS12SecretBag(const CTvDERObjectIdentifier& secretType, TvASN1ObjectPtr secretValue,
                       TvX509AttributeSetPtr attributes)
        : CTvPKCS12SafeBag(std::move(attributes)), type_(secretType), value_(std::move(secretValue))
    {
    }
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// SEQUENCE { secretBag, [0] { type, [0] EXPLICIT value } }, attributes.
    void encode(ITvOutputStream& out) const override;
    const CASN1Object* bagValue() const override { return nullptr; }
    const CTvDERObjectIdentifier& bagId() const override;
    const CTvDERObjectIdentifier& secretType() const { return type_; }
    const TvASN1ObjectPtr& secretValue() const { return value_; }

private:
    CTvDERObjectIdentifier type_;
    TvASN1ObjectPtr value_;
};

/// safeContentsBag: nested safe contents.
class PFXLIB_API CTvPKCS12SafeContentsBag : public CTvPKCS12SafeBag
{
public:
    CTvPKCS12SafeContentsBag(std::shared_ptr<CTvPKCS12SafeContents> contents,
                             TvX509AttributeSetPtr attributes);
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CASN1Object* bagValue() const override;
    const CTvDERObjectIdentifier& bagId() const override;
    const std::shared_ptr<CTvPKCS12SafeContents>& safeContents() const { return contents_; }

private:
    std::shared_ptr<CTvPKCS12SafeContents> contents_;
};

/// A bag of a kind the registry does not know: its identifier and value as read.
class PFXLIB_API CTvPKCS12SafeBagGeneric : public CTvPKCS12SafeBag
{
public:
    CTvPKCS12SafeBagGeneric(const CTvDERObjectIdentifier& bagId, TvASN1ObjectPtr value,
                            TvX509AttributeSetPtr attributes)
        : CTvPKCS12SafeBag(std::move(attributes)), id_(bagId), value_(std::move(value))
    {
    }
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    const CASN1Object* bagValue() const override { return value_.get(); }
    const CTvDERObjectIdentifier& bagId() const override { return id_; }

private:
    CTvDERObjectIdentifier id_;
    TvASN1ObjectPtr value_;
};

/// Makes a bag of one kind from the inner object of bagValue and the attributes (may be null).
using TvSafeBagCreator = TvPKCS12SafeBagPtr (*)(const CASN1Object* value,
                                                const TvX509AttributeSetPtr& attributes);

/// One registered bag kind.
struct PFXLIB_API CTvPKCS12RegisteredSafeBag
{
    const CTvDERObjectIdentifier* bagId;
    TvSafeBagCreator create;
};

/// The process-wide registry of bag kinds, filled with the six kinds of the library on first use.
class PFXLIB_API CTvPKCS12SafeBagFactory
{
public:
    /// The registered kinds, in search order.
    static const std::vector<std::shared_ptr<CTvPKCS12RegisteredSafeBag>>& records();
    /// Adds a kind; a kind already registered under the same identifier is removed first. Like
    /// the first use, it must not race with any other use of the registry.
    static void registerBag(const CTvDERObjectIdentifier* bagId, TvSafeBagCreator create);
    /// The kind for the identifier, or null.
    static const CTvPKCS12RegisteredSafeBag* find(const CTvDERObjectIdentifier& bagId);

private:
    static std::vector<std::shared_ptr<CTvPKCS12RegisteredSafeBag>>& table();
};

/// One SafeBag SEQUENCE as the class its bagId chooses (a generic bag when none does). Throws
/// CASN1Exception, or what the kind's reader throws.
PFXLIB_API TvPKCS12SafeBagPtr SafeBagFactory(const CTvObject* object);

} // namespace tev::asn1
