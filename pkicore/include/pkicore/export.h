// Export markers of the PKI core library (object model and key layer).
#pragma once

#if defined(PKICORE_BUILD)
#define PKICORE_API __attribute__((visibility("default")))
#else
#define PKICORE_API
#endif

// Marks an internal that the library's own tests reach. It stays hidden: the tests link the
// library's objects in place of the shared object, which exports its public interface only.
#define PKICORE_TEST_API
