// Internals of the PFX reader and writer: what the container's open calls beside the public steps,
// and what the library's tests reach.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>
#include <pfxlib/asn1/CTvPKCS7ContentInfo.h>
#include <pfxlib/export.h>

#include <cstdint>

namespace tev::pki {

/// The iteration count of the MAC and of PBKDF2 in files written from now on (10000 unless a test
/// sets another so that a slow outside reader can check written files in reasonable time).
PFXLIB_TEST_API std::uint32_t pfxWriteIterations();
PFXLIB_TEST_API void pfxSetWriteIterations(std::uint32_t iterations);

/// The safe contents of one content info of an authenticated safe: a data content read, an
/// encrypted-data content decrypted with the password octets (UTF-8) and read. Throws as
/// CTvAuthentificatedSafe::getSafeContents does for that content info.
asn1::TvPKCS12SafeContentsPtr pfxReadContentInfo(const asn1::CTvPKCS7ContentInfo& info,
                                                 const CTvByteArray& textPassword);

/// HMAC over data under an already derived MAC key, with the hash of the digest identifier, which
/// must be GOST 34.311 (else CTvCryptoException naming its OID).
CTvByteArray pfxMacWithKey(const CTvByteArray& key, const CTvByteArray& data,
                           const asn1::CTvAlgorithmIdentifier& digestAlgorithm);

} // namespace tev::pki
