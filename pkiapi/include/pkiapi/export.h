// Export markers of the client API library and its algorithm wrappers.
#pragma once

#if defined(PKIAPI_BUILD)
#define PKIAPI_API __attribute__((visibility("default")))
#else
#define PKIAPI_API
#endif

// Marks an internal that the library's own tests reach. It stays hidden: the tests link the
// library's objects in place of the shared object, which exports its public interface only.
#define PKIAPI_TEST_API
