// X.509 v3 extension calls of the crypto library that take an object number, in system numbers.
#pragma once

#include <openssl/conf.h>
#include <openssl/x509v3.h>

#include <pkicore/export.h>

namespace kvo::ossl {

/// The extension of the system number nid encoded from its decoded value; null when the library
/// has no method for it or encoding fails.
PKICORE_TEST_API X509_EXTENSION* extI2d(int nid, bool critical, void* value);
/// The extension of nid from a configuration-string value against conf (may be null); null on
/// failure. Key usage and certificate type take their bit names in either language.
PKICORE_TEST_API X509_EXTENSION* extConf(CONF* conf, X509V3_CTX* ctx, int nid, const char* value);
/// The extension of nid holding the value der (length bytes) as it is; null when nid names no
/// object with an identifier (an X509V3 error is queued then) or the extension cannot be made.
X509_EXTENSION* extOfDer(int nid, bool critical, const unsigned char* der, int length);
/// The library has an extension method for the system number nid.
PKICORE_TEST_API bool extHasMethod(int nid);

} // namespace kvo::ossl
