// ASN.1 items of the signed envelope and their DER, FILE, BIO and PEM forms.
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include <cstdio>

#include <openssl/asn1t.h>
#include <openssl/pem.h>

#include <pkicore/ossl/dstu/dstu_keys.h>

namespace {

// Describes the envelope and its parts as ASN.1 templates, from which the library derives
// creating, freeing, decoding and encoding. An envelope is a type plus a content record chosen by
// that type, and a signed record holds a further envelope in contents, so the templates nest. Two
// callbacks add what templates cannot express: reshaping the data element after decoding and
// dropping a signer's key on freeing. The stream functions check for null, then pass the item to
// the library; the PEM readers and writers must share one label to find each other's blocks.
constexpr const char* kPemLabel = "NSPKCS7";

// The data element is kept as its complete encoding, tag and length included, so the bytes that
// were signed are the bytes written back. The template decoder keeps a constructed element that
// way already; a primitive one is turned into its whole encoding here.
int dataContentCb(int operation, ASN1_VALUE** pval, const ASN1_ITEM* /*it*/, void* /*exarg*/)
{
    // The fields are filled only once decoding is done; for the other operations 1 means carry on,
    // while 0 would make them fail.
    if (operation != ASN1_OP_D2I_POST) {
        return 1;
    }
    auto* content = reinterpret_cast<NSKZ_PKCS7_INT*>(*pval);
    ASN1_TYPE* data = content->data;
    // A SEQUENCE already holds its header and contents. An INTEGER 5 holds just its value, so it
    // goes on and becomes a string of the bytes 02 01 05 marked as SEQUENCE, which the encoder
    // writes out with no further header.
    if (data == nullptr || data->type == V_ASN1_SEQUENCE) {
        return 1;
    }
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_TYPE(data, &der);
    if (n <= 0) {
        return 0;
    }
    ASN1_STRING* whole = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    if (whole == nullptr) {
        OPENSSL_free(der);
        return 0;
    }
    // The string takes over der, so from here on it must not be freed separately.
    ASN1_STRING_set0(whole, der, n);
    // This frees the old value and takes over whole, so the encoding has to be made before it.
    ASN1_TYPE_set(data, V_ASN1_SEQUENCE, whole);
    return 1;
}

// The signing key is not encoded: the signer info releases its reference when freed.
int signerInfoCb(int operation, ASN1_VALUE** pval, const ASN1_ITEM* /*it*/, void* /*exarg*/)
{
    // At this point the template fields are gone but the structure itself is still allocated, so
    // pkey can still be read.
    if (operation == ASN1_OP_FREE_POST) {
        auto* si = reinterpret_cast<NSKZ_PKCS7_SIGNER_INFO*>(*pval);
        DSTU_EVP_PKEY_free(si->pkey);
        si->pkey = nullptr;
    }
    return 1;
}

} // namespace

// clang-format off
ASN1_SEQUENCE_cb(NSKZ_PKCS7_INT, dataContentCb) = {
    ASN1_SIMPLE(NSKZ_PKCS7_INT, type, ASN1_OBJECT),
    ASN1_EXP(NSKZ_PKCS7_INT, data, ASN1_ANY, 0),
    ASN1_OPT(NSKZ_PKCS7_INT, tag, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END_cb(NSKZ_PKCS7_INT, NSKZ_PKCS7_INT)

ASN1_SEQUENCE_cb(NSKZ_PKCS7_SIGNER_INFO, signerInfoCb) = {
    ASN1_SIMPLE(NSKZ_PKCS7_SIGNER_INFO, version, ASN1_INTEGER),
    ASN1_EXP(NSKZ_PKCS7_SIGNER_INFO, subjectKeyIdentifier, ASN1_OCTET_STRING, 0),
    ASN1_SIMPLE(NSKZ_PKCS7_SIGNER_INFO, digest_alg, ASN1_NULL),
    ASN1_IMP_SEQUENCE_OF_OPT(NSKZ_PKCS7_SIGNER_INFO, auth_attr, X509_ATTRIBUTE, 0),
    ASN1_SIMPLE(NSKZ_PKCS7_SIGNER_INFO, sign_alg, X509_ALGOR),
    ASN1_SIMPLE(NSKZ_PKCS7_SIGNER_INFO, enc_digest, ASN1_OCTET_STRING),
    ASN1_IMP_SET_OF_OPT(NSKZ_PKCS7_SIGNER_INFO, unauth_attr, X509_ATTRIBUTE, 1),
} ASN1_SEQUENCE_END_cb(NSKZ_PKCS7_SIGNER_INFO, NSKZ_PKCS7_SIGNER_INFO)

ASN1_SEQUENCE(NSKZ_PKCS7_SIGNED) = {
    ASN1_SIMPLE(NSKZ_PKCS7_SIGNED, version, ASN1_INTEGER),
    ASN1_SET_OF(NSKZ_PKCS7_SIGNED, md_algs, X509_ALGOR),
    ASN1_SIMPLE(NSKZ_PKCS7_SIGNED, contents, NSKZ_PKCS7),
    ASN1_IMP_SEQUENCE_OF_OPT(NSKZ_PKCS7_SIGNED, cert, X509, 0),
    ASN1_SET_OF(NSKZ_PKCS7_SIGNED, signer_info, NSKZ_PKCS7_SIGNER_INFO),
} ASN1_SEQUENCE_END(NSKZ_PKCS7_SIGNED)

ASN1_ADB_TEMPLATE(nskzDefault) = ASN1_EXP_OPT(NSKZ_PKCS7, d.other, ASN1_ANY, 0);

// The type's NID picks the member of d that is decoded, encoded and freed; a type not listed uses
// d.other. freeContent follows the same mapping, so a new entry here needs a matching case there.
ASN1_ADB(NSKZ_PKCS7) = {
    ADB_ENTRY(NID_pkcs7_data, ASN1_EXP_OPT(NSKZ_PKCS7, d.data, NSKZ_PKCS7_INT, 0)),
    ADB_ENTRY(NID_pkcs7_signed, ASN1_EXP_OPT(NSKZ_PKCS7, d.sign, NSKZ_PKCS7_SIGNED, 0)),
} ASN1_ADB_END(NSKZ_PKCS7, 0, type, 0, &nskzDefault_tt, nullptr);

// The type must stay first, because the decoder needs it to choose the template for the content
// that follows.
ASN1_SEQUENCE(NSKZ_PKCS7) = {
    ASN1_SIMPLE(NSKZ_PKCS7, type, ASN1_OBJECT),
    ASN1_ADB_OBJECT(NSKZ_PKCS7),
} ASN1_SEQUENCE_END(NSKZ_PKCS7)
    // clang-format on

    IMPLEMENT_ASN1_FUNCTIONS(NSKZ_PKCS7) IMPLEMENT_ASN1_FUNCTIONS(NSKZ_PKCS7_INT)
        IMPLEMENT_ASN1_FUNCTIONS(NSKZ_PKCS7_SIGNED) IMPLEMENT_ASN1_FUNCTIONS(NSKZ_PKCS7_SIGNER_INFO)

            extern "C"
{

    // The copy is made by encoding and decoding again, so its signers hold no pkey and
    // NSKZ_PKCS7_sign_signers passes over them.
    NSKZ_PKCS7* NSKZ_PKCS7_dup(const NSKZ_PKCS7* p7)
    {
        if (p7 == nullptr) {
            return nullptr;
        }
        return static_cast<NSKZ_PKCS7*>(ASN1_item_dup(ASN1_ITEM_rptr(NSKZ_PKCS7), p7));
    }

    // Returns 1 or 0, unlike i2d_NSKZ_PKCS7, which returns the length of the encoding.
    int i2d_NSKZ_PKCS7_fp(std::FILE * fp, const NSKZ_PKCS7* p7)
    {
        if (fp == nullptr || p7 == nullptr) {
            return 0;
        }
        return ASN1_item_i2d_fp(ASN1_ITEM_rptr(NSKZ_PKCS7), fp, p7);
    }

    NSKZ_PKCS7* d2i_NSKZ_PKCS7_fp(std::FILE * fp, NSKZ_PKCS7 * *p7)
    {
        if (fp == nullptr) {
            return nullptr;
        }
        // A failed decode can free an envelope passed in through p7, so afterwards use *p7 and not
        // an older copy of the pointer.
        return static_cast<NSKZ_PKCS7*>(ASN1_item_d2i_fp(ASN1_ITEM_rptr(NSKZ_PKCS7), fp, p7));
    }

    int i2d_NSKZ_PKCS7_bio(BIO * bp, const NSKZ_PKCS7* p7)
    {
        if (bp == nullptr || p7 == nullptr) {
            return 0;
        }
        return ASN1_item_i2d_bio(ASN1_ITEM_rptr(NSKZ_PKCS7), bp, p7);
    }

    NSKZ_PKCS7* d2i_NSKZ_PKCS7_bio(BIO * bp, NSKZ_PKCS7 * *p7)
    {
        if (bp == nullptr) {
            return nullptr;
        }
        return static_cast<NSKZ_PKCS7*>(ASN1_item_d2i_bio(ASN1_ITEM_rptr(NSKZ_PKCS7), bp, p7));
    }

    NSKZ_PKCS7* PEM_read_bio_NSKZ_PKCS7(BIO * bp, NSKZ_PKCS7 * *p7, pem_password_cb * cb, void* u)
    {
        if (bp == nullptr) {
            return nullptr;
        }
        // Blocks under other labels are skipped until a matching one is found; cb and u matter
        // only for an encrypted block.
        return static_cast<NSKZ_PKCS7*>(PEM_ASN1_read_bio(reinterpret_cast<d2i_of_void*>(d2i_NSKZ_PKCS7),
                                                          kPemLabel, bp, reinterpret_cast<void**>(p7), cb,
                                                          u));
    }

    int PEM_write_bio_NSKZ_PKCS7(BIO * bp, const NSKZ_PKCS7* p7)
    {
        if (bp == nullptr || p7 == nullptr) {
            return 0;
        }
        // With no cipher given the block is written unencrypted, so no passphrase or callback is
        // needed.
        return PEM_ASN1_write_bio(reinterpret_cast<i2d_of_void*>(i2d_NSKZ_PKCS7), kPemLabel, bp, p7, nullptr,
                                  nullptr, 0, nullptr, nullptr);
    }

    NSKZ_PKCS7* PEM_read_NSKZ_PKCS7(std::FILE * fp, NSKZ_PKCS7 * *p7, pem_password_cb * cb, void* u)
    {
        if (fp == nullptr) {
            return nullptr;
        }
        // The library wraps fp without taking it over, so the caller still closes it.
        return static_cast<NSKZ_PKCS7*>(PEM_ASN1_read(reinterpret_cast<d2i_of_void*>(d2i_NSKZ_PKCS7),
                                                      kPemLabel, fp, reinterpret_cast<void**>(p7), cb, u));
    }

    int PEM_write_NSKZ_PKCS7(std::FILE * fp, const NSKZ_PKCS7* p7)
    {
        if (fp == nullptr || p7 == nullptr) {
            return 0;
        }
        return PEM_ASN1_write(reinterpret_cast<i2d_of_void*>(i2d_NSKZ_PKCS7), kPemLabel, fp, p7, nullptr,
                              nullptr, 0, nullptr, nullptr);
    }

} // extern "C"
