// The service library's own version record, with the numbers the build gives.
#include <platform/version_info.h>

// File type 2: a library.
KVO_SYSTEM_VERSION_RECORD(2u, "Service library", "baselib", "libbaselib.so");
