// Helpers of the certificate object shared by its sources.
#pragma once

#include <openssl/types.h>

#include <pkicore/export.h>
#include <pkicore/objects/x509/x509v3ext.h>

namespace kvo_cert {

/// A new empty certificate of version 3, or null.
X509* newCertificate();
/// A new certificate decoded from x's DER encoding; null when x does not encode (a certificate
/// still being prepared) or does not decode.
X509* reencoded(const X509* x);
/// A copy of x: re-encoded when it encodes, else its fields copied one by one; null for null.
X509* copyOf(const X509* x);
/// An extension of nid made from the configuration value with issuer as the issuing
/// certificate; empty when issuer is null or hasKeyId is false, or it cannot be made.
x509v3ext issuerExtension(X509* issuer, bool hasKeyId, int nid, const char* value);

} // namespace kvo_cert
