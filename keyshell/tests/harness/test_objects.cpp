// The view tests' certificates and CRLs.
#include "harness/test_objects.h"

#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/requests/TKvo509Req.h>

#include <ctime>

namespace kstest {

// Sends a fresh request through TestCa::issue as DER of class 3, the same path a request reaching
// IssuingService takes.
std::unique_ptr<TKvo509> issuedCertificate(TestCa& ca, const char* cn)
{
    auto owner = newContext(false);
    TKvo509Req req;
    if (ca.root == nullptr || req.generate(owner.get(), nameOf(cn), nullptr, false) != 0) {
        return nullptr;
    }
    std::unique_ptr<TKvo509> cert = ca.issue(derOf(req), 3);
    if (cert != nullptr) {
        cert->setIssuerCrt(ca.root.get());
    }
    return cert;
}

std::unique_ptr<TKvoCrl> crlOf(TestCa& ca, int entries)
{
    const long now = static_cast<long>(std::time(nullptr));
    auto crl = std::make_unique<TKvoCrl>();
    if (ca.root == nullptr || crl->createCrl(ca.root.get(), now, now + 86400) != 0) {
        return nullptr;
    }
    // Each serial is revoked that many seconds before now: 3 entries give serials 1, 2 and 3 at
    // now-1, now-2 and now-3. With 0 the list stays empty.
    for (long serial = 1; serial <= entries; ++serial) {
        crl->addRev(TKvo509Rev(TCASN1Integer(serial), TCASN1Time(now - serial)));
    }
    // Signed after the entries are added, since the signature covers them.
    crl->sign(ca.csp.get());
    crl->setIssuerCrt(ca.root.get());
    return crl;
}

} // namespace kstest
