/* Export markers of the PKCS#12 library. Valid C. */
#pragma once

#if defined(PFXLIB_BUILD)
#define PFXLIB_API __attribute__((visibility("default")))
#else
#define PFXLIB_API
#endif

/* Internals that the library's own tests reach. */
#define PFXLIB_TEST_API __attribute__((visibility("default")))
