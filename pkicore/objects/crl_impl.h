// Internals shared by the revoked-entry and CRL sources and reached by the library's tests: the
// revocation identifier, serial texts, time forms and the CRL status codes.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <pkicore/export.h>

class TCASN1Time;

namespace kvo_crl {

/// Status codes of the CRL operations (facility of the container core).
constexpr std::uint32_t kStNoData = 0xC0800007u;        ///< no CRL held
constexpr std::uint32_t kStDerEncode = 0xC080000Cu;     ///< DER encoding failed
constexpr std::uint32_t kStDerDecode = 0xC080000Du;     ///< DER decoding failed
constexpr std::uint32_t kStDumpOpen = 0xC0800013u;      ///< the dump file cannot be opened
constexpr std::uint32_t kStNoKey = 0xC0800019u;         ///< no key to verify with
constexpr std::uint32_t kStSignFailed = 0xC0800020u;    ///< signing failed
constexpr std::uint32_t kStVerifyFailed = 0xC0800021u;  ///< the signature does not verify
constexpr std::uint32_t kStNoCrlRight = 0xC0800023u;    ///< issuer cannot sign CRLs / did not issue it
constexpr std::uint32_t kStNoContext = 0xC0800025u;     ///< no key-container context
constexpr std::uint32_t kStOperation = 0xC0800026u;     ///< a failure inside an operation
constexpr std::uint32_t kStNoOwnCert = 0xC080002Bu;     ///< the context has no own certificate
constexpr std::uint32_t kStIssuerExpired = 0xC080002Du; ///< the issuer certificate has expired

/// The revocation identifier of an entry: the 64-bit MAC identifier of the serial's content
/// bytes, the revocation date's text as stored and the reason (-1 without one) as 32-bit
/// little-endian; 0 for null.
PKICORE_TEST_API std::uint64_t revocationId(const X509_REVOKED* e);
/// "%02X" of each content byte of the serial; empty for null.
PKICORE_TEST_API TCString serialBytesHex(const ASN1_INTEGER* serial);
/// A new time in its UTC form (a UTCTime for 1950 to 2049, else a copy of the value), owned by the
/// caller; null without a value.
ASN1_TIME* utcForm(const TCASN1Time& t);

} // namespace kvo_crl
