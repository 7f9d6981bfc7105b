// The client functions that check OpenSSL objects with a context: certificates, signed envelopes
// and CRLs against their issuer's certificate, and the two time-stamp functions not supported.
#include <pkiapi/kvo_keys_api.h>

#include <memory>

#include <openssl/x509.h>

#include <baselib/TCString.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/envelopes/TKvoNPkcs7.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "csp_handle_impl.h"

using kvo::pkiapi::withCsp;

namespace {

// A copy of the caller's certificate bound to the context; null when x is null or cannot be
// copied.
std::unique_ptr<TKvo509> boundCopy(X509* x, TKvo509Csp& csp)
{
    if (x == nullptr) {
        return nullptr;
    }
    X509* copy = X509_dup(x);
    if (copy == nullptr) {
        return nullptr;
    }
    auto cert = std::make_unique<TKvo509>(copy);
    cert->setCSP(&csp);
    return cert;
}

KvoStatus verifyCrl(TKvoCrl& crl, X509* issuer, TKvo509Csp& csp)
{
    auto signer = boundCopy(issuer, csp);
    if (!signer) {
        return KVO_E_MISSING_PARAM;
    }
    return static_cast<KvoStatus>(crl.x509verify(signer.get()));
}

} // namespace

extern "C" {

KvoStatus Kvo_VerifyOSSL_X509(HKvoCnt handle, X509* certificate, X509* issuer)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        auto cert = boundCopy(certificate, csp);
        auto signer = boundCopy(issuer, csp);
        if (!cert || !signer) {
            return KVO_E_MISSING_PARAM;
        }
        return static_cast<KvoStatus>(cert->x509verify(signer.get()));
    });
}

KvoStatus Kvo_VerifyOSSL_P7(HKvoCnt handle, struct r_pkcs7_st* envelope, X509* signer)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        auto cert = boundCopy(signer, csp);
        if (envelope == nullptr || !cert) {
            return KVO_E_MISSING_PARAM;
        }
        TKvoNPkcs7 p7(envelope);
        return static_cast<KvoStatus>(p7.x509verify(cert.get()));
    });
}

KvoStatus Kvo_VerifyMemCRL(HKvoCnt handle, X509_CRL* crl, X509* issuer)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        X509_CRL* copy = crl != nullptr ? X509_CRL_dup(crl) : nullptr;
        if (copy == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        TKvoCrl object;
        object.set(copy);
        return verifyCrl(object, issuer, csp);
    });
}

KvoStatus Kvo_VerifyFileCRL(HKvoCnt handle, const char* path, X509* issuer)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        TKvoCrl object;
        if (path == nullptr || !object.read(TCString(path))) {
            return KVO_E_READ;
        }
        return verifyCrl(object, issuer, csp);
    });
}

KvoStatus Kvo_VerifyOSSL_TSR(HKvoCnt /*handle*/, const void* /*response*/, uint32_t /*size*/,
                             X509* /*signer*/)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus Kvo_CreateNSKZTimeStampReq(HKvoCnt /*handle*/, const void* /*data*/, uint32_t /*size*/,
                                     void* /*buffer*/, uint32_t* /*bufferSize*/)
{
    return KVO_E_NOT_SUPPORTED;
}

} // extern "C"
