// Subject public keys: the abstract SubjectPublicKeyInfo and the DSTU 4145 and DSTU key-agreement
// keys, whose BIT STRING holds the DER of an OCTET STRING with the key bytes.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvDSTUAlgorithmIdentifiers.h>

#include <memory>

namespace tev::asn1 {

/// SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING }.
class PFXLIB_API CTvSubjectPublicKeyInfo : public CASN1Object
{
public:
    explicit CTvSubjectPublicKeyInfo(TvAlgorithmIdentifierPtr algorithm) : algorithm_(std::move(algorithm)) {}

    /// The subjectPublicKey BIT STRING (a new object, owned by the caller's pointer).
    virtual std::shared_ptr<CTvDERBitString> publicKeyBits() const = 0;
    /// SEQUENCE { algorithm, publicKeyBits }.
    void encode(ITvOutputStream& out) const override;

    const TvAlgorithmIdentifierPtr& algorithm() const { return algorithm_; }

protected:
    TvAlgorithmIdentifierPtr algorithm_;
};

using TvSubjectPublicKeyInfoPtr = std::shared_ptr<CTvSubjectPublicKeyInfo>;

/// A DSTU 4145 public key, kept most significant byte first. Under identifiers other than the
/// big-endian one and those below it the key travels reversed (little-endian).
class PFXLIB_API CTvDSTU4145PublicKey : public CTvSubjectPublicKeyInfo
{
public:
    /// in key: the bytes in DER order (shared, reversed on a private copy when little-endian).
    /// Throws CASN1Exception when algorithm is no DSTU 4145 identifier.
    CTvDSTU4145PublicKey(const TvAlgorithmIdentifierPtr& algorithm, const CTvByteArray& key);
    /// in bits: a BIT STRING holding the DER of an OCTET STRING; other content throws CASN1Exception.
    CTvDSTU4145PublicKey(const TvAlgorithmIdentifierPtr& algorithm, const CTvDERBitString& bits);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    std::shared_ptr<CTvDERBitString> publicKeyBits() const override;

    const CTvDSTU4145AlgorithmIdentifier& dstuAlgorithm() const { return *dstu_; }
    /// The key, most significant byte first.
    const CTvByteArray& key() const { return key_; }

private:
    const CTvDSTU4145AlgorithmIdentifier* dstu_;
    CTvByteArray key_;
};

/// A DSTU key-agreement public key: its bytes exactly as in the DER.
class PFXLIB_API CTvDSTUDHPublicKey : public CTvSubjectPublicKeyInfo
{
public:
    CTvDSTUDHPublicKey(const TvAlgorithmIdentifierPtr& algorithm, const CTvByteArray& key);
    CTvDSTUDHPublicKey(const TvAlgorithmIdentifierPtr& algorithm, const CTvDERBitString& bits);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    std::shared_ptr<CTvDERBitString> publicKeyBits() const override;

    const CTvDSTUDHAlgorithmIdentifier& dhAlgorithm() const { return *dh_; }
    const CTvByteArray& key() const { return key_; }

private:
    const CTvDSTUDHAlgorithmIdentifier* dh_;
    CTvByteArray key_;
};

} // namespace tev::asn1
