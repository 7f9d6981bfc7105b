// DSTU 4145 in the crypto library: the key type's encoding and key methods, the GOST 34.311
// digest, the "dstu" engine that offers them, and the crypto library's start-up and shut-down.
#pragma once

#include <openssl/types.h>

#include <pkicore/export.h>

struct DSTU_KEYS;

extern "C" {

/// Starts the crypto library for the system: all digests, the "dstu" engine with the DSTU 4145
/// key type (little-endian format; the big-endian one is read as the same type) and the GOST
/// 34.311 digest, the digest as a PBKDF2 pseudo-random function, and the extension methods of the
/// system's own extensions (key medium, certificate profile, subject directory attributes, key
/// agreement public key and parameters) with the aliases of standard extensions. Returns 1017, or
/// 0 when the engine could not be bound or the methods not installed (the errors stay queued). A
/// second call does nothing more.
PKICORE_API int Kvo_OSSLInit(void);
/// Takes the engine out of the crypto library, drops the digest's names and empties the crypto
/// library's list of added extension methods; returns 1. Keys still alive keep the engine until
/// they are freed.
PKICORE_API int Kvo_OSSLCleanup(void);

/// The encoding method, the key method (null before start-up and after shut-down) and the digest.
PKICORE_API const EVP_PKEY_ASN1_METHOD* dstu4145ASN1Meth(void);
PKICORE_API const EVP_PKEY_METHOD* dstu4145PKM(void);
PKICORE_API const EVP_MD* dstu34311_md(void);

/// SubjectPublicKeyInfo and PKCS#8 forms of a DSTU 4145 key; 1 success, 0 failure (an error
/// queued under the engine's library number).
PKICORE_API int dstu_asn1_pub_decode(EVP_PKEY* pkey, const X509_PUBKEY* pubkey);
PKICORE_API int dstu_asn1_pub_encode(X509_PUBKEY* pubkey, const EVP_PKEY* pkey);
PKICORE_API int dstu_asn1_priv_decode(EVP_PKEY* pkey, const PKCS8_PRIV_KEY_INFO* p8);
PKICORE_API int dstu_asn1_priv_encode(PKCS8_PRIV_KEY_INFO* p8, const EVP_PKEY* pkey);

/// A new record from an algorithm identifier of the key formats (parameters absent: an empty
/// record), or null. Free with DSTU_KEYS_free.
PKICORE_API DSTU_KEYS* dstu_alg_decode(const X509_ALGOR* algorithm);
/// A new algorithm identifier for the record's format with the record as parameters, or null.
PKICORE_API X509_ALGOR* dstu_alg_encode(const DSTU_KEYS* keys);
/// A new key object decoded from a SubjectPublicKeyInfo, or null. Free with EVP_PKEY_free.
PKICORE_API EVP_PKEY* DSTU_X509_PUBKEY_get(const X509_PUBKEY* pubkey);

} // extern "C"
