/* Export markers of the PKCS#12 library. Valid C. */
#pragma once

#if defined(PFXLIB_BUILD)
#define PFXLIB_API __attribute__((visibility("default")))
#else
#define PFXLIB_API
#endif

/* Marks an internal that the library's own tests reach. It stays hidden: the tests link the
   library's objects in place of the shared object, which exports its public interface only. */
#define PFXLIB_TEST_API
