// The request context's readings of a stored signed request, kept apart from the context so the
// PKCS#10 side does not depend on the signed-envelope classes.
#pragma once

#include <openssl/x509.h>

#include <pkicore/export.h>

class TKvoSignedReq;

namespace kvo_req_ctx {

/// The PKCS#10 request carried in the len DER bytes of a signed request (the caller frees it), or
/// null when they do not decode.
PKICORE_TEST_API X509_REQ* requestOfSigned(const unsigned char* der, int len);
/// Loads the len DER bytes of a signed request into req; false when they do not decode.
PKICORE_TEST_API bool loadSigned(TKvoSignedReq* req, const unsigned char* der, int len);
/// Length of the signed request that begins at der; 0 when none decodes there.
PKICORE_TEST_API int signedReqLength(const unsigned char* der, int len);

} // namespace kvo_req_ctx
