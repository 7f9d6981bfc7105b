// The request context's readings of a stored signed request. Signed requests are not read yet:
// every reading reports that nothing decodes.
#include "req_ctx_impl.h"

namespace kvo_req_ctx {

X509_REQ* requestOfSigned(const unsigned char*, int)
{
    return nullptr;
}

bool loadSigned(TKvoSignedReq*, const unsigned char*, int)
{
    return false;
}

int signedReqLength(const unsigned char*, int)
{
    return 0;
}

} // namespace kvo_req_ctx
