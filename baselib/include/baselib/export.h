// Export markers of the service library.
#pragma once

#if defined(BASELIB_BUILD)
#define BASELIB_API __attribute__((visibility("default")))
#else
#define BASELIB_API
#endif

// Internals that the library's own tests reach; exported, but not part of the public interface.
#define BASELIB_TEST_API __attribute__((visibility("default")))
