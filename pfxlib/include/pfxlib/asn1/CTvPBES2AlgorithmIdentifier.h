// Algorithm identifiers of PBKDF2 and of PBES2, and the PBES2 password-based encryption of PKCS#12
// contents and keys: PBKDF2 over HMAC-GOST 34.311 and GOST 28147 gamma with feedback.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/crypto/CTvPBES2Parameters.h>

#include <memory>

namespace tev::asn1 {

/// SEQUENCE { id-PBKDF2, PBKDF2-params }.
class PFXLIB_API CTvPBKDF2AlgorithmIdentifier : public CTvAlgorithmIdentifier
{
public:
    explicit CTvPBKDF2AlgorithmIdentifier(std::shared_ptr<crypto::CTvPBKDF2ParameterSpec> params)
        : params_(std::move(params))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    const CTvDERObjectIdentifier& algorithmOID() const override;
    const CASN1Object* parameters() const override { return params_.get(); }
    /// The parameters as their own class (never null when made by the factory).
    const std::shared_ptr<crypto::CTvPBKDF2ParameterSpec>& typedParameters() const { return params_; }

    static bool accepts(const CTvDERObjectIdentifier& oid);
    /// A PBKDF2-params SEQUENCE or a PBKDF2 identifier (copied); anything else throws CASN1Exception.
    static TvAlgorithmIdentifierPtr getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                    const CASN1Object* parameters);

private:
    std::shared_ptr<crypto::CTvPBKDF2ParameterSpec> params_;
};

/// SEQUENCE { id-PBES2, PBES2-params }.
class PFXLIB_API CTvPBES2AlgorithmIdentifier : public CTvAlgorithmIdentifier
{
public:
    /// Length of the derived GOST 28147 key.
    static constexpr std::uint32_t kKeyLength = 32;

    explicit CTvPBES2AlgorithmIdentifier(std::shared_ptr<CTvPBES2ParameterSpec> params)
        : params_(std::move(params))
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    const CTvDERObjectIdentifier& algorithmOID() const override;
    const CASN1Object* parameters() const override { return params_.get(); }
    /// The parameters as their own class (never null when made by the factory).
    const std::shared_ptr<CTvPBES2ParameterSpec>& typedParameters() const { return params_; }

    /// in data, password: the octets as given; returns the plaintext (as long as data). The key is
    /// derived with HMAC-GOST 34.311 whatever pseudo-random function the parameters name, or when
    /// they name none. Throws CTvCryptoException for a key length other than 32, an encryption
    /// scheme other than GOST 28147, and cipher failures. The key is wiped when the call ends.
    CTvByteArray decrypt(const CTvByteArray& data, const CTvByteArray& password) const;
    /// The same in the other direction.
    CTvByteArray encrypt(const CTvByteArray& data, const CTvByteArray& password) const;

    static bool accepts(const CTvDERObjectIdentifier& oid);
    /// PBES2-params; refusals throw CASN1Exception with the reason as its cause.
    static TvAlgorithmIdentifierPtr getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                    const CASN1Object* parameters);

private:
    CTvByteArray run(bool encrypt, const CTvByteArray& data, const CTvByteArray& password) const;

    std::shared_ptr<CTvPBES2ParameterSpec> params_;
};

} // namespace tev::asn1
