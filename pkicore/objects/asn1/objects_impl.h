// Internals of the ASN.1 value classes shared by their sources and reached by the library's tests:
// the owning pointers they use, the PEM armour codec, content-octet wrapping and calendar checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>

#include <pkicore/export.h>
#include <pkicore/ossl/base/ossl_ptr.h>

#include "../../ossl/base/ossl_file_impl.h"

namespace kvo_objects {

using kvo::ossl::Asn1StringPtr;
using kvo::ossl::BioPtr;
using kvo::ossl::BnPtr;
using kvo::ossl::OsslBytes;

/// Result of reading PEM armour.
enum class PemStatus : int {
    ok = 0,
    noPem,      ///< no "-----BEGIN " line
    wrongLabel, ///< a PEM block under another label
    badBody,    ///< broken base64, a missing end line or an encrypted block
    empty,      ///< a block with no content
};

/// The first PEM block of the n bytes: its content when its label is label. The OpenSSL error
/// queue is left as it was.
PKICORE_TEST_API PemStatus pemToDer(const void* data, std::size_t n, const char* label,
                                    std::vector<unsigned char>& der);
/// The n DER bytes in PEM armour under label; empty when memory cannot be had.
PKICORE_TEST_API std::string derToPem(const char* label, const unsigned char* der, std::size_t n);

/// The DER encoding of tag (one byte), a definite length and the content octets. Used to take
/// the content-octet text forms of BIT STRING and INTEGER through OpenSSL's own decoders.
PKICORE_TEST_API std::vector<unsigned char> wrapContentOctets(unsigned char tag, const void* content,
                                                              std::size_t n);

/// The day, month, year, hour, minute and second name a real instant (Gregorian calendar, years
/// 1 to 9999, leap years counted).
PKICORE_TEST_API bool validCalendarFields(int y, int m, int d, int h, int mi, int s);

using kvo::ossl::osPath;

} // namespace kvo_objects
