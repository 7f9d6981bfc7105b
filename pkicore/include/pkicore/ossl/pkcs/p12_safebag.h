// PKCS#12 safe bags made from and read back into DER values: a secret bag whose value is a
// SEQUENCE, certificate and CRL bags whose value is an OCTET STRING.
#pragma once

#include <openssl/pkcs12.h>

#include <pkicore/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/// A new safe bag of bagNid (system number) holding n bytes of DER under the value type typeNid:
/// for a secret bag (154) the bytes are the value itself and must be one SEQUENCE; for the other
/// bags they are wrapped in an OCTET STRING. No attributes. Null on failure, with an error queued
/// under the PKCS#12 library with the source "KvoP12Bag". Free with PKCS12_SAFEBAG_wipe_free.
PKICORE_API PKCS12_SAFEBAG* PKCS12_buff_pack_safebag(const void* data, int n, int typeNid, int bagNid);
/// The value of a secret bag: *typeNid its secret type (system number), *value and *length the
/// DER of a SEQUENCE value or the content of an OCTET STRING value (owned by the bag). 1 on
/// success; 0 for another kind of bag, an unknown secret type or a value of another type.
PKICORE_API int PKCS12_secret_bag_value(const PKCS12_SAFEBAG* bag, int* typeNid, const unsigned char** value,
                                        int* length);
/// Frees a safe bag (null is ignored), wiping first the value of a secret bag of the system's own
/// types: those hold keys (storage keys), which the crypto library's own free would leave in freed
/// memory. (The crypto library wipes a key bag's PKCS#8 content itself.)
PKICORE_API void PKCS12_SAFEBAG_wipe_free(PKCS12_SAFEBAG* bag);
/// A copy of the value a certificate, CRL or secret bag carries (free it with ASN1_STRING_free):
/// the content of the OCTET STRING of a certificate or CRL bag of the X.509 type, or what
/// PKCS12_secret_bag_value gives of a secret bag (a SEQUENCE value as its whole DER). *typeNid
/// (when given) gets the value's type (system number). Null for any other bag or value.
PKICORE_API ASN1_STRING* PKCS12_get1_bag_content(const PKCS12_SAFEBAG* bag, int* typeNid);

#ifdef __cplusplus
}

#include <pkicore/ossl/base/ossl_ptr.h>

namespace kvo::ossl {

/// Owning pointer to a safe bag, released through PKCS12_SAFEBAG_wipe_free: a secret bag may hold
/// a key.
using SafeBagPtr = Ptr<PKCS12_SAFEBAG, PKCS12_SAFEBAG_wipe_free>;

} // namespace kvo::ossl
#endif
