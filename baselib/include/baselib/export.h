// Export markers of the service library.
#pragma once

#if defined(BASELIB_BUILD)
#define BASELIB_API __attribute__((visibility("default")))
#else
#define BASELIB_API
#endif

// Marks an internal that the library's own tests reach. It stays hidden: the tests link the
// library's objects in place of the shared object, which exports its public interface only.
#define BASELIB_TEST_API
