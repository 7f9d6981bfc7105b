// Internals shared by the revoked-entry and CRL sources and reached by the library's tests: the
// revocation identifier, serial texts and time forms, and the list edits the CRL's sources share.
#pragma once

#include <cstdint>

#include <openssl/types.h>
#include <openssl/x509.h>

#include <baselib/TCString.h>
#include <pkicore/export.h>
#include <pkicore/objects/x509/x509v3ext.h>

class TCASN1Time;

namespace kvo_crl {

/// The default status of an expired certificate.
constexpr long kCertStatusExpired = 0x2006;

/// The revocation identifier of an entry: the 64-bit MAC identifier of the serial's content
/// bytes, the revocation date's text as stored and the reason (-1 without one) as 32-bit
/// little-endian; 0 for null.
PKICORE_TEST_API std::uint64_t revocationId(const X509_REVOKED* e);
/// "%02X" of each content byte of the serial; empty for null.
PKICORE_TEST_API TCString serialBytesHex(const ASN1_INTEGER* serial);
/// A new time in its UTC form (a UTCTime for 1950 to 2049, else a copy of the value), owned by the
/// caller; null without a value.
ASN1_TIME* utcForm(const TCASN1Time& t);

/// PEM label of a CRL file.
inline constexpr const char* kPemLabel = "X509 CRL";

/// Appends ext to the list's extensions; false for a null list, an invalid extension or a failure.
inline bool addCrlExt(X509_CRL* crl, const x509v3ext& ext)
{
    return crl != nullptr && ext.isValid() && X509_CRL_add_ext(crl, ext.get(false), -1) == 1;
}

/// Drops the cached encoding of the list after its entries or extensions changed in place.
inline void reencode(X509_CRL* crl)
{
    if (crl != nullptr) {
        i2d_re_X509_CRL_tbs(crl, nullptr);
    }
}

} // namespace kvo_crl
