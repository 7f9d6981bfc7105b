// The service library's own version record, with the numbers the build gives.
#include <platform/version_info.h>

// clang-format off

#ifndef KVO_VERSION_MAJOR
#define KVO_VERSION_MAJOR 0
#define KVO_VERSION_MINOR 0
#define KVO_VERSION_PATCH 0
#endif
#ifndef KVO_VERSION_BUILD
#define KVO_VERSION_BUILD 0
#endif

#define KVO_STR2(x) #x
#define KVO_STR(x) KVO_STR2(x)

KVO_MODULE_VERSION_RECORD(KVO_VERSION_MAJOR, KVO_VERSION_MINOR, KVO_VERSION_PATCH, KVO_VERSION_BUILD, 2u,
                          "FileDescription\0Service library\0"
                          "FileVersion\0" KVO_STR(KVO_VERSION_MAJOR) "." KVO_STR(KVO_VERSION_MINOR) "." KVO_STR(
                              KVO_VERSION_PATCH) "." KVO_STR(KVO_VERSION_BUILD) "\0"
                          "InternalName\0baselib\0"
                          "OriginalFilename\0libbaselib.so\0"
                          "ProductName\0kvo\0");
