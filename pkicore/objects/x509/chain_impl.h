// Shared by the certificate list and the chain: the walks up a chain remember what they met.
#pragma once

#include <pkicore/objects/x509/TKvo509.h>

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

} // namespace kvo_chain
