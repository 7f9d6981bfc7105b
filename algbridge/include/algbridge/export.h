/* Export markers of the forwarding library. Valid C. */
#pragma once

#if defined(ALGBRIDGE_BUILD)
#define ALGBRIDGE_API __attribute__((visibility("default")))
#else
#define ALGBRIDGE_API
#endif

/* Internals that the library's own tests reach. */
#define ALGBRIDGE_TEST_API __attribute__((visibility("default")))
