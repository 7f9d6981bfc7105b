// Certificate purposes: the extension cache of a certificate as the system reads it.
#pragma once

#include <stdint.h>

#include <openssl/types.h>

#include <pkicore/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Fills the certificate's extension cache (key usage, extended key usage, netscape type, key
/// identifiers, self-issued and self-signed marks, names, distribution points) and gives its flag
/// word (EXFLAG_ bits) in *flags (out, may be NULL). A critical extension counts as supported only
/// when it is one of netscape certificate type, key usage, subject alternative name, basic
/// constraints, certificate policies, extended key usage, policy constraints, proxy certificate
/// information, name constraints, policy mappings or inhibit any policy; any other critical one
/// sets EXFLAG_CRITICAL. Returns 1, or 0 for a NULL certificate or when the cache cannot be filled.
PKICORE_API int Kvo_x509v3_fill_ext_cache(X509* x, uint32_t* flags);

#ifdef __cplusplus
}
#endif
