// Fuzz target for PKCS#7 bundles: arbitrary bytes decoded as a PKCS#7 structure; what decodes is
// asked for its type, certificates and content octets, and its encoding must be OpenSSL's and,
// where OpenSSL reads it again, of the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <pkicore/objects/TKvo509.h>
#include <pkicore/ossl/TKvoPkcs7.h>
#include <pkicore/ossl/dstu_engine.h>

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

        // The encoding is OpenSSL's own, byte for byte. Where OpenSSL reads it back it has the
        // same size; some values it reads it cannot read again once written (an ANY holding an
        // end-of-contents element is written as 00 00), so a refused re-read is not a fault here.
        const int der = p7.derSize();
        std::vector<unsigned char> out(static_cast<std::size_t>(der));
        if (der > 0 && p7._do_i2d(out.data()) == der) {
            unsigned char* own = nullptr;
            const int ownLen = i2d_PKCS7(p7.get(false), &own);
            const bool same = ownLen == der && std::memcmp(own, out.data(), out.size()) == 0;
            OPENSSL_free(own);
            TKvoPkcs7 again;
            if (!same || (again.d2i(out.data(), der) != out.data() && again.derSize() != der)) {
                std::abort();
            }
        }
    }
    ERR_clear_error();
    return 0;
}
