// The PKCS#12 library's statuses as container-core statuses, and safe bags added to an open PFX.
#include <pkicore/keys/pfx_bags.h>

#include <openssl/crypto.h>

extern "C" {

KvoStatus pfxMapStatus(PfxStatus status)
{
    switch (status) {
    case PFX_OK:
        return 0;
    case PFX_E_BAD_ARGUMENT:
        return KVO_E_MISSING_PARAM;
    case PFX_E_BAD_HANDLE:
        return KVO_E_BAD_HANDLE;
    case PFX_E_PKCS12:
        return KVO_E_WRONG_PASSWORD;
    case PFX_E_FORMAT:
        return KVO_E_BAD_STRUCTURE;
    case PFX_E_CRYPTO:
        return KVO_E_BAD_ALGORITHM;
    case PFX_E_ENCODE:
        return KVO_E_PARSE;
    default:
        return KVO_E_OPERATION;
    }
}

KvoStatus hPfxAddBag(pfxkit_handle h, PKCS12_SAFEBAG* bag)
{
    unsigned char* der = nullptr;
    const int n = bag != nullptr ? i2d_PKCS12_SAFEBAG(bag, &der) : -1;
    if (n <= 0) {
        return KVO_E_DER_ENCODE;
    }
    const KvoStatus st = pfxMapStatus(pfxkit_add_bag(h, der, static_cast<uint32_t>(n)));
    OPENSSL_free(der);
    return st;
}

} // extern "C"
