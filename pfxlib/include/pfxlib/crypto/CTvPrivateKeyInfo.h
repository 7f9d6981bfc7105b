// PKCS#8 private-key information: the general form, the DSTU 4145 form that keeps the key as a
// number for the algorithm provider and derives its own public key, and the two readers of a
// PrivateKeyInfo SEQUENCE.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvSubjectPublicKeyInfo.h>
#include <pfxlib/x509/CTvX509Attribute.h>

#include <memory>

namespace tev::crypto {

/// PrivateKeyInfo ::= SEQUENCE { version INTEGER (0), privateKeyAlgorithm AlgorithmIdentifier,
/// privateKey OCTET STRING, attributes [0] IMPLICIT SET OF Attribute OPTIONAL }. Members are shared
/// and never changed after construction.
class PFXLIB_API CTvPrivateKeyInfo : public asn1::CASN1Object
{
public:
    /// in privateKey: the privateKey OCTET STRING object (may be null in derived forms that keep
    /// their own bytes); in attributes: may be null.
    CTvPrivateKeyInfo(asn1::TvAlgorithmIdentifierPtr algorithm, asn1::TvASN1ObjectPtr privateKey,
                      std::shared_ptr<asn1::CTvX509AttributeSet> attributes);
    /// Without a private key object.
    CTvPrivateKeyInfo(asn1::TvAlgorithmIdentifierPtr algorithm,
                      std::shared_ptr<asn1::CTvX509AttributeSet> attributes);
    /// Shares the other's members.
    CTvPrivateKeyInfo(const CTvPrivateKeyInfo& other) = default;
    CTvPrivateKeyInfo& operator=(const CTvPrivateKeyInfo&) = delete;

    /// A new key information sharing algorithm, private key and attributes.
    asn1::CASN1Object* clone() const override;
    /// Same class, equal algorithms, equal private keys, and attribute sets equal (a missing set
    /// equals an empty one).
    bool equals(const asn1::CASN1Object* other) const override;
    /// SEQUENCE { 0, algorithm, getPrivateKey(), [0] IMPLICIT attributes when there is one }.
    void encode(ITvOutputStream& out) const override;

    /// Shares the algorithm identifier.
    virtual asn1::TvAlgorithmIdentifierPtr getAlgorithm() const;
    /// The privateKey object (here the OCTET STRING as read; null when there is none).
    virtual asn1::TvASN1ObjectPtr getPrivateKey() const;
    /// The public key that belongs to the private key; null in the general form.
    virtual asn1::TvSubjectPublicKeyInfoPtr getPublicKey() const;
    /// The structure as a new SEQUENCE of clones of the members (owned by the caller).
    virtual std::unique_ptr<asn1::CTvDERSequence> toDERSequence() const;

    /// The attribute set (may be null or empty).
    const std::shared_ptr<asn1::CTvX509AttributeSet>& attributes() const { return attributes_; }

protected:
    asn1::TvAlgorithmIdentifierPtr algorithm_;
    asn1::TvASN1ObjectPtr privateKey_;
    std::shared_ptr<asn1::CTvX509AttributeSet> attributes_;
};

/// A DSTU 4145 private key. The number d is kept most significant byte first, as the provider's
/// number record holds it; in DER it travels least significant byte first whatever byte order its
/// algorithm identifier names for public keys and curves.
class PFXLIB_API CTvDSTU4145PrivateKeyInfo : public CTvPrivateKeyInfo
{
public:
    /// Longest key the provider's number record takes.
    static constexpr std::uint32_t kMaxKeyLength = 255;

    /// in key: d least significant byte first (the DER order); in attributes: may be null. Throws
    /// CASN1Exception when the algorithm is no DSTU 4145 identifier.
    CTvDSTU4145PrivateKeyInfo(const CTvByteArray& key, std::shared_ptr<asn1::CTvX509AttributeSet> attributes,
                              asn1::TvAlgorithmIdentifierPtr algorithm);
    CTvDSTU4145PrivateKeyInfo(const CTvDSTU4145PrivateKeyInfo& other) = default;

    asn1::CASN1Object* clone() const override;
    /// A new OCTET STRING of d, least significant byte first.
    asn1::TvASN1ObjectPtr getPrivateKey() const override;
    /// Q = d P computed by the provider on the identifier's curve, as a CTvDSTU4145PublicKey under
    /// this key's identifier. Throws CTvCryptoException (provider failures, no parameters, a key
    /// that is empty or longer than kMaxKeyLength).
    asn1::TvSubjectPublicKeyInfoPtr getPublicKey() const override;
    /// SEQUENCE { 0, clone of the algorithm, OCTET STRING of d } without attributes.
    virtual std::unique_ptr<asn1::CTvDERSequence> toDERSequenceNoAttributes() const;

    /// d, most significant byte first.
    const CTvByteArray& key() const { return key_; }

private:
    CTvByteArray key_;
};

using TvPrivateKeyInfoPtr = std::shared_ptr<CTvPrivateKeyInfo>;

/// A PrivateKeyInfo SEQUENCE as a general key information (a key information object is cloned).
/// Refusals throw CASN1Exception with texts that begin with "TvPrivateKeyInfo".
PFXLIB_API TvPrivateKeyInfoPtr decodePrivateKeyInfo(const CTvObject* object);

/// A PrivateKeyInfo SEQUENCE as a CTvDSTU4145PrivateKeyInfo when its algorithm is DSTU 4145, else
/// as a general one (a key information object is cloned). Refusals throw CASN1Exception with texts
/// that begin with "TvPrivateKeyInfoFactory".
PFXLIB_API TvPrivateKeyInfoPtr TvPrivateKeyInfoFactory(const CTvObject* object);

} // namespace tev::crypto
