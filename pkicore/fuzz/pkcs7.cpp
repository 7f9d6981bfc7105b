// Fuzz target for PKCS#7 bundles: arbitrary bytes decoded as a PKCS#7 structure; what decodes is
// asked for its type, certificates and content octets, and its encoding must decode again to the
// same size (where OpenSSL can read back its own encoding of the value).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <pkicore/objects/envelopes/TKvoPkcs7.h>
#include <pkicore/objects/x509/TKvo509.h>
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
    TKvoPkcs7 p7;
    if (p7.d2i(bytes.data(), static_cast<int>(bytes.size())) != bytes.data()) {
        p7.getType();
        const int n = p7.numCert();
        for (int i = 0; i < n && i < 8; ++i) {
            const std::unique_ptr<TKvo509> cert(p7.getCert(i));
            if (cert) {
                cert->getSubject();
                cert->getKeyID();
            }
        }
        int len = 0;
        std::vector<unsigned char> buf(size + 1);
        p7.getData(nullptr, len);
        len = static_cast<int>(buf.size());
        p7.getData(buf.data(), len);

        const int der = p7.derSize();
        std::vector<unsigned char> out(static_cast<std::size_t>(der));
        if (der > 0 && p7._do_i2d(out.data()) == der) {
            TKvoPkcs7 again;
            const bool reread = again.d2i(out.data(), der) != out.data();
            if (reread ? again.derSize() != der
                       : kvo_fuzz::opensslRereads(p7.get(false), i2d_PKCS7, d2i_PKCS7, PKCS7_free)) {
                std::abort();
            }
        }
    }
    ERR_clear_error();
    return 0;
}
