// Fuzz target for DSTU 4145 keys in the crypto library: arbitrary bytes read as a
// SubjectPublicKeyInfo, a PKCS#8 private key and a parameter record, each decoded key or record
// loaded into the key context, written back, and a public key checked against a signature.
#include <cstddef>
#include <cstdint>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

namespace {

// Curves past the largest standard one are refused before any field arithmetic; the cap keeps
// each run short without hiding the parsers.
constexpr uint32_t kMaxField = 431;

void useKey(EVP_PKEY* key, const uint8_t* data, size_t size)
{
    TKvoDSTUCtx ctx;
    if (ctx.fromEVP_PKEY(key) != 0 || ctx.getFieldSize() > kMaxField) {
        return;
    }
    const unsigned char hash[32] = {1, 2, 3};
    ctx.doVerify(key, data, size, hash, sizeof hash);
    size_t len = 0;
    ctx.doSign(key, nullptr, &len, nullptr, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const long n = static_cast<long>(size);

    const unsigned char* p = data;
    X509_PUBKEY* spki = d2i_X509_PUBKEY(nullptr, &p, n);
    if (spki != nullptr) {
        EVP_PKEY* key = DSTU_X509_PUBKEY_get(spki);
        if (key != nullptr) {
            useKey(key, data, size);
            X509_PUBKEY* again = nullptr;
            X509_PUBKEY_set(&again, key);
            X509_PUBKEY_free(again);
            EVP_PKEY_free(key);
        }
        X509_PUBKEY_free(spki);
    }

    p = data;
    PKCS8_PRIV_KEY_INFO* p8 = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, n);
    if (p8 != nullptr) {
        EVP_PKEY* key = EVP_PKEY_new();
        if (key != nullptr && dstu_asn1_priv_decode(key, p8) == 1) {
            PKCS8_PRIV_KEY_INFO* out = EVP_PKEY2PKCS8(key);
            PKCS8_PRIV_KEY_INFO_free(out);
        }
        EVP_PKEY_free(key);
        PKCS8_PRIV_KEY_INFO_free(p8);
    }

    p = data;
    DSTU_KEYS* keys = d2i_DSTU_KEYS(nullptr, &p, n);
    if (keys != nullptr) {
        TKvoDSTUCtx ctx;
        if (ctx.fromDSTU_KEYS(keys) == 0) {
            DSTU_KEYS* out = DSTU_KEYS_new();
            if (out != nullptr && ctx.toDSTU_KEYS(out) == 0) {
                unsigned char* der = nullptr;
                i2d_DSTU_KEYS(out, &der);
                OPENSSL_free(der);
            }
            DSTU_KEYS_free(out);
            if (ctx.getFieldSize() <= kMaxField) {
                ctx.initHDSTU4145(true);
            }
        }
        DSTU_KEYS_free(keys);
    }
    ERR_clear_error();
    return 0;
}
