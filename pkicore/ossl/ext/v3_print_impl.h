// Helpers shared by the extension printers.
#pragma once

#include <string>

#include <openssl/types.h>
#include <openssl/x509v3.h>

namespace kvo::ossl {

/// The object's text as the views show it: long name, else short name, else dotted identifier.
std::string objectText(const ASN1_OBJECT* obj);

/// Writes the bytes of a string as they are (no reliance on a terminator).
void putString(BIO* out, const ASN1_STRING* s);

/// The bit names of key usage (ku true) or netscape certificate type, ended by a null long name.
struct BitName
{
    int bit;
    const char* ln;
    const char* sn;
};
const BitName* bitNames(bool ku);

/// The list form of a bit string under the given names (long names of the set bits).
STACK_OF(CONF_VALUE) * i2vBits(const BitName* names, const ASN1_BIT_STRING* bits);

/// Printers of certificate policies, distribution points and issuing distribution points.
int printPolicies(BIO* out, const CERTIFICATEPOLICIES* pol, int indent);
int printDistPoints(BIO* out, const CRL_DIST_POINTS* points, int indent);
int printIssuingDistPoint(BIO* out, const ISSUING_DIST_POINT* idp, int indent);

} // namespace kvo::ossl
