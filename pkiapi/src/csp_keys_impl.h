// Where a container context finds its keys and keeps its certificates and requests while it holds
// no key container of its own: a source the tests fill with keys they generate.
#pragma once

#include <openssl/types.h>

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

class TCASN1OctetString;
class TCIdentifier;
class TKvo509;
class TKvo509Csp;
class TKvo509Req;

/// Keys and stored items of one context. Every answer has a default of "none".
class PKIAPI_TEST_API TKvoCspKeySource
{
public:
    virtual ~TKvoCspKeySource();
    /// A new key object (the caller frees it) of the new (next) or active signing key, or null.
    virtual EVP_PKEY* signKey(bool next);
    /// The same for the key-agreement key.
    virtual EVP_PKEY* encodeKey(bool next);
    /// A new key object holding the private key with that key ID, or null.
    virtual EVP_PKEY* privateKeyFor(const TCASN1OctetString& keyID);
    /// The own active certificate (owned by the source), or null.
    virtual TKvo509* selfCertificate();
    /// Keeps a copy of the certificate; the status.
    virtual KvoStatus addCertificate(const TKvo509& cert);
    /// Keeps a copy of the request; the status.
    virtual KvoStatus addRequest(const TKvo509Req& req, bool flag);
    /// Opens a key container for the context: the status (0xC080000F by default).
    virtual KvoStatus load(const char* name, const char* password);
    /// Makes new keys; id (when given) receives their key ID; the status.
    virtual KvoStatus generate(TCIdentifier* id);
    /// Puts the new keys into service; the status.
    virtual KvoStatus activateNextKeys(unsigned flags);
};

/// Makes the context answer from source (not owned; null: no keys). Forgets the held signing key.
PKIAPI_TEST_API void setCspKeySource(TKvo509Csp& csp, TKvoCspKeySource* source);
