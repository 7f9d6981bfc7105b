// Export markers of the client API library and its algorithm wrappers.
#pragma once

#if defined(PKIAPI_BUILD)
#define PKIAPI_API __attribute__((visibility("default")))
#else
#define PKIAPI_API
#endif

// Internals that the library's own tests reach; exported, but not part of the public interface.
#define PKIAPI_TEST_API __attribute__((visibility("default")))
