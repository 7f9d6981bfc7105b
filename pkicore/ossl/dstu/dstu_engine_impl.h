// Internals shared by the pieces of the "dstu" engine: its error numbers, the key type's number
// and the makers of the key encoding method, the sign/verify method and the digest it binds.
#pragma once

#include <openssl/types.h>

namespace kvo::ossl {

// Engine error functions and reasons.
constexpr int kFnBind = 100;
constexpr int kFnPubAssign = 101;
constexpr int kFnParamCopy = 102;
constexpr int kFnPrivDecode = 105;
constexpr int kFnPrivEncode = 106;
constexpr int kFnAlgDecode = 107;
constexpr int kFnPubEncode = 108;
constexpr int kRsEvp = 6;
constexpr int kRsX509 = 11;
constexpr int kRsAsn1 = 13;
constexpr int kRsEc = 16;
constexpr int kRsEngine = 38;
constexpr int kRsSequence = 61;
constexpr int kRsAlloc = 65;
constexpr int kRsAsn1Meth = 100;
constexpr int kRsPkeyMeth = 101;
constexpr int kRsDecode = 102;
constexpr int kRsData = 104;

/// The crypto library's number of the DSTU 4145 key type.
int osslDstuType();

/// A new key encoding method of the DSTU 4145 key type (the caller or the engine frees it); null
/// when the crypto library cannot make one.
EVP_PKEY_ASN1_METHOD* makeAsn1Method();
/// A new sign/verify method for the key type's number type; null on failure.
EVP_PKEY_METHOD* makeKeyMethod(int type);
/// A new GOST 34.311 digest method that hashes under the signing key's S-block; null on failure.
EVP_MD* makeDigest();

} // namespace kvo::ossl
