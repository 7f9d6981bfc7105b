// Internals shared by the request and the PKCS#7 bundle and reached by the library's tests: DER of
// a request, strict decoding, and the file save that replaces a file only when complete.
#pragma once

#include <vector>

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <pkicore/export.h>

namespace kvo_req {

/// The request's DER; empty when it does not encode.
PKICORE_TEST_API std::vector<unsigned char> derOf(const X509_REQ* req);
/// A request decoded from all of der (trailing bytes refused), or null.
PKICORE_TEST_API X509_REQ* reqFromDer(const std::vector<unsigned char>& der);
/// A copy of the request through its DER. The crypto library's own copy of a request or
/// certificate fails for keys of an engine's key type (DSTU 4145), so copies are made this way.
PKICORE_TEST_API X509_REQ* reqCopy(const X509_REQ* req);
/// Writes der, in PEM armour under pemLabel when it is not null, into a temporary file beside
/// fileName and puts it in place when complete. False when the file cannot be made or written;
/// an existing file is then left as it was.
PKICORE_TEST_API bool saveFile(const TCString& fileName, const std::vector<unsigned char>& der,
                               const char* pemLabel);
/// Wipes a NUL-ended secret text in place.
void wipeText(char* text);

} // namespace kvo_req
