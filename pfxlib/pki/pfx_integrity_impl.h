// Internals of the PFX writer that the library's tests reach.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/export.h>

#include <cstdint>

namespace tev::pki {

/// The iteration count of the MAC and of PBKDF2 in files written from now on (10000 unless a test
/// sets another so that a slow outside reader can check written files in reasonable time).
PFXLIB_TEST_API std::uint32_t pfxWriteIterations();
PFXLIB_TEST_API void pfxSetWriteIterations(std::uint32_t iterations);

/// HMAC over data under an already derived MAC key, with the hash of the digest identifier, which
/// must be GOST 34.311 (else CTvCryptoException naming its OID).
CTvByteArray pfxMacWithKey(const CTvByteArray& key, const CTvByteArray& data,
                           const asn1::CTvAlgorithmIdentifier& digestAlgorithm);

} // namespace tev::pki
