// Certified owners' containers of the viewer's tests.
#include "harness/owner_container.h"

#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/requests/TKvo509Req.h>

#include <cstdio>
#include <vector>

namespace kstest {

// Builds a certified key owner step by step and saves its container to a file. The request made
// with the owner's keys goes to the CA as DER, and the certificate issued from it joins the CA's
// root in the container. A failed step gives null and frees the half-made context.
std::unique_ptr<TKvo509Csp> certifiedOwner(TestCa& ca, const char* cn, bool withKeyAgreement)
{
    auto owner = newContext(withKeyAgreement);
    TKvo509Req req;
    if (ca.root == nullptr || req.generate(owner.get(), nameOf(cn), nullptr, false) != 0) {
        return nullptr;
    }
    std::unique_ptr<TKvo509> cert = ca.issue(derOf(req), 3);
    // The chain stops at the first failure; getSelfCrt() comes last, since it can find the owner's
    // certificate only after it was added.
    if (cert == nullptr || !owner->addCertificate(ca.root.get()) || !owner->addCertificate(cert.get()) ||
        owner->getSelfCrt() == nullptr) {
        std::fprintf(stderr, "the owner's certificate cannot be made\n");
        return nullptr;
    }
    if (withKeyAgreement) {
        std::vector<std::uint8_t> request;
        // These keys bring their own request, so the CA issues a second certificate; failing here
        // discards the signature part too.
        if (!demopki::makeKeyAgreementKeys(*owner, &request)) {
            std::fprintf(stderr, "the owner's key-agreement keys cannot be made\n");
            return nullptr;
        }
        std::unique_ptr<TKvo509> ka = ca.issue(request, 8);
        if (ka == nullptr || !owner->addCertificate(ka.get())) {
            std::fprintf(stderr, "the owner's key-agreement certificate cannot be made\n");
            return nullptr;
        }
    }
    return owner;
}

unsigned saveContainer(TKvo509Csp& csp, const std::string& path, const char* password)
{
    // The status is passed on unchecked, so the caller must test it.
    return csp.container()->save(path.c_str(), password);
}

} // namespace kstest
