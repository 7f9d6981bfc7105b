// Owning pointers for OpenSSL objects and for the core's own ASN.1 types: one deleter template
// over the object's free function, so every source releases a kind of object the same way.
#pragma once

#include <memory>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kvo::ossl {

/// Deleter calling the object kind's free function.
template <auto FreeFn> struct Free
{
    template <class T> void operator()(T* p) const noexcept { FreeFn(p); }
};

/// Owning pointer to a T released by FreeFn.
template <class T, auto FreeFn> using Ptr = std::unique_ptr<T, Free<FreeFn>>;

/// Deleter for memory OpenSSL handed out (encodings, texts).
struct MemFree
{
    void operator()(void* p) const noexcept { OPENSSL_free(p); }
};

/// Deleter for a value of an ASN.1 item known only by its item table.
template <const ASN1_ITEM* (*ItemFn)()> struct ItemFree
{
    template <class T> void operator()(T* p) const noexcept
    {
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(p), ItemFn());
    }
};

/// Deleter for a certificate stack that does not own its certificates.
struct X509StackFree
{
    void operator()(STACK_OF(X509) * s) const noexcept { sk_X509_free(s); }
};

/// Deleter for an extension stack together with its extensions.
struct ExtensionStackFree
{
    void operator()(STACK_OF(X509_EXTENSION) * s) const noexcept
    {
        sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free);
    }
};

/// Deleter for a stack of configuration values together with its values.
struct ConfValueStackFree
{
    void operator()(STACK_OF(CONF_VALUE) * s) const noexcept { sk_CONF_VALUE_pop_free(s, X509V3_conf_free); }
};

using BioPtr = Ptr<BIO, BIO_free>;
using BnPtr = Ptr<BIGNUM, BN_free>;
using Asn1StringPtr = Ptr<ASN1_STRING, ASN1_STRING_free>;
using BitStringPtr = Ptr<ASN1_BIT_STRING, ASN1_BIT_STRING_free>;
using ObjectPtr = Ptr<ASN1_OBJECT, ASN1_OBJECT_free>;
using OsslBytes = std::unique_ptr<unsigned char, MemFree>;
using MdCtxPtr = Ptr<EVP_MD_CTX, EVP_MD_CTX_free>;
using PkeyPtr = Ptr<EVP_PKEY, EVP_PKEY_free>;
using PkeyCtxPtr = Ptr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using X509Ptr = Ptr<X509, X509_free>;
using CrlPtr = Ptr<X509_CRL, X509_CRL_free>;
using ExtensionPtr = Ptr<X509_EXTENSION, X509_EXTENSION_free>;
using AlgorPtr = Ptr<X509_ALGOR, X509_ALGOR_free>;
using PubkeyPtr = Ptr<X509_PUBKEY, X509_PUBKEY_free>;
using ReqPtr = Ptr<X509_REQ, X509_REQ_free>;
using ConfPtr = Ptr<CONF, NCONF_free>;
using EkuPtr = Ptr<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>;
using PoliciesPtr = Ptr<CERTIFICATEPOLICIES, CERTIFICATEPOLICIES_free>;
using GeneralNamesPtr = Ptr<GENERAL_NAMES, GENERAL_NAMES_free>;
using P8InfoPtr = Ptr<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;
using P7Ptr = Ptr<PKCS7, PKCS7_free>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;
using ExtensionStackPtr = std::unique_ptr<STACK_OF(X509_EXTENSION), ExtensionStackFree>;
using ConfValueStackPtr = std::unique_ptr<STACK_OF(CONF_VALUE), ConfValueStackFree>;

} // namespace kvo::ossl
