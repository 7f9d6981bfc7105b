// Shared by the certificate list, the chain and the bundles that fill them: the walks up a chain
// remember what they met, and certificates made for a list are handed to it.
#pragma once

#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509List.h>

#include <openssl/x509.h>

#include <vector>

namespace kvo_chain {

/// True when c is one of met, or has the same certificate as one of them: a walk that meets a
/// certificate again is going round a cycle (or a certificate issued by itself) and must stop.
inline bool metBefore(const std::vector<const TKvo509*>& met, const TKvo509* c)
{
    for (const TKvo509* m : met) {
        if (m == c || (m->getCert() != nullptr && c->getCert() != nullptr &&
                       X509_cmp(m->getCert(), c->getCert()) == 0)) {
            return true;
        }
    }
    return false;
}

/// Adds c, made by the caller for the list to take; the list refuses a certificate it holds
/// already and leaves it to its giver, so a refused c is deleted here. Returns addCert's index.
int addTaken(TKvo509List& list, TKvo509* c);

} // namespace kvo_chain
