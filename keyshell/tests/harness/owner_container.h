// Key containers of certified owners for the viewer's tests: keys, the owner's certificate issued
// by a test CA and the CA's root, optionally a key-agreement key with its own certificate.
#pragma once

#include "harness/test_pki.h"

#include <memory>
#include <string>

namespace kstest {

/// A context whose container holds the owner's active signature key, its certificate from ca (cn
/// as the common name) and ca's root. withKeyAgreement: also a key-agreement key certified apart
/// (its certificate marked for key agreement only). Null when a step fails.
std::unique_ptr<TKvo509Csp> certifiedOwner(TestCa& ca, const char* cn, bool withKeyAgreement);

/// Saves the context's container as a file (".pfx" or ".nctx" by the name) under the password.
/// The container's status.
unsigned saveContainer(TKvo509Csp& csp, const std::string& path, const char* password);

} // namespace kstest
