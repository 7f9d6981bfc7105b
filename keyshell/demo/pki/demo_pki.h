// A demonstration PKI made through the libraries as any client makes one: contexts over new
// containers with default DSTU 4145 parameters, subject names, a CA over its own self-issued root,
// the profile a certificate names and the key-agreement keys of an owner. The demonstration program and the
// viewer's tests build on it.
#pragma once

#include <pkiapi/TKvo509Csp.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace demopki {

inline constexpr long kDay = 86400;
/// Algorithm words of the keys: DSTU 4145 over curve 1, the smallest standard curve, for
/// signatures and for key agreement.
inline constexpr std::uint16_t kSignWord = 0x401;
inline constexpr std::uint16_t kEncodeWord = 0x481;

/// A subject name of the entries given, in order: (short name such as "CN", UTF-8 value).
TKvo509Name nameOf(std::initializer_list<std::pair<const char*, const char*>> entries);
/// A subject name of one common name (UTF-8).
TKvo509Name nameOf(const char* utf8Cn);

/// A context over a new container with default signature parameters and, withKeyAgreementPars,
/// default key-agreement ones.
std::unique_ptr<TKvo509Csp> newContext(bool withKeyAgreementPars);

/// A CA: a context over its new signature key and its self-issued root (CA, certificate and CRL
/// signing), valid from a day before `now` (seconds since 1970) for five years. root is null when
/// the keys or the certificate cannot be made.
struct Ca
{
    explicit Ca(const char* utf8Cn, long now);
    std::unique_ptr<TKvo509Csp> csp;
    std::unique_ptr<TKvo509> root;
};

/// Adds the extension that names the certificate's profile: a sequence of profileOid (dotted).
void addProfileExtension(TKvo509& cert, const char* profileOid);

/// Makes the owner's key-agreement keys beside its signature key. signedRequest (out): the
/// request for their certificate, signed with the signature key in force (DER). False when the
/// keys cannot be made.
bool makeKeyAgreementKeys(TKvo509Csp& owner, std::vector<std::uint8_t>* signedRequest);

} // namespace demopki
