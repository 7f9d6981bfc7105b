/* Export markers of the forwarding library. Valid C. */
#pragma once

#if defined(ALGBRIDGE_BUILD)
#define ALGBRIDGE_API __attribute__((visibility("default")))
#else
#define ALGBRIDGE_API
#endif

/* Marks an internal that the library's own tests reach. It stays hidden: the tests link the
   library's objects in place of the shared object, which exports its public interface only. */
#define ALGBRIDGE_TEST_API
