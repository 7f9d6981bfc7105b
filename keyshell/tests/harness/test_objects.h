// PKI objects of the viewer's view tests: certificates a test CA issues to named owners, and
// CRLs of the CA with any number of entries.
#pragma once

#include "harness/test_pki.h"

#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <memory>

namespace kstest {

/// A certificate of a new key of an owner named cn (UTF-8), issued by ca, with the CA's root as
/// its issuer certificate; null when it cannot be made.
std::unique_ptr<TKvo509> issuedCertificate(TestCa& ca, const char* cn);
/// A CRL signed by ca holding entries revoked serial numbers 1 to entries, with the CA's root as
/// its issuer certificate.
std::unique_ptr<TKvoCrl> crlOf(TestCa& ca, int entries);

} // namespace kstest
