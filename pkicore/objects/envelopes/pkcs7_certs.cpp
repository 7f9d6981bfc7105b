// PKCS#7 structure and certificate objects: certificates taken out of and put into bundles, and
// files enciphered for a certificate's owner.
#include <pkicore/objects/envelopes/TKvoPkcs7.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/base/ossl_file.h>
#include <pkicore/ossl/base/ossl_ptr.h>

#include "objects_impl.h"

namespace {

bool isSigned(int type)
{
    return type == NID_pkcs7_signed || type == NID_pkcs7_signedAndEnveloped;
}

using kvo::ossl::X509StackPtr;

// Copies go through DER: the crypto library's own copies fail for certificates
// whose key is of an engine's key type (DSTU 4145).
X509* x509Copy(const X509* x)
{
    unsigned char* der = nullptr;
    const int n = x != nullptr ? i2d_X509(x, &der) : 0;
    const unsigned char* p = der;
    X509* copy = n > 0 ? d2i_X509(nullptr, &p, n) : nullptr;
    OPENSSL_free(der);
    return copy;
}

} // namespace

TKvo509* TKvoPkcs7::getCert(int i) const
{
    STACK_OF(X509)* certs = getCertStack();
    X509* x = certs != nullptr && i >= 0 && i < sk_X509_num(certs) ? sk_X509_value(certs, i) : nullptr;
    X509* copy = x509Copy(x);
    return copy != nullptr ? new TKvo509(copy) : nullptr;
}

int TKvoPkcs7::addCert(TKvo509* cert, bool copy)
{
    X509* x = cert != nullptr ? cert->getCert() : nullptr;
    if (p7_ == nullptr || x == nullptr || !isSigned(getType()) || p7_->d.ptr == nullptr) {
        return 0;
    }
    if (!copy) {
        return PKCS7_add_certificate(p7_, x);
    }
    X509* dup = x509Copy(x);
    if (dup == nullptr) {
        return 0;
    }
    // The structure takes its own reference; this one is dropped either way.
    const int rc = PKCS7_add_certificate(p7_, dup);
    X509_free(dup);
    return rc;
}

void TKvoPkcs7::encryptFile(TKvo509* cert, TCString fileName)
{
    X509* x = cert != nullptr ? cert->getCert() : nullptr;
    if (x == nullptr) {
        return;
    }
    std::FILE* f = _ossl_fopen(fileName.c_str(), "rb");
    if (f == nullptr) {
        return;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[8192];
    std::size_t got = 0;
    while ((got = _ossl_fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool readOk = std::ferror(f) == 0;
    _ossl_fclose(f);
    if (!readOk || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return;
    }
    free();
    const kvo_objects::BioPtr in(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    const X509StackPtr recipients(sk_X509_new_null());
    if (!in || !recipients || sk_X509_push(recipients.get(), x) <= 0) {
        return;
    }
    p7_ = PKCS7_encrypt(recipients.get(), in.get(), EVP_des_ede3_cbc(), PKCS7_BINARY);
}
