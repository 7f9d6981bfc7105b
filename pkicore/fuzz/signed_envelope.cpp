// Fuzz target for signed envelopes: arbitrary bytes read as an envelope in DER and, as text, in
// PEM; what decodes is walked signer by signer and through its certificates, tag data and data
// element, and its encoding must decode again to the same length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>

#include <pkicore/objects/envelopes/TKvoNPkcs7.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>

namespace {

// Runs for both the DER and the PEM reading, so an input that decodes both ways is walked twice.
void walk(TKvoNPkcs7& env)
{
    env.empty();
    const int signers = env.numOfSign();
    // Starts one below the first index and ends one past the last, so out-of-range indexes are
    // tried too: with 2 signers, i takes -1, 0, 1 and 2. The cap of 16 bounds the time spent on
    // one input.
    for (int i = -1; i <= signers && i < 16; ++i) {
        env.getSignerKeyIDStr(i);
    }
    const int certs = env.numCert();
    for (int i = 0; i < certs && i < 8; ++i) {
        // Each certificate returned is owned here and deleted at the end of the pass.
        const std::unique_ptr<TKvo509> cert(env.getCert(i));
        if (cert) {
            env.findSignByCertificate(cert.get());
            env.x509verify(cert.get());
        }
    }
    env.getIssuersCount();
    int index = 0;
    env.verifyAll(index);
    long code = 0;
    env.getCode(code);
    TCString text;
    env.isRejected(&text);
    int len = 0;
    env.getTagData(nullptr, len);
    // The call without a buffer sets len; at least one byte is allocated so that the second call
    // gets a real pointer even when len is 0.
    std::vector<unsigned char> tag(static_cast<std::size_t>(len > 0 ? len : 1));
    env.getTagData(tag.data(), len);
    unsigned dataLen = 0;
    env.getData(dataLen);
    TCStringList ids;
    env.initIssuerIDList(ids, true);
    X509_REQ_free(NSKZ_PKCS7_get_X509_REQ(env.get(false)));
    X509_REVOKED_free(NSKZ_PKCS7_get_X509_REVOKED(env.get(false)));

    const int der = env.derSize();
    std::vector<unsigned char> out(static_cast<std::size_t>(der));
    if (der > 0 && env._do_i2d(out.data()) == der) {
        TKvoNPkcs7 again;
        // Only the lengths are compared, so a re-encoding with different bytes but equal size
        // passes.
        if (again.d2i(out.data(), der) == nullptr || again.derSize() != der) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    TKvoNPkcs7 env;
    if (env.d2i(bytes.data(), static_cast<int>(bytes.size())) != nullptr) {
        walk(env);
    }
    BIO* mem = BIO_new_mem_buf(data, static_cast<int>(size));
    NSKZ_PKCS7* fromPem = mem != nullptr ? PEM_read_bio_NSKZ_PKCS7(mem, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(mem);
    if (fromPem != nullptr) {
        TKvoNPkcs7 pemEnv(fromPem);
        // Released before the walk, which relies on pemEnv not needing the caller's reference any
        // more.
        NSKZ_PKCS7_free(fromPem);
        walk(pemEnv);
    }
    // Failed decodes leave entries in OpenSSL's per-thread error queue, which would otherwise
    // carry over into the next input.
    ERR_clear_error();
    return 0;
}
