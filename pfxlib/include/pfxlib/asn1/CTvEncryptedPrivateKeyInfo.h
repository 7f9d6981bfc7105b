// PKCS#8 EncryptedPrivateKeyInfo: a private-key information encrypted under PBES2 with a password,
// as a shrouded key bag carries it.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/crypto/CTvPrivateKeyInfo.h>

#include <memory>

namespace tev::asn1 {

/// EncryptedPrivateKeyInfo ::= SEQUENCE { encryptionAlgorithm AlgorithmIdentifier, encryptedData
/// OCTET STRING }. Members are shared and never changed after construction.
class PFXLIB_API CTvEncryptedPrivateKeyInfo : public CASN1Object
{
public:
    CTvEncryptedPrivateKeyInfo(std::shared_ptr<CTvDEROctetString> encryptedData,
                               TvAlgorithmIdentifierPtr algorithm);
    /// Wraps the bytes (shared) in a new OCTET STRING.
    CTvEncryptedPrivateKeyInfo(TvAlgorithmIdentifierPtr algorithm, const CTvByteArray& encrypted);
    CTvEncryptedPrivateKeyInfo(const CTvEncryptedPrivateKeyInfo& other) = default;
    CTvEncryptedPrivateKeyInfo& operator=(const CTvEncryptedPrivateKeyInfo&) = delete;

    /// A new object sharing both members.
    CASN1Object* clone() const override;
    /// SEQUENCE { encryptionAlgorithm, encryptedData }.
    void encode(ITvOutputStream& out) const override;

    const TvAlgorithmIdentifierPtr& encryptionAlgorithm() const { return algorithm_; }
    const std::shared_ptr<CTvDEROctetString>& encryptedData() const { return data_; }

    /// in password: the password octets (UTF-8, no terminator). The key information, read through
    /// TvPrivateKeyInfoFactory, so a DSTU 4145 key comes back in its own class. Throws
    /// CTvCryptoException for an algorithm other than PBES2, for a plaintext that is no SEQUENCE
    /// (wrong password) and, with the cause, for one that is no key information;
    /// CTvEndOfFileException for an empty plaintext; PBES2's own refusals pass through.
    crypto::TvPrivateKeyInfoPtr decrypt(const CTvByteArray& password) const;

private:
    TvAlgorithmIdentifierPtr algorithm_;
    std::shared_ptr<CTvDEROctetString> data_;
};

using TvEncryptedPrivateKeyInfoPtr = std::shared_ptr<CTvEncryptedPrivateKeyInfo>;

/// An EncryptedPrivateKeyInfo SEQUENCE (an object of the class is cloned). Throws CASN1Exception.
PFXLIB_API TvEncryptedPrivateKeyInfoPtr decodeEncryptedPrivateKeyInfo(const CTvObject* object);

/// Encrypts the key information's whole DER (attributes included) under the PBES2 identifier
/// (shared by the result, not copied) with the password octets. Throws CTvCryptoException for an
/// algorithm other than PBES2; PBES2's own refusals pass through.
PFXLIB_API TvEncryptedPrivateKeyInfoPtr encryptPrivateKeyInfo(const TvAlgorithmIdentifierPtr& algorithm,
                                                              const crypto::CTvPrivateKeyInfo& keyInfo,
                                                              const CTvByteArray& password);

/// True for the same object, or when b is an encrypted key information with an equal algorithm
/// and equal encrypted bytes.
PFXLIB_API bool sameEncryptedKey(const CTvEncryptedPrivateKeyInfo* a, const CASN1Object* b);

} // namespace tev::asn1
