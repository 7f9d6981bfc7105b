// Export markers of the PKI core library (object model and key layer).
#pragma once

#if defined(PKICORE_BUILD)
#define PKICORE_API __attribute__((visibility("default")))
#else
#define PKICORE_API
#endif

// Internals that the library's own tests reach; exported, but not part of the public interface.
#define PKICORE_TEST_API __attribute__((visibility("default")))
