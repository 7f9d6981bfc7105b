/* Export markers of the token-access library. Valid C. */
#pragma once

#if defined(MEDKIT_BUILD)
#define MEDKIT_API __attribute__((visibility("default")))
#else
#define MEDKIT_API
#endif
