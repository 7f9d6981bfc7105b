// PKCS#7 signer-info signing and signature verification of the crypto library, with one change:
// for the operation they perform they have the DSTU 4145 key method take its signature in raw
// form (the byte-reversed value alone, no OCTET STRING around it), as PKCS#7 signer infos carry
// it. Both replace the crypto library's functions of the same names in the process, so the
// library's own PKCS#7 signing and verification run through them; every other step is the
// library's.
//
// The raw form is asked of the operation's own key context, never marked on the key: a key and
// the certificate that holds it may be in use by other threads at the same time (a certificate
// made in this process from its signer's key even holds that very key object), and they must keep
// signing and checking certificates in the wrapped form meanwhile.
#include <cstring>
#include <memory>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <pkicore/export.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

#include "../dstu/dstu_ossl_impl.h"

namespace {

// Asks a DSTU 4145 key's context for the raw form; other keys' contexts are left alone.
bool askRawForm(EVP_PKEY_CTX* pctx, const EVP_PKEY* key)
{
    if (EVP_PKEY_DSTU(key) == nullptr) {
        return true;
    }
    return pctx != nullptr && EVP_PKEY_CTX_ctrl(pctx, -1, -1, kvo::ossl::kCtrlRawForm, 0, nullptr) > 0;
}

// The crypto library's final verification of a finished digest, on a key context of its own, in
// raw form for a DSTU 4145 key. 1 when the signature verifies; 0 or -1 otherwise.
int verifyFinalRaw(EVP_MD_CTX* mctx, const unsigned char* sig, unsigned sigLen, EVP_PKEY* key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_DigestFinal_ex(mctx, digest, &digestLen) != 1) {
        return 0;
    }
    kvo::ossl::PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!pctx || EVP_PKEY_verify_init(pctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(pctx.get(), EVP_MD_CTX_get0_md(mctx)) <= 0 ||
        !askRawForm(pctx.get(), key)) {
        return -1;
    }
    return EVP_PKEY_verify(pctx.get(), sig, sigLen, digest, digestLen);
}

// The key type's PKCS#7 signing control, sent to keys of the system's own key method only: the
// crypto library's built-in key types no longer take it.
bool pkcs7SignCtrl(EVP_PKEY_CTX* pctx, const EVP_PKEY* key, int stage, PKCS7_SIGNER_INFO* si)
{
    if (EVP_PKEY_DSTU(key) == nullptr) {
        return true;
    }
    return EVP_PKEY_CTX_ctrl(pctx, -1, EVP_PKEY_OP_SIGN, EVP_PKEY_CTRL_PKCS7_SIGN, stage, si) > 0;
}

} // namespace

extern "C" {

/// Signs the signer info's signed attributes with its key into enc_digest; a DSTU 4145 signature
/// is stored in raw form. 1 on success, 0 on failure (errors queued).
PKICORE_API int PKCS7_SIGNER_INFO_sign(PKCS7_SIGNER_INFO* si)
{
    if (si == nullptr || si->pkey == nullptr || si->digest_alg == nullptr) {
        return 0;
    }
    const EVP_MD* md = EVP_get_digestbyobj(si->digest_alg->algorithm);
    if (md == nullptr) {
        return 0;
    }
    kvo::ossl::MdCtxPtr mctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!mctx || EVP_DigestSignInit(mctx.get(), &pctx, md, nullptr, si->pkey) <= 0 ||
        !pkcs7SignCtrl(pctx, si->pkey, 0, si)) {
        return 0;
    }
    unsigned char* abuf = nullptr;
    const int alen =
        ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(si->auth_attr), &abuf, ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
    if (abuf == nullptr || alen <= 0) {
        OPENSSL_free(abuf);
        return 0;
    }
    const bool fed = EVP_DigestSignUpdate(mctx.get(), abuf, static_cast<size_t>(alen)) > 0;
    OPENSSL_free(abuf);
    abuf = nullptr;
    if (!fed) {
        return 0;
    }
    size_t siglen = 0;
    if (!askRawForm(pctx, si->pkey) || EVP_DigestSignFinal(mctx.get(), nullptr, &siglen) <= 0) {
        return 0;
    }
    abuf = static_cast<unsigned char*>(OPENSSL_malloc(siglen));
    if (abuf == nullptr || EVP_DigestSignFinal(mctx.get(), abuf, &siglen) <= 0 ||
        !pkcs7SignCtrl(pctx, si->pkey, 1, si)) {
        OPENSSL_free(abuf);
        return 0;
    }
    ASN1_STRING_set0(si->enc_digest, abuf, static_cast<int>(siglen));
    return 1;
}

/// Checks the signer info's signature against the digest in bio's digest chain and the signer
/// certificate x509; a DSTU 4145 signature is taken in raw form. 1 when it verifies; 0 or -1
/// otherwise (errors queued).
PKICORE_API int PKCS7_signatureVerify(BIO* bio, PKCS7* p7, PKCS7_SIGNER_INFO* si, X509* x509)
{
    if (p7 == nullptr || si == nullptr || x509 == nullptr) {
        return 0;
    }
    if (!PKCS7_type_is_signed(p7) && !PKCS7_type_is_signedAndEnveloped(p7)) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_WRONG_PKCS7_TYPE);
        return 0;
    }
    kvo::ossl::MdCtxPtr tmp(EVP_MD_CTX_new());
    if (!tmp) {
        return 0;
    }
    const int mdType = OBJ_obj2nid(si->digest_alg->algorithm);
    EVP_MD_CTX* mdc = nullptr;
    for (BIO* b = bio;; b = BIO_next(b)) {
        b = b != nullptr ? BIO_find_type(b, BIO_TYPE_MD) : nullptr;
        if (b == nullptr) {
            ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST);
            return 0;
        }
        BIO_get_md_ctx(b, &mdc);
        if (mdc == nullptr) {
            ERR_raise(ERR_LIB_PKCS7, ERR_R_INTERNAL_ERROR);
            return 0;
        }
        // Some senders put the signature algorithm where the digest algorithm belongs.
        if (EVP_MD_CTX_get_type(mdc) == mdType || EVP_MD_get_pkey_type(EVP_MD_CTX_get0_md(mdc)) == mdType) {
            break;
        }
    }
    if (EVP_MD_CTX_copy_ex(tmp.get(), mdc) != 1) {
        return 0;
    }
    STACK_OF(X509_ATTRIBUTE)* attrs = si->auth_attr;
    if (attrs != nullptr && sk_X509_ATTRIBUTE_num(attrs) != 0) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLen = 0;
        if (EVP_DigestFinal_ex(tmp.get(), digest, &digestLen) != 1) {
            return 0;
        }
        const ASN1_OCTET_STRING* stated = PKCS7_digest_from_attributes(attrs);
        if (stated == nullptr) {
            ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST);
            return 0;
        }
        if (ASN1_STRING_length(stated) != static_cast<int>(digestLen) ||
            std::memcmp(ASN1_STRING_get0_data(stated), digest, digestLen) != 0) {
            ERR_raise(ERR_LIB_PKCS7, PKCS7_R_DIGEST_FAILURE);
            return -1;
        }
        const EVP_MD* md = EVP_get_digestbynid(mdType);
        if (md == nullptr || EVP_VerifyInit_ex(tmp.get(), md, nullptr) != 1) {
            return 0;
        }
        unsigned char* abuf = nullptr;
        const int alen =
            ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(attrs), &abuf, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
        if (alen <= 0) {
            ERR_raise(ERR_LIB_PKCS7, ERR_R_ASN1_LIB);
            return -1;
        }
        const bool fed = EVP_VerifyUpdate(tmp.get(), abuf, static_cast<size_t>(alen)) == 1;
        OPENSSL_free(abuf);
        if (!fed) {
            return 0;
        }
    }
    EVP_PKEY* key = X509_get0_pubkey(x509);
    if (key == nullptr) {
        return -1;
    }
    const ASN1_OCTET_STRING* sig = si->enc_digest;
    const int rc = verifyFinalRaw(tmp.get(), ASN1_STRING_get0_data(sig),
                                  static_cast<unsigned>(ASN1_STRING_length(sig)), key);
    if (rc <= 0) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_SIGNATURE_FAILURE);
        return -1;
    }
    return 1;
}

} // extern "C"
