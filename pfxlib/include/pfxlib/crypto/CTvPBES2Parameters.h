// Parameters of password-based key derivation (PBKDF2-params) and encryption (PBES2-params) as DER
// values.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>

#include <cstdint>
#include <memory>

namespace tev::crypto {

/// SEQUENCE { salt OCTET STRING, iterationCount INTEGER, keyLength INTEGER OPTIONAL, prf
/// AlgorithmIdentifier OPTIONAL }. A key length of 0 is absent and not written; so is a missing prf
/// (the library's own parameters always name HMAC-GOST 34.311).
class PFXLIB_API CTvPBKDF2ParameterSpec : public asn1::CASN1Object
{
public:
    /// Highest iteration count read from a file: enough for any count a writer chooses for its
    /// users' patience, low enough that a hostile file cannot hold a reader for minutes.
    static constexpr std::uint32_t kMaxIterationCount = 1000000;

    /// in salt: shared; in prf: the pseudo-random function's identifier, or null for none.
    CTvPBKDF2ParameterSpec(const CTvByteArray& salt, std::uint32_t iterationCount, std::uint32_t keyLength,
                           asn1::TvAlgorithmIdentifierPtr prf);

    asn1::CASN1Object* clone() const override;
    bool equals(const asn1::CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvByteArray& salt() const { return salt_; }
    std::uint32_t iterationCount() const { return iterations_; }
    /// Key length in bytes, 0 when absent.
    std::uint32_t keyLength() const { return keyLength_; }
    /// Null when the parameters name none.
    const asn1::TvAlgorithmIdentifierPtr& prf() const { return prf_; }

    /// An object of this class (copied) or a PBKDF2-params SEQUENCE of two to four elements. Other
    /// objects, a salt that is no OCTET STRING, negative numbers and iteration counts above
    /// kMaxIterationCount throw CASN1Exception.
    static std::shared_ptr<CTvPBKDF2ParameterSpec> getInstanceSPtr(const CTvObject* object);

private:
    CTvByteArray salt_;
    std::uint32_t iterations_;
    std::uint32_t keyLength_;
    asn1::TvAlgorithmIdentifierPtr prf_;
};

} // namespace tev::crypto

namespace tev::asn1 {

/// SEQUENCE { keyDerivationFunc SEQUENCE { id-PBKDF2, PBKDF2-params }, encryptionScheme
/// AlgorithmIdentifier }.
class PFXLIB_API CTvPBES2ParameterSpec : public CASN1Object
{
public:
    CTvPBES2ParameterSpec(std::shared_ptr<crypto::CTvPBKDF2ParameterSpec> kdf,
                          TvAlgorithmIdentifierPtr scheme);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const std::shared_ptr<crypto::CTvPBKDF2ParameterSpec>& keyDerivation() const { return kdf_; }
    const TvAlgorithmIdentifierPtr& encryptionScheme() const { return scheme_; }

    /// An object of this class (copied) or a PBES2-params SEQUENCE; refusals throw CASN1Exception.
    static std::shared_ptr<CTvPBES2ParameterSpec> getInstanceSPtr(const CTvObject* object);

private:
    std::shared_ptr<crypto::CTvPBKDF2ParameterSpec> kdf_;
    TvAlgorithmIdentifierPtr scheme_;
};

} // namespace tev::asn1
