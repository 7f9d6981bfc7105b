// The request context's readings of a stored signed request: its envelope decoded, the PKCS#10
// request taken out of it, or the whole signed request loaded into an object.
#include "req_ctx_impl.h"

#include <openssl/err.h>

#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

namespace {

/// The envelope decoded from all len bytes (trailing bytes refused), or null.
NSKZ_PKCS7* envelopeOf(const unsigned char* der, int len)
{
    if (der == nullptr || len <= 0) {
        return nullptr;
    }
    const unsigned char* p = der;
    NSKZ_PKCS7* p7 = d2i_NSKZ_PKCS7(nullptr, &p, len);
    if (p7 != nullptr && p != der + len) {
        NSKZ_PKCS7_free(p7);
        p7 = nullptr;
    }
    ERR_clear_error();
    return p7;
}

} // namespace

namespace kvo_req_ctx {

X509_REQ* requestOfSigned(const unsigned char* der, int len)
{
    NSKZ_PKCS7* p7 = envelopeOf(der, len);
    X509_REQ* req = p7 != nullptr ? NSKZ_PKCS7_get_X509_REQ(p7) : nullptr;
    NSKZ_PKCS7_free(p7);
    ERR_clear_error();
    return req;
}

bool loadSigned(TKvoSignedReq* req, const unsigned char* der, int len)
{
    NSKZ_PKCS7* p7 = envelopeOf(der, len);
    if (req == nullptr || p7 == nullptr) {
        NSKZ_PKCS7_free(p7);
        return false;
    }
    req->set(p7);
    NSKZ_PKCS7_free(p7);
    return req->getReq()->get(false) != nullptr;
}

int signedReqLength(const unsigned char* der, int len)
{
    if (der == nullptr || len <= 0) {
        return 0;
    }
    const unsigned char* p = der;
    NSKZ_PKCS7* p7 = d2i_NSKZ_PKCS7(nullptr, &p, len);
    ERR_clear_error();
    if (p7 == nullptr) {
        return 0;
    }
    // Only an envelope that carries a request is taken for a signed request.
    X509_REQ* req = NSKZ_PKCS7_get_X509_REQ(p7);
    NSKZ_PKCS7_free(p7);
    ERR_clear_error();
    if (req == nullptr) {
        return 0;
    }
    X509_REQ_free(req);
    return static_cast<int>(p - der);
}

} // namespace kvo_req_ctx
