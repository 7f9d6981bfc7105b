/* Export markers of the algorithm provider. Valid C. */
#pragma once

#if defined(ALGPROV_BUILD)
#define ALGPROV_API __attribute__((visibility("default")))
#else
#define ALGPROV_API
#endif

/* Internals that the provider's own tests reach. */
#define ALGPROV_TEST_API __attribute__((visibility("default")))
