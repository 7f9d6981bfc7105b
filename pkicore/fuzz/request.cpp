// Fuzz target for PKCS#10 requests: arbitrary bytes decoded as a request; what decodes is asked for
// its names, identifiers, challenge password, hash text, extensions, signature and view, and its
// encoding must decode again to the same bytes (where OpenSSL can read back its own encoding of
// the request).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/ossl/dstu/dstu_engine.h>

#include "openssl_reread.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    TKvo509Req req(bytes.data(), static_cast<unsigned>(bytes.size()));
    if (req.get(false) != nullptr) {
        req.getSubject();
        req.commonName();
        req.getKeyID();
        req.getUserID();
        req.getEmails();
        req.getChallengePassword();
        req.getLockPassword();
        req.getHeshStr();
        req.getDHPubKey();
        req.getSigAlg();
        req.algID_nid();
        req.verify(nullptr);
        TCString html;
        req.getView(html, false);

        const int n = req.derSize();
        std::vector<unsigned char> der(static_cast<std::size_t>(n));
        if (n > 0 && req._do_i2d(der.data()) == n) {
            TKvo509Req again(der.data(), static_cast<unsigned>(der.size()));
            if (again.get(false) == nullptr) {
                if (kvo_fuzz::opensslRereads(req.get(false), i2d_X509_REQ, d2i_X509_REQ, X509_REQ_free)) {
                    std::abort();
                }
            } else {
                std::vector<unsigned char> der2(static_cast<std::size_t>(again.derSize()));
                if (der2.size() != der.size() || again._do_i2d(der2.data()) != n || der2 != der) {
                    std::abort();
                }
            }
        }
    }
    ERR_clear_error();
    return 0;
}
