/* Export markers of the algorithm provider. Valid C. */
#pragma once

#if defined(ALGPROV_BUILD)
#define ALGPROV_API __attribute__((visibility("default")))
#else
#define ALGPROV_API
#endif

/* Marks an internal that the provider's own tests reach. It stays hidden: the tests link the
   provider's objects in place of the shared object, which exports its public interface only. */
#define ALGPROV_TEST_API
