// Password-based integrity and privacy of PFX files with the national algorithms: the two byte
// forms of a password, the MAC key derivation and HMAC-GOST 34.311 over the authenticated safe, and
// the PBES2 parameters every written file uses.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/crypto/CTvG28147Sblock.h>
#include <pfxlib/crypto/CTvPBES2Parameters.h>
#include <pfxlib/export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tev::pki {

/// Length of the MAC key, the MAC salt and the PBKDF2 salt of written files.
constexpr std::uint32_t kPfxMacKeyLength = 32;
constexpr std::uint32_t kPfxSaltLength = 32;
constexpr std::uint32_t kPfxIVLength = 8;
/// Iteration count of the MAC and of PBKDF2 in written files.
constexpr std::uint32_t kPfxIterations = 10000;
/// Highest MAC iteration count taken from a file (the same bound as PBKDF2's).
constexpr std::uint32_t kPfxMaxMacIterations = crypto::CTvPBKDF2ParameterSpec::kMaxIterationCount;

/// The text form of a password (PBES2 and shrouded keys): UTF-8 without a terminator.
PFXLIB_API CTvByteArray passwordToUtf8(std::u16string_view password);
/// The BMP form (the MAC): each UTF-16 unit high byte first, then two zero bytes.
PFXLIB_API CTvByteArray passwordToBmp(std::u16string_view password);

/// n bytes from the algorithm provider's generator.
PFXLIB_API CTvByteArray PfxRandomBytes(std::uint32_t n);

/// The 32-byte MAC key: GOST 34.311 (default S-block) of 32 bytes of 0x03, the salt and the BMP
/// password each repeated to a multiple of 32 bytes, hashed again iterations - 1 times (0 and 1
/// both hash once). Throws CTvCryptoException. Not constant time in the iteration count only.
PFXLIB_API CTvByteArray PfxDeriveMacKey(std::uint32_t iterations, const CTvByteArray& bmpPassword,
                                        const CTvByteArray& salt);

/// HMAC over data under the key derived from the password (BMP form), with the hash the digest
/// identifier names; a digest other than GOST 34.311 throws CTvCryptoException naming its OID.
PFXLIB_API CTvByteArray PfxComputeMac(std::u16string_view password, const CTvByteArray& data,
                                      const asn1::CTvAlgorithmIdentifier& digestAlgorithm,
                                      const CTvByteArray& salt, std::uint32_t iterations);

/// New PBKDF2 parameters: 32 random salt bytes, 10000 iterations, no key length, HMAC-GOST 34.311
/// with NULL parameters.
PFXLIB_API std::shared_ptr<crypto::CTvPBKDF2ParameterSpec> PfxMakePbkdf2Params();

/// A new PBES2 identifier: GOST 28147 gamma with feedback under the S-block (shared) with a fresh
/// 8-byte IV, and PfxMakePbkdf2Params (drawn after the IV).
PFXLIB_API std::shared_ptr<asn1::CTvPBES2AlgorithmIdentifier>
PfxMakePbes2Identifier(const crypto::TvG28147SblockPtr& sblock);

/// Compares two MAC values in time that depends only on their lengths.
PFXLIB_API bool PfxSameMac(const CTvByteArray& a, const CTvByteArray& b);

} // namespace tev::pki
